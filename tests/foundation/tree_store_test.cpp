/*
 * Exercises the tree store through its public calls and also by reading the fields of nodes and
 * values, so that access counts, flags and chain links are checked along with the return codes.
 * The fixture gives each test an empty temporary directory and a newly opened in-memory root;
 * tests of file roots open theirs under that directory. A lookup that hands out a node or value
 * takes an access count on it, shared or exclusive, which a release gives back. The file tests
 * build a tree, flush and close it, and compare what is read back value by value, or feed the
 * reader damaged text and look at what survives.
 */
#include "foundation/tree_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/memory.h"

namespace drafter {
namespace {

// A file that cannot be opened gives the same empty string as an empty one, so a comparison with
// "" says nothing about whether the file exists. Binary mode keeps the line ends as they are in
// the file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is flushed and closed by its destructor, so the whole text is in the file before the
// caller goes on to open it as a root.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class TreeStoreTest : public testing::Test {
protected:
    // The store belongs to the process and not to the fixture, so whatever is still running is
    // stopped before the in-memory root is opened; a second open of that root would be refused.
    void SetUp() override {
        TreeStoreStop();
        // mkdtemp replaces the X's in place, which is why the pattern is a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tree_store_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(TreeRootOpen(nullptr, &memory_), kTreeOk);
    }
    // The store is stopped before the directory goes, so that no root is still open on a file
    // inside it.
    void TearDown() override {
        TreeStoreStop();
        std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    // Makes a child and gives its shared count back at once, so the returned pointer starts with
    // an access of 0 and needs no release. It stays usable without a count because the node lives
    // in its parent's chain until it is unlinked or the store stops. A null name makes a nameless
    // node.
    TreeNode* Child(TreeNode* node, const char* name) {
        TreeNode* child = nullptr;
        EXPECT_EQ(TreeChildCreate(node, name, 0, &child, 0), kTreeOk);
        TreeNodeRelease(child);
        return child;
    }

    std::string dir_;
    // Owned by the store, not by the fixture. A test that stops the store must not use it
    // afterwards.
    TreeNode* memory_ = nullptr;
};

// ---- Access counts ---------------------------------------------------------------------------------------

TEST_F(TreeStoreTest, AccessTableOfNodesAndAliases) {
    TreeNode* target = Child(memory_, "T");
    ASSERT_EQ(TreeAliasLink(target, memory_, "A"), kTreeOk);
    TreeNode* alias = nullptr;
    // With a null out pointer a lookup only tells whether the child exists. The zero counts
    // checked further down show that neither of these two calls took anything.
    ASSERT_EQ(TreeChildFind(memory_, "A", nullptr, 0), kTreeOk);
    ASSERT_EQ(TreeChildAt(memory_, 1, nullptr, nullptr, nullptr, 0), kTreeOk);
    // The alias is picked from the chain by hand, because a lookup that handed it out would raise
    // the counts that the table expects to start at 0.
    for (TreeNode* c = memory_->child; c; c = c->next) {
        if (std::strcmp(c->name, "A") == 0) alias = c;
    }
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->flags & kTreeNodeAlias);
    // An alias keeps its target in the child field, so code that walks a tree by child has to test
    // the alias flag first or it would enter the target's node as if it were a child.
    EXPECT_EQ(alias->child, target);
    EXPECT_EQ(target->references, 1);
    EXPECT_EQ(alias->access, 0);   // the link released the new node
    EXPECT_EQ(target->access, 0);  // and did not lower the target's count

