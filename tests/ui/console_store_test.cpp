// The console text store (characters into history lines), the command log and the console panes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/settings.h"
#include "ui/console/command_log.h"
#include "ui/console/console_panes.h"
#include "ui/console/console_store.h"

namespace drafter {
namespace console_store_test {

// A listener that records what the store tells its windows.
struct Recorder : ConsoleStoreListener {
    // One entry is kept per call, so a test can check both how often the store called and how many
    // lines each call announced.
    std::vector<int> added;
    std::vector<std::string> partial;
    void LinesAdded(int count) override { added.push_back(count); }
    void PartialLine(const std::string& text) override { partial.push_back(text); }
};

// The cast keeps characters above 127 from reaching the store as negative values where char is
// signed.
void Put(ConsoleTextStore& store, const std::string& text) {
    for (const char c : text) ConsoleStorePutChar(store, static_cast<unsigned char>(c));
}

// The history is a list; copying it into a vector lets it be compared with a brace-written
// expectation.
std::vector<std::string> History(const ConsoleTextStore& store) {
    return {store.history.begin(), store.history.end()};
}

// The unfinished line as a window would show it now.
std::string Shown(const ConsoleTextStore& store) {
    // The pending characters are laid over a copy of the line already displayed, so looking at the
    // line does not change the store.
    std::string shown = store.displayed;
    ConsoleOverprint(shown, store.lineBuffer);
    return shown;
}

// ---- Characters against history and the unfinished line ---------------------------------------------------

TEST(ConsoleStore, CharactersBecomeHistoryLinesAndTheUnfinishedLine) {
    const struct {
        const char* name;
        std::string input;
        // A width of 0 turns wrapping off. Otherwise a longer line is cut after the last blank
        // within the width: at 8, "hello world again" shows "hello wo" first, so it is cut after
        // "hello ", and the rest goes through the same step.
        int width;
        std::vector<std::string> history;
        std::string shown;
    } cases[] = {
        {"plain line", "abc\n", 0, {"abc"}, ""},
        {"carriage return overprints from the start", "abc\rX\n", 0, {"Xbc"}, ""},
        {"a longer overprint replaces all", "ab\rXYZ\n", 0, {"XYZ"}, ""},
        {"unfinished line stays out of the history", "one\ntwo", 0, {"one"}, "two"},
        {"backspace takes the last character back", "abd\bc\n", 0, {"abc"}, ""},
        {"backspace at column 0 does nothing", "\bab\n", 0, {"ab"}, ""},
        {"tab at column 3 gives five blanks", "abc\tx\n", 0, {"abc     x"}, ""},
        {"tab at column 8 gives eight blanks", "12345678\tx\n", 0, {"12345678        x"}, ""},
        {"tab at column 0 gives eight blanks", "\tx\n", 0, {"        x"}, ""},
        {"trailing blanks are cut", "ab   \n", 0, {"ab"}, ""},
        {"an empty line is a line", "\n", 0, {""}, ""},
        {"split after the last blank before the width",
         "hello world again\n",
         8,
         {"hello ", "world ", "again"},
         ""},
        {"no blank: split at the width", "abcdefghij\n", 4, {"abcd", "efgh", "ij"}, ""},
        {"a blank at the start does not split there", " abcdefgh\n", 4, {" abc", "defg", "h"}, ""},
        {"exactly the width stays whole", "abcd\n", 4, {"abcd"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleTextStore store;
        store.lineWidth = c.width;
        Put(store, c.input);
        EXPECT_EQ(c.history, History(store));
        EXPECT_EQ(c.shown, Shown(store));
        // When no unfinished line is left, the column must be back at 0, or the tab stops of the
        // next line would be counted from the wrong place.
        EXPECT_EQ(0, store.column > 0 && c.shown.empty() ? 1 : 0);
    }
}

// With expansion off the tab is stored as it came and counts as one column, so "a\tb" ends at
// column 3. With a field of 1 the tab becomes a single blank.
TEST(ConsoleStore, TabsWithoutExpansionCountOneColumnAndTabFieldOneGivesOneBlank) {
    ConsoleTextStore raw;
    raw.expandTabs = 0;
    Put(raw, "a\tb");
    EXPECT_EQ(3, raw.column);
    EXPECT_EQ("a\tb", Shown(raw));

    ConsoleTextStore narrow;
    narrow.tabField = 1;  // no stops: one blank, never a division by zero
    Put(narrow, "ab\t");
    EXPECT_EQ(3, narrow.column);
    EXPECT_EQ("ab ", Shown(narrow));
}

TEST(ConsoleStore, TheLineBufferKeeps6143CharactersAndDropsTheRestUntilALineEnd) {
    ConsoleTextStore store;
    // One character short of the limit, so that the "B" takes the last free place and its presence
    // in the history shows that the limit is exact.
    const std::string kept(kConsoleLineBufferKeep - 1, 'a');
    Put(store, kept + "B");  // the 6143rd character
    Put(store, "CDE");       // the 6144th and later
    // The dropped "CDE" does not move the write position; the line end then resets it, and "next"
    // arrives whole.
    EXPECT_EQ(kConsoleLineBufferKeep, store.writePosition);
    Put(store, "\nnext\n");
    ASSERT_EQ(2u, store.history.size());
    EXPECT_EQ(kept + "B", store.history.front());
    EXPECT_EQ("next", store.history.back());
}

// nonEmptyCount has to follow both ends of the history. Adding "three" drops "one", one up and one
// down, so it stays 2; adding "four" drops the empty line, which was never counted, so it rises to
// 3.
TEST(ConsoleStore, AFullHistoryDropsItsOldestLineAndKeepsTheNonEmptyCount) {
    ConsoleTextStore store;
    store.maxLines = 3;
    Put(store, "one\n\ntwo\n");
    EXPECT_EQ(2, store.nonEmptyCount);
    Put(store, "three\n");  // "one" goes
    EXPECT_EQ((std::vector<std::string>{"", "two", "three"}), History(store));
    EXPECT_EQ(2, store.nonEmptyCount);
    Put(store, "four\n");  // the empty line goes
    EXPECT_EQ((std::vector<std::string>{"two", "three", "four"}), History(store));
    EXPECT_EQ(3, store.nonEmptyCount);
    // A null line is refused with -1.
    EXPECT_EQ(-1, ConsoleStoreAddLine(store, nullptr));
}

TEST(ConsoleStore, WindowsHearOfAddedLinesAndOfTheUnfinishedLineOnlyWhenPending) {
    ConsoleTextStore store;
    store.lineWidth = 4;
    Recorder window;
    store.listeners.push_back(&window);
    Put(store, "abcdefghij\n");
    EXPECT_EQ(std::vector<int>{3}, window.added);  // one call for the three wrapped lines

    // Without a line end nothing is announced by itself; the prompt reaches the windows through an
    // explicit flush.
    Put(store, "Prompt: ");
    EXPECT_EQ(1, ConsoleStoreFlushPartial(store));
    EXPECT_EQ(std::vector<std::string>{"Prompt: "}, window.partial);
    EXPECT_EQ(0, ConsoleStoreFlushPartial(store));  // nothing pending any more
    EXPECT_EQ(1u, window.partial.size());

    Put(store, "50%   \r");  // a carriage return shows the line at once, its trailing blanks off
    EXPECT_EQ("Prompt: 50%", window.partial.back());
    Put(store, "Done\r");  // later characters overwrite the kept line from its start
    // After a carriage return, writing starts again at column 0 over the kept text: "Done"
    // replaces "Prom" in "Prompt: 50%" and the remainder stays.
    EXPECT_EQ("Donept: 50%", window.partial.back());
}

TEST(ConsoleStore, TheApplicationsStoreFlushesThroughConsoleFlushPending) {
    // The application's store is shared by the whole process, so it is released first to make the
    // "no store" case certain.
    ConsoleStoreRelease();
    EXPECT_EQ(0, ConsoleFlushPending());  // no store: nothing
    ConsoleTextStore& store = AppConsoleStoreEnsure();
    EXPECT_EQ(1, store.logFlag);
    Recorder window;
    store.listeners.push_back(&window);
    ConsoleStoreWriterPut('x');
    EXPECT_EQ(1, ConsoleFlushPending());
    EXPECT_EQ(std::vector<std::string>{"x"}, window.partial);
    // The store still holds the address of the local recorder, so it has to be released before
    // that recorder goes out of scope.
    ConsoleStoreRelease();
}

TEST(TextWrap, SplitAndWrapToList) {
    const struct {
        std::string text;
        int column;
        std::string head, tail;
    } splits[] = {
        {"hello world", 8, "hello ", "world"},
        {"hello world", 6, "hello ", "world"},  // the character before the column is the blank
        {"abcdef", 3, "abc", "def"},
        {" abcdef", 3, " ab", "cdef"},  // a blank at 0 does not count
        {"abc", 3, "abc", ""},          // not shorter than the line: whole
        {"abc", 0, "abc", ""},
        {"a b", 1, "a", " b"},  // column 1 splits at once
    };
    for (const auto& s : splits) {
        SCOPED_TRACE(s.text + " at " + std::to_string(s.column));
        // The text goes in through head and is cut in place. The tail starts as "old" so that the
        // cases without a split show it being emptied.
        std::string head = s.text, tail = "old";
        TextWrapSplit(head, tail, s.column);
        EXPECT_EQ(s.head, head);
        EXPECT_EQ(s.tail, tail);
    }
    // At 8 columns the blank at index 7 ends "one two ", then the blank at index 5 ends "three ".
    // The remaining "four" is shorter than the column and stays in text instead of going into the
    // list.
    std::string text = "one two three four";
    std::vector<std::string> list;
    TextWrapToList(text, list, 8);
    EXPECT_EQ((std::vector<std::string>{"one two ", "three "}), list);
    EXPECT_EQ("four", text);
}

TEST(ConsoleHistory, WalkingTheNonEmptyLines) {
    const std::list<std::string> history{"", "a", "", "b", "c", ""};
    // The index counts from 0 and skips empty lines, so 1 means "b". There are three non-empty
    // lines, so index 3 gives the end of the list.
    auto at = ConsoleLineNthNonEmpty(history, 1);
    ASSERT_NE(history.end(), at);
    EXPECT_EQ("b", *at);
    EXPECT_EQ(history.end(), ConsoleLineNthNonEmpty(history, 3));
    std::vector<std::string> walked;
    // Each call moves position past the line it returns, and a null pointer ends the walk after
    // the trailing empty line.
    auto position = history.cbegin();
    while (const std::string* line = ConsoleLineNextNonEmpty(history, position)) walked.push_back(*line);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), walked);
}

// ---- The command log
// ---------------------------------------------------------------------------------------

class CommandLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/command_log_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        path_ = dir_ + "/session.log";
        Name(path_);
    }
    // The log is closed before its folder is removed, and the name is cleared because the session
    // preferences outlive the test.
    void TearDown() override {
        (void)LogFileClose();
        Name("");
        std::filesystem::remove_all(dir_);
    }
    // The log takes its file name from the session preferences, so a test steers it by writing
    // there; snprintf cuts a name that is too long.
    static void Name(const std::string& name) {
        std::snprintf(SessionPreferences().logFile, sizeof SessionPreferences().logFile, "%s", name.c_str());
    }
    // The file is read through a stream of its own, so the result holds what has really reached
    // the file and not what the log still buffers.
    std::string Text() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& text) {
        for (const char c : text) ASSERT_EQ(0, LogCharWrite(static_cast<unsigned char>(c)));
    }
    // The header's fixed words are counted, which shows how many times the log was opened whatever
    // the date in each header.
    static int Headers(const std::string& text) {
        int n = 0;
        for (std::size_t at = text.find("Command log opened"); at != std::string::npos;
             at = text.find("Command log opened", at + 1))
            ++n;
        return n;
    }
    std::string dir_, path_;
};

