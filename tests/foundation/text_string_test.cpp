#include "foundation/text_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {


// A string that once held text and now holds the empty text: its text is "" (not null).
TextString EmptiedString() {
    TextString s("x");
    s.Assign("");
    return s;
}

std::string TextOr(const TextString& s, const char* none) {
    return s.Text() ? s.Text() : none;
}

TEST(TextStringAssign, LengthCapacityAndBufferFollowTheRules) {
    struct Case {
        const char* before;  // null: a string that never held a text
        const char* assigned;
        std::uint32_t copied;
        const char* text;  // "<null>" when Text() is null
        std::uint32_t capacity;
        bool sameBuffer;  // the buffer of `before` is kept
    };
    const Case cases[] = {
        {"abc", "", 0, "", 3, true},
        {"abc", nullptr, 0, "", 3, true},  // a null text keeps the buffer but ends the text
        {"abc", "xy", 2, "xy", 3, true},
        {"abc", "ABC", 3, "ABC", 3, true},
        {"ab", "wxyz", 4, "wxyz", 4, false},  // exact growth
        {nullptr, "abc", 3, "abc", 3, false},
        {nullptr, nullptr, 0, "<null>", 0, true},
        {nullptr, "", 0, "<null>", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "<null>") + " <- " +
                     (c.assigned ? c.assigned : "<null>"));
        TextString s;
        if (c.before) s.Assign(c.before);
        const char* bufferBefore = s.Text();
        EXPECT_EQ(c.copied, s.Assign(c.assigned));
        EXPECT_EQ(std::strlen(c.text == std::string("<null>") ? "" : c.text), s.Length());
        EXPECT_EQ(c.text, TextOr(s, "<null>"));
        EXPECT_EQ(c.capacity, s.Capacity());
        if (c.sameBuffer) {
            EXPECT_EQ(bufferBefore, s.Text());
        }
        EXPECT_EQ(s.Length() != 0 ? 1 : 0, s.NotEmpty());
    }
}

TEST(TextStringAssign, CapacityShrinksOnlyByRelease) {
    TextString s("a long text");
    s.Assign("ab");
    EXPECT_EQ(11u, s.Capacity());
    s.Release();
    EXPECT_EQ(0u, s.Capacity());
    EXPECT_EQ(0u, s.Length());
    EXPECT_EQ(nullptr, s.Text());
    s.Assign("xyz");  // usable again after release
    EXPECT_STREQ("xyz", s.Text());
}

TEST(TextStringAppend, GrowsExactlyAndJoinsTexts) {
    TextString s;
    TextString tail("hello");
    s.Append(&tail);
    EXPECT_STREQ("hello", s.Text());
    EXPECT_EQ(5u, s.Capacity());  // exactly the other's length (+ 1 byte for the NUL)

    TextString more(" world");
    s.Append(&more);
    EXPECT_STREQ("hello world", s.Text());
    EXPECT_EQ(11u, s.Length());
    EXPECT_EQ(11u, s.Capacity());

    // Room enough: no new buffer.
    s.Assign("ab");
    const char* buffer = s.Text();
    TextString cd("cd");
    s.Append(&cd);
    EXPECT_STREQ("abcd", s.Text());
    EXPECT_EQ(buffer, s.Text());
    EXPECT_EQ(11u, s.Capacity());
}

TEST(TextStringAppend, ToItselfDoublesTheText) {
    TextString grows("abc");  // needs a new buffer: the source is the old one
    grows.Append(&grows);
    EXPECT_STREQ("abcabc", grows.Text());
    EXPECT_EQ(6u, grows.Length());

    TextString fits("abcdefgh");  // fits in place: source and destination overlap
    fits.Assign("xyz");
    fits.Append(&fits);
    EXPECT_STREQ("xyzxyz", fits.Text());
    EXPECT_EQ(8u, fits.Capacity());
}

TEST(TextStringAppend, NothingWithoutAText) {
    TextString s("keep");
    s.Append(nullptr);
    TextString never;  // null text
    s.Append(&never);
    EXPECT_STREQ("keep", s.Text());

    // An empty text on a string without buffer still gives a terminated text.
    TextString blank;
    TextString emptied = EmptiedString();
    blank.Append(&emptied);
    ASSERT_NE(nullptr, blank.Text());
    EXPECT_STREQ("", blank.Text());
    EXPECT_EQ(0u, blank.Length());
}

TEST(TextStringAssign, FromObjectAndToItself) {
    TextString source("Layer0");
    TextString target("something longer");
    target.AssignObject(&source);
    EXPECT_STREQ("Layer0", target.Text());
    EXPECT_EQ(6u, target.Length());

    target.AssignObject(&target);  // self-assignment keeps the text
    EXPECT_STREQ("Layer0", target.Text());

    TextString* made = TextStringFromObject(&source);
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("Layer0", made->Text());
    EXPECT_NE(source.Text(), made->Text());
    TextStringDelete(made, kDeleteFreeStorage);

    TextString copy(source);
    EXPECT_STREQ("Layer0", copy.Text());
    EXPECT_NE(source.Text(), copy.Text());
}