    enum Op { kShared, kExclusive, kRelease };
    // The two counts are those after the step, and each row starts from where the row before it
    // ended, so rows cannot be moved or dropped singly. For example, with the target at 2 and the
    // alias at 1, releasing A lowers both and leaves 1 and 0.
    const struct {
        Op op;
        const char* name;
        int code;
        int targetCount;
        int aliasCount;
    } steps[] = {
        // Exclusive needs 0 and makes -1; shared needs not -1 and adds 1.
        {kExclusive, "T", kTreeOk, -1, 0},
        {kShared, "T", kTreeChildHeld, -1, 0},
        {kExclusive, "T", kTreeChildHeld, -1, 0},
        {kRelease, "T", kTreeOk, 0, 0},
        {kShared, "T", kTreeOk, 1, 0},
        {kShared, "T", kTreeOk, 2, 0},
        {kShared, "T", kTreeOk, 3, 0},
        {kExclusive, "T", kTreeChildHeld, 3, 0},
        {kRelease, "T", kTreeOk, 2, 0},
        {kRelease, "T", kTreeOk, 1, 0},
        {kRelease, "T", kTreeOk, 0, 0},  // a count below 2 becomes 0
        {kRelease, "T", kTreeOk, 0, 0},
        // Taking an alias takes its target; releasing it releases the target.
        {kShared, "A", kTreeOk, 1, 1},
        {kShared, "T", kTreeOk, 2, 1},
        {kExclusive, "A", kTreeChildHeld, 2, 1},
        {kRelease, "A", kTreeOk, 1, 0},
        {kRelease, "T", kTreeOk, 0, 0},
        {kExclusive, "A", kTreeOk, -1, -1},
        {kShared, "T", kTreeChildHeld, -1, -1},
        {kRelease, "A", kTreeOk, 0, 0},
        // A target held exclusively refuses the alias, and the alias keeps no count of the attempt.
        {kExclusive, "T", kTreeOk, -1, 0},
        {kShared, "A", kTreeChildHeld, -1, 0},
        {kRelease, "T", kTreeOk, 0, 0},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        // Takes go through the parent by name, while a release needs the node itself, so the name
        // in the row is turned into a pointer here.
        TreeNode* node = std::strcmp(s.name, "T") == 0 ? target : alias;
        if (s.op == kRelease) {
            EXPECT_EQ(TreeNodeRelease(node), s.code);
        } else {
            TreeNode* out = nullptr;
            EXPECT_EQ(TreeChildFind(memory_, s.name, &out, s.op == kExclusive), s.code);
            // Looking up A must hand out the alias node and not the target it leads to; the caller
            // releases that same node later, and the release passes on to the target.
            if (s.code == kTreeOk) {
                EXPECT_EQ(out, node);
            }
        }
        EXPECT_EQ(target->access, s.targetCount);
        EXPECT_EQ(alias->access, s.aliasCount);
    }
}

TEST_F(TreeStoreTest, AliasFollowsToItsTargetAndSparesARoot) {
    TreeNode* target = Child(memory_, "T");
    ASSERT_EQ(TreeAliasLink(target, memory_, "A"), kTreeOk);
    TreeNode* alias = nullptr;
    ASSERT_EQ(TreeChildFind(memory_, "A", &alias, 0), kTreeOk);
    // Operations on the alias work on the target.
    ASSERT_EQ(TreeChildCreate(alias, "under", 0, nullptr, 0), kTreeOk);
    EXPECT_EQ(TreeChildFind(target, "under", nullptr, 0), kTreeOk);
    // A size of -1 stands for text that ends at its null. The value is added through the alias but
    // has to be found on the target.
    ASSERT_EQ(TreeValueAdd(alias, "v", kTreeText, "x", -1, 0, nullptr, 0), kTreeOk);
    EXPECT_EQ(TreeValueFind(target, "v", nullptr, 0), kTreeOk);
    TreeNodeRelease(alias);

    // An alias of a root: taking and releasing it leave the root's count alone.
    TreeNode* file = nullptr;
    ASSERT_EQ(TreeRootOpen(Path("r.dfk").c_str(), &file), kTreeOk);
    ASSERT_EQ(TreeAliasLink(file, memory_, "config"), kTreeOk);
    // The count is set by hand to a state in which an ordinary target would refuse an exclusive
    // take. The exclusive lookup of the alias still succeeds and the 1 stays, which shows that a
    // root's count is neither tested nor changed.
    file->access = 1;
    TreeNode* link = nullptr;
    ASSERT_EQ(TreeChildFind(memory_, "config", &link, 1), kTreeOk);
    EXPECT_EQ(file->access, 1);
    TreeNodeRelease(link);
    EXPECT_EQ(file->access, 1);
    // Nothing took this count through the store, so no release will lower it; it is put back by
    // hand before the root is closed.
    file->access = 0;

    // Linking under a name in use is the creation's code less 10.
    EXPECT_EQ(TreeAliasLink(target, memory_, "config"), kTreeCreateExists - kTreeAliasCodeShift);
    // Closing the root turns the alias that stood for it into a plain node.
    ASSERT_EQ(TreeRootClose(file), kTreeOk);
    // The node stays in its parent under the same name. Its child pointer has to be cleared
    // together with the flag, or it would lead to the closed root.
    ASSERT_EQ(TreeChildFind(memory_, "config", &link, 0), kTreeOk);
    EXPECT_FALSE(link->flags & kTreeNodeAlias);
    EXPECT_EQ(link->child, nullptr);
    TreeNodeRelease(link);
}

TEST_F(TreeStoreTest, ValueAccessCodes) {
    TreeNode* node = Child(memory_, "n");
    TreeValue* value = nullptr;
    // The four bytes are the integer 1 with the low byte first. The size is given because the data
    // holds zeros, and the last argument takes the new value exclusively, hence the -1.
    ASSERT_EQ(TreeValueAdd(node, "v", kTreeInteger, "\1\0\0\0", 4, 0, &value, 1), kTreeOk);
    EXPECT_EQ(value->access, -1);
    EXPECT_EQ(TreeValueFind(node, "v", nullptr, 0), kTreeOk);  // existence only
    // The refused lookups get the address of the pointer that the release below still uses, so a
    // refusal must leave it as it was. Find and At report a held value with codes of their own.
    EXPECT_EQ(TreeValueFind(node, "v", &value, 0), kTreeValueHeld);
    EXPECT_EQ(TreeValueAt(node, 0, nullptr, nullptr, &value, 0), kTreeValueAtHeld);
    EXPECT_EQ(TreeValueRelease(value), kTreeOk);
    EXPECT_EQ(value->access, 0);
    EXPECT_EQ(TreeValueFind(node, "v", &value, 0), kTreeOk);
    EXPECT_EQ(TreeValueFind(node, "v", &value, 0), kTreeOk);
    EXPECT_EQ(value->access, 2);
    EXPECT_EQ(TreeValueFind(node, "v", &value, 1), kTreeValueHeld);
    TreeValueRelease(value);
    TreeValueRelease(value);
    EXPECT_EQ(value->access, 0);
    EXPECT_EQ(TreeValueFind(node, "w", &value, 0), kTreeValueMissing);
}

// ---- Enumeration and codes --------------------------------------------------------------------------------

TEST_F(TreeStoreTest, EnumerationCopiesNamesAndReportsTheEnd) {
    Child(memory_, "first");
    Child(memory_, nullptr);
    // The buffer starts with other text, so a name that was emptied can be told from one that was
    // not touched.
    char name[4] = "xyz";
    int size = sizeof name;
    EXPECT_EQ(TreeChildAt(memory_, 0, name, &size, nullptr, 0), kTreeOk);
    EXPECT_STREQ(name, "fir");  // bounded by the buffer
    EXPECT_EQ(size, 6);         // the whole length plus 1
    // The size goes in as the capacity and comes out as the full length. It is 6 after "first",
    // and passing that on would claim more room than the 4 bytes there are, so it is set again
    // before the next call.
    size = sizeof name;
    EXPECT_EQ(TreeChildAt(memory_, 1, name, &size, nullptr, 0), kTreeOk);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(size, 1);  // a nameless node
    size = sizeof name;
    // Past the last child the name is emptied and the size is 0. A nameless node also gives an
    // empty name, but with size 1 for its null, so the size tells the two apart.
    EXPECT_EQ(TreeChildAt(memory_, 2, name, &size, nullptr, 0), kTreeChildAtNone);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(size, 0);
    size = sizeof name;
    // A negative index gets the same code as one past the end.
    EXPECT_EQ(TreeChildAt(memory_, -1, name, &size, nullptr, 0), kTreeChildAtNone);

    // Null enumerates the roots in the order opened.
    char root[32];
    size = sizeof root;
    EXPECT_EQ(TreeChildAt(nullptr, 0, root, &size, nullptr, 0), kTreeOk);
    EXPECT_STREQ(root, kTreeMemoryRootName);
    EXPECT_EQ(TreeChildAt(nullptr, 1, root, &size, nullptr, 0), kTreeChildAtNone);

    TreeNode* node = Child(memory_, "values");
    TreeValueAdd(node, "a", kTreeText, "1", -1, 0, nullptr, 0);
    size = sizeof name;
    EXPECT_EQ(TreeValueAt(node, 0, name, &size, nullptr, 0), kTreeOk);
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(TreeValueAt(node, 1, name, &size, nullptr, 0), kTreeValueAtNone);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(TreeChildFind(memory_, "missing", nullptr, 0), kTreeChildMissing);
    EXPECT_EQ(TreeChildCreate(memory_, "first", 0, nullptr, 0), kTreeCreateExists);
}

TEST_F(TreeStoreTest, ValuesChainToTheirNodeAndGetReportsSizes) {
    TreeNode* node = Child(memory_, "n");
    const std::int32_t number = -5;
    const double real = 0.25;
    const std::uint8_t bytes[3] = {1, 0, 255};
    ASSERT_EQ(TreeValueAdd(node, nullptr, kTreeText, "text", -1, 0, nullptr, 0), kTreeOk);
    ASSERT_EQ(TreeValueAdd(node, "i", kTreeInteger, &number, 4, 0, nullptr, 0), kTreeOk);
    ASSERT_EQ(TreeValueAdd(node, "b", kTreeBytes, bytes, 3, 0, nullptr, 0), kTreeOk);
    ASSERT_EQ(TreeValueAdd(node, "r", kTreeReal, &real, 8, 0, nullptr, 0), kTreeOk);
    // Both refused adds, a name in use and an unknown type, must leave the chain alone: the walk
    // below still counts 4 values and ends at "r".
    EXPECT_EQ(TreeValueAdd(node, "i", kTreeText, "x", -1, 0, nullptr, 0), kTreeValueExists);
    EXPECT_EQ(TreeValueAdd(node, "bad", 7, "x", 1, 0, nullptr, 0), kTreeValueNotMade);

    // Only the last value carries the flag, and it points back to the node.
    int count = 0;
    // There is no null to stop at. After the last value next holds the node, so the flag has to be
    // tested before next.value is followed.
    for (TreeValue* v = node->firstValue;; v = v->next.value) {
        ++count;
        EXPECT_EQ(TreeValueOwner(v), node);
        if (v->flags & kTreeValueLast) {
            EXPECT_EQ(v->next.node, node);
            EXPECT_STREQ(v->name, "r");
            break;
        }
    }
    EXPECT_EQ(count, 4);

    // The sizes are those stored, not those passed in: "text" was added with -1 and reports 5, its
    // 4 characters and the null.
    const struct {
        const char* name;
        int type;
        int size;
    } cases[] = {{nullptr, kTreeText, 5}, {"i", kTreeInteger, 4}, {"b", kTreeBytes, 3}, {"r", kTreeReal, 8}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        TreeValue* v = nullptr;
        ASSERT_EQ(TreeValueFind(node, k.name, &v, 0), kTreeOk);
        int type = 0;
        int size = 0;
        EXPECT_EQ(TreeValueGet(v, &type, nullptr, &size), kTreeOk);  // no buffer: type and size only
        EXPECT_EQ(type, k.type);
        EXPECT_EQ(size, k.size);
        // Two bytes are fewer than the smallest value here needs, which is 3, so each case has to
        // fail and report the size to ask for. That lets a caller try again with a large enough
        // buffer.
        char small[2];
        size = 2;
        EXPECT_EQ(TreeValueGet(v, nullptr, small, &size), kTreeValueTooSmall);
        EXPECT_EQ(size, k.size);
        TreeValueRelease(v);
    }
    TreeValue* v = nullptr;
    ASSERT_EQ(TreeValueFind(node, "b", &v, 0), kTreeOk);
    // The room is larger than the value, and the size has to come back as 3. The bytes hold a zero
    // in the middle, so they are compared by length and not as text.
    std::uint8_t out[8] = {};
    int size = sizeof out;
    ASSERT_EQ(TreeValueGet(v, nullptr, out, &size), kTreeOk);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(out, bytes, 3), 0);
}