TEST_F(CommandLogTest, OpenTwiceWritesOneHeaderAndCloseWhenClosedDoesNothing) {
    EXPECT_EQ(0, LogFileClose());
    EXPECT_EQ(-1, LogCharWrite('x'));  // closed
    EXPECT_EQ(0, LogFileIsOpen());
    ASSERT_EQ(0, LogFileOpen());
    EXPECT_EQ(1, LogFileIsOpen());
    // Opening an open log succeeds without doing anything, hence the single header below.
    EXPECT_EQ(0, LogFileOpen());
    EXPECT_EQ(1, Headers(Text()));
    EXPECT_EQ(0, LogFileClose());
    EXPECT_EQ(0, LogFileIsOpen());
    EXPECT_EQ(0, LogFileClose());
    // Reopening appends a second header after the first session.
    ASSERT_EQ(0, LogEnable(1));
    // LogEnable(0) closes the log again; the file then holds the first session's header and the
    // one from LogEnable(1).
    EXPECT_EQ(0, LogEnable(0));
    EXPECT_EQ(2, Headers(Text()));
}

TEST_F(CommandLogTest, LinesReachTheFileAtEachLineEndWithCarriageReturnsDroppedAndBackspacesApplied) {
    ASSERT_EQ(0, LogFileOpen());
    // The header contains the current date, so it is read back here and used as a prefix in the
    // comparisons.
    const std::string header = Text();
    Write("Command: LINE\r\n");
    EXPECT_EQ(header + "Command: LINE\n", Text());  // in the file before the close
    // The backspace removes the "d" while the line is still buffered, so the file gets "abc" and
    // neither the "d" nor the backspace.
    Write("abd\bc");
    EXPECT_EQ(header + "Command: LINE\n", Text());  // an unfinished line waits
    EXPECT_EQ(0, LogFileClose());                   // the close writes it out with a line end
    EXPECT_EQ(header + "Command: LINE\nabc\n", Text());
}