TEST(TextStringEquals, CaseBlindWithEmptyStringsEqual) {
    struct Case {
        const char* a;
        const char* b;
        int equal;
    };
    const Case cases[] = {
        {"abc", "ABC", 1}, {"Layer", "lAYER", 1}, {"abc", "abd", 0}, {"abc", "abcd", 0},
        {"", "", 1},       {nullptr, "", 1},      {"", "a", 0},      {"a", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "<null>") + " vs " + (c.b ? c.b : "<null>"));
        TextString a(c.a);
        TextString b(c.b);
        EXPECT_EQ(c.equal, a.Equals(&b));
        EXPECT_EQ(c.equal, b.Equals(&a));
    }
    TextString s("x");
    EXPECT_EQ(0, s.Equals(nullptr));
}

TEST(TextStringCompare, OrdersCaseBlindAndEmptySortsFirst) {
    TextString never;                      // text null
    TextString emptied = EmptiedString();  // text "" (not null)
    TextString abc("abc");
    TextString ABD("ABD");
    TextString B("B");
    TextString ABC("ABC");
    struct Case {
        const TextString* a;
        const TextString* b;
        int order;
    };
    const Case cases[] = {
        {&abc, &ABD, -1},         {&ABD, &abc, 1},   {&B, &abc, 1},
        {&abc, &ABC, 0},          {&abc, &never, 1},  // other text null, this not empty
        {&never, &never, 0},                          // both without text
        {&emptied, &never, 0},                        // other text null, this empty
        {&never, &abc, -1},                           // this empty, other has a text
        {&emptied, &emptied, -1},                     // this empty and the other's text is "" but not null
        {&never, &emptied, -1},
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].order, cases[i].a->Compare(cases[i].b));
    }
    EXPECT_EQ(1, abc.Compare(nullptr));
    // Two empty strings are equal although they do not compare as 0.
    EXPECT_EQ(1, emptied.Equals(&emptied));
}

TEST(TextStringCharAt, ReadsAndWritesInsideTheText) {
    TextString s("abc");
    EXPECT_EQ('a', s.CharAt(0));
    EXPECT_EQ('c', s.CharAt(2));
    EXPECT_EQ(0, s.CharAt(3));
    struct Case {
        std::uint32_t index;
        int value;
        int result;
    };
    const Case cases[] = {{1, 'X', 1}, {2, 255, 1}, {0, 256, 0}, {0, -1, 0}, {3, 'Y', 0}, {100, 'Z', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.result, s.SetCharAt(c.index, c.value));
    }
    EXPECT_EQ('a', s.CharAt(0));
    EXPECT_EQ('X', s.CharAt(1));
    EXPECT_EQ(255, s.CharAt(2));  // bytes read as unsigned
    TextString never;
    EXPECT_EQ(0, never.CharAt(0));
    EXPECT_EQ(0, never.SetCharAt(0, 'a'));
}

TEST(TextStringCopyText, GivesAnIndependentCopy) {
    TextString s("Model");
    char* copy = s.CopyText();
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Model", copy);
    EXPECT_NE(s.Text(), copy);
    MemFree(copy);
    TextString never;
    char* none = never.CopyText();
    ASSERT_NE(nullptr, none);
    EXPECT_STREQ("", none);
    MemFree(none);
}

TEST(TextStringPrint, WritesTheText) {
    ConsoleCapture capture;
    TextString s("Layer 7");
    s.Print();
    TextString never;
    never.Print();
    EXPECT_EQ("Layer 7", capture.Text());
}

// With the classes registered: the class checks, cloning and duplication.
class TextStringClassTest : public testing::Test {
protected:
    void SetUp() override {
        ClassTableCreate();
        RootClassRegister();
        TextStringClassRegister();
        ClassResolveAll();
    }
    void TearDown() override {
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
};

TEST_F(TextStringClassTest, OtherClassesAreNeverEqualAndHaveNoText) {
    TextString s("abc");
    ObjectBase plain;
    EXPECT_EQ(TextStringClassDesc(), s.ClassDesc());
    EXPECT_EQ(0, s.Equals(&plain));
    EXPECT_EQ(1, s.Compare(&plain));  // no text to compare with
    s.Append(&plain);
    EXPECT_STREQ("abc", s.Text());
    TextString empty;
    EXPECT_EQ(0, empty.Compare(&plain));
}

TEST_F(TextStringClassTest, CloneAndDuplicateCopyTheText) {
    TextString s("Dim");
    ObjectBase* clone = s.Clone();
    ObjectBase* duplicate = ObjectDuplicate(&s);
    for (ObjectBase* copy : {clone, duplicate}) {
        TextString* t = KindCast<TextString>(copy);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(TextStringClassDesc(), t->ClassDesc());
        EXPECT_STREQ("Dim", t->Text());
        EXPECT_NE(s.Text(), t->Text());
        EXPECT_EQ(1, s.Equals(t));
    }
    ObjectDelete(clone, kDeleteFreeStorage);
    ObjectDelete(duplicate, kDeleteFreeStorage);
}

TEST_F(TextStringClassTest, DeleteWithoutFreeLeavesTheStorage) {
    alignas(TextString) unsigned char storage[sizeof(TextString)];
    TextString* s = new (storage) TextString("in place");
    TextStringDelete(s, 0);  // destroys (frees the text) but leaves the caller's storage alone
    SUCCEED();
}

}  // namespace
}  // namespace drafter