// Two calls can mark the node, the add and a later set, and the table gives the outcome of each
// apart.
TEST_F(TreeStoreTest, ChangedMarks) {
    const struct {
        const char* name;
        int type;
        int keep;
        std::uint32_t nodeFlags;
        bool changed;     // by the add
        bool setChanged;  // by a later set
    } cases[] = {
        {"plain", kTreeText, 0, 0, true, true},
        {"[bracket", kTreeText, 0, 0, false, false},  // a text named "[..." never marks
        {"[bracket", kTreeInteger, 0, 0, true, true},
        {"kept", kTreeText, 1, 0, false, true},                 // keep-unchanged is the add's alone
        {"forced", kTreeText, 0, kTreeNodeKeep, false, false},  // the node's flag forces it
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TreeNode* node = nullptr;
        // The type's number is added to the node's name because two rows share the name
        // "[bracket"; without it the second creation would be refused as a duplicate.
        ASSERT_EQ(TreeChildCreate(memory_, (std::string(k.name) + std::to_string(k.type)).c_str(),
                                  k.nodeFlags, &node, 0),
                  kTreeOk);
        TreeNodeRelease(node);
        // The mark is cleared here and again before the set, so each check sees only what the one
        // call before it did.
        node->flags &= ~kTreeNodeChanged;
        TreeValue* value = nullptr;
        // Four characters serve both kinds of row: they are a text of length 4 and also exactly
        // the 4 bytes of an integer.
        ASSERT_EQ(TreeValueAdd(node, k.name, k.type, "1234", 4, k.keep, &value, 0), kTreeOk);
        EXPECT_EQ((node->flags & kTreeNodeChanged) != 0, k.changed);
        node->flags &= ~kTreeNodeChanged;
        ASSERT_EQ(TreeValueSet(value, k.type, "5678", 4), kTreeOk);
        EXPECT_EQ((node->flags & kTreeNodeChanged) != 0, k.setChanged) << "set";
        TreeValueRelease(value);
    }
}