TEST_F(CommandLogTest, A256CharacterLineIsWrittenWithoutWaitingForItsEnd) {
    ASSERT_EQ(0, LogFileOpen());
    const std::size_t before = Text().size();
    // 255 characters leave the line buffer one short of full, so the file does not grow; the 256th
    // sends them all out, without adding a line end.
    Write(std::string(kLogLineBufferSize - 1, 'x'));
    EXPECT_EQ(before, Text().size());
    Write("y");
    EXPECT_EQ(before + kLogLineBufferSize, Text().size());
}

TEST_F(CommandLogTest, TheHeaderCarriesTheDateCutAt24Characters) {
    char out[128];
    // The date part is exactly 24 characters, so the cut falls before the line feed and "rest",
    // which would otherwise break the header in two.
    LogHeaderText("Thu Dec 17 06:03:10 2026\nrest", out, sizeof out);
    EXPECT_EQ("---- Command log opened Thu Dec 17 06:03:10 2026 ----\n", std::string(out));
    ASSERT_EQ(0, LogFileOpen());
    const std::string text = Text();
    const std::string lead = "---- Command log opened ";
    // The date in a real header varies, so the length is checked instead: 24 characters of lead,
    // 24 of date and 6 of ending make 54.
    ASSERT_EQ(lead.size() + kLogDateTextLength + 6, text.size()) << text;  // " ----" and the line end
    EXPECT_EQ(0u, text.find(lead));
    EXPECT_EQ(" ----\n", text.substr(text.size() - 6));
}

