// The console window classes' operations on the console text store.
#include "ui/console/console_panes.h"

#include <algorithm>

#include "app/console_output.h"

namespace drafter {

namespace {

// Floor division (a point above or left of the client gives a negative line or column).
int FloorDiv(int value, int divisor) {
    // A pane without a character width gets column offset 0 here instead of a division by zero.
    if (divisor <= 0) return 0;
    // With a divisor of 16, -1 gives -((1 + 15) / 16) = -1 and -17 gives -2, where plain division
    // would give 0 and -1 and so treat a point just outside as inside.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// Sends one bar's state to both possible displays. A disabled bar gives the host an empty 0 to 0
// range, while an attached external control still receives the real range and position, so it can
// stand in for the window's own bar.
void SetRangeAndPosition(ConsoleTextPane& pane, int bar, int range, int position) {
    const bool disabled = bar == kScrollVertical ? pane.verticalDisabled != 0 : pane.horizontalDisabled != 0;
    if (pane.host) {
        pane.host->ScrollRangeSet(bar, 0, disabled ? 0 : range);
        pane.host->ScrollPositionSet(bar, disabled ? 0 : position);
    }
    ScrollControl* control = bar == kScrollVertical ? pane.verticalControl : pane.horizontalControl;
    if (control) {
        control->minimum = 0;
        control->maximum = range;
        control->position = position;
    }
}

RectI LineBand(const ConsoleTextPane& pane, int line) {
    const int y = (line - pane.firstVisible) * pane.lineHeight;
    return RectI{0, y, pane.clientWidth, y + pane.lineHeight};
}

}  // namespace

// ---- The history pane
// --------------------------------------------------------------------------------------

int ConsoleTextPaneLineCount(const ConsoleTextPane& pane) {
    if (!pane.store) return 0;
    return pane.skipEmptyLines ? pane.store->nonEmptyCount : static_cast<int>(pane.store->history.size());
}

// Recomputes both ranges from the store and the client size, and pulls the positions back inside
// them. Call it after a change of text, size or font. With 100 lines, a height of 320 and 16-pixel
// lines, 20 lines fit and the last valid first line is 80.
void ConsoleTextPaneScrollRanges(ConsoleTextPane& pane) {
    const int visibleLines = pane.lineHeight > 0 ? pane.clientHeight / pane.lineHeight : 0;
    const int verticalRange = std::max(0, ConsoleTextPaneLineCount(pane) - visibleLines);
    const int verticalPosition = std::clamp(pane.firstVisible, 0, verticalRange);
    const int visibleColumns = pane.charWidth > 0 ? pane.clientWidth / pane.charWidth : 0;
    int horizontalRange = pane.longestLine - visibleColumns;
    // One column more than the overhang: a longest line of 80 with 50 visible columns gives 31,
    // and an exact fit still gives 1. Only a line shorter than the view gives 0.
    horizontalRange = horizontalRange >= 0 ? horizontalRange + 1 : 0;
    const int horizontalPosition = std::clamp(pane.horizontalPosition, 0, horizontalRange);

    // The host and the controls are told only of a change, so repeated calls with the same sizes
    // cause no scroll-bar traffic.
    if (verticalRange != pane.verticalRange || verticalPosition != pane.firstVisible) {
        pane.verticalRange = verticalRange;
        pane.firstVisible = verticalPosition;
        SetRangeAndPosition(pane, kScrollVertical, verticalRange, verticalPosition);
    }
    if (horizontalRange != pane.horizontalRange || horizontalPosition != pane.horizontalPosition) {
        pane.horizontalRange = horizontalRange;
        pane.horizontalPosition = horizontalPosition;
        SetRangeAndPosition(pane, kScrollHorizontal, horizontalRange, horizontalPosition);
    }
}

void ConsoleTextPaneScrollToEnd(ConsoleTextPane& pane) {
    if (pane.firstVisible == pane.verticalRange) return;
    const int target = pane.verticalRange < 0 ? kScrollEndFallback : pane.verticalRange;
    const int old = pane.firstVisible;
    pane.firstVisible = target;
    // The old position minus the new one is negative when moving towards the end, which scrolls
    // the contents up.
    if (pane.host) pane.host->ScrollContents((old - target) * pane.lineHeight);
    SetRangeAndPosition(pane, kScrollVertical, pane.verticalRange, target);
}

void ConsoleTextPaneLinesAdded(ConsoleTextPane& pane) {
    // Must be read before the ranges are recomputed: the new lines raise verticalRange, and a pane
    // that was at its end would then no longer look so.
    const bool atEnd = pane.firstVisible == pane.verticalRange;
    ConsoleTextPaneScrollRanges(pane);
    const int count = ConsoleTextPaneLineCount(pane);
    if (pane.store && count > 0 && pane.lineHeight > 0) {
        const int visibleLines = pane.clientHeight / pane.lineHeight;
        // A pane scrolled back is taken to the end as well, so new output always ends up in view.
        if (!atEnd) {
            ConsoleTextPaneScrollToEnd(pane);
            const int from = std::max(0, visibleLines - 1) * pane.lineHeight;
            if (pane.host) pane.host->Invalidate(RectI{0, from, pane.clientWidth, pane.clientHeight});
        } else if (count <= visibleLines) {
            // Everything still fits, so nothing moves and only the last line's strip needs
            // painting.
            if (pane.host) pane.host->Invalidate(LineBand(pane, count - 1));
        } else {
            // The view is full: the contents move up by one line and the freed bottom strip is
            // repainted. This step covers a single added line; ConsoleWindowLinesAdded invalidates
            // the whole pane afterwards, which takes care of several.
            if (pane.host) pane.host->ScrollContents(-pane.lineHeight);
            pane.firstVisible = pane.verticalRange;
            SetRangeAndPosition(pane, kScrollVertical, pane.verticalRange, pane.firstVisible);
            const int top = std::max(0, visibleLines - 1) * pane.lineHeight;
            if (pane.host) pane.host->Invalidate(RectI{0, top, pane.clientWidth, top + pane.lineHeight});
        }
    }
    if (pane.host) pane.host->Update();
}

// The pane keeps the pointer and writes through it at later scroll updates, so the control must
// outlive that use or be detached with null. It is filled at once because updates are otherwise
// sent only on a change.
void ConsoleTextPaneAttachScrollBar(ConsoleTextPane& pane, int which, ScrollControl* control) {
    if (which == kScrollHorizontal) {
        pane.horizontalControl = control;
        if (control) *control = ScrollControl{0, pane.horizontalRange, pane.horizontalPosition};
    } else {
        pane.verticalControl = control;
        if (control) *control = ScrollControl{0, pane.verticalRange, pane.firstVisible};
    }
}

void ConsoleTextPanePaint(const ConsoleTextPane& pane, PanePainter& painter, const RectI& paintRect) {
    if (!pane.visible || pane.minimised || !pane.store || !pane.hasFont || pane.lineHeight <= 0) return;
    int startLine = pane.selStartLine, startColumn = pane.selStartColumn;
    int endLine = pane.selEndLine, endColumn = pane.selEndColumn;
    const bool selection =
        startLine >= 0 && endLine >= 0 && (startLine != endLine || startColumn != endColumn);
    // A drag upwards or to the left leaves the end before the start. Only the local copies are
    // swapped, so the pane keeps its anchor while the drag goes on.
    if (selection && (startLine > endLine || (startLine == endLine && startColumn > endColumn))) {
        std::swap(startLine, endLine);
        std::swap(startColumn, endColumn);
    }
    const int count = ConsoleTextPaneLineCount(pane);
    // Line numbers count shown lines, so with skipEmptyLines they are not indexes into the
    // history. A paint top of 40 with 16-pixel lines starts two lines below firstVisible.
    const int first = pane.firstVisible + std::max(0, paintRect.top / pane.lineHeight);
    const int last = std::min(count - 1, pane.firstVisible + paintRect.bottom / pane.lineHeight);
    const std::list<std::string>& history = pane.store->history;
    auto position = history.begin();
    if (pane.skipEmptyLines) {
        position = ConsoleLineNthNonEmpty(history, first);
    } else {
        // The history is a std::list, so reaching the first line takes a walk whose cost grows
        // with the scroll position.
        for (int i = 0; i < first && position != history.end(); ++i) ++position;
    }
    const int x = -pane.horizontalPosition * pane.charWidth;
    // Tracks where the painted lines end. It starts at the first line's top, so if no line is
    // painted the final fill still clears the area from there.
    int below = (first - pane.firstVisible) * pane.lineHeight;
    for (int line = first; line <= last; ++line) {
        const std::string* text = nullptr;
        if (pane.skipEmptyLines) {
            text = ConsoleLineNextNonEmpty(history, position);
        } else if (position != history.end()) {
            text = &*position++;
        }
        if (!text) break;
        const RectI band = LineBand(pane, line);
        below = band.bottom;
        if (!selection || line < startLine || line > endLine) {
            painter.TextOpaque(band, x, band.top, *text, pane.textColour, pane.background);
            continue;
        }
        const int length = static_cast<int>(text->size());
        const int from = std::clamp(line == startLine ? startColumn : 0, 0, length);
        const int to = std::clamp(line == endLine ? endColumn : length, from, length);
        const auto at = [&](int column) { return x + column * pane.charWidth; };
        // The line goes out as three pieces, before, inside and after the selection, each with its
        // own colours and clipped to its own columns.
        painter.TextOpaque(RectI{band.left, band.top, at(from), band.bottom}, x, band.top,
                           text->substr(0, from), pane.textColour, pane.background);
        painter.TextOpaque(RectI{at(from), band.top, at(to), band.bottom}, at(from), band.top,
                           text->substr(from, to - from), pane.selectionText, pane.selectionBackground);
        painter.TextOpaque(RectI{at(to), band.top, at(length), band.bottom}, at(to), band.top,
                           text->substr(to), pane.textColour, pane.background);
        // The three pieces stop at the end of the text, so the rest of the row needs its own fill;
        // an unselected line gets it from its full-width band.
        if (at(length) < band.right)
            painter.Fill(RectI{at(length), band.top, band.right, band.bottom}, pane.background);
    }
    if (below < paintRect.bottom)
        painter.Fill(RectI{0, below, pane.clientWidth, paintRect.bottom}, pane.background);
}

void ConsoleTextPaneMouseMove(ConsoleTextPane& pane, int x, int y) {
    if (!pane.selecting || pane.lineHeight <= 0) return;
    // Only the lower side is limited here. A drag below the last line stores a line past the end,
    // which painting tolerates because it stops at the last existing line.
    pane.selEndLine = std::max(0, pane.firstVisible + FloorDiv(y, pane.lineHeight));
    pane.selEndColumn = std::max(0, pane.horizontalPosition + FloorDiv(x, pane.charWidth));
    // The band of whole lines between the previous and the new mouse position.
    const int top = FloorDiv(std::min(pane.lastMouseY, y), pane.lineHeight) * pane.lineHeight;
    // Rounded out to whole lines: a move from y 20 to y 50 with 16-pixel lines invalidates 16 to
    // 64, so the lines at both ends are repainted.
    int bottom = (FloorDiv(std::max(pane.lastMouseY, y), pane.lineHeight) + 1) * pane.lineHeight;
    bottom = std::min(bottom, pane.clientHeight);
    if (pane.host && bottom > top)
        pane.host->Invalidate(RectI{0, std::max(0, top), pane.clientWidth, bottom});
    pane.lastMouseX = x;
    pane.lastMouseY = y;
    // Outside the client area the pane scrolls by itself.
    int vertical = pane.firstVisible, horizontal = pane.horizontalPosition;
    // Each call scrolls by at most one line and one column, so scrolling continues only as long as
    // further mouse moves arrive.
    if (y < 0 && vertical > 0) --vertical;
    if (y >= pane.clientHeight && vertical < pane.verticalRange) ++vertical;
    if (x < 0 && horizontal > 0) --horizontal;
    if (x >= pane.clientWidth && horizontal < pane.horizontalRange) ++horizontal;
    if (vertical != pane.firstVisible) {
        // Must come before firstVisible is overwritten, since the distance is taken from the old
        // value.
        if (pane.host) pane.host->ScrollContents((pane.firstVisible - vertical) * pane.lineHeight);
        pane.firstVisible = vertical;
        SetRangeAndPosition(pane, kScrollVertical, pane.verticalRange, vertical);
    }
    if (horizontal != pane.horizontalPosition) {
        pane.horizontalPosition = horizontal;
        SetRangeAndPosition(pane, kScrollHorizontal, pane.horizontalRange, horizontal);
        // The host can scroll its contents only vertically, so a sideways move repaints the whole
        // client area.
        if (pane.host) pane.host->Invalidate(RectI{0, 0, pane.clientWidth, pane.clientHeight});
    }
}

int ConsoleTextPaneSetCursor(const ConsoleTextPane& pane, int windowIsPane, int hitCode, int message) {
    (void)hitCode;
    (void)message;
    return windowIsPane && !pane.selecting ? 1 : 0;
}

// ---- The input line
// ----------------------------------------------------------------------------------------

int ConsoleInputLineHeight(const ConsoleInputLine& line, int lines) {
    return lines <= 0 ? 0 : lines * line.lineHeight + 1;
}

void ConsoleInputLineColumns(ConsoleInputLine& line, int width) {
    // The frame takes 4 pixels of width, 1 on the left and 3 on the right, as the painting does. A
    // framed width of 100 with 8-pixel characters leaves 96 / 8 = 12 columns.
    if (line.frame) width = width < 5 ? 0 : width - 4;
    line.columns = line.charWidth > 0 ? width / line.charWidth : 0;
}

// The column count depends on the frame and must follow it. Text already wrapped stays as it is
// until the prompt is next set or extended.
void ConsoleInputLineSetScrollFlag(ConsoleInputLine& line, int flag) {
    line.frame = flag;
    ConsoleInputLineColumns(line, line.clientWidth);
}

int ConsoleInputLineHeightForWidth(const ConsoleInputLine& line, int width) {
    if (width <= 0 || line.charWidth <= 0) return 0;
    // Wrapping changes its text argument, so it works on a copy and the prompt stays whole.
    std::string copy = line.prompt;
    std::vector<std::string> list;
    TextWrapToList(copy, list, width / line.charWidth);
    // The list holds the finished rows and the remainder makes one more: two finished rows of 16
    // pixels give 3 * 16 + 1 = 49.
    return ConsoleInputLineHeight(line, static_cast<int>(list.size()) + 1);
}

void ConsoleInputLinePromptSet(ConsoleInputLine& line, const char* text) {
    line.prompt = text ? text : "";
    line.current.clear();
    line.wrapped.clear();
    std::string copy = line.prompt;
    TextWrapToList(copy, line.wrapped, line.columns);
    // What the wrapping leaves in copy is the last, still open row, which a later append
    // continues.
    line.current = copy;
}

// The text is the whole partial line so far, not just the addition. If it has grown, only the part
// past the old length joins the open row: "ab" followed by "abcd" adds "cd". This relies on the
// earlier characters being unchanged; a text of the same or a smaller length is wrapped afresh.
void ConsoleInputLinePromptAppend(ConsoleInputLine& line, const char* text) {
    const std::size_t old = line.prompt.size();
    line.prompt = text ? text : "";
    if (line.prompt.size() > old) {
        line.current += line.prompt.substr(old);
        TextWrapToList(line.current, line.wrapped, line.columns);
    } else {
        ConsoleInputLinePromptSet(line, line.prompt.c_str());
    }
}

void ConsoleInputLinePaint(const ConsoleInputLine& line, PanePainter& painter) {
    const RectI client{0, 0, line.clientWidth, line.clientHeight};
    RectI rect = client;
    if (line.frame) rect = RectI{client.left + 1, client.top + 1, client.right - 3, client.bottom - 3};
    // Rows are laid from the bottom up so that the newest text stays visible. The extra pixel
    // matches the one ConsoleInputLineHeight adds.
    int top = rect.bottom - line.lineHeight - 1;
    painter.TextOpaque(RectI{rect.left, top, rect.right, rect.bottom}, rect.left, top, line.current,
                       line.textColour, line.background);
    for (auto it = line.wrapped.rbegin(); it != line.wrapped.rend(); ++it) {
        // A row that would not fit completely ends the loop, so the oldest rows are the ones left
        // out; the strip above is filled below.
        if (top - line.lineHeight < rect.top) break;
        top -= line.lineHeight;
        painter.TextOpaque(RectI{rect.left, top, rect.right, top + line.lineHeight}, rect.left, top, *it,
                           line.textColour, line.background);
    }
    if (top > rect.top) painter.Fill(RectI{rect.left, rect.top, rect.right, top}, line.background);
    if (!line.frame) return;
    // A one-pixel outline and a two-pixel shadow.
    const RectI& c = client;
    // For a client width of 100 the right outline is column 97 and the shadow columns 98 and 99,
    // which are the 3 pixels the text area left free.
    painter.Fill(RectI{c.left, c.top, c.right - 3, c.top + 1}, line.frameColour);
    painter.Fill(RectI{c.left, c.bottom - 3, c.right - 3, c.bottom - 2}, line.frameColour);
    painter.Fill(RectI{0, 1, 1, c.bottom - 2}, line.frameColour);
    painter.Fill(RectI{c.right - 3, 1, c.right - 2, c.bottom - 2}, line.frameColour);
    painter.Fill(RectI{c.right - 2, c.top + 2, c.right, c.bottom}, line.shadowColour);
    painter.Fill(RectI{c.left + 2, c.bottom - 2, c.right, c.bottom}, line.shadowColour);
}

// ---- The console window
// ------------------------------------------------------------------------------------

void ConsoleInputLinePlace(ConsoleWindow& window, int repaint) {
    RectI r = window.client;
    const int h1 = ConsoleInputLineHeight(window.input, 1);
    const int lines = ConsoleLinesForHeight(r.bottom - r.top, h1, window.lineHeight);
    r = RectI{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
    RectI place{r.left, r.bottom - h1, std::max(r.left, r.right - window.verticalScrollWidth), r.bottom};
    if (lines > 1) {
        const int quarter = (place.right - place.left) / 4;
        // Gives up the scroll column's width but never more than a quarter: at 400 pixels a column
        // of 68 is taken in full, at 200 only 50.
        place.right -= quarter >= window.scrollColumnWidth ? window.scrollColumnWidth : quarter;
    }
    const int width = place.right - place.left;
    int h = ConsoleInputLineHeightForWidth(window.input, width);
    if (h > h1) {
        window.input.frame = 1;
        // Caps the growth at the rows that 256 average characters need, plus one: 8-pixel
        // characters in 400 pixels give 2048 / 400 + 1 = 6 rows.
        const int most =
            ConsoleInputLineHeight(window.input, window.averageCharWidth * 256 / std::max(1, width) + 1);
        h = std::min({h, r.bottom - r.top, most});
        place.top = r.bottom - h;
        // Two pixels on each side make up for the 4 the frame takes, so the framed line keeps the
        // columns its height was measured with.
        place = RectI{place.left - 2, place.top - 2, place.right + 2, place.bottom + 2};
    } else {
        window.input.frame = 0;
    }
    window.inputRect = place;
    window.input.clientWidth = place.right - place.left;
    window.input.clientHeight = place.bottom - place.top;
    ConsoleInputLineColumns(window.input, window.input.clientWidth);
    if (window.host) {
        window.host->InputLineMove(place);
        if (repaint) window.host->Update();
    }
}

// Updates the pane first, then empties the prompt and places the input line again, so that a line
// that had grown for a long partial text can shrink back.
void ConsoleWindowLinesAdded(ConsoleWindow& window, int count) {
    (void)count;
    ConsoleTextPaneLinesAdded(window.pane);
    if (window.pane.host) {
        window.pane.host->Invalidate(RectI{0, 0, window.pane.clientWidth, window.pane.clientHeight});
        window.pane.host->Update();
    }
    ConsoleInputLinePromptSet(window.input, "");
    ConsoleInputLinePlace(window, 1);
}

// The prompt must be updated before the placing, which measures it to choose the height.
void ConsoleWindowPartialLine(ConsoleWindow& window, const char* text) {
    ConsoleInputLinePromptAppend(window.input, text);
    ConsoleInputLinePlace(window, 1);
}

void ConsoleWindow::LinesAdded(int count) {
    ConsoleWindowLinesAdded(*this, count);
}

void ConsoleWindow::PartialLine(const std::string& text) {
    ConsoleWindowPartialLine(*this, text.c_str());
}

int ConsoleHeightForLines(const ConsoleWindow& window, int lines) {
    const int h1 = ConsoleInputLineHeight(window.input, 1);
    // The 8 pixels are the 4-pixel margins ConsoleInputLinePlace leaves above and below. With
    // 16-pixel lines in both parts, one line needs 17 + 8 = 25 and five need 17 + 64 + 9 = 90.
    return lines < 2 ? h1 + 8 : h1 + window.lineHeight * (lines - 1) + 9;
}

void ConsoleBarFixedSize(const ConsoleWindow& window, int lines, std::uint32_t dockStyle, int* width,
                         int* height) {
    // Both results are needed: if either pointer is null, neither is written.
    if (!width || !height) return;
    if (dockStyle & kDockHorizontalBits) {
        *width = kDockFillWidth;
        *height = ConsoleHeightForLines(window, lines) + 7;
    } else {
        *width = 0;
        *height = 0;
    }
}

}  // namespace drafter