// Unlinking a child: first, middle and last of a chain; the chain stays whole and the child's subtree goes;
// the parent is marked changed except for a "[" name or a kept parent; a node that is not a child is
// refused; an alias goes alone and its target stays.
TEST_F(TreeStoreTest, UnlinkTakesAChildOutOfItsChainAndMarksTheParent) {
    // Each row starts from a parent of its own with the children a, b, c and "[d" in that order,
    // and left lists the names that remain, parted by blanks.
    const struct {
        const char* remove;
        std::uint32_t parentFlags;
        const char* left;
        bool changed;
    } cases[] = {
        {"a", 0, "b c [d", true},
        {"b", 0, "a c [d", true},
        {"[d", 0, "a b c", false},  // a section's name: no mark
        {"c", kTreeNodeKeep, "a b [d", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.remove);
        TreeNode* parent = nullptr;
        // The leading P keeps the parent for "[d" from having a "[" name itself, so that row tests
        // the child's name alone.
        ASSERT_EQ(TreeChildCreate(memory_, (std::string("P") + k.remove).c_str(), k.parentFlags, &parent, 0),
                  kTreeOk);
        TreeNodeRelease(parent);
        for (const char* name : {"a", "b", "c", "[d"}) Child(parent, name);
        TreeNode* gone = nullptr;
        ASSERT_EQ(TreeChildFind(parent, k.remove, &gone, 0), kTreeOk);
        // The count is given back while the node still exists. The unlink frees the node, so
        // nothing may go through this pointer after it.
        TreeNodeRelease(gone);
        Child(gone, "grandchild");  // freed with it
        ASSERT_EQ(TreeValueAdd(gone, "v", kTreeText, "x", -1, 0, nullptr, 0), kTreeOk);
        // Cleared after the children are made, so that a mark found below can only come from the
        // unlink.
        parent->flags &= ~kTreeNodeChanged;
        EXPECT_EQ(kTreeOk, TreeChildUnlink(parent, gone));
        std::string left;
        for (TreeNode* n = parent->child; n; n = n->next) left += (left.empty() ? "" : " ") + std::string(n->name);
        EXPECT_EQ(k.left, left);
        EXPECT_EQ(k.changed, (parent->flags & kTreeNodeChanged) != 0);
        EXPECT_EQ(kTreeChildMissing, TreeChildFind(parent, k.remove, nullptr, 0));
    }
    // Not a child of that parent.
    TreeNode* one = Child(memory_, "one");
    TreeNode* other = Child(memory_, "other");
    TreeNode* inner = Child(one, "inner");
    // The refusal depends on the parent given: inner is a child, but of one and not of other. Null
    // gets the same code, and the lookup after it shows that inner is still in place.
    EXPECT_EQ(kTreeChildMissing, TreeChildUnlink(other, inner));
    EXPECT_EQ(kTreeChildMissing, TreeChildUnlink(one, nullptr));
    EXPECT_EQ(kTreeOk, TreeChildFind(one, "inner", nullptr, 0));
    // An alias: it goes, the node it stands for stays and counts one alias less.
    ASSERT_EQ(TreeAliasLink(inner, other, "link"), kTreeOk);
    ASSERT_EQ(1, inner->references);
    // The alias is the only child of other, so the first pointer in the chain is the alias;
    // reading it there takes no count.
    TreeNode* link = other->child;
    ASSERT_NE(nullptr, link);
    ASSERT_TRUE(link->flags & kTreeNodeAlias);
    EXPECT_EQ(kTreeOk, TreeChildUnlink(other, link));
    EXPECT_EQ(nullptr, other->child);
    EXPECT_EQ(0, inner->references);
    EXPECT_EQ(kTreeOk, TreeChildFind(one, "inner", nullptr, 0));
}