TEST_F(CommandLogTest, AFileThatCannotBeOpenedOrWrittenLeavesTheLogClosed) {
    Name(dir_ + "/no/such/folder/x.log");
    EXPECT_EQ(-1, LogFileOpen());
    EXPECT_EQ(0, LogFileIsOpen());
    EXPECT_EQ(-1, LogEnable(1));
    // A full disk: the header cannot be committed.
    Name("/dev/full");
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. The failure thus
    // comes with the header, after the open itself has worked, and the log must still end up
    // closed.
    EXPECT_EQ(-1, LogFileOpen());
    EXPECT_EQ(0, LogFileIsOpen());
    EXPECT_EQ(-1, LogCharWrite('\n'));
}

TEST_F(CommandLogTest, WithoutANameTheLogGoesIntoTheProfileDirectory) {
    Name("");
    char* directory = AppGet().profileDirectory;
    // The pointer leads into the application's own buffer, so its text is copied before the next
    // line overwrites it and put back at the end for later tests.
    const std::string saved = directory;
    std::snprintf(directory, kPathMax, "%s", dir_.c_str());
    char name[kPathMax];
    ASSERT_TRUE(LogFileNameResolve(name, sizeof name));
    EXPECT_EQ(dir_ + "/" + kLogDefaultFileName, std::string(name));
    EXPECT_EQ(0, LogFileOpen());
    EXPECT_EQ(0, LogFileClose());
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + kLogDefaultFileName));
    std::snprintf(directory, kPathMax, "%s", saved.c_str());
}

