// Console character output with paging, and the status items of the session.
#include "app/console_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/display_binding.h"
#include "app/fatal_exit.h"
#include "display/display_services.h"
#include "editing/editing_hooks.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/service_registry.h"
#include "input/display_queue.h"
#include "input/input_services.h"

namespace drafter {

namespace {

ConsoleOutputState g_output;
StatusItemsState g_status;
DeviceLinkState g_link;

// The writer in place before ours: the echo.
bool g_installed = false;
ConsoleCharWriter g_echo = nullptr;
void* g_echoData = nullptr;
bool g_echoTerminal = false;
ConsoleEchoTap g_echoTap = nullptr;

// Null means the keyboard. A reader set here also makes ConsolePagingAllowed skip its terminal
// test.
ConsoleKeyReader g_keyReader = nullptr;
// ConsoleOutputInstall hands g_output a pointer to this number, so the writer advances the same
// countdown that ProgramPoll restarts.
std::int32_t g_pollCountdown = kConsolePollRestart;
int g_promptEcho = 0;

// The program's poll: pumps the window messages and starts the countdown again.
void ProgramPoll() {
    MessagePumpNow();
    g_pollCountdown = kConsolePollRestart;
}

// Writes a character the same way as an ordinary one: the alternate writer, else the echo.
void OutputPut(int character) {
    // While an alternate writer is set, the echo is bypassed, so the echo tap does not see
    // captured characters either.
    if (g_output.alternate) {
        g_output.alternate(g_output.alternateData, character);
    } else {
        ConsoleEchoChar(character);
    }
}

// A line of the keyboard (the same unbuffered reader as the command line's): its first character (a line
// feed for an empty line); -1 at the end.
int KeyboardLineKey() {
    const int first = InputDisplayQueueSync();
    // The rest of the line is read and dropped, so that what follows the first key does not reach
    // the next reader of the input. For "quit" and a line feed the answer is 'q'.
    int c = first;
    while (c >= 0 && c != '\n' && c != '\r') c = InputDisplayQueueSync();
    return first;
}

int PauseKeyRead() {
    if (g_keyReader) return g_keyReader();
    // The prompt may still sit in the output buffer without a line end; it has to be visible
    // before the read blocks.
    std::fflush(stdout);
    return KeyboardLineKey();
}

// The page pause: the prompt, a key, CR LF (not counted); the quit key stops the output.
void PagePause() {
    ConsolePrint("%s", ResStringText(kTextPausePrompt));
    const int key = PauseKeyRead();
    OutputPut('\r');
    OutputPut('\n');
    if (key == g_output.quitKey) {
        if (InputStatusBlock* block = InputStatusBlockGet()) {
            // The quit key asks for a soft break only, so a hard break already noted is taken
            // back.
            block->flags = (block->flags & ~std::uint32_t{kBreakHard}) | kBreakSoft;
        }
        // With -1 the writer returns before putting anything out. This lasts until the page length
        // is set again, by ConsolePagingStart, ConsolePagingStop or ConsoleOutputPlain.
        g_output.pageLength = -1;
    }
}

void PagingResetHook(int pageLength) {
    ConsolePagingStart(pageLength);
}
void PagingOffHook() {
    ConsolePagingStop();
}

// The status item's text: the layer name, or the expanded format text with the date and time.
void StatusTextCompose(char* out) {
    // A format text takes precedence over the layer name.
    if (!g_status.formatText[0]) {
        std::snprintf(out, kStatusTextMax, "%s", g_status.layerName);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // strftime answers 0 when the text does not fit and then leaves the buffer's contents
    // unspecified, so the item is made empty instead.
    if (std::strftime(out, kStatusTextMax, g_status.formatText, &local) == 0) out[0] = '\0';
}

}  // namespace

ConsoleOutputState& ConsoleOutput() {
    return g_output;
}

// ---- The writer --------------------------------------------------------------------------------------------

void ConsoleOutputWrite(void*, int character) {
    // A disabled console returns before outputSeen is set, while output dropped after the quit key
    // (page length -1) still counts as seen.
    if (g_output.enabled == 0) return;
    g_output.outputSeen = 1;
    if (g_output.pageLength < 0) return;
    OutputPut(character);
    if (g_output.pageLength > 0 && character == '\n') {
        const std::int32_t old = g_output.lineCounter++;
        // The test uses the count before this line feed. With a page length of 28 and a counter
        // starting at 1, the 28th line feed finds 28 and pauses; the counter then restarts at 0,
        // so the next pause takes 29.
        if (old >= g_output.pageLength) {
            // Reset before the pause, because the prompt is printed through this same writer: a
            // line feed in it would otherwise meet the full count and start another pause inside
            // this one.
            g_output.lineCounter = 0;
            PagePause();
        }
    }
    // Dropped characters have returned above and do not advance the countdown; characters for the
    // alternate writer do.
    if (g_output.pollCountdown && g_output.poll) {
        *g_output.pollCountdown += kConsolePollStep;
        if (*g_output.pollCountdown >= 0) g_output.poll();
    }
}

void ConsoleEchoChar(int character) {
    // The echo is null until ConsoleOutputInstall has run and again after ConsoleOutputRemove;
    // characters then go straight to standard output.
    if (g_echo) {
        g_echo(g_echoData, character);
    } else {
        ConsoleStandardPut(character);
    }
    if (g_echoTap) g_echoTap(character);
}

ConsoleEchoTap ConsoleEchoTapSet(ConsoleEchoTap tap) {
    const ConsoleEchoTap previous = g_echoTap;
    g_echoTap = tap;
    return previous;
}

void ConsoleOutputInstall() {
    // The previous writer is fetched only once. On a second call the writer in place would be
    // ConsoleOutputWrite itself, and echoing through it would recurse without end.
    if (!g_installed) {
        g_echo = ConsoleWriterGet(&g_echoData);
        g_echoTerminal = ConsoleIsTerminal();
        g_installed = true;
    }
    ConsoleWriterSet(&ConsoleOutputWrite, nullptr, g_echoTerminal);
    ConsolePagingHooksSet(&PagingResetHook, &PagingOffHook);
    g_pollCountdown = kConsolePollRestart;
    g_output.pollCountdown = &g_pollCountdown;
    g_output.poll = &ProgramPoll;
    // The editing layer's StatusLayerItemUpdate reaches the layer item here.
    EditingAppHooks hooks = EditingAppHooksGet();
    // The record is read, changed in one field and installed again, so the hooks other layers have
    // set are kept.
    hooks.statusLayerItemUpdate = &AppStatusLayerItemUpdate;
    EditingAppHooksInstall(hooks);
    // The display's status refresh and its deferred refresh of the user interface likewise.
    DisplayServices display = DisplayServicesGet();
    display.statusLayerItemUpdate = &AppStatusLayerItemUpdate;
    display.pendingUiRefresh = &AppPendingUiRefresh;
    DisplayServicesSet(display);
}

void ConsoleOutputRemove() {
    if (!g_installed) return;
    EditingAppHooks hooks = EditingAppHooksGet();
    // The hook is cleared only while it is still ours; one that was installed over it stays.
    if (hooks.statusLayerItemUpdate == &AppStatusLayerItemUpdate) {
        hooks.statusLayerItemUpdate = nullptr;
        EditingAppHooksInstall(hooks);
    }
    DisplayServices display = DisplayServicesGet();
    if (display.pendingUiRefresh == &AppPendingUiRefresh) {
        display.statusLayerItemUpdate = nullptr;
        display.pendingUiRefresh = nullptr;
        DisplayServicesSet(display);
    }
    ConsolePagingHooksSet(nullptr, nullptr);
    ConsoleWriterSet(g_echo, g_echoData, g_echoTerminal);
    g_installed = false;
    g_echo = nullptr;
    g_echoData = nullptr;
    // Page length, alternate writer and poll all return to their defaults. The echo tap and the
    // pause key reader are kept outside this record and stay set.
    g_output = ConsoleOutputState{};
}

void ConsoleOutputPlain() {
    g_output.enabled = 1;
    // This also ends the dropping of output that the quit key began with -1.
    g_output.pageLength = 0;
    g_output.lineCounter = 0;
    g_output.alternate = nullptr;
    g_output.alternateData = nullptr;
}

int ConsoleOutputEnable(int on) {
    const int old = g_output.enabled;
    g_output.enabled = static_cast<std::int16_t>(on != 0);
    return old;
}

void ConsoleAlternateWriterSet(ConsoleCharWriter writer, void* user_data) {
    g_output.alternate = writer;
    // The data pointer is dropped together with the writer, so none is kept for a capture that has
    // ended.
    g_output.alternateData = writer ? user_data : nullptr;
}

// ---- Paging ------------------------------------------------------------------------------------------------

bool ConsolePagingAllowed() {
    // The script test comes first, so a running script prevents pauses even when a key reader is
    // set.
    if (InputScriptIsRunning()) return false;
    if (g_keyReader) return true;
    return isatty(STDIN_FILENO) != 0;
}

int ConsolePageLength(int lines, int interactive, int windowLines) {
    if (!interactive || lines <= 0) return 0;
    return windowLines > 0 ? windowLines - 2 : lines;
}

int ConsoleWindowLines() {
    winsize size{};
    // A failed size query counts as an unknown height, and ConsolePageLength then falls back to
    // the requested number of lines.
    if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

void ConsolePagingStart(int pageLength) {
    // Setting the length anew also lets output through again after the quit key.
    g_output.pageLength = ConsolePageLength(pageLength, ConsolePagingAllowed() ? 1 : 0, ConsoleWindowLines());
    g_output.lineCounter = 1;
    if (InputStatusBlock* block = InputStatusBlockGet()) {
        // Without this, a quit at a pause of the previous listing would still stand as a break
        // request for the next one.
        block->flags &= ~std::uint32_t{kBreakHard | kBreakSoft};
    }
}

void ConsolePagingStop() {
    // Unlike ConsolePagingStart, this leaves the break flags alone, so a soft break asked for at a
    // pause can still be seen afterwards.
    g_output.pageLength = 0;
    g_output.lineCounter = 0;
}

void ConsolePauseKeySourceSet(ConsoleKeyReader reader) {
    g_keyReader = reader;
}

void PauseForKey() {
    if (!ConsolePagingAllowed()) return;
    (void)PauseKeyRead();
}

// ---- Console window helpers --------------------------------------------------------------------------------

int ConsoleLinesForHeight(int height, int inputHeight, int lineHeight) {
    if (height <= 0 || lineHeight <= 0) return 0;
    if (height - inputHeight - 8 < 0) return 0;
    // This rounds up, so a partly visible line counts. For height 100, input height 20 and line
    // height 16, (100 - 20 - 9) / 16 + 1 = 4 + 1 = 5, although only 72 pixels, four and a half
    // lines, remain.
    return (height - inputHeight - 9) / lineHeight + 1;
}

void CommandPromptShow() {
    g_promptEcho = 1;
    MessagePrint(MsgTextOr(65, 5, "Command: "));
}

int ShouldEchoPrompts() {
    return g_promptEcho;
}

void PromptEchoClear() {
    g_promptEcho = 0;
}

void ScreenPauseIfNeeded(int promptShown, int outputMode) {
    if (promptShown && (outputMode & 0x4) == 0) PauseForKey();
}

int TimeTextFormat(int hour, int minute, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const int n = std::snprintf(buffer, static_cast<std::size_t>(size), "%02d:%02d", hour, minute);
    // snprintf answers the length the full text needs, not what was stored. "14:05" in a buffer of
    // 4 bytes gives 5, but only "14:" fits, so the answer is 3.
    return n < 0 ? 0 : (n < size ? n : size - 1);
}

// ---- Status items ------------------------------------------------------------------------------------------

StatusItemsState& StatusItems() {
    return g_status;
}

void StatusItemsLayerNote(int currentColour, int layerColour, const char* layerName) {
    g_status.currentColour = currentColour;
    g_status.layerColour = layerColour;
    // A null name is kept as an empty one. Nothing is redrawn here; the new values show at the
    // next AppStatusLayerItemUpdate.
    std::snprintf(g_status.layerName, sizeof g_status.layerName, "%s", layerName ? layerName : "");
}

void StatusItemsRefresh(int mode) {
    if (mode == 0) {
        if (g_status.formatText[0]) AppStatusLayerItemUpdate();
    } else if (mode == 1) {
        g_status.lastText[0] = '\0';
        g_status.lastColour = -1;
    }
}

void AppStatusLayerItemUpdate() {
    // The item's state is kept in every window mode; only the window side (window mode 3) draws it.
    if (!g_status.barOn || g_status.suspended) {
        // AppPendingUiRefresh looks at this mark when it uncovers the drawing.
        g_status.pending = 1;
        return;
    }
    if (g_status.textScreenCovers && (g_status.viewMode == 1 || g_status.viewMode == 4)) return;
    g_status.pending = 0;
    char text[kStatusTextMax];
    int colour;
    if (g_status.specialMode) {
        std::snprintf(text, sizeof text, "%s", MsgTextOr(406, 40, ""));
        colour = 3;
    } else {
        colour = g_status.currentColour;
        if (colour == 0) colour = 7;
        // A layer that is off has a negative colour: current colour 256 on a layer of colour -5
        // shows 5.
        if (colour == 256) colour = std::abs(g_status.layerColour);
        StatusTextCompose(text);
    }
    if (colour == g_status.lastColour && std::strcmp(text, g_status.lastText) == 0) return;
    g_status.lastColour = colour;
    std::snprintf(g_status.lastText, sizeof g_status.lastText, "%s", text);
    // Reached only when the colour or the text differs from what was last shown; the count stands
    // for the drawing, as nothing is drawn here.
    ++g_status.redraws;
}

void AppPendingUiRefresh() {
    if (!g_status.textScreenCovers || g_status.viewMode == 0) return;
    // Cleared before the update, because AppStatusLayerItemUpdate returns early in view modes 1
    // and 4 while this is set, and the pending update would be lost.
    g_status.textScreenCovers = 0;
    if (g_status.pending) {
        AppStatusLayerItemUpdate();
        StatusCallbackItemUpdate();
    }
}

int UiRefreshByFlags(int flags) {
    if (flags & 0x1) {
        // The last text has to be forgotten first; otherwise the update would find colour and text
        // unchanged and skip the redraw.
        StatusItemsRefresh(1);
        AppStatusLayerItemUpdate();
        StatusCallbackItemUpdate();
    }
    return 0;
}

void TextScreenReset() {}

// ---- Device link state -------------------------------------------------------------------------------------

DeviceLinkState& DeviceLinkStateWords() {
    return g_link;
}

int DeviceLinkStateBits() {
    int bits = 0;
    if (g_link.active) bits |= 0x1;
    if (g_link.secondWord) bits |= 0x2;
    if (g_link.modeWord) bits |= 0x4;
    if (g_link.windowWidth > 0 && g_link.windowHeight > 0) {
        bits |= 0x8;
        // The shown bit is reported only for a window with a size. An active link with a shown
        // window of 800 by 600 and the other words 0 gives 0x1 + 0x8 + 0x10 = 0x19.
        if (g_link.windowShown) bits |= 0x10;
    }
    return bits;
}

int DeviceLinkIsActive() {
    return DeviceLinkStateBits() & 0x1;
}

int DeviceLinkWindowHasSize() {
    // The answer is 0 or 8, not 0 or 1, so callers should test it for nonzero.
    return DeviceLinkStateBits() & 0x8;
}

}  // namespace drafter