TEST_F(TreeStoreTest, ConversionTable) {
    TreeNode* node = Child(memory_, "n");
    // A refused conversion must keep both type and data: 2147483648 is one above the largest
    // 32-bit integer and stays text. Where a conversion succeeds, the last column shows the way
    // back: 0.1 returns with 17 significant digits, and "00ff 7A" returns without its blank and in
    // capitals. "0f0" fails because its last digit has no partner.
    const struct {
        int from;
        std::string data;
        int to;
        int code;
        std::string text;  // the value as text afterwards (converted back when it is not text)
    } cases[] = {
        {kTreeText, "42", kTreeInteger, kTreeOk, "42"},
        {kTreeText, "-2147483648", kTreeInteger, kTreeOk, "-2147483648"},
        {kTreeText, "2147483648", kTreeInteger, kTreeValueNoConvert, "2147483648"},
        {kTreeText, "4x", kTreeInteger, kTreeValueNoConvert, "4x"},
        {kTreeText, "", kTreeInteger, kTreeValueNoConvert, ""},
        {kTreeText, "0.1", kTreeReal, kTreeOk, "0.10000000000000001"},
        {kTreeText, "1e", kTreeReal, kTreeValueNoConvert, "1e"},
        {kTreeText, "00ff 7A", kTreeBytes, kTreeOk, "00FF7A"},
        {kTreeText, "0f0", kTreeBytes, kTreeValueNoConvert, "0f0"},
        {kTreeText, "", kTreeEmpty, kTreeOk, ""},
        {kTreeText, "a", kTreeEmpty, kTreeValueNoConvert, "a"},
        {kTreeText, "a", 9, kTreeValueNoConvert, "a"},
        {kTreeText, "same", kTreeText, kTreeOk, "same"},
        {kTreeInteger, std::string("\xF9\xFF\xFF\xFF", 4), kTreeText, kTreeOk, "-7"},
        {kTreeInteger, std::string("\x07\0\0\0", 4), kTreeReal, kTreeValueNoConvert, "7"},
        {kTreeBytes, std::string("\x01\xAB", 2), kTreeText, kTreeOk, "01AB"},
        {kTreeBytes, std::string("\x01", 1), kTreeInteger, kTreeValueNoConvert, "01"},
    };
    int i = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        // All values go into one node, where a second value of the same name would be refused, so
        // each case is named after its number, v0, v1 and so on.
        const std::string name = "v" + std::to_string(i++);
        TreeValue* value = nullptr;
        // The length comes from the string object because some rows hold zero bytes.
        ASSERT_EQ(TreeValueAdd(node, name.c_str(), k.from, k.data.data(), static_cast<int>(k.data.size()), 0,
                               &value, 0),
                  kTreeOk);
        EXPECT_EQ(TreeValueConvert(value, k.to), k.code);
        const int type = static_cast<int>(value->flags & kTreeValueTypeMask);
        EXPECT_EQ(type, k.code == kTreeOk ? k.to : k.from);
        // A value that is not text now is converted once more so that it can be compared. For the
        // refused integer and bytes rows this also shows that the failed attempt left the data
        // whole.
        if (type != kTreeText && type != kTreeEmpty) {
            ASSERT_EQ(TreeValueConvert(value, kTreeText), kTreeOk);
        }
        // The data is read up to its null, so it has to end in one although the add was given the
        // length without it. A value of the empty type is not read.
        if (type != kTreeEmpty) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->data)), k.text);
        }
        TreeValueRelease(value);
    }
}

// ---- Roots and their files --------------------------------------------------------------------------------