// The log receives the expanded form of a tab: after "ab" it fills columns 2 to 7 with six blanks.
// The carriage return is dropped, and "hidden" never arrives because the flag is off by then.
TEST_F(CommandLogTest, TheStoreEchoesEveryCharacterToTheLogWhileItsFlagIsOn) {
    ASSERT_EQ(0, LogFileOpen());
    const std::string header = Text();
    ConsoleTextStore store;
    store.logFlag = 1;
    Put(store, "ab\tc\r\n");
    store.logFlag = 0;
    Put(store, "hidden\n");
    EXPECT_EQ(header + "ab      c\n", Text());
}

// ---- Panes
// -------------------------------------------------------------------------------------------------

// A host that records what the pane asks of its widget.
struct HostRecorder : ConsolePaneHost {
    // Every kind of request goes into one list, so the order between them can be checked too. Bar
    // 1 is the vertical one and bar 0 the horizontal one.
    std::vector<std::string> calls;
    void ScrollRangeSet(int bar, int minimum, int maximum) override {
        calls.push_back("range " + std::to_string(bar) + " " + std::to_string(minimum) + ".." +
                        std::to_string(maximum));
    }
    void ScrollPositionSet(int bar, int position) override {
        calls.push_back("pos " + std::to_string(bar) + " " + std::to_string(position));
    }
    void ScrollContents(int dy) override { calls.push_back("scroll " + std::to_string(dy)); }
    void Invalidate(const RectI& r) override {
        calls.push_back("inval " + std::to_string(r.top) + ".." + std::to_string(r.bottom));
    }
};

struct PainterRecorder : PanePainter {
    std::vector<std::string> texts;
    std::vector<RectI> fills;
    void TextOpaque(const RectI&, int x, int y, const std::string& text, std::uint32_t,
                    std::uint32_t bg) override {
        // A trailing star marks text drawn on background 0x800000, the one the pane uses for
        // selected text.
        texts.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + text +
                        (bg == 0x800000 ? "*" : ""));
    }
    void Fill(const RectI& rect, std::uint32_t) override { fills.push_back(rect); }
};

// The pane is not added to the store's listeners, so a test that adds lines must call
// ConsoleTextPaneLinesAdded itself. The host may be null for tests that only paint.
ConsoleTextPane Pane(ConsoleTextStore& store, HostRecorder* host) {
    ConsoleTextPane pane;
    pane.store = &store;
    pane.host = host;
    pane.hasFont = 1;
    pane.charWidth = 8;
    pane.lineHeight = 10;
    pane.clientWidth = 320;  // 40 columns
    pane.clientHeight = 50;  // 5 lines
    return pane;
}

