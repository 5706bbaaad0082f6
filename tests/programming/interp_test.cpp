// The list language: symbols, the collector and its growth rule, evaluation, errors and the error handler,
// the reader, printing and program files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "programming/interp/builtins.h"
#include "programming/interp/cells.h"
#include "programming/interp/eval.h"
#include "programming/interp/print.h"
#include "programming/interp/reader.h"
#include "tests/support/message_table.h"
#include "tests/support/temp_folder.h"

namespace drafter::interp {
namespace {

// The tests share one interpreter per process, so definitions made in a test live until TearDown.
// Within a test they carry over from one Repl call to the next.
class Interp : public ::testing::Test {
protected:
    void SetUp() override {
        InterpStackGuardsSet(nullptr);
        InterpReset();
    }
    void TearDown() override {
        // Default hooks go back first, so a break query installed by one test cannot stop
        // evaluation in another. Dropping the symbols and the roots then leaves a heap of zero
        // cells, as TheHeapGrowsByTheRule checks.
        InterpHooksInstall(InterpHooks{});
        SymbolTableReset();
        InterpClearRoots();
    }
    // Supplies the message texts the expected printouts contain. As a member it is built before
    // SetUp and destroyed after TearDown.
    testing_support::MessageTableScope messages_;
};

// Returns what the forms print, followed by the value of the last form and a line end. An error
// comes back as printed text too, so a failing form is tested like any other.
std::string Repl(const char* text) {
    return InterpReadEvalPrint(text);
}

// ---- Symbols ---------------------------------------------------------------------------------------------

TEST_F(Interp, ShortNamesAreInlineAndInterningIgnoresCase) {
    struct Case {
        const char* name;
        int type;
        const char* printed;
    };
    const Case cases[] = {
        {"abcdef", kCellShortSymbol, "ABCDEF"},  // six characters: inline
        {"abcdefg", kCellSymbol, "ABCDEFG"},     // seven: a text symbol
        {"a\xC8", kCellSymbol, "A\xC8"},         // a byte of 200: always a text symbol
        {"x", kCellShortSymbol, "X"},
    };
    for (const Case& c : cases) {
        Cell* s = InterpInternName(c.name);
        ASSERT_NE(nullptr, s) << c.name;
        EXPECT_EQ(c.type, s->type) << c.name;
        // Room for the longest inline name and its terminating zero.
        char buffer[kShortNameMax + 1];
        EXPECT_STREQ(c.printed, SymbolName(s, buffer));
        // The printed form is the upper-case name, and the comparison is of pointers: interning it
        // must give the very same cell.
        EXPECT_EQ(s, InterpInternName(c.printed)) << "upper and lower case give one symbol";
    }
    // The inline name ends at the byte with bit 7: a longer or shorter name does not match it.
    Cell* abc = InterpInternName("abc");
    // As with strcmp, 0 means a match.
    EXPECT_EQ(0, ShortNameMatch(abc, "ABC"));
    EXPECT_NE(0, ShortNameMatch(abc, "AB"));
    EXPECT_NE(0, ShortNameMatch(abc, "ABCD"));
    EXPECT_NE(abc, InterpInternName("abcd"));
    // The empty list is the null pointer, so this name has no symbol cell.
    EXPECT_EQ(nullptr, InterpInternName("nil")) << "the empty list's name";
    // The quiet symbol prints as nothing, and no name finds it.
    EXPECT_EQ("", InterpPrintText(InterpQuiet(), kPrintQuoted));
    EXPECT_EQ(nullptr, InterpLookupSymbol(""));
}

// ---- Collection ------------------------------------------------------------------------------------------

TEST_F(Interp, TheHeapGrowsByTheRule) {
    // Growth is due when nothing is free, when growth1 / freeCount passes 4, or when growth2 /
    // freeCount passes 6. The divisions are whole: with 514, a free count of 102 still gives 5 and
    // grows, while 103 gives 4 and does not.
    struct Case {
        long freeCount, growth1, growth2;
        bool grows;
    };
    const Case cases[] = {
        {100, 514, 0, true},   // 514 / 100 = 5 > 4
        {103, 514, 0, false},  // 514 / 103 = 4
        {0, 0, 0, true},       // nothing free
        {10, 0, 70, true},     // 70 / 10 = 7 > 6
        {10, 0, 69, false},    // 6 is allowed
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.grows, CellGrowthDue(c.freeCount, c.growth1, c.growth2))
            << c.freeCount << " " << c.growth1;

    // Empties the heap that SetUp filled, so that the next allocation is the first one.
    SymbolTableReset();
    InterpClearRoots();
    const CellHeapStats reset = CellHeapStatsGet();
    EXPECT_EQ(514, reset.growth1);
    EXPECT_EQ(0, reset.growth2);
    EXPECT_EQ(0, reset.cells);
    // The first allocation collects nothing, then grows.
    ASSERT_NE(nullptr, CellMakeInteger(1));
    // An empty heap has no free cell, so the allocation collects once, and the rule for a free
    // count of 0 then makes it grow.
    EXPECT_EQ(1, CellHeapStatsGet().collections);
    EXPECT_GT(CellHeapStatsGet().cells, 0);
}

TEST_F(Interp, CollectionFreesWhatNothingHoldsAndKeepsCircularLists) {
    // Cells held in the frame count as in use for the collector; setting a slot to null releases
    // what it held.
    ProtectFrame<2> keep;
    // A list circular through its tail, and one circular through its first element.
    keep[0] = CellCons(CellMakeInteger(1), CellCons(CellMakeInteger(2), nullptr));
    // Ties the second pair back to the first, so following the tails comes round after two
    // elements.
    Cdr(keep[0])->second.cell = keep[0];
    keep[1] = CellCons(nullptr, CellMakeString("tail"));
    keep[1]->first.cell = keep[1];
    // Each round makes two cells, an integer and a pair, that nothing holds afterwards.
    for (int i = 0; i < 1000; ++i) CellCons(CellMakeInteger(i), nullptr);  // garbage
    CellCollect();
    // A copy of the figures, kept to compare with the later collections.
    const CellHeapStats kept = CellHeapStatsGet();
    EXPECT_EQ(1, CellInteger(Car(keep[0])));
    EXPECT_EQ(2, CellInteger(Car(Cdr(keep[0]))));
    EXPECT_EQ(keep[0], Cdr(Cdr(keep[0])));
    EXPECT_EQ(keep[1], Car(keep[1]));
    EXPECT_STREQ("tail", CellText(Cdr(keep[1])));
    // The walk put every word back and left no mark behind: a second collection finds the same.
    CellCollect();
    EXPECT_EQ(kept.freeCount, CellHeapStatsGet().freeCount);
    // A mark left in the flags would make a later collection take the cell for one already
    // visited.
    EXPECT_EQ(0, keep[0]->flags);
    // Printed once round.
    EXPECT_EQ("(1 2 ...)", InterpPrintText(keep[0], kPrintQuoted));
    // Released, both go.
    keep[0] = nullptr;
    keep[1] = nullptr;
    CellCollect();
    // The six are two pairs and two integers of the first list, and one pair and one string of the
    // second.
    EXPECT_EQ(CellHeapStatsGet().freeCount, kept.freeCount + 6);
}

TEST_F(Interp, ADeepListIsMarkedWithoutTheStack) {
    ProtectFrame<1> keep;
    // Nested through the first word, a million deep: a recursive marker would overflow.
    for (int i = 0; i < 1000000; ++i) keep[0] = CellCons(keep[0], nullptr);
    CellCollect();
    int depth = 0;
    // Counted with a loop, since recursion this deep would overflow here too. The full count also
    // shows that the collection put back each first word it passed through.
    for (Cell* c = keep[0]; c; c = Car(c)) ++depth;
    EXPECT_EQ(1000000, depth);
    // Printing it stops at the printing guard instead.
    EXPECT_NE(std::string::npos, InterpPrintText(keep[0], kPrintQuoted).find("*too deep to print*"));
}

// ---- Evaluation ------------------------------------------------------------------------------------------

TEST_F(Interp, EvaluationTable) {
    // The rows run in order in one session, so a variable or function set by one is still there
    // for the next. Rows that need a certain definition make it themselves, as the three versions
    // of f do.
    struct Case {
        const char* text;
        // Printed output comes first and the value after it: princ of a string gives the bare text
        // and then the quoted value, and print 1 gives a line end, 1, a space and the value 1.
        const char* printout;
    };
    // Whole operands give whole results, so (/ 7 2) is 3, while one real operand makes it 3.5.
    // Integers wrap at 32 bits: 2147483647 + 1 is -2147483648. An angle pointing straight down is
    // three quarters of a turn, 4.712, and not a negative angle.
    const Case cases[] = {
        {"(+ 1 2)", "3\n"},
        {"(+ 1 2.5)", "3.5\n"},
        {"(- 5)", "-5\n"},
        {"(/ 7 2)", "3\n"},
        {"(/ 7 2.0)", "3.5\n"},
        {"(+ 2147483647 1)", "-2147483648\n"},
        {"(* 3 (1+ 4) (1- 2))", "15\n"},
        {"(rem 7 3)", "1\n"},
        {"(expt 2 10)", "1024\n"},
        {"(sqrt 16)", "4.0\n"},
        {"(max 1 2.0 3)", "3.0\n"},
        {"(min 4 2 8)", "2\n"},
        {"(abs -3)", "3\n"},
        {"(truncate -2.7)", "-2\n"},
        {"(float 2)", "2.0\n"},
        {"(< 1 2 3)", "T\n"},
        {"(< 1 3 2)", "nil\n"},
        {"(= 2 2.0)", "T\n"},
        {"(/= 1 2)", "T\n"},
        {"(>= 3 3)", "T\n"},
        {"t", "T\n"},
        {"nil", "nil\n"},
        {"pi", "3.14159265358979\n"},
        {"'(a . b)", "(A . B)\n"},
        {"'(1 (2 \"x\") 3.5)", "(1 (2 \"x\") 3.5)\n"},
        {"(setq a 5 b (* a 2))", "10\n"},
        {"(defun sq (x) (* x x)) (sq 7)", "49\n"},
        {"((lambda (x y) (+ x y)) 1 2)", "3\n"},
        {"(mapcar '(lambda (x) (* x 10)) '(1 2 3))", "(10 20 30)\n"},
        {"(mapcar '+ '(1 2 3) '(10 20))", "(11 22)\n"},
        {"(apply '+ '(1 2 3))", "6\n"},
        {"(eval '(+ 1 1))", "2\n"},
        {"(if nil 1 2)", "2\n"},
        {"(if nil 1)", "nil\n"},
        {"(cond ((= 1 2) 'a) ((= 1 1) 'b) (t 'c))", "B\n"},
        {"(setq i 0 s 0) (while (< i 5) (setq s (+ s i) i (1+ i))) s", "10\n"},
        {"(setq s 0) (dotimes (k 4) (setq s (+ s k))) s", "6\n"},
        {"(setq s nil) (dolist (e '(1 2 3) s) (setq s (cons e s)))", "(3 2 1)\n"},
        {"(and 1 2)", "T\n"},
        {"(or nil nil)", "nil\n"},
        {"(not nil)", "T\n"},
        {"(atom '(1))", "nil\n"},
        {"(listp nil)", "T\n"},
        {"(numberp 1.5)", "T\n"},
        {"(eq 'a 'a)", "T\n"},
        {"(equal '(1 (2 \"s\")) '(1 (2 \"s\")))", "T\n"},
        {"(car '(1 2))", "1\n"},
        {"(cdr '(1 2))", "(2)\n"},
        {"(cadr '(1 2 3))", "2\n"},
        {"(cddr '(1 2 3))", "(3)\n"},
        {"(car nil)", "nil\n"},
        {"(append '(1 2) nil '(3))", "(1 2 3)\n"},
        {"(length '(1 2 3))", "3\n"},
        {"(nth 1 '(a b c))", "B\n"},
        {"(nth 5 '(a b c))", "nil\n"},
        {"(reverse '(1 2 3))", "(3 2 1)\n"},
        {"(last '(1 2 3))", "3\n"},
        {"(assoc 2 '((1 . \"one\") (2 . \"two\")))", "(2 . \"two\")\n"},
        {"(member 2 '(1 2 3))", "(2 3)\n"},
        {"(concat \"ab\" \"cd\")", "\"abcd\"\n"},
        {"(string-length \"hello\")", "5\n"},
        {"(substring \"hello\" 1 3)", "\"el\"\n"},
        {"(upcase \"MiXed\")", "\"MIXED\"\n"},
        {"(number-to-string 2.5)", "\"2.5\"\n"},
        {"(string-to-number \"42\")", "42\n"},
        {"(string-to-number \"x\")", "nil\n"},
        {"(distance-of '(0 0) '(3 4))", "5.0\n"},
        {"(angle-of '(0 0) '(0 -1))", "4.71238898038469\n"},
        {"(polar-point '(1 1) 0 2)", "(3.0 1.0)\n"},
        {"(princ \"a\\tb\")", "a\tb\"a\\tb\"\n"},
        {"(prin1 \"q\\\"\")", "\"q\\\"\"\"q\\\"\"\n"},
        {"(print 1)", "\n1 1\n"},
        {"(terpri)", "\nnil\n"},
        // Errors print their message; the session goes on.
        {"(car 1)", "error: Bad argument type.\n"},
        {"(undefined-fn 1)", "error: Null function.\n"},
        {"(1 2)", "error: Bad function.\n"},
        {"(/ 1 0)", "error: Division by zero.\n"},
        {"(car)", "error: Too few arguments.\n"},
        {"(car '(1) 2)", "error: Too many arguments.\n"},
        {"(defun f (a b) a) (f 1)", "error: Too many or too few arguments.\n"},
        {"(defun f (a) a) (f 1 2)", "error: Too many or too few arguments.\n"},
        {"(defun f x 1) (f)", "error: Bad parameter list.\n"},
        {"(sqrt -1)", "error: Bad argument value.\n"},
        {"(load \"no-such-program\")", "Cannot find the file no-such-program.dfp\nerror: Load failed.\n"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the text of the failing row is
    // shown.
    for (const Case& c : cases) EXPECT_EQ(c.printout, Repl(c.text)) << c.text;
}

TEST_F(Interp, CallsBindAllArgumentsThenSwapAndEveryBindingComesBack) {
    // Arguments are evaluated before any parameter is bound: y sees the outer x.
    EXPECT_EQ("(2 1)\n", Repl("(setq x 1) (defun f (x y) (list x y)) (f 2 x)"));
    // Names after the separator start as null and are put back on return.
    EXPECT_EQ("(5 nil)\n", Repl("(setq l 7) (defun g (a / l) (list a l)) (g 5)"));
    // The outer value was hidden, not overwritten, while g ran with l as null.
    EXPECT_EQ("7\n", Repl("l"));
    // An error deep inside nested calls puts back every binding made on the way.
    Repl("(setq a 1 b 2) (defun inner (b) (car b)) (defun outer (a) (inner a))");
    // The call binds a to 99 and then b to 99 before car fails, so two bindings on two levels have
    // to be undone.
    EXPECT_EQ("error: Bad argument type.\n", Repl("(outer 99)"));
    EXPECT_EQ("(1 2)\n", Repl("(list a b)"));
    // An error while the arguments are being evaluated leaves the symbols alone too.
    EXPECT_EQ("error: Bad argument type.\n", Repl("(defun two (a b) a) (two 5 (car 1))"));
    // The first argument had already been evaluated to 5 when the second failed; a still holds 1
    // because binding had not begun.
    EXPECT_EQ("1\n", Repl("a"));
    // A null head means that no binding is waiting to be undone.
    EXPECT_EQ(nullptr, BindingChainHead());
}

TEST_F(Interp, TheErrorHandlerRunsOnceAndOnlyForTheFirstError) {
    Repl("(defun on-error (msg) (princ \"handled: \") (princ msg) 'done)");
    // The handler's own output and its value DONE stand in place of the usual error line.
    EXPECT_EQ("handled: Bad argument type.DONE\n", Repl("(car 1)"));
    // The count must be back at 0, so that the next error is again treated as a first one and
    // reaches the handler.
    EXPECT_EQ(0, InterpStateMain().errorCount);
    // A handler that fails is not called again for its own error.
    Repl("(defun on-error (msg) (princ \"once \") (car msg))");
    // The message is a string, so car fails inside the handler. One "once " shows a single run,
    // and neither a message nor a value follows it.
    EXPECT_EQ("once ", Repl("(car 1)"));
    EXPECT_EQ(0, InterpStateMain().errorCount);
    EXPECT_EQ("3\n", Repl("(+ 1 2)"));
}

TEST_F(Interp, ATracedFunctionShowsItsArgumentsAndResultIndentedByDepth) {
    Repl("(defun fact (n) (if (< n 2) 1 (* n (fact (1- n)))))");
    // The flag sits on the symbol. Interning returns the same cell the definition used, so setting
    // it here affects later calls of the function.
    InterpInternName("fact")->flags |= kCellTraced;
    // The call with 2 needs the one with 1, whose lines are indented by two spaces. The last line
    // is the value of the whole form.
    EXPECT_EQ(
        "Entering FACT: 2 \n"
        "  Entering FACT: 1 \n"
        "  Result: 1\n"
        "Result: 2\n"
        "2\n",
        Repl("(fact 2)"));
    // -1 means that no traced call is running; the outermost one is at depth 0 and so has no
    // indent.
    EXPECT_EQ(-1, InterpStateMain().traceDepth);
}

TEST_F(Interp, BreakAndDepthGuardsStopEvaluation) {
    InterpHooks hooks;
    static int polls = 0;
    // A static keeps its value when the test is repeated in one process, so the count is set back
    // here.
    polls = 0;
    // Answers yes from the third query on. The loop it stops has no end of its own.
    hooks.breakQuery = [] { return ++polls >= 3 ? 1 : 0; };
    InterpHooksInstall(hooks);
    EXPECT_EQ("error: Break.\n", Repl("(while t 1)"));
    // Exactly three queries: evaluation stops at the first yes without asking again.
    EXPECT_EQ(3, polls);
    // With the hook left in place, any later query would also answer yes and break the next
    // evaluation.
    InterpHooksInstall(InterpHooks{});
    EXPECT_EQ("error: Evaluation nested too deeply.\n", Repl("(defun down (n) (down (1+ n))) (down 0)"));
    EXPECT_EQ("3\n", Repl("(+ 1 2)"));
}

// ---- Reader and printing ---------------------------------------------------------------------------------

TEST_F(Interp, ReaderErrors) {
    // One character past the longest token the reader takes; the row with 504 shows the last
    // length that fits.
    const std::string longToken(505, 'a');
    struct Case {
        std::string text;
        const char* printout;
    };
    // A sign or digit does not settle the kind of a token: +5 is the number 5, but 1+ is a symbol.
    // A dot before a list just continues it, so (1 . (2 3)) is (1 2 3), and the octal escape 101
    // is the letter A.
    const Case cases[] = {
        {"(+ 1 2", "error: Unexpected end of input: a list or quote is not closed.\n"},
        {")", "error: Extra closing parenthesis.\n"},
        {"\"abc", "error: Unexpected end of input: a string is not closed.\n"},
        {"(1 . 2 3)", "error: Misplaced dot.\n"},
        {"( . 2)", "error: Misplaced dot.\n"},
        {"'", "error: Unexpected end of input: a list or quote is not closed.\n"},
        {longToken, "error: Token too long.\n"},
        {std::string(504, 'b'), "nil\n"},  // 504 characters read: an unbound symbol
        {"; only a comment", "nil\n"},
        {"'(1 . (2 3))", "(1 2 3)\n"},
        {"\"a\\101\\n\"", "\"aA\\n\"\n"},
        {"12345678901", "12345678901.0\n"},  // past 32 bits: a real
        {"-.5", "-0.5\n"},
        {"1e3", "1000.0\n"},
        {"'+5", "5\n"},
        {"'1+", "1+\n"},
    };
    // Only the first 20 characters label a failure, since two of the texts are over 500 long.
    for (const Case& c : cases) EXPECT_EQ(c.printout, Repl(c.text.c_str())) << c.text.substr(0, 20);
}

TEST_F(Interp, RealsPrintWithALeadingZeroAndAFixedEnding) {
    struct Case {
        double value;
        const char* text;
    };
    // A whole value gets ".0" so that it reads back as a real and not as an integer; one printed
    // with an exponent needs no such ending.
    const Case cases[] = {
        {0.5, "0.5"}, {-0.5, "-0.5"},  {3.0, "3.0"},        {-3.0, "-3.0"},
        {0.1, "0.1"}, {1e20, "1e+20"}, {2.5e-7, "2.5e-07"}, {123456.75, "123456.75"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, InterpFormatReal(c.value)) << c.value;
    // What is printed reads back as the same value.
    EXPECT_EQ("T\n", Repl("(equal 0.1 (eval (string-to-number (number-to-string 0.1))))"));
}

// ---- Files -----------------------------------------------------------------------------------------------

TEST_F(Interp, ProgramFilesReadWithEitherLineEndUpToCharacter26) {
    testing_support::TempFolder folder;
    const std::string program = (folder.Dir() + "squares.dfp");
    {
        std::ofstream out(program, std::ios::binary);
        // Both orders of the two line-end characters occur. If the reader went past character 26,
        // (car 1) would turn the load into an error.
        out << "; squares\r\n(defun sq (x)\n\r (* x x))\r\n(setq loaded (sq 9))\x1A(car 1)\n";
    }
    // Found without its extension; the text after character 26 is never read.
    const std::string stem = (folder.Dir() + "squares");
    // The value of a load is that of the last form read, here (sq 9).
    EXPECT_EQ("81\n", Repl(("(load \"" + stem + "\")").c_str()));
    EXPECT_EQ("81\n", Repl("loaded"));
    EXPECT_EQ(0, InterpLoadDepth());

    std::FILE* f = std::fopen(program.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char line[64];
    std::vector<std::string> lines;
    while (TextFileGetLine(line, sizeof line, f)) lines.push_back(line);
    std::fclose(f);
    EXPECT_EQ(
        (std::vector<std::string>{"; squares\n", "(defun sq (x)\n", " (* x x))\n", "(setq loaded (sq 9))"}),
        lines);

    // A load that fails part way closes its file and leaves no load behind.
    const std::string bad = (folder.Dir() + "bad.dfp");
    {
        std::ofstream out(bad, std::ios::binary);
        // Forms are evaluated as they are read: the first one takes effect, the second fails and
        // the third is not reached, so half stays 1.
        out << "(setq half 1)\n(car 1)\n(setq half 2)\n";
    }
    EXPECT_EQ("error: Bad argument type.\n", Repl(("(load \"" + bad + "\")").c_str()));
    // The failed load must be taken off the count as well, or later loads would appear nested
    // inside it.
    EXPECT_EQ(0, InterpLoadDepth());
    EXPECT_EQ("1\n", Repl("half"));

    // Output to a file never reaches the editor.
    const std::string written = (folder.Dir() + "out.txt");
    // The only text returned is the value of close; what princ and print wrote went to the file.
    EXPECT_EQ("nil\n",
              Repl(("(setq f (open \"" + written + "\" \"w\")) (princ \"to file\" f) (print 2 f) (close f)")
                       .c_str()));
    // Read only after close has run, so the written text is in the file by then.
    std::ifstream in(written);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("to file\n2 ", contents);
}

}  // namespace
}  // namespace drafter::interp
