// The console window's state and life, without Qt.
#include "ui/console/console_window.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/application.h"
#include "app/console_output.h"
#include "app/frame_commands.h"

namespace drafter {

namespace {

// Holds the parts of a console window that need no widget toolkit: history limits, listener
// registration, layout, settings and text transfer. ConsoleWindowLayout turns the client rectangle
// into places for the text pane and the scroll bar, and ConsoleWindowFramePaint draws the edges
// round those same rectangles, so it needs the layout of the current client size. Colours and
// fonts travel between ConsoleWindowSettings and a profile. Copying reads the store's history
// through the pane's selection, while pasting goes out as a command.
constexpr std::size_t kTextBuffer = 128;

// A string resource into text: false when it is missing (text left empty).
bool LoadText(int id, std::string& text) {
    char buffer[kTextBuffer];
    if (ResStringLoad(id, "", buffer, sizeof buffer) <= 0) {
        text.clear();
        return false;
    }
    text = buffer;
    return true;
}

// The section and the title text; false when one is missing (title id 0: an empty title).
bool SectionAndTitle(const ConsoleWindowSettings& console, std::string& section, std::string& title) {
    if (!LoadText(kStringConsoleSection, section)) return false;
    // With title id 0 the title stays empty, and the profile keys for colours are the suffix
    // alone.
    title.clear();
    return console.titleId == 0 || LoadText(console.titleId, title);
}

// A 3-D frame whose bottom edge runs from rect.left to bottomEnd.
void Frame3D(PanePainter& painter, const RectI& r, std::uint32_t light, std::uint32_t dark, int bottomEnd) {
    painter.Fill(RectI{r.left, r.top, r.right - 1, r.top + 1}, light);
    painter.Fill(RectI{r.left, r.top, r.left + 1, r.bottom - 1}, light);
    painter.Fill(RectI{r.right - 1, r.top, r.right, r.bottom}, dark);
    painter.Fill(RectI{r.left, r.bottom - 1, std::min(bottomEnd, r.right), r.bottom}, dark);
}

}  // namespace

// ---- The store's limit and the console list
// ---------------------------------------------------------------

void ConsoleTextStoreAppInit(ConsoleTextStore& store) {
    store.maxLines = kConsoleStoreAppLimit;
    store.lineWidth = kConsoleStoreAppWidth;
    store.logFlag = 1;
    store.expandTabs = 1;
}

int ConsoleHistoryLimitSet(ConsoleTextStore& store, int n) {
    if (n < kConsoleHistoryFloor) return -1;
    // The oldest lines go first, each keeping the non-empty count right.
    while (n<store.maxLines&& static_cast<std::int64_t>(store.history.size())> n) {
        if (!store.history.front().empty()) --store.nonEmptyCount;
        store.history.pop_front();
    }
    store.maxLines = n;
    return 0;
}

int ConsoleHistoryLinesGet() {
    const ConsoleTextStore* store = AppConsoleStore();
    return store ? store->maxLines : 0;
}

int ConsoleHistoryLinesSet(int n) {
    const int old = ConsoleHistoryLinesGet();
    ConsoleTextStore* store = AppConsoleStore();
    // Out of range leaves the limit alone, and the return value is the previous limit in either
    // case, 0 without a store.
    if (store && n >= kConsoleHistoryPreferenceMin && n <= kConsoleHistoryPreferenceMax)
        (void)ConsoleHistoryLimitSet(*store, n);
    return old;
}

int ConsoleRegister(ConsoleTextStore* store, ConsoleStoreListener* console) {
    if (!store || !console) return 0;
    auto& list = store->listeners;
    // A console is listed once, or it would hear of each new line twice. The list holds plain
    // pointers, so a console has to unregister before it is destroyed.
    if (std::find(list.begin(), list.end(), console) != list.end()) return 0;
    try {
        list.push_back(console);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ConsoleUnregister(ConsoleTextStore* store, ConsoleStoreListener* console) {
    if (!store || !console) return 0;
    auto& list = store->listeners;
    const auto at = std::find(list.begin(), list.end(), console);
    if (at == list.end()) return 0;
    // Erasing shifts the later entries, so this mustn't run from inside LinesAdded or PartialLine,
    // where the store is still looping over the list.
    list.erase(at);
    return 1;
}

// ---- Geometry
// ----------------------------------------------------------------------------------------------

int ConsoleWidthForColumns(const ConsoleWindow& window, int columns) {
    return columns <= 0 ? 0 : columns * window.averageCharWidth + 2 * kConsoleInset;
}

int ConsoleLinesForHeight(const ConsoleWindow& window, int height) {
    // The one rule of the paging code, with this console's input row and line height.
    return ConsoleLinesForHeight(height, ConsoleInputLineHeight(window.input, 1), window.lineHeight);
}

ConsoleWindowLayoutRects ConsoleWindowLayout(ConsoleWindow& window, int horizontalBarHeight) {
    ConsoleWindowLayoutRects out;
    const RectI client = window.client;
    out.lines = ConsoleLinesForHeight(window, client.bottom - client.top);
    const int h = ConsoleInputLineHeight(window.input, 1);
    const RectI c{client.left + kConsoleInset, client.top + kConsoleInset, client.right - kConsoleInset,
                  client.bottom - kConsoleInset};
    // With room for a single line the pane is parked and only the input row remains; otherwise it
    // leaves a one pixel gap above that row's h pixels.
    out.pane = out.lines == 1 ? kConsoleParked : RectI{c.left, c.top, c.right, c.bottom - (h + 1)};
    if (out.lines > 1) {
        RectI bar{c.left, c.bottom - h, std::max(c.right - window.verticalScrollWidth, c.left), 0};
        // The bar takes a quarter of the row at most: for a row from 0 to 400 and a wanted width
        // of 200 it gets 100, less 3 pixels, so it runs from 303 to 400.
        const int width = std::min(window.scrollColumnWidth, (bar.right - bar.left) / 4);
        bar.left = bar.right - width + 3;
        bar.bottom = h < horizontalBarHeight ? c.bottom : bar.top + horizontalBarHeight;
        out.scrollBar = bar;
    } else {
        out.scrollBar = kConsoleParked;
    }
    // Only cleared here, never set: a pane parked for lack of room keeps the flag it had.
    if (out.lines != 1) window.pane.minimised = 0;
    ConsoleInputLinePlace(window, 0);
    return out;
}

void ConsoleTextPaneOnSize(ConsoleTextPane& pane, int width, int height, int verticalBarWidth,
                           int horizontalBarHeight) {
    const int oldWidth = pane.clientWidth;
    const int oldHeight = pane.clientHeight;
    pane.clientWidth = width;
    pane.clientHeight = height;
    if (pane.host) {
        // Growth repaints the new strip and the place where the bar stood: from 300 to 400 wide
        // with a bar of 16 it is 284 to 400. Shrinking uncovers nothing.
        if (width > oldWidth)
            pane.host->Invalidate(RectI{std::max(oldWidth - verticalBarWidth, 0), 0, width, height});
        if (height > oldHeight)
            pane.host->Invalidate(RectI{0, std::max(oldHeight - horizontalBarHeight, 0), width, height});
    }
    ConsoleTextPaneScrollRanges(pane);
    if (height != oldHeight) ConsoleTextPaneScrollToEnd(pane);
}

// ---- Font and colours
// --------------------------------------------------------------------------------------

int ConsoleColorsLoad(ConsoleWindowSettings& console, const char* profile, int colourFlag,
                      const ConsoleColours& system) {
    std::string section, title;
    if (!SectionAndTitle(console, section, title)) return 0;
    // Set first, since they are the whole answer unless colourFlag is 1, and the text and
    // background among them are passed to the profile reads below.
    console.colours = system;
    if (colourFlag != 1) return 1;
    std::string textSuffix, backSuffix;
    if (!LoadText(kStringConsoleTextSuffix, textSuffix) || !LoadText(kStringConsoleBackSuffix, backSuffix))
        return 0;
    ConsoleColours& c = console.colours;
    if (!ProfileReadColor(section.c_str(), (title + textSuffix).c_str(), c.text, &c.text, profile)) return 0;
    if (!ProfileReadColor(section.c_str(), (title + backSuffix).c_str(), c.background, &c.background,
                          profile))
        return 0;
    // A selection shows in the two colours swapped.
    c.highlightText = c.background;
    c.highlightBackground = c.text;
    return 1;
}

int ConsoleColorsSave(const ConsoleWindowSettings& console, const char* profile) {
    std::string section, title, suffix;
    if (!SectionAndTitle(console, section, title) || !LoadText(kStringConsoleTextSuffix, suffix)) return 0;
    // Only text and background are stored; ConsoleColorsLoad derives the selection pair from them.
    if (!ProfileWriteColor(section.c_str(), (title + suffix).c_str(), console.colours.text, profile))
        return 0;
    if (!LoadText(kStringConsoleBackSuffix, suffix)) return 0;
    return ProfileWriteColor(section.c_str(), (title + suffix).c_str(), console.colours.background, profile)
               ? 1
               : 0;
}

int ConsoleFontSave(const ConsoleWindowSettings& console, const char* profile, int pixelsPerInchY) {
    LogicalFontRecord font;
    std::strncpy(font.faceName, console.faceName.c_str(), kFontFaceMax);
    // fontHeight is negative when it comes from ConsoleFontDefault; the profile gets the size
    // without its sign and ConsoleFontLoad puts the minus back.
    font.height = PixelsToPoints(pixelsPerInchY, std::abs(console.fontHeight));
    font.weight = console.bold ? kFontWeightBold : kFontWeightNormal;
    font.italic = static_cast<std::uint8_t>(console.italic ? 1 : 0);
    (void)ProfileWriteFontById(kStringConsoleSection, console.titleId, font, profile);
    return 1;
}

int ConsoleFontLoad(ConsoleWindowSettings& console, const char* profile, int pixelsPerInchY) {
    LogicalFontRecord font;
    if (!ProfileReadFontById(kStringConsoleSection, console.titleId, &font, profile)) return 0;
    const int points = font.height > 0 ? -font.height : font.height;
    console.faceName = font.faceName;
    console.fontHeight = PointsToPixels(pixelsPerInchY, points);
    // Any weight above normal counts as bold, so a semi-bold font is written back by
    // ConsoleFontSave with the full bold weight.
    console.bold = font.weight > kFontWeightNormal ? 1 : 0;
    console.italic = font.italic ? 1 : 0;
    return 1;
}

void ConsoleFontDefault(ConsoleWindowSettings& console, const char* face, int pixelsPerInchY) {
    console.faceName = face ? face : "";
    // A size of 9 points at 96 pixels per inch would give -9 * 96 / 72 = -12.
    console.fontHeight = MulDivRound(-kConsoleDefaultPoints, pixelsPerInchY, 72);
    console.bold = 0;
    console.italic = 0;
}

int ConsoleFontAccept(ConsoleWindowSettings& console, int fixedPitch, const char* defaultFace,
                      int pixelsPerInchY) {
    // A 0 tells the caller that the settings now name the default font, so a font made from the
    // earlier ones no longer matches.
    if (fixedPitch) return 1;
    ConsoleFontDefault(console, defaultFace, pixelsPerInchY);
    return 0;
}

// ---- Pane fonts and the store
// -----------------------------------------------------------------------------

void ConsoleTextPaneAttachStore(ConsoleTextPane& pane, ConsoleTextStore* store) {
    // The pane only borrows the store, so this pointer has to be replaced before the store is
    // destroyed.
    pane.store = store;
    ConsoleTextPaneScrollToEnd(pane);
}

void ConsoleTextPaneSetFont(ConsoleTextPane& pane, int charWidth, int lineHeight, int redraw) {
    pane.hasFont = 1;
    pane.charWidth = charWidth;
    pane.lineHeight = lineHeight;
    pane.firstVisible = 0;
    pane.horizontalPosition = 0;
    pane.verticalRange = pane.horizontalRange = -1;
    ConsoleTextPaneScrollRanges(pane);
    if (redraw && !pane.minimised && pane.host) {
        pane.host->Invalidate(RectI{0, 0, pane.clientWidth, pane.clientHeight});
        pane.host->Update();
    }
}

void ConsoleInputLineSetFont(ConsoleInputLine& line, int charWidth, int lineHeight) {
    line.charWidth = charWidth;
    line.lineHeight = lineHeight;
}

// ---- Copy and paste
// ---------------------------------------------------------------------------------------

std::string ConsoleCopyRangeText(const ConsoleTextStore& store, int firstLine, int lastLine, int firstColumn,
                                 int lastColumn, int nonEmpty) {
    std::string out;
    if (firstLine < 0) {
        firstLine = 0;
        lastLine = INT32_MAX;
        firstColumn = lastColumn = -1;
    }
    int index = 0;
    for (const std::string& line : store.history) {
        if (nonEmpty && line.empty()) continue;
        if (index > lastLine) break;
        if (index >= firstLine) {
            const int length = static_cast<int>(line.size());
            // Columns cut only the first and last line. Taking column 3 of 'hello' to column 2 of
            // the next line 'world' yields 'lo' and 'wo', each with a line feed. Because from
            // never exceeds length, the clamp below has valid bounds.
            const int from = index == firstLine && firstColumn >= 0 ? std::min(firstColumn, length) : 0;
            const int to =
                index == lastLine && lastColumn >= 0 ? std::clamp(lastColumn, from, length) : length;
            out.append(line, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            out += '\n';
        }
        ++index;
    }
    return out;
}

std::string ConsoleSelectionText(const ConsoleTextPane& pane) {
    if (!pane.store) return {};
    int startLine = pane.selStartLine, startColumn = pane.selStartColumn;
    int endLine = pane.selEndLine, endColumn = pane.selEndColumn;
    if (startLine < 0 || endLine < 0 || (startLine == endLine && startColumn == endColumn)) return {};
    if (startLine > endLine || (startLine == endLine && startColumn > endColumn)) {
        std::swap(startLine, endLine);
        std::swap(startColumn, endColumn);
    }
    return ConsoleCopyRangeText(*pane.store, startLine, endLine, startColumn, endColumn, pane.skipEmptyLines);
}

int ConsolePasteText(const char* text) {
    if (!text) return 0;
    // Only text before the first line break is sent: 'LINE', line feed, 'CIRCLE' sends 'LINE', and
    // text that opens with a break sends nothing.
    const std::string line(text, std::strcspn(text, "\r\n"));
    if (line.empty()) return 0;
    return CommandTextSend(line.c_str()) ? 1 : 0;
}

// ---- The docked bar's band
// ---------------------------------------------------------------------------------

RectI ConsoleBarBandRect(const RectI& client, std::uint32_t dockWord) {
    // The band lies on the side away from the dock edge: at the bottom when a top bit is set, else
    // at the top.
    if (dockWord & kDockTopBits)
        return RectI{client.left, client.bottom - kConsoleBandHeight, client.right, client.bottom};
    return RectI{client.left, client.top, client.right, client.top + kConsoleBandHeight};
}

void ConsoleBarBandDraw(PanePainter* painter, const RectI& rect, const ConsoleBandColours& colours,
                        ConsolePaneHost* host) {
    // Without a painter this is a request to repaint: the host, if given, invalidates the band and
    // nothing is drawn now.
    if (!painter) {
        if (host) host->Invalidate(rect);
        return;
    }
    const RectI& r = rect;
    painter->Fill(RectI{r.left, r.top, r.right - 1, r.top + 1}, colours.shadow);       // top
    painter->Fill(RectI{r.left, r.top, r.left + 1, r.bottom - 1}, colours.shadow);     // left
    painter->Fill(RectI{r.left, r.bottom - 1, r.right, r.bottom}, colours.highlight);  // bottom
    painter->Fill(RectI{r.right - 1, r.top, r.right, r.bottom}, colours.highlight);    // right
    painter->Fill(RectI{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, colours.face);
}

void ConsoleBarOnPaint(PanePainter& painter, const RectI& client, int docked, std::uint32_t dockWord,
                       const ConsoleBandColours& colours) {
    if (!docked) return;
    // Both placings leave 4 rows outside the line: at height 100, rows 96 to 99 lie below row 95,
    // as rows 0 to 3 lie above row 4.
    const int y = (dockWord & kDockTopBits) ? client.bottom - 5 : 4;
    painter.Fill(RectI{client.left, y, client.right, y + 1}, colours.frame);
    ConsoleBarBandDraw(&painter, ConsoleBarBandRect(client, dockWord), colours, nullptr);
}

RectI ConsoleBarConsoleRect(const RectI& client, int docked, std::uint32_t dockWord) {
    if (!docked) return client;
    RectI r = client;
    if (dockWord & kDockTopBits) {
        // The console loses the band and one more row. The max here and the min below keep the
        // rectangle from turning inside out when the client is lower than the band.
        r.bottom = std::max(r.top, r.bottom - (kConsoleBandHeight + 1));
    } else {
        r.top = std::min(r.bottom, r.top + kConsoleBandHeight + 1);
    }
    return r;
}

// ---- The frame round the children
// -------------------------------------------------------------------------

void ConsoleWindowFramePaint(PanePainter& painter, const ConsoleWindow& window,
                             const ConsoleWindowLayoutRects& layout, const ConsoleBandColours& colours) {
    const RectI w = window.client;
    const RectI c{w.left + kConsoleInset, w.top + kConsoleInset, w.right - kConsoleInset,
                  w.bottom - kConsoleInset};
    // The margin in the button face.
    painter.Fill(RectI{w.left, w.top, w.right, c.top}, colours.face);
    painter.Fill(RectI{w.left, c.bottom, w.right, w.bottom}, colours.face);
    painter.Fill(RectI{w.left, c.top, c.left, c.bottom}, colours.face);
    painter.Fill(RectI{c.right, c.top, w.right, c.bottom}, colours.face);
    if (c.right <= c.left || c.bottom <= c.top) return;
    const RectI outer{c.left - 2, c.top - 2, c.right + 2, c.bottom + 2};
    Frame3D(painter, outer, colours.shadow, colours.highlight, outer.right);
    const bool barShown = layout.lines > 1;  // else parked at (-1, -1, 0, 0)
    // The pane's bottom edge and the input band both end where the scroll bar begins, or just past
    // the right edge when the bar is parked.
    const int columnLeft = barShown ? layout.scrollBar.left : c.right + 1;
    int bandTop = c.top - 1;
    if (layout.lines >= 2 && layout.pane.bottom > layout.pane.top) {
        const RectI pane{c.left - 1, c.top - 1, c.right + 1, layout.pane.bottom + 1};
        Frame3D(painter, pane, colours.frame, colours.face, columnLeft);
        bandTop = layout.pane.bottom;
    }
    const int inputTop = window.inputRect.bottom > window.inputRect.top ? window.inputRect.top - 1 : bandTop;
    // Taking the lower of the two tops keeps the band off the pane. With c.bottom at 200 and a 15
    // pixel row starting at 185, both tops are 184, the row of the pane frame's bottom edge; the
    // band is drawn later, so its top edge wins there.
    const RectI band{c.left - 1, std::max(bandTop, inputTop), columnLeft, c.bottom + 1};
    if (band.right > band.left && band.bottom > band.top)
        Frame3D(painter, band, colours.frame, colours.face, band.right);
}

}  // namespace drafter