TEST(ConsolePane, ScrollRangesFollowTheLinesAndTheLongestLine) {
    const struct {
        int lines;
        int longest;
        int firstVisible;
        // The vertical range is the lines beyond the five visible ones, 12 - 5 = 7, and never
        // below 0. The horizontal range is longest - 40 + 1, so a line of exactly 40 columns still
        // gives 1, while 30 gives 0.
        int verticalRange, position, horizontalRange;
    } cases[] = {
        {3, 80, 0, 0, 0, 41},  // everything fits vertically; 80 - 40 + 1 columns to scroll
        {12, 80, 0, 7, 0, 41},
        {12, 40, 20, 7, 7, 1},  // a position past the range is clipped
        {12, 30, 0, 7, 0, 0},   // a short line: nothing to scroll sideways
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        ConsoleTextStore store;
        for (int i = 0; i < c.lines; ++i) Put(store, "line\n");
        HostRecorder host;
        ConsoleTextPane pane = Pane(store, &host);
        pane.longestLine = c.longest;
        pane.firstVisible = c.firstVisible;
        // The attached control must end up with the same maximum and position as the pane's own
        // fields.
        ScrollControl vertical;
        ConsoleTextPaneAttachScrollBar(pane, kScrollVertical, &vertical);
        ConsoleTextPaneScrollRanges(pane);
        EXPECT_EQ(c.verticalRange, pane.verticalRange);
        EXPECT_EQ(c.position, pane.firstVisible);
        EXPECT_EQ(c.horizontalRange, pane.horizontalRange);
        EXPECT_EQ(c.verticalRange, vertical.maximum);
        EXPECT_EQ(c.position, vertical.position);
    }
}

TEST(ConsolePane, ADisabledBarGetsAnEmptyRangeAndAnUnchangedRangeIsNotSetAgain) {
    ConsoleTextStore store;
    for (int i = 0; i < 8; ++i) Put(store, "line\n");
    HostRecorder host;
    ConsoleTextPane pane = Pane(store, &host);
    ConsoleTextPaneScrollRanges(pane);
    // The vertical bar gets 0..3; the horizontal one (disabled from construction) 0..0.
    EXPECT_EQ((std::vector<std::string>{"range 1 0..3", "pos 1 0", "range 0 0..0", "pos 0 0"}), host.calls);
    host.calls.clear();
    ConsoleTextPaneScrollRanges(pane);
    EXPECT_TRUE(host.calls.empty());
}

TEST(ConsolePane, AddedLinesScrollToTheEnd) {
    ConsoleTextStore store;
    for (int i = 0; i < 5; ++i) Put(store, "line\n");
    HostRecorder host;
    ConsoleTextPane pane = Pane(store, &host);
    ConsoleTextPaneScrollRanges(pane);
    host.calls.clear();
    // At the end: one more line scrolls the contents by one line and repaints the last visible line.
    Put(store, "six\n");
    ConsoleTextPaneLinesAdded(pane);
    // Six lines with five visible put the last start line at 1. The view moves by one line of 10
    // pixels, which uncovers the strip from 40 to 50.
    EXPECT_EQ(1, pane.firstVisible);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "scroll -10"), host.calls.end());
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "inval 40..50"), host.calls.end());
    // Scrolled back to the top: a new line brings the view to the end again.
    pane.firstVisible = 0;
    host.calls.clear();
    Put(store, "seven\n");
    ConsoleTextPaneLinesAdded(pane);
    EXPECT_EQ(2, pane.firstVisible);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "scroll -20"), host.calls.end());
}