// Two trees hold the same nodes (in order) with the same values (in order).
void ExpectSameTree(const TreeNode* a, const TreeNode* b, const std::string& path) {
    SCOPED_TRACE(path);
    const TreeValue* va = a->firstValue;
    const TreeValue* vb = b->firstValue;
    // The loop stops when either side runs out; the two null checks after it then catch the side
    // that has values left over.
    while (va && vb) {
        EXPECT_STREQ(va->name, vb->name);
        EXPECT_EQ(va->flags & kTreeValueTypeMask, vb->flags & kTreeValueTypeMask);
        // Different sizes end the comparison of this node, because the memcmp below would read
        // past the shorter value.
        ASSERT_EQ(va->size, vb->size) << va->name;
        // A value of size 0 may have no data at all, and memcmp must not be given a null pointer.
        if (va->size) {
            EXPECT_EQ(std::memcmp(va->data, vb->data, va->size), 0) << va->name;
        }
        // The last value's next leads to the node and not to a value, so the flag is turned into
        // the null that the loop tests for.
        va = (va->flags & kTreeValueLast) ? nullptr : va->next.value;
        vb = (vb->flags & kTreeValueLast) ? nullptr : vb->next.value;
    }
    EXPECT_EQ(va, nullptr);
    EXPECT_EQ(vb, nullptr);
    const TreeNode* ca = a->child;
    const TreeNode* cb = b->child;
    for (; ca && cb; ca = ca->next, cb = cb->next) {
        EXPECT_STREQ(ca->name, cb->name);
        // The name is joined to the path as a string, so a nameless node has to carry an empty
        // name here and not null.
        ExpectSameTree(ca, cb, path + "/" + ca->name);
    }
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(cb, nullptr);
}

// A tree with every type and the names and texts the file format must escape.
void Fill(TreeNode* root) {
    // The smallest 32-bit integer is written as a difference because 2147483648 does not fit an
    // int, and the minus sign would only be applied to it afterwards.
    const std::int32_t number = -2147483647 - 1;
    // These come back equal only if the file keeps enough digits: 0.1 has no exact binary form,
    // and 5e-324 rounds to the smallest positive double.
    const double reals[] = {0.1, -1e300, 5e-324};
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    TreeValueAdd(root, "root value", kTreeText, "at the root", -1, 0, nullptr, 0);
    TreeNode* a = nullptr;
    TreeChildCreate(root, "Settings", 0, &a, 0);
    TreeValueAdd(a, nullptr, kTreeText, "default", -1, 0, nullptr, 0);
    // The tab in the name would otherwise end the field early, and the line feed and carriage
    // return in the text would end the line. The two bytes at the end lie outside printable ASCII.
    TreeValueAdd(a, "tab\there", kTreeText, "line\nbreak\r\\back\\slash\t\xE9\x01", -1, 0, nullptr, 0);
    // In the file a line that begins with "#" is a comment and one that begins with "[" opens a
    // section, so these two names must not appear bare at the start of a line.
    TreeValueAdd(a, "#hash", kTreeInteger, &number, 4, 0, nullptr, 0);
    TreeValueAdd(a, "[bracket", kTreeText, "[x]", -1, 0, nullptr, 0);
    TreeValueAdd(a, "bytes", kTreeBytes, bytes.data(), 256, 0, nullptr, 0);
    TreeValueAdd(a, "no bytes", kTreeBytes, nullptr, 0, 0, nullptr, 0);
    TreeValueAdd(a, "empty", kTreeEmpty, nullptr, 0, 0, nullptr, 0);
    for (int i = 0; i < 3; ++i) {
        TreeValueAdd(a, ("real" + std::to_string(i)).c_str(), kTreeReal, &reals[i], 8, 0, nullptr, 0);
    }
    TreeNode* b = nullptr;
    // The name holds the sign that parts a section's path and the one that closes the section
    // line; both have to come back as part of one name.
    TreeChildCreate(a, "a/b]c", 0, &b, 0);
    TreeValueAdd(b, "deep", kTreeText, "", -1, 0, nullptr, 0);
    TreeNode* nameless = nullptr;
    // A nameless node with a child puts an empty part in the middle of a path, which the reader
    // must not skip.
    TreeChildCreate(b, nullptr, 0, &nameless, 0);
    TreeChildCreate(nameless, "under nameless", 0, nullptr, 0);
    TreeChildCreate(root, "Empty", 0, nullptr, 0);
    TreeNodeRelease(a);
    TreeNodeRelease(b);
    TreeNodeRelease(nameless);
}

TEST_F(TreeStoreTest, RootWrittenAndReadBackIsEqualValueByValue) {
    const std::string path = Path("store.dfk");
    TreeNode* root = nullptr;
    ASSERT_EQ(TreeRootOpen(path.c_str(), &root), kTreeOk);
    EXPECT_EQ(root->flags & (kTreeNodeRoot | kTreeNodeFile), kTreeNodeRoot | kTreeNodeFile);
    Fill(root);
    ASSERT_EQ(TreeRootsFlush(0), kTreeOk);
    const std::string written = ReadFile(path);
    EXPECT_EQ(written.rfind(std::string(kTreeFileHeader) + "\n", 0), 0u);
    // The whole file is printable ASCII with LF line ends.
    for (char c : written) {
        EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << int(c);
    }

    // The same file name again is refused while it is open.
    EXPECT_EQ(TreeRootOpen(path.c_str(), nullptr), kTreeRootOpenAlready);

    // A second store built the same way in memory, compared with the file read back.
    TreeNode* expected = nullptr;
    ASSERT_EQ(TreeRootOpen(Path("expected.dfk").c_str(), &expected), kTreeOk);
    Fill(expected);
    // The root has to be closed before the file is read, as an open file name is refused. What is
    // compared afterwards therefore comes from the file.
    ASSERT_EQ(TreeRootClose(root), kTreeOk);
    TreeNode* back = nullptr;
    ASSERT_EQ(TreeRootOpen(path.c_str(), &back), kTreeOk);
    ExpectSameTree(expected, back, "");
    // Nothing read is marked changed, so a flush leaves the file alone.
    EXPECT_FALSE(back->flags & kTreeNodeChanged);
    ASSERT_EQ(TreeRootClose(expected), kTreeOk);
    ASSERT_EQ(TreeRootsFlush(0), kTreeOk);
    EXPECT_EQ(ReadFile(path), written);
}

