// Command text, status texts and message boxes (command_text.h).
#include "ui/framework/command_text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/application.h"
#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "commands/common/entity_prep.h"
#include "database/core/def_load.h"
#include "foundation/code_page.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "platform/message_box.h"
#include "ui/console/console_store.h"
#include "ui/console/console_window.h"
#include "ui/framework/app_window_services.h"
#include "ui/input/input_events.h"

namespace drafter {

namespace {

// Carries command text between the program and the host: status prompts, tool tips, message boxes,
// menu lookups, the clipboard, window arrangement and plot progress. Host work goes through three
// records (frame, clipboard, plot) whose empty members are skipped, so the same code runs without
// windows. The tip cache and the status flag work as a pair: showing a button's prompt sets the
// flag, and leaving the buttons uses it to restore the idle message once. CommandTextInstall
// connects the commands and the progress dialog to the input layer, and CommandTextReset clears
// the frame side again.
CommandTextFrameServices g_frame;
ClipboardServices g_clipboard;
PlotProgressServices g_plot;
AppWindowFields g_fields;
PlotProgressDialog* g_plotDialog = nullptr;
int g_statusShown = 0;
std::string g_boxCaption;
std::int16_t g_toolTips = 1;

// The tip cache: the last button's id and tool bar, and that tool bar's tip window.
struct TipCache {
    // An entry matches only when both the id and the bar agree, since two bars can carry the same
    // command.
    int commandId = 0;
    const ToolBarTipBar* bar = nullptr;
    void* tipWindow = nullptr;
};
TipCache g_tip;

constexpr std::size_t kResText = 512;

std::string Res(int id, const char* fallback) {
    // Resource texts are cut to this buffer, 511 bytes and the terminator.
    char text[kResText];
    ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

// UTF-8 of one code point.
void Utf8Append(std::string* out, unsigned code) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The next code point of UTF-8 text at *at (a malformed byte reads as U+FFFD and is passed over).
unsigned Utf8Next(const std::string& text, std::size_t* at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned first = byte(*at);
    // The top bits of the first byte tell how many bytes follow; -1 marks one that cannot start a
    // character, such as a stray trailing byte.
    int extra = first < 0x80             ? 0
                : (first & 0xE0) == 0xC0 ? 1
                : (first & 0xF0) == 0xE0 ? 2
                : (first & 0xF8) == 0xF0 ? 3
                                         : -1;
    // Catches a bad first byte and a sequence cut off by the end of the text. In a two-byte text,
    // a first byte that needs two more gives 0 + 2 >= 2 and reads as U+FFFD. The added 1 lets a
    // plain character in the last position pass.
    if (extra < 0 || *at + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
        ++*at;
        return extra == 0 ? first : 0xFFFD;
    }
    // Keeps the payload bits of the first byte: five, four or three for one, two or three
    // following bytes. For E2 82 AC this is 2, then 2 x 64 + 2 = 130, then 130 x 64 + 44 = 8364,
    // which is U+20AC.
    unsigned code = extra == 0 ? first : first & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const unsigned next = byte(*at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            // Only the first byte is passed over, so the byte that broke the sequence is read
            // again as a possible start.
            ++*at;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    *at += static_cast<std::size_t>(extra) + 1;
    return code;
}

int PlotDialogUp() {
    return g_plotDialog ? 1 : 0;
}

void PlotDialogPump() {
    PlotProgressPump();
}

void LineSet(PlotProgressDialog* dialog, int line, const char* text) {
    if (!dialog) return;
    // The text is kept in the dialog record even when no window was made for it. The line must be
    // a valid index of lines; the callers here pass 0 to 2.
    dialog->lines[line] = text ? text : "";
    if (dialog->window && g_plot.lineSet) g_plot.lineSet(dialog->window, line, text ? text : "");
}

}  // namespace

// ---- The main frame
// ----------------------------------------------------------------------------------------

CommandTextFrameServices CommandTextFrameServicesSet(const CommandTextFrameServices& services) {
    const CommandTextFrameServices previous = g_frame;
    g_frame = services;
    return previous;
}

const CommandTextFrameServices& CommandTextFrameServicesGet() {
    return g_frame;
}

void* MainFrameWindow() {
    return g_frame.frame;
}

// ---- Status bar
// --------------------------------------------------------------------------------------------

int StatusTextSet(const char* text) {
    // Null asks for the idle text, and this is done before the frame test, so it answers 0 even
    // without a frame.
    if (!text) {
        StatusBarIdleText();
        return 0;
    }
    if (!g_frame.frame) return -1;
    if (g_frame.messageString) g_frame.messageString(text, 0);
    return 0;
}

int StatusTextSetId(int id) {
    if (!g_frame.frame) return -1;
    // A null text tells the frame to look the message up by its id.
    if (g_frame.messageString) g_frame.messageString(nullptr, id);
    return 0;
}

void StatusBarPanesSet(int a, int b) {
    if (!g_frame.frame || !g_frame.indicatorSet) return;
    // A frame without an existence test is taken to have its indicators.
    if (g_frame.indicatorExists && !g_frame.indicatorExists()) return;
    g_frame.indicatorSet(0, a);
    g_frame.indicatorSet(1, b);
}

int& StatusTextShownFlag() {
    return g_statusShown;
}

// ---- Tool-bar tips and prompts
// -----------------------------------------------------------------------------

int ToolBarButtonIndexAt(const ToolBarTipBar& bar, int x, int y) {
    for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
        const RectI& r = bar.buttons[i].rect;
        // The right and bottom edges are outside, so where one button ends at 24 and the next
        // starts there, x = 24 belongs to the second only.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

int ToolBarHitCommand(const ToolBarTipBar& bar, int x, int y) {
    const int index = ToolBarButtonIndexAt(bar, x, y);
    if (index < 0) {
        // The idle message is sent once on leaving the buttons; further moves over empty space
        // find the flag clear and leave the status bar alone.
        if (g_statusShown) {
            if (g_frame.frame && g_frame.messageString) g_frame.messageString(nullptr, kIdleMessageId);
            g_statusShown = 0;
        }
        return -1;
    }
    const int id = bar.buttons[static_cast<std::size_t>(index)].commandId;
    // A button with command id 0 counts as no hit, but the status text is left as it is.
    return id != 0 ? id : -1;
}

std::string ToolTipTextOf(const char* menuText) {
    std::string text = menuText ? menuText : "";
    // The length limit is applied before the ampersand is taken out, so a shortened text can end
    // up one character below the limit.
    if (text.size() > static_cast<std::size_t>(kToolTipTextMax)) text.resize(kToolTipTextMax);
    const std::size_t amp = text.find('&');
    // Only the first ampersand goes: "Save &As" becomes "Save As", and a doubled one leaves a
    // single ampersand.
    if (amp != std::string::npos) text.erase(amp, 1);
    const std::size_t cut = text.find_first_of(kToolTipSeparators);
    if (cut != std::string::npos) text.resize(cut);
    return text;
}

void ToolBarTipUpdate(ToolBarTipBar* bar, int x, int y, int commandId) {
    // Mouse moves within one button arrive repeatedly; an unchanged button and bar return here, so
    // the tip is not reset and shown again.
    if (!bar || (commandId == g_tip.commandId && bar == g_tip.bar)) return;
    if (bar->tipReset) bar->tipReset(bar, 0, 0);
    // Read after the reset, so the cache holds the tip window that the reset leaves in the bar.
    g_tip.tipWindow = bar->tipWindow;
    g_tip.commandId = commandId;
    g_tip.bar = bar;
    int cx = x, cy = y;
    if (bar->screenToClient) bar->screenToClient(bar, &cx, &cy);
    // Switching tips off, or the id that has no tip, suppresses only the tip window; the status
    // prompt below is still set.
    if (g_toolTips && commandId != kToolBarNoTipId && g_tip.tipWindow) {
        // The buffer starts zeroed, so without a menuText function the tip is an empty string.
        char menuText[kToolTipTextMax + 1] = {};
        if (g_frame.menuText) g_frame.menuText(commandId, menuText, sizeof menuText);
        const std::string tip = ToolTipTextOf(menuText);
        if (bar->tipShow) bar->tipShow(g_tip.tipWindow, cx, cy, tip.c_str());
    }
    // The command's own string is its prompt.
    StatusTextSetId(commandId);
    // Tells ToolBarHitCommand that there is a prompt to replace when the pointer leaves the
    // buttons.
    g_statusShown = 1;
}

// Answers a reference, so callers such as ToolTipsEnable change the switch in place.
std::int16_t& ToolTipsFlag() {
    return g_toolTips;
}

void ToolTipCacheReset() {
    g_tip = TipCache{};
    g_statusShown = 0;
}

// ---- Message boxes
// -----------------------------------------------------------------------------------------

std::string& AppMessageBoxCaption() {
    return g_boxCaption;
}

int AskSaveChanges(const char* name) {
    // A null or empty name is shown as the untitled text.
    const std::string shown = name && *name ? std::string(name) : Res(kStringUntitled, "Untitled");
    const std::string format = Res(kStringSaveChanges, "Save changes to %s?");
    char question[kResText + 256];
    // The resource text serves as the format and must take exactly one string argument. A result
    // too long for the buffer is cut.
    std::snprintf(question, sizeof question, format.c_str(), shown.c_str());
    // The focus must be read before the input is disabled, because a disabled window can lose it.
    void* focus = g_frame.focusGet ? g_frame.focusGet() : nullptr;
    if (g_frame.inputEnable) g_frame.inputEnable(0);
    const int answer = PlatformBoxShow(question, g_boxCaption.c_str(), kBoxYesNoCancel);
    if (g_frame.inputEnable) g_frame.inputEnable(1);
    // Comes after the input is enabled again, since a disabled window cannot take the focus.
    if (focus && g_frame.focusSet) g_frame.focusSet(focus);
    if (answer == kBoxAnswerYes) return kAskSaveYes;
    if (answer == kBoxAnswerNo) return kAskSaveNo;
    // Any answer other than yes or no, including a failure to show the box, counts as cancel, so
    // nothing is discarded by accident.
    return kAskSaveCancel;
}

// The arguments after helpId fill the format text textId, and their types and order must match it.
// The help id itself is not used, but it is the last named parameter, from which va_start finds
// the others.
int MessageBoxFormatted(int textId, int captionId, unsigned type, int helpId, ...) {
    (void)helpId;
    const std::string format = Res(textId, "");
    char text[2048];
    va_list arguments;
    va_start(arguments, helpId);
    std::vsnprintf(text, sizeof text, format.c_str(), arguments);
    va_end(arguments);
    // The caption is shared state, so it is replaced only while the box is up and then put back.
    // Caption id 0 keeps the current caption, and a caption text that cannot be loaded falls back
    // to it too.
    const std::string saved = g_boxCaption;
    if (captionId != 0) g_boxCaption = Res(captionId, saved.c_str());
    const int answer = PlatformBoxShow(text, g_boxCaption.c_str(), type);
    g_boxCaption = saved;
    return answer;
}

int MessageBoxWithHelp(void* owner, const char* text, const char* caption, unsigned type) {
    (void)owner;
    // A null caption takes the shared one, while an empty caption is passed on as it is.
    return PlatformBoxShow(text ? text : "", caption ? caption : g_boxCaption.c_str(), type);
}

// ---- Menu groups
// -------------------------------------------------------------------------------------------

int MenuGroupUnload(const char* name) {
    // The menu set belongs to the session, so without a session document there is nothing to
    // unload.
    if (!name || !AppGet().sessionDocument) return -1;
    MenuSet& set = MenuSetOfSession();
    std::string key = name;
    // Documents are keyed in upper case, so "tools" finds "TOOLS". The cast to unsigned char is
    // needed because toupper is undefined for negative values.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto found = set.documents.find(key);
    if (found == set.documents.end()) return -1;
    // Out of the map first, then deleted: no pair or pop-up of the frame menus names it afterwards.
    std::unique_ptr<MenuDocument> document = std::move(found->second);
    set.documents.erase(found);
    // Needs the address of a document that still exists, so it must run before the reset below.
    ToolBarModelsDrop(document.get());
    document.reset();
    auto& pairs = set.menuBarPairs;
    // Erasing answers the next position, so the iterator moves on only when the pair is kept.
    // Names are compared exactly with the upper-case key.
    for (auto it = pairs.begin(); it != pairs.end();) it = it->documentName == key ? pairs.erase(it) : it + 1;
    if (set.currentPopup.documentName == key) set.currentPopup = MenuPair{};
    for (RecentPairList& list : set.recent)
        for (auto it = list.pairs.begin(); it != list.pairs.end();)
            it = it->documentName == key ? list.pairs.erase(it) : it + 1;
    set.accelerators.erase(key);
    // Runs last, so the frame menus are switched to a set that no longer names the document.
    FrameMenusSwitch(&set);
    return 0;
}

const char* MenuItemFind(std::uint32_t commandId) {
    if (!AppGet().sessionDocument) return nullptr;
    const MenuItemBase* item = MenuItemFindById(&MenuSetOfSession(), commandId);
    if (!item || item->secondText.empty()) return nullptr;
    // Points into the item's own text, so the result must not be kept beyond a change or unloading
    // of the menu that holds it.
    return item->secondText.c_str();
}

// ---- Clipboard
// ---------------------------------------------------------------------------------------------

ClipboardServices ClipboardServicesSet(const ClipboardServices& services) {
    const ClipboardServices previous = g_clipboard;
    g_clipboard = services;
    return previous;
}

int ClipboardDataSet(const std::vector<ClipboardData>& pieces) {
    // A missing function and a refusal both answer 0, and any non-zero success becomes 1.
    return g_clipboard.dataSet && g_clipboard.dataSet(pieces) ? 1 : 0;
}

int ClipboardDataAvailable() {
    // Tells only whether a data function is installed; the clipboard's contents are not looked at.
    return g_clipboard.dataSet ? 1 : 0;
}

int ClipboardDataGet(std::vector<ClipboardData>* pieces) {
    // The list is emptied first, so pieces from an earlier call are gone even when there is no
    // reader. The pointer must not be null.
    pieces->clear();
    return g_clipboard.dataGet && g_clipboard.dataGet(pieces) ? 1 : 0;
}

std::string CodePageTextToUtf8(const std::string& text) {
    const CodePageRecord* record = CodePageCurrentRecord();
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned byte = static_cast<unsigned char>(text[i]);
        // Without a code page record each byte is used as the code point itself: 0xE9 becomes
        // U+00E9, written as C3 A9.
        unsigned code = byte;
        std::size_t width = 1;
        if (record) {
            // A lead byte takes its second byte with it. One at the very end of the text has no
            // partner and is read alone.
            if (i + 1 < text.size() && CodePageIsLeadByte(record, byte)) width = 2;
            code = TextCharToUnicode(text.c_str() + i, record);
            // A plain ASCII byte that the code page cannot map stays itself instead of becoming
            // the replacement character.
            if (code == 0xFFFD && width == 1 && byte < 0x80) code = byte;
        }
        Utf8Append(&out, code);
        i += width;
    }
    return out;
}

std::string Utf8ToCodePageText(const std::string& utf8) {
    const CodePageRecord* record = CodePageCurrentRecord();
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const unsigned code = Utf8Next(utf8, &at);
        // ASCII is copied directly, without going through the code page.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        char buffer[16];
        // Codes above 0xFFFF are replaced before conversion: U+1F600 goes in as U+FFFD.
        UnicodeCharToText(buffer, code > 0xFFFF ? 0xFFFD : code, record);
        out += buffer;
    }
    return out;
}

// The block comes from MemAlloc and belongs to the caller, who frees it with MemFree as
// ConsolePasteFromClipboard does. Null means no frame, no clipboard text or no memory.
char* ClipboardTextCopy() {
    if (!g_frame.frame || !g_clipboard.textGet) return nullptr;
    std::string utf8;
    if (!g_clipboard.textGet(&utf8)) return nullptr;
    const std::string text = Utf8ToCodePageText(utf8);
    char* block = static_cast<char*>(MemAlloc(text.size() + 1));
    if (!block) return nullptr;
    // The extra byte copies the terminator, which ConsolePasteText needs because it gets no
    // length.
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

int ConsoleCopyRangeToClipboard(int firstLine, int lastLine, int firstColumn, int lastColumn, int nonEmpty) {
    ConsoleTextStore* store = AppConsoleStore();
    if (!store || !g_clipboard.textSet) return 0;
    const std::string text =
        ConsoleCopyRangeText(*store, firstLine, lastLine, firstColumn, lastColumn, nonEmpty);
    // Console text is in the current code page while the clipboard functions take UTF-8, so it is
    // converted on the way out, and ClipboardTextCopy converts it back on the way in.
    return g_clipboard.textSet(CodePageTextToUtf8(text)) ? 1 : 0;
}

void ConsoleHistoryCopy() {
    ConsoleTextStore* store = AppConsoleStore();
    if (!store) return;
    // Line numbers start at 0, so a history of 100 lines is copied as 0 to 99.
    const int lines = static_cast<int>(store->history.size());
    (void)ConsoleCopyRangeToClipboard(0, lines - 1, 0, -1, 0);
}

int ConsolePasteFromClipboard() {
    char* text = ClipboardTextCopy();
    if (!text) return 0;
    const int sent = ConsolePasteText(text);
    MemFree(text);
    return sent;
}

// ---- ARRANGE, the screen flip and window placement
// ---------------------------------------------------------

int WindowsArrangeCommand() {
    if (!g_frame.frame) return 0;
    MessagePrint(Res(kStringArrangeHeading, "Arrange the drawing windows.\n").c_str());
    const std::string keywords = Res(kStringArrangeKeywords, "Cascade Horizontal Vertical Icons");
    // The keywords stay separated by spaces for the input reader, and a copy with slashes is
    // shown: "Arrangement [Cascade/Horizontal/Vertical/Icons]".
    std::string shown = keywords;
    for (char& c : shown)
        if (c == ' ') c = '/';
    const std::string prompt = Res(kStringArrangePrompt, "Arrangement") + " [" + shown + "]";
    InputRequest request{};
    // Keywords (8); the empty answer ends the command; the prompt is ours.
    request.flags = kInputKeywords | kInputAllowEmpty | kInputCallerPrompt;
    // Points into the local string, which must stay unchanged until the option has been read.
    request.keywords = keywords.c_str();
    request.prompt = PromptTextFormat(prompt.c_str(), nullptr);
    const int answer = InputGetOption(&request);
    struct Arrangement {
        int message, argument;
    };
    // The rows follow the order of the keywords, so a translated keyword text must keep that
    // order. Answer 2, Horizontal, picks the second row: tile with argument 1.
    static constexpr Arrangement kArrangements[4] = {
        {kMessageCascade, 0}, {kMessageTile, 1}, {kMessageTile, 0}, {kMessageIconArrange, 0}};
    // Other answers, such as the empty one, match no row and leave the windows as they are.
    if (answer >= 1 && answer <= 4 && g_frame.clientMessage) {
        const Arrangement& row = kArrangements[answer - 1];
        g_frame.clientMessage(row.message, row.argument);
    }
    return 0;
}

void* AuxWindowFlip() {
    void* text = AuxWindowHandle();
    if (!text) return nullptr;
    // Both windows must exist, since the flip works between the frame and the text window.
    return g_frame.frame && g_frame.zOrderFlip ? g_frame.zOrderFlip(text) : nullptr;
}

int AuxWindowFlipCommand() {
    if (!AuxWindowHandle()) {
        MessagePrint(Res(kStringNoTextWindow, "There is no text window.\n").c_str());
        return 0;
    }
    (void)AuxWindowFlip();
    // The command answers 1 whenever there is a text window, whatever the flip itself answered.
    return 1;
}

PointI WindowPlaceInsidePosition(const RectI* outer, const RectI& window, int type, int cx, int cy) {
    // Without an outer rectangle the window is placed in the whole area of cx by cy.
    const RectI o = outer ? *outer : RectI{0, 0, cx, cy};
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    const int ow = o.right - o.left;
    const int oh = o.bottom - o.top;
    // A type that the switch does not list keeps this position, the outer rectangle's top left
    // corner.
    PointI at{o.left, o.top};
    switch (type) {
        case kPlaceCentred:
            // A window of 200 x 100 in an outer rectangle from (100, 50) to (900, 650) gets x =
            // (800 - 200) / 2 + 100 = 400 and y = (600 - 100) / 2 + 50 = 300.
            at = {(ow - w) / 2 + o.left, (oh - h) / 2 + o.top};
            if (at.x < 0) at.x = 0;
            if (at.y < 0) at.y = 0;
            break;
        case kPlaceTopLeft:
            at = {0, 0};
            break;
        case kPlaceTopRight:
            at = {ow - w, 0};
            break;
        case kPlaceBottomLeft:
            at = {0, oh - h};
            break;
        case kPlaceBottomRight:
            // With the same rectangles this gives x = 100 + 800 - 200 = 700 and y = 50 + 600 - 100
            // = 550.
            at = {o.left + ow - w, o.top + oh - h};
            break;
        default:
            break;
    }
    // Moves the window back so that its right and bottom edges stay within cx and cy. With cx =
    // 800, a window 200 wide placed at 700 ends up at 600.
    if (at.x + w > cx) at.x = cx - w;
    if (at.y + h > cy) at.y = cy - h;
    return at;
}

// ---- Accessors and forwards
// --------------------------------------------------------------------------------

AppWindowFields& AppWindowFieldsGet() {
    return g_fields;
}

int AppFlagGet() {
    return g_fields.flag;
}

void AppFlagSet(int flag) {
    // Stores 1 for any non-zero value, so AppFlagGet answers only 0 or 1 for a flag set here.
    g_fields.flag = flag ? 1 : 0;
}

int DrawingViewState() {
    return g_fields.drawingViewState;
}

void* DrawingViewHandle() {
    return g_fields.drawingView;
}

void AppEventResetClear() {
    g_fields.eventReset = 0;
}

int AcceleratorsSuspendedGet() {
    return FrameViewStateGet().acceleratorsSuspended;
}

std::int32_t AppSlotQuery(AppWindowFields* app, int kind) {
    // The kind indexes the query table, so it is checked before the table is read.
    if (!app || kind < 0 || kind > 1 || !app->query[kind]) return 0;
    // Starts at 0, which is the answer when the query writes nothing; the query's own result is
    // ignored.
    std::int32_t out = 0;
    (void)app->query[kind](&out);
    return out;
}

void ToolWindowsHideShow(int flag) {
    if (g_frame.frame && g_frame.toolWindowsHideShow) g_frame.toolWindowsHideShow(flag);
}

int PreferencesDialogShow() {
    return g_fields.preferencesDialog ? g_fields.preferencesDialog(g_frame.frame) : 0;
}

// ---- Plot progress
// -----------------------------------------------------------------------------------------

PlotProgressServices PlotProgressServicesSet(const PlotProgressServices& services) {
    const PlotProgressServices previous = g_plot;
    g_plot = services;
    return previous;
}

PlotProgressDialog* PlotProgressCreate(std::int32_t value) {
    // Only one progress dialog exists at a time. Making a new one deletes the previous one, so a
    // pointer kept from the earlier call must not be used again.
    if (g_plotDialog) PlotProgressClose(g_plotDialog);
    auto* dialog = new (std::nothrow) PlotProgressDialog;
    if (!dialog) return nullptr;
    dialog->value = value;
    // The window gets the record's address and may hold on to it, which is why PlotProgressClose
    // destroys the window before the record. Without a make function the dialog works with no
    // window.
    if (g_plot.make) dialog->window = g_plot.make(dialog);
    // Set only after the window is made, so PlotDialogUp reports no dialog while make is running.
    g_plotDialog = dialog;
    return dialog;
}

void PlotProgressClose(PlotProgressDialog* dialog) {
    if (!dialog) return;
    if (dialog->window && g_plot.destroy) g_plot.destroy(dialog->window);
    // The shared pointer is cleared before the delete, so neither PlotDialogUp nor
    // PlotProgressCurrent can name a freed dialog. Closing a dialog that is not the current one
    // leaves the pointer alone.
    if (dialog == g_plotDialog) g_plotDialog = nullptr;
    delete dialog;
}

void PlotProgressLine1Set(PlotProgressDialog* dialog, const char* text) {
    LineSet(dialog, 0, text);
}

void PlotProgressLine2Set(PlotProgressDialog* dialog, const char* text) {
    LineSet(dialog, 1, text);
    // The second line is the one that also runs the pump, so the window can repaint during a long
    // plot. The pump runs even for a null dialog.
    PlotProgressPump();
}

void PlotProgressLine3Set(PlotProgressDialog* dialog, const char* text) {
    LineSet(dialog, 2, text);
}

void PlotProgressPump() {
    if (g_plot.pump) g_plot.pump();
}

PlotProgressDialog* PlotProgressCurrent() {
    return g_plotDialog;
}

// ---- Start-up
// ----------------------------------------------------------------------------------------------

void CommandTextInstall() {
    WindowsArrangeHookSet(&WindowsArrangeCommand);
    AuxWindowFlipHookSet(&AuxWindowFlipCommand);
    // A reference to the input layer's live record: only the two progress members are filled and
    // the others keep their values.
    InputEventServices& services = InputEventServicesGet();
    services.progressDialogUp = &PlotDialogUp;
    services.progressDialogPump = &PlotDialogPump;
    // A caption chosen before the install is kept; the program name fills only an empty one.
    if (g_boxCaption.empty()) g_boxCaption = Res(kStringProgramName, "Drafter");
}

void CommandTextReset() {
    // The dialog is closed through the plot services, which this reset leaves installed, as it
    // does the clipboard services and the box caption.
    if (g_plotDialog) PlotProgressClose(g_plotDialog);
    g_frame = CommandTextFrameServices{};
    g_fields = AppWindowFields{};
    g_toolTips = 1;
    ToolTipCacheReset();
}

}  // namespace drafter