TEST(ConsolePane, PaintDrawsTheVisibleLinesWithTheSelectionInItsColours) {
    ConsoleTextStore store;
    Put(store, "zero\none\ntwo\n");
    ConsoleTextPane pane = Pane(store, nullptr);
    pane.selStartLine = 1;
    pane.selStartColumn = 3;
    pane.selEndLine = 1;
    pane.selEndColumn = 1;  // given backwards: ordered before painting
    PainterRecorder painter;
    ConsoleTextPanePaint(pane, painter, RectI{0, 0, 320, 50});
    // Once ordered, the selection covers columns 1 up to but not including 3 of "one". The line is
    // drawn in three pieces: "o" at 0, the selected "ne" at 8 and an empty rest at 24.
    EXPECT_EQ((std::vector<std::string>{"0,0:zero", "0,10:o", "8,10:ne*", "24,10:", "0,20:two"}),
              painter.texts);
    ASSERT_FALSE(painter.fills.empty());
    EXPECT_EQ(30, painter.fills.back().top);  // below the last line
    // Skipping empty lines takes the non-empty ones only.
    ConsoleTextStore gaps;
    Put(gaps, "\na\n\nb\n");
    ConsoleTextPane skipping = Pane(gaps, nullptr);
    skipping.skipEmptyLines = 1;
    PainterRecorder second;
    ConsoleTextPanePaint(skipping, second, RectI{0, 0, 320, 50});
    // The four stored lines include two empty ones. Skipping them also closes the gaps, so "b" is
    // drawn on the second row.
    EXPECT_EQ((std::vector<std::string>{"0,0:a", "0,10:b"}), second.texts);
}

TEST(ConsolePane, MouseMovesExtendTheSelectionOnlyWhileSelecting) {
    ConsoleTextStore store;
    for (int i = 0; i < 10; ++i) Put(store, "line\n");
    HostRecorder host;
    ConsoleTextPane pane = Pane(store, &host);
    // Ten lines with five visible leave a range of 5, which the scrolling move further down needs.
    ConsoleTextPaneScrollRanges(pane);
    ConsoleTextPaneMouseMove(pane, 20, 25);
    EXPECT_EQ(-1, pane.selEndLine);
    pane.selecting = 1;
    EXPECT_EQ(0, ConsoleTextPaneSetCursor(pane, 1, 1, 0));
    ConsoleTextPaneMouseMove(pane, 20, 25);
    EXPECT_EQ(2, pane.selEndLine);
    EXPECT_EQ(2, pane.selEndColumn);
    ConsoleTextPaneMouseMove(pane, 20, 60);  // below the client: the pane scrolls down by a line
    EXPECT_EQ(1, pane.firstVisible);
    pane.selecting = 0;
    // The same arguments gave 0 during the selection and give 1 after it; with a 0 as the second
    // argument the answer is 0 again.
    EXPECT_EQ(1, ConsoleTextPaneSetCursor(pane, 1, 1, 0));
    EXPECT_EQ(0, ConsoleTextPaneSetCursor(pane, 0, 1, 0));
}