TEST_F(TreeStoreTest, DamagedFileReadsWhatItCanAndReports) {
    const std::string path = Path("damaged.dfk");
    WriteFile(path,
              "DRAFTER-TREE 1\r\n"
              "[/Good]\n"
              "a\tt\tfirst\n"
              "b\ti\tnot a number\n"    // 4: damaged
              "c\tx\tunknown type\n"    // 5: damaged
              "no tabs at all\n"        // 6: damaged
              "d\tt\tbad \\q escape\n"  // 7: damaged
              "a\tt\tsecond of a\n"     // 8: damaged (a value of that name exists)
              "[Good]\n"                // 9: damaged (a path starts with "/")
              "e\tb\t0\n"               // 10: damaged (odd hex)
              "\n"
              "# a comment\n"
              "f\ti\t7\r"
              "[/Good/Inner]\n"
              "g\tr\t2.5\n"
              "[/" +
                  std::string(kTreeDepthMax + 1, 'x') + "]\n");  // a long name, not deep: good
    TreeNode* root = nullptr;
    // The damaged lines are reported on standard output during the open, so capturing has to begin
    // before it.
    testing::internal::CaptureStdout();
    ASSERT_EQ(TreeRootOpen(path.c_str(), &root), kTreeOk);
    const std::string printed = testing::internal::GetCapturedStdout();
    for (int line : {4, 5, 6, 7, 8, 9, 10}) {
        EXPECT_NE(printed.find("line " + std::to_string(line) + " "), std::string::npos) << line;
    }
    TreeNode* good = nullptr;
    ASSERT_EQ(TreeChildFind(root, "Good", &good, 0), kTreeOk);
    TreeValue* value = nullptr;
    ASSERT_EQ(TreeValueFind(good, "a", &value, 0), kTreeOk);
    EXPECT_STREQ(reinterpret_cast<const char*>(value->data), "first");
    EXPECT_EQ(TreeValueFind(good, "f", nullptr, 0), kTreeOk);
    EXPECT_EQ(TreeValueFind(good, "b", nullptr, 0), kTreeValueMissing);
    TreeNode* inner = nullptr;
    ASSERT_EQ(TreeChildFind(good, "Inner", &inner, 0), kTreeOk);
    EXPECT_EQ(TreeValueFind(inner, "g", nullptr, 0), kTreeOk);

    // The parser alone: the same count and the first line numbers.
    const std::string deep = "DRAFTER-TREE 1\n[" + [] {
        std::string p;
        for (int i = 0; i <= kTreeDepthMax; ++i) p += "/d";
        return p;
    }() + "]\nx\tt\tin the root\n";
    TreeNode* scratch = nullptr;
    ASSERT_EQ(TreeChildCreate(memory_, "scratch", 0, &scratch, 0), kTreeOk);
    TreeParseReport report;
    EXPECT_EQ(TreeFileParse(scratch, deep.data(), deep.size(), &report), 1);  // too deep
    EXPECT_EQ(report.lines[0], 2);
    EXPECT_EQ(TreeValueFind(scratch, "x", nullptr, 0), kTreeOk);  // values before a section: the root's
    const std::string foreign = "not a tree file\n[]\n";
    TreeNode* other = nullptr;
    ASSERT_EQ(TreeChildCreate(memory_, "other", 0, &other, 0), kTreeOk);
    // The wrong header counts as one damaged line, and the total of 1 shows that the second line
    // adds nothing to it.
    EXPECT_EQ(TreeFileParse(other, foreign.data(), foreign.size(), &report), 1);
    EXPECT_EQ(report.lines[0], 1);
}