TEST(ConsoleInputLine, PromptsWrapAndTheHeightFollows) {
    ConsoleInputLine line;
    line.charWidth = 8;
    line.lineHeight = 10;
    EXPECT_EQ(0, ConsoleInputLineHeight(line, 0));
    // Rows cost their line height plus one pixel for the whole block, 2 * 10 + 1 = 21, while no
    // rows cost nothing at all.
    EXPECT_EQ(21, ConsoleInputLineHeight(line, 2));
    ConsoleInputLineColumns(line, 80);
    EXPECT_EQ(10, line.columns);
    line.clientWidth = 84;
    ConsoleInputLineSetScrollFlag(line, 1);  // the frame takes 4 pixels
    EXPECT_EQ(10, line.columns);
    // Four pixels do not hold one character, so the column count is 0 and not negative.
    ConsoleInputLineColumns(line, 4);
    EXPECT_EQ(0, line.columns);
    // Without the frame the 84 pixels hold 10 whole columns again, the width at which the next
    // prompt is wrapped.
    ConsoleInputLineSetScrollFlag(line, 0);

    ConsoleInputLinePromptSet(line, "Specify the first corner of the box");
    EXPECT_EQ((std::vector<std::string>{"Specify ", "the first ", "corner of "}), line.wrapped);
    EXPECT_EQ("the box", line.current);
    // At 80 pixels the prompt takes three wrapped rows and the current one, so 4 * 10 + 1 = 41.
    EXPECT_EQ(41, ConsoleInputLineHeightForWidth(line, 80));
    EXPECT_EQ(0, ConsoleInputLineHeightForWidth(line, 0));

    ConsoleInputLinePromptSet(line, "Point: ");
    // The call takes the whole new prompt, not just the added part. At 12 characters it exceeds
    // the 10 columns and is split after the blank, leaving "10,20" as the current row.
    ConsoleInputLinePromptAppend(line, "Point: 10,20");
    EXPECT_EQ("Point: 10,20", line.prompt);
    EXPECT_EQ((std::vector<std::string>{"Point: "}), line.wrapped);
    EXPECT_EQ("10,20", line.current);
    ConsoleInputLinePromptAppend(line, "Go");  // shorter: set anew
    EXPECT_EQ("Go", line.current);
    EXPECT_TRUE(line.wrapped.empty());
}

TEST(ConsoleWindowLayout, TheInputLineIsPlacedAndFollowsTheStore) {
    ConsoleTextStore store;
    ConsoleWindow window(&store);
    window.lineHeight = 10;
    window.averageCharWidth = 8;
    window.input.charWidth = 8;
    window.input.lineHeight = 10;
    window.verticalScrollWidth = 16;
    window.scrollColumnWidth = 40;
    window.pane.hasFont = 1;
    window.pane.charWidth = 8;
    window.pane.lineHeight = 10;
    window.client = RectI{0, 0, 400, 100};
    // One input row is 11 pixels high and ends 4 pixels above the client's bottom edge: 100 - 4 =
    // 96 and 96 - 11 = 85.
    ConsoleInputLinePlace(window, 0);
    // 400 - 8 - 16 = 376 wide; a quarter (94) is above the scroll column: 40 off.
    EXPECT_EQ((RectI{4, 85, 340, 96}), window.inputRect);
    EXPECT_EQ(0, window.input.frame);

    store.listeners.push_back(&window);
    // The input line is 336 pixels wide, or 42 columns of 8, so 60 characters cannot fit on one
    // row.
    Put(store, std::string(60, 'p'));
    ConsoleStoreFlushPartial(store);  // a prompt longer than the line: two rows and the frame
    EXPECT_EQ(1, window.input.frame);
    EXPECT_EQ(std::string(60, 'p'), window.input.prompt);
    // The line end moves the text into the history; the window, as a listener, then empties its
    // prompt and drops the frame.
    Put(store, "\n");
    EXPECT_EQ(1u, store.history.size());
    EXPECT_EQ("", window.input.prompt);
    EXPECT_EQ(0, window.input.frame);

    // A single line costs its height plus 9, here 19. From two lines on, the input row costs one
    // pixel more, so five lines take 11 + 40 + 9 = 60.
    EXPECT_EQ(19, ConsoleHeightForLines(window, 1));
    EXPECT_EQ(11 + 10 * 4 + 9, ConsoleHeightForLines(window, 5));
    int width = -1, height = -1;
    ConsoleBarFixedSize(window, 5, 0x0200, &width, &height);
    EXPECT_EQ(kDockFillWidth, width);
    EXPECT_EQ(ConsoleHeightForLines(window, 5) + 7, height);
    // width and height still hold the previous answer, so the zeros show that this side value
    // overwrites both rather than leaving them alone.
    ConsoleBarFixedSize(window, 5, 0x0100, &width, &height);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

}  // namespace console_store_test
}  // namespace drafter