TEST_F(TreeStoreTest, OpenCodesAndAFileCreatedEmpty) {
    EXPECT_EQ(TreeRootOpen(nullptr, nullptr), kTreeRootOpenAlready);  // the in-memory root is open
    EXPECT_EQ(TreeRootOpen(Path("missing/dir/x.dfk").c_str(), nullptr), kTreeRootFileFailed);
    const std::string path = Path("new.dfk");
    TreeNode* root = nullptr;
    ASSERT_EQ(TreeRootOpen(path.c_str(), &root), kTreeOk);
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);  // created
    EXPECT_EQ(root->child, nullptr);
    // Names compare as they stand: another spelling is another file.
    WriteFile(Path("NEW.dfk"), "");
    EXPECT_EQ(TreeRootOpen(Path("NEW.dfk").c_str(), nullptr), kTreeOk);
    // One byte over the limit. The content would otherwise be a single comment line, so the
    // refusal is for the size alone.
    WriteFile(Path("huge.dfk"), std::string(kTreeFileMax + 1, '#'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(TreeRootOpen(Path("huge.dfk").c_str(), nullptr), kTreeRootTooLarge);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too large"), std::string::npos);
}

int g_saved = 0;
// Counts its calls and returns 7, a result the test can recognise when TreeRootsFlush hands it
// back.
int CountingSaver(TreeNode*) {
    ++g_saved;
    return 7;
}

TEST_F(TreeStoreTest, FlushWritesChangedRootsThroughTheModesRoutine) {
    TreeNode* a = nullptr;
    TreeNode* kept = nullptr;
    ASSERT_EQ(TreeRootOpen(Path("a.dfk").c_str(), &a), kTreeOk);
    ASSERT_EQ(TreeRootOpen(Path("kept.dfk").c_str(), &kept), kTreeOk);
    kept->flags |= kTreeNodeKeep;
    Child(a, "x");
    Child(kept, "y");
    ASSERT_EQ(TreeRootsFlush(0), kTreeOk);
    EXPECT_NE(ReadFile(Path("a.dfk")).find("[/x]"), std::string::npos);
    EXPECT_EQ(ReadFile(Path("kept.dfk")), "");  // flag 0x1: not written back
    // No temporary file is left beside it.
    EXPECT_EQ(std::system(("test $(ls '" + dir_ + "' | wc -l) -eq 2").c_str()), 0);

    g_saved = 0;
    const TreeRootSaver previous = TreeRootSaverSet(CountingSaver);
    // The flush with 1 goes through the installed routine. Root a is handed over although nothing
    // was done to it since the flush before.
    EXPECT_EQ(TreeRootsFlush(1), 7);  // the memory root and a; kept is skipped
    EXPECT_EQ(g_saved, 2);
    // The routine is a setting of the whole store, so the earlier one is put back before the
    // fixture stops the store.
    TreeRootSaverSet(previous);
}

TEST_F(TreeStoreTest, EnvironmentValuesAreCachedOnceTheStoreIsReady) {
    // This ends the in-memory root the fixture opened, so memory_ leads nowhere from here on and
    // is cleared at the end of the test.
    TreeStoreStop();
    setenv("DRAFTER_TREE_TEST", "one", 1);
    unsetenv("DRAFTER_TREE_TEST_UNSET");
    EXPECT_EQ(TreeStoreState(), kTreeStateNone);
    ASSERT_NE(EnvironmentValue("DRAFTER_TREE_TEST"), nullptr);
    EXPECT_STREQ(EnvironmentValue("DRAFTER_TREE_TEST"), "one");
    setenv("DRAFTER_TREE_TEST", "two", 1);
    EXPECT_STREQ(EnvironmentValue("DRAFTER_TREE_TEST"), "two");  // not ready: the process environment

    ASSERT_EQ(TreeStoreStart(), kTreeOk);
    EXPECT_EQ(TreeStoreState(), kTreeStateReady);
    // This first lookup with the store ready is what keeps the value. The variable is changed
    // right after it, and the old "two" has to come back.
    EXPECT_STREQ(EnvironmentValue("DRAFTER_TREE_TEST"), "two");
    setenv("DRAFTER_TREE_TEST", "three", 1);
    EXPECT_STREQ(EnvironmentValue("DRAFTER_TREE_TEST"), "two");  // from the store's node
    EXPECT_EQ(EnvironmentValue("DRAFTER_TREE_TEST_UNSET"), nullptr);
    TreeNode* root = nullptr;
    char name[32];
    int size = sizeof name;
    // The root now in place was opened by TreeStoreStart and not by the fixture, so its pointer is
    // obtained by enumerating the roots.
    ASSERT_EQ(TreeChildAt(nullptr, 0, name, &size, &root, 0), kTreeOk);
    TreeNodeRelease(root);
    TreeNode* environment = nullptr;
    ASSERT_EQ(TreeChildFind(root, kTreeEnvironmentNodeName, &environment, 0), kTreeOk);
    TreeNodeRelease(environment);
    EXPECT_EQ(TreeValueFind(environment, "DRAFTER_TREE_TEST", nullptr, 0), kTreeOk);
    EXPECT_FALSE(environment->flags & kTreeNodeChanged);  // cached values mark nothing
    // The process environment outlives the store, so the variable is removed to keep it from later
    // tests.
    unsetenv("DRAFTER_TREE_TEST");
    memory_ = nullptr;
}

TEST_F(TreeStoreTest, LookupEitherTakesExclusivelyElseShared) {
    TreeNode* node = Child(memory_, "n");
    // The result is 1 for either way of taking, so only the count tells which it was: -1 for
    // exclusive here, and 2 rising to 3 for shared below.
    EXPECT_EQ(TreeLookupEither(node), 1);
    EXPECT_EQ(node->access, -1);
    EXPECT_EQ(TreeLookupEither(node), 0);  // held exclusively: neither way
    EXPECT_EQ(TreeItemDispose(node), kTreeOk);
    EXPECT_EQ(node->access, 0);
    // Two shared holders are set up by hand. They rule out the exclusive take, which leaves the
    // shared one.
    node->access = 2;
    EXPECT_EQ(TreeLookupEither(node), 1);
    EXPECT_EQ(node->access, 3);
}

}  // namespace
}  // namespace drafter
