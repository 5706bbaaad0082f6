// The named tree store: nodes, values, access counts, aliases, roots and their files.
#include "foundation/tree_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

// Messages of the store (group 720).
constexpr int kTreeMessageGroup = 720;
// These numbers go to MsgTextOr together with the group and an English text. The arguments printed
// with each message must fit the placeholders of that text, in the same order.
constexpr int kMsgLineDamaged = 1;
constexpr int kMsgMoreDamaged = 2;
constexpr int kMsgTooLarge = 3;
constexpr int kMsgReadFailed = 4;
constexpr int kMsgWriteFailed = 5;
constexpr int kMsgWriteTooLarge = 6;

constexpr int kAliasHopsMax = 64;  // an alias chain longer than this is treated as broken

// Moves from none through starting and started to ready. EnvironmentValue uses the store's
// environment node only in the ready state.
int g_state = kTreeStateNone;
TreeNode g_rootsHead{};  // the fixed root record: its next field starts the list of roots
// This pointer and g_environment are borrowed: TreeStoreStart sets them without keeping an access
// hold, and TreeStoreStop and TreeRootClose clear them before the nodes are freed.
TreeNode* g_memoryRoot = nullptr;
TreeNode* g_environment = nullptr;
// Called by TreeRootsFlush for a non-zero mode. TreeRootSaverSet puts the default back when given
// null, so the pointer can be called without a test.
TreeRootSaver g_saver = &TreeRootWrite;

// Copies exactly length bytes and adds a NUL, so text need not be terminated itself. The copy
// belongs to the caller, who frees it with MemFree.
char* DupText(const char* text, std::size_t length) {
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

const char* NameOf(const char* name) {
    return name ? name : "";
}

// ---- Access counts ---------------------------------------------------------------------------------------

bool CountTake(std::int16_t* count, int exclusive) {
    // An access count is 0 when free, -1 when held exclusively and otherwise the number of shared
    // holds. An exclusive hold therefore needs a count of exactly 0.
    if (exclusive) {
        if (*count != 0) return false;
        *count = -1;
        return true;
    }
    // A shared hold is refused beside an exclusive one, and also at INT16_MAX, where one more step
    // would not fit the 16-bit count.
    if (*count == -1 || *count == INT16_MAX) return false;
    ++*count;
    return true;
}

// Serves both kinds of hold: 3 becomes 2, 1 becomes 0, and an exclusive -1 becomes 0 as well. A
// count of 0 stays 0, so an extra release does not turn into an exclusive hold.
void CountLower(std::int16_t* count) {
    *count = *count < 2 ? 0 : static_cast<std::int16_t>(*count - 1);
}

// The node an alias stands for (the node itself when it is no alias); null for a broken chain.
TreeNode* Follow(TreeNode* node) {
    for (int hops = 0; node && (node->flags & kTreeNodeAlias); ++hops) {
        // Also ends a chain that runs in a circle. A chain of 64 aliases still resolves, because
        // the test falls before the 65th hop.
        if (hops == kAliasHopsMax) return nullptr;
        node = node->child;
    }
    return node;
}

// The alias-take routine: takes every non-root node that the alias chain of node leads to. On a conflict
// the nodes already taken are released again.
bool AliasTake(TreeNode* node, int exclusive) {
    TreeNode* taken[kAliasHopsMax];
    int count = 0;
    // Stops before a root, so roots reached through an alias get no hold. TreeNodeRelease walks
    // the chain by the same rule and must be changed together with this loop.
    for (TreeNode* t = node->child; t && !(t->flags & kTreeNodeRoot); t = t->child) {
        if (count == kAliasHopsMax || !CountTake(&t->access, exclusive)) {
            for (int i = 0; i < count; ++i) CountLower(&taken[i]->access);
            return false;
        }
        // Remembered so that a conflict further along can undo exactly the holds made here and no
        // others.
        taken[count++] = t;
        // The first node that is no alias is the end of the chain; its child field leads to real
        // children, which are not taken.
        if (!(t->flags & kTreeNodeAlias)) break;
    }
    return true;
}

// Takes the node first and then what it stands for. If the chain cannot be taken, the node's own
// hold is given back, so failure leaves the counts as they were.
bool NodeTake(TreeNode* node, int exclusive) {
    if (!CountTake(&node->access, exclusive)) return false;
    if ((node->flags & kTreeNodeAlias) && !AliasTake(node, exclusive)) {
        CountLower(&node->access);
        return false;
    }
    return true;
}

// ---- Records ---------------------------------------------------------------------------------------------

TreeNode* NodeMake(const char* name, std::uint32_t flags) {
    auto* node = static_cast<TreeNode*>(MemAlloc(sizeof(TreeNode)));
    if (!node) return nullptr;
    // Zero bytes give the new node no links, a free access count and no references, which
    // ChildAppend and NodeTake rely on.
    std::memset(node, 0, sizeof *node);
    node->name = DupText(NameOf(name), std::strlen(NameOf(name)));
    if (!node->name) {
        MemFree(node);
        return nullptr;
    }
    node->flags = flags;
    return node;
}

void ValueFree(TreeValue* value) {
    MemFree(value->name);
    MemFree(value->data);
    MemFree(value);
}

// Frees a node, its values and its children (an alias's target is not its child).
void NodeFree(TreeNode* node) {
    while (node) {
        // The next value is read before the current one is freed. Behind the last value, next
        // holds the owner node, so the flag decides whether there is a value to go on to.
        for (TreeValue* v = node->firstValue; v;) {
            TreeValue* next = (v->flags & kTreeValueLast) ? nullptr : v->next.value;
            ValueFree(v);
            v = next;
        }
        if (node->flags & kTreeNodeAlias) {
            // An alias's child field names its target, which belongs to another parent. Only the
            // reference is given back here, so the target must still exist at this point.
            if (node->child) --node->child->references;
        } else {
            TreeNode* child = node->child;
            while (child) {
                // Read before the child is freed. Siblings are handled by this loop, so the
                // recursion goes only as deep as the tree.
                TreeNode* next = child->next;
                NodeFree(child);
                child = next;
            }
        }
        MemFree(node->name);
        MemFree(node->fileName);
        MemFree(node);
        node = nullptr;
    }
}

// Names are compared byte by byte, case included. The length is passed separately, so name may be
// a slice without its own NUL.
TreeNode* ChildNamed(TreeNode* node, const char* name, std::size_t length) {
    for (TreeNode* c = node->child; c; c = c->next) {
        if (std::strlen(c->name) == length && std::memcmp(c->name, name, length) == 0) return c;
    }
    return nullptr;
}

// Appending at the end keeps creation order, on which the index of TreeChildAt and the order of
// sections in a file depend. The child must arrive with a null next, or its old siblings would
// come along.
TreeNode* ChildAppend(TreeNode* node, TreeNode* child) {
    TreeNode** link = &node->child;
    while (*link) link = &(*link)->next;
    *link = child;
    return child;
}

// Use this to step through values: the next field of the last value holds the owning node and must
// not be read as a value.
TreeValue* ValueNext(const TreeValue* value) {
    return (value->flags & kTreeValueLast) ? nullptr : value->next.value;
}

TreeValue* ValueNamed(TreeNode* node, const char* name) {
    for (TreeValue* v = node->firstValue; v; v = ValueNext(v)) {
        if (std::strcmp(v->name, name) == 0) return v;
    }
    return nullptr;
}

// The size of a type's data for the given text or length.
bool DataLayout(int type, const void* data, int length, std::size_t* size) {
    switch (type) {
        case kTreeText: {
            // A null text counts as empty and takes 1 byte. A negative length means up to the NUL;
            // otherwise it is an upper limit, so "abcdef" with length 3 takes 3 + 1 = 4 bytes.
            const char* text = data ? static_cast<const char*>(data) : "";
            *size = (length < 0 ? std::strlen(text) : strnlen(text, static_cast<std::size_t>(length))) + 1;
            return true;
        }
        case kTreeInteger:
            *size = 4;
            return data != nullptr;
        case kTreeBytes:
            // Bytes need a real length, because nothing in the data marks their end. The block
            // begins with that length as a 4-byte count, so 10 bytes take 14.
            if (length < 0 || (length > 0 && !data)) return false;
            *size = 4 + static_cast<std::size_t>(length);
            return true;
        case kTreeReal:
            *size = 8;
            return data != nullptr;
        case kTreeEmpty:
            *size = 0;
            return true;
        default:
            return false;
    }
}

// The store's set routine: replaces type and data; marks the owner changed unless keep is set.
int ValueStore(TreeValue* value, int type, const void* data, int length, int keep) {
    std::size_t size = 0;
    if (!DataLayout(type, data, length, &size)) return kTreeValueNotMade;
    std::uint8_t* block = nullptr;
    if (size > 0) {
        // The new block is complete before the old one is freed. Data may therefore point into the
        // value's present data, and a failure leaves the value as it was.
        block = static_cast<std::uint8_t*>(MemAlloc(size));
        if (!block) return kTreeValueNotMade;
        if (type == kTreeText) {
            // Copies size - 1 bytes and sets the NUL separately, since a text cut by its length
            // has none at that place.
            std::memcpy(block, data ? data : "", size - 1);
            block[size - 1] = 0;
        } else if (type == kTreeBytes) {
            const auto n = static_cast<std::int32_t>(length);
            std::memcpy(block, &n, 4);
            if (length > 0) std::memcpy(block + 4, data, static_cast<std::size_t>(length));
        } else {
            std::memcpy(block, data, size);
        }
    }
    MemFree(value->data);
    value->data = block;
    value->size = size;
    // Only the type bits change. The last-value and copy flags share this word and say how next is
    // to be read, so they must survive.
    value->flags = (value->flags & ~kTreeValueTypeMask) | static_cast<std::uint32_t>(type);
    if (!keep) {
        TreeNode* owner = TreeValueOwner(value);
        // Texts whose name begins with "[" do not mark the node, and neither does a value of a
        // node with the keep flag. TreeValueAdd applies the same exceptions.
        const bool bracketText = type == kTreeText && value->name[0] == '[';
        if (owner && !bracketText && !(owner->flags & kTreeNodeKeep)) owner->flags |= kTreeNodeChanged;
    }
    return kTreeOk;
}

int ValueType(const TreeValue* value) {
    return static_cast<int>(value->flags & kTreeValueTypeMask);
}

// The size as TreeValueGet reports it: a text includes its NUL, while bytes leave out the 4-byte
// count in front of them.
std::size_t DataSize(const TreeValue* value) {
    switch (ValueType(value)) {
        case kTreeText:
            return value->size;
        case kTreeInteger:
            return 4;
        case kTreeBytes:
            return value->size >= 4 ? value->size - 4 : 0;
        case kTreeReal:
            return 8;
        default:
            return 0;
    }
}

const std::uint8_t* DataStart(const TreeValue* value) {
    return ValueType(value) == kTreeBytes ? value->data + 4 : value->data;
}

// ---- Enumeration -----------------------------------------------------------------------------------------

void NameOut(const char* name, char* buffer, int* size) {
    // Given "Layout" and a buffer of 4, this writes "Lay" and sets *size to 7. A size larger than
    // the buffer tells the caller that the name was cut.
    const int length = static_cast<int>(std::strlen(name));
    if (buffer && size && *size > 0) {
        const int n = length < *size - 1 ? length : *size - 1;
        std::memcpy(buffer, name, static_cast<std::size_t>(n));
        buffer[n] = '\0';
    }
    if (size) *size = length + 1;
}

void NameNone(char* buffer, int* size) {
    if (buffer && size && *size > 0) buffer[0] = '\0';
    // 0 means no item at all; an item with an empty name gives 1 through NameOut.
    if (size) *size = 0;
}

// ---- Roots list ------------------------------------------------------------------------------------------

TreeNode* RootNamed(const char* name) {
    for (TreeNode* r = g_rootsHead.next; r; r = r->next) {
        if (std::strcmp(r->name, name) == 0) return r;
    }
    return nullptr;
}

void RootAppend(TreeNode* root) {
    // Beginning at the fixed record makes an empty list an ordinary case, since there is always a
    // node whose next field can be set.
    TreeNode* last = &g_rootsHead;
    while (last->next) last = last->next;
    last->next = root;
}

// Takes in the node, its later siblings and their subtrees. Given the first root it covers the
// whole store; for one root alone, its next field must be null. Aliases are recorded but not
// entered, which also keeps circular links from looping.
void CollectNodes(TreeNode* node, std::unordered_set<const TreeNode*>* set) {
    for (; node; node = node->next) {
        set->insert(node);
        if (!(node->flags & kTreeNodeAlias)) CollectNodes(node->child, set);
    }
}

// Turns every alias outside the set whose target lies in it into a plain empty node.
void AliasesUnlink(TreeNode* node, const std::unordered_set<const TreeNode*>& set) {
    for (; node; node = node->next) {
        if (node->flags & kTreeNodeAlias) {
            // Both the reference and the alias flag go. Were the flag to stay with a null child,
            // Follow would answer null and the node could take no children or values.
            if (node->child && set.count(node->child)) {
                --node->child->references;
                node->child = nullptr;
                node->flags &= ~kTreeNodeAlias;
            }
        } else {
            AliasesUnlink(node->child, set);
        }
    }
}

bool TreeChanged(const TreeNode* node) {
    for (; node; node = node->next) {
        if (node->flags & kTreeNodeChanged) return true;
        if (!(node->flags & kTreeNodeAlias) && TreeChanged(node->child)) return true;
    }
    return false;
}

void ChangedClear(TreeNode* node) {
    for (; node; node = node->next) {
        node->flags &= ~kTreeNodeChanged;
        if (!(node->flags & kTreeNodeAlias)) ChangedClear(node->child);
    }
}

}  // namespace

// ---- Store state -----------------------------------------------------------------------------------------

int TreeStoreState() {
    return g_state;
}

int TreeStoreStart() {
    // A repeated call changes nothing once the store is ready. After a failed start the state is
    // still started, so the next call tries again and reuses a memory root that was already made.
    if (g_state == kTreeStateReady) return kTreeOk;
    g_state = kTreeStateStarting;
    g_state = kTreeStateStarted;
    TreeNode* root = RootNamed(kTreeMemoryRootName);
    if (!root) {
        if (const int code = TreeRootOpen(nullptr, &root); code != kTreeOk) return code;
    }
    TreeNode* environment = nullptr;
    if (TreeChildFind(root, kTreeEnvironmentNodeName, &environment, 0) != kTreeOk) {
        // The keep flag on this node lets variables be cached under it without marking it changed.
        if (const int code = TreeChildCreate(root, kTreeEnvironmentNodeName, kTreeNodeKeep, &environment, 0);
            code != kTreeOk)
            return code;
    }
    // Finding or creating the node took a shared hold. It is dropped at once, and the pointer kept
    // below carries no hold.
    TreeNodeRelease(environment);
    // Creating the environment node marked the memory root as changed; that is not a user's
    // change.
    root->flags &= ~kTreeNodeChanged;
    g_memoryRoot = root;
    g_environment = environment;
    g_state = kTreeStateReady;
    return kTreeOk;
}

void TreeStoreStop() {
    g_state = kTreeStateNone;
    g_memoryRoot = nullptr;
    g_environment = nullptr;
    // Aliases may stand for nodes of other roots: unlink them all before anything is freed.
    std::unordered_set<const TreeNode*> all;
    CollectNodes(g_rootsHead.next, &all);
    // The set holds the nodes of all roots, so NodeFree below meets no alias that leads into a
    // root freed earlier in the loop.
    AliasesUnlink(g_rootsHead.next, all);
    TreeNode* root = g_rootsHead.next;
    // The list is emptied before the first node goes, so it does not show roots that are being
    // freed.
    g_rootsHead.next = nullptr;
    while (root) {
        TreeNode* next = root->next;
        root->next = nullptr;
        NodeFree(root);
        root = next;
    }
}

// ---- Nodes -----------------------------------------------------------------------------------------------

int TreeChildFind(TreeNode* node, const char* name, TreeNode** out, int exclusive) {
    // Children are looked up in the node an alias stands for, while the child handed out is the
    // entry itself, even when that entry is an alias.
    node = Follow(node);
    if (!node) return kTreeChildMissing;
    TreeNode* child = ChildNamed(node, NameOf(name), std::strlen(NameOf(name)));
    if (!child) return kTreeChildMissing;
    // With a null out this is a pure existence test: no hold is taken and a held child still
    // counts as found. With out, the caller owes a TreeNodeRelease.
    if (out) {
        if (!NodeTake(child, exclusive)) return kTreeChildHeld;
        *out = child;
    }
    return kTreeOk;
}

int TreeChildAt(TreeNode* node, int index, char* name, int* size, TreeNode** out, int exclusive) {
    TreeNode* child = nullptr;
    // A null node enumerates the roots, which is how TreeMemoryRoot walks them.
    if (!node) {
        child = g_rootsHead.next;
    } else if (TreeNode* target = Follow(node)) {
        child = target->child;
    }
    for (int i = 0; child && i < index; ++i) child = child->next;
    // The index is 0-based. A negative one skips the loop above and would otherwise answer the
    // first child.
    if (index < 0 || !child) {
        NameNone(name, size);
        return kTreeChildAtNone;
    }
    if (out) {
        // On a conflict the name and size are left untouched, unlike the case of no such child,
        // which clears them.
        if (!NodeTake(child, exclusive)) return kTreeChildAtHeld;
        *out = child;
    }
    NameOut(child->name, name, size);
    return kTreeOk;
}

int TreeChildCreate(TreeNode* node, const char* name, std::uint32_t kind, TreeNode** out, int exclusive) {
    node = Follow(node);
    if (!node) return kTreeCreateNotMade;
    if (ChildNamed(node, NameOf(name), std::strlen(NameOf(name)))) return kTreeCreateExists;
    // Only the keep bit of kind is taken over, so a caller cannot make a root or an alias this
    // way; TreeAliasLink sets the alias flag itself afterwards.
    TreeNode* child = NodeMake(name, kind & kTreeNodeKeep);
    if (!child) return kTreeCreateNotMade;
    ChildAppend(node, child);
    // A new child changes what the parent's section tree looks like, so the parent is marked
    // unless it carries the keep flag.
    if (!(node->flags & kTreeNodeKeep)) node->flags |= kTreeNodeChanged;
    if (out) {
        NodeTake(child, exclusive);  // a new node is free
        *out = child;
    }
    return kTreeOk;
}

int TreeChildUnlink(TreeNode* parent, TreeNode* child) {
    parent = Follow(parent);
    if (!parent || !child) return kTreeChildMissing;
    // link is the address of the field that points to the current child. The first child and later
    // ones are thus taken out by the same assignment, without a separate case for parent->child.
    TreeNode** link = &parent->child;
    while (*link && *link != child) link = &(*link)->next;
    if (!*link) return kTreeChildMissing;
    *link = child->next;
    child->next = nullptr;
    // A child whose name begins with "[" goes without marking the parent, in line with the rule
    // for texts of such names. The test must come before NodeFree, which frees the name.
    const bool section = child->name && child->name[0] == '[';
    if (!section && !(parent->flags & kTreeNodeKeep)) parent->flags |= kTreeNodeChanged;
    NodeFree(child);
    return kTreeOk;
}

// Gives back what NodeTake took: the node's own hold and, for an alias, one hold on each non-root
// node along its chain. Call it once for each successful take.
int TreeNodeRelease(TreeNode* node) {
    if (!node) return kTreeOk;
    CountLower(&node->access);
    int hops = 0;
    for (TreeNode* t = node; (t->flags & kTreeNodeAlias) && hops < kAliasHopsMax; ++hops) {
        t = t->child;
        if (!t || (t->flags & kTreeNodeRoot)) break;
        CountLower(&t->access);
    }
    return kTreeOk;
}

// ---- Values ----------------------------------------------------------------------------------------------

TreeNode* TreeValueOwner(const TreeValue* value) {
    if (!value) return nullptr;
    // A copy keeps its source in next, so the question passes on to the source, whose value list
    // ends in the owner.
    if (value->flags & kTreeValueCopy) return TreeValueOwner(value->next.value);
    while (!(value->flags & kTreeValueLast)) value = value->next.value;
    return value->next.node;
}

int TreeValueFind(TreeNode* node, const char* name, TreeValue** out, int exclusive) {
    node = Follow(node);
    if (!node) return kTreeValueMissing;
    // A null name asks for the default value, the same substitution that TreeValueAdd makes.
    TreeValue* value = ValueNamed(node, name ? name : kTreeDefaultValueName);
    if (!value) return kTreeValueMissing;
    // As with nodes, a null out only tests for existence, and a value handed out has to go back
    // through TreeValueRelease.
    if (out) {
        if (!CountTake(&value->access, exclusive)) return kTreeValueHeld;
        *out = value;
    }
    return kTreeOk;
}

int TreeValueAt(TreeNode* node, int index, char* name, int* size, TreeValue** out, int exclusive) {
    node = Follow(node);
    // An alias whose chain is broken has no values, so it gives the same answer as an index past
    // the end.
    TreeValue* value = node ? node->firstValue : nullptr;
    for (int i = 0; value && i < index; ++i) value = ValueNext(value);
    if (index < 0 || !value) {
        NameNone(name, size);
        return kTreeValueAtNone;
    }
    if (out) {
        if (!CountTake(&value->access, exclusive)) return kTreeValueAtHeld;
        *out = value;
    }
    NameOut(value->name, name, size);
    return kTreeOk;
}

int TreeValueGet(const TreeValue* value, int* type, void* buffer, int* size) {
    // Set before the size test, so a caller whose buffer was too small still learns the type.
    if (type) *type = ValueType(value);
    const auto needed = static_cast<int>(DataSize(value));
    if (buffer) {
        // Nothing is copied unless the whole value fits. *size then tells the bytes needed: for
        // the text "abc" that is 4, with the NUL. A null buffer asks for the size alone and
        // succeeds.
        if (!size || *size < needed) {
            if (size) *size = needed;
            return kTreeValueTooSmall;
        }
        if (needed > 0) std::memcpy(buffer, DataStart(value), static_cast<std::size_t>(needed));
    }
    if (size) *size = needed;
    return kTreeOk;
}

int TreeValueRelease(TreeValue* value) {
    if (!value) return kTreeOk;
    if (value->flags & kTreeValueCopy) {
        // Read before the copy is freed. Releasing a copy also releases the hold on its source.
        TreeValue* source = value->next.value;
        ValueFree(value);
        return TreeValueRelease(source);
    }
    CountLower(&value->access);
    return kTreeOk;
}

int TreeValueAdd(TreeNode* node, const char* name, int type, const void* data, int length, int keepUnchanged,
                 TreeValue** out, int exclusive) {
    node = Follow(node);
    if (!node) return kTreeValueNotMade;
    if (!name) name = kTreeDefaultValueName;
    TreeValue* last = nullptr;
    // One pass both refuses a duplicate name and finds the last value, behind which the new one
    // goes.
    for (TreeValue* v = node->firstValue; v; v = ValueNext(v)) {
        if (std::strcmp(v->name, name) == 0) return kTreeValueExists;
        last = v;
    }
    auto* value = static_cast<TreeValue*>(MemAlloc(sizeof(TreeValue)));
    if (!value) return kTreeValueNotMade;
    std::memset(value, 0, sizeof *value);
    value->name = DupText(name, std::strlen(name));
    // Stored before it is linked, so that the set routine marks nothing yet.
    value->flags = kTreeValueLast;
    // The new value takes over the role of list end at once: its next names the owner, as
    // TreeValueOwner expects of a last value.
    value->next.node = node;
    if (!value->name || ValueStore(value, type, data, length, 1) != kTreeOk) {
        ValueFree(value);
        return kTreeValueNotMade;
    }
    // The keep flag of the node overrides the caller's wish to have the change marked.
    if (node->flags & kTreeNodeKeep) keepUnchanged = 1;
    if (!keepUnchanged && !(type == kTreeText && name[0] == '[')) node->flags |= kTreeNodeChanged;
    if (last) {
        // The former last value gives up its flag together with its owner pointer. Changing only
        // one of the two would make its next field be read as the wrong kind of pointer.
        last->flags &= ~kTreeValueLast;
        last->next.value = value;
    } else {
        node->firstValue = value;
    }
    if (out) {
        CountTake(&value->access, exclusive);  // a new value is free
        *out = value;
    }
    return kTreeOk;
}

int TreeValueSet(TreeValue* value, int type, const void* data, int length) {
    if (!value) return kTreeValueNotMade;
    return ValueStore(value, type, data, length, 0);
}

namespace {

int HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The store's parsers: a whole text as an integer, hex pairs (blanks between pairs allowed) or a real.
bool ParseInteger(const char* text, std::int32_t* out) {
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Rejects text without digits and values outside 32 bits. "2147483647" passes and "2147483648"
    // does not.
    if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    while (*end == ' ') ++end;
    // Trailing blanks are allowed, anything else is not: "12  " gives 12 and "12x" fails.
    if (*end) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

bool ParseHex(const char* text, std::string* out) {
    out->clear();
    for (const char* p = text; *p;) {
        // Blanks may stand between pairs but not inside one: "0A FF" gives two bytes, while "0 A"
        // fails because the blank is no digit.
        if (*p == ' ') {
            ++p;
            continue;
        }
        const int high = HexDigit(static_cast<unsigned char>(p[0]));
        // An odd digit at the end has no partner and fails. The test for the NUL also means that p
        // += 2 cannot step over the end.
        const int low = p[1] ? HexDigit(static_cast<unsigned char>(p[1])) : -1;
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high * 16 + low));
        p += 2;
    }
    return true;
}

bool ParseReal(const char* text, double* out) {
    char* end = nullptr;
    // strtod reads "inf" and "nan" as well, so such values written by FormatValue can be read
    // back.
    const double v = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    *out = v;
    return true;
}

// The store's formatters.
std::string FormatHex(const std::uint8_t* data, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: 0x3F gives "3F", the order in which ParseHex puts the pair together
        // again.
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 15]);
    }
    return text;
}

std::string FormatValue(const TreeValue* value) {
    char buffer[40];
    switch (ValueType(value)) {
        case kTreeInteger: {
            std::int32_t v;
            // memcpy, because the data is a plain byte block and not an object of the number's
            // type.
            std::memcpy(&v, value->data, 4);
            std::snprintf(buffer, sizeof buffer, "%d", v);
            return buffer;
        }
        case kTreeReal: {
            double v;
            std::memcpy(&v, value->data, 8);
            // 17 significant digits are enough for an IEEE double to come back unchanged when the
            // text is read again.
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            return buffer;
        }
        case kTreeBytes:
            return FormatHex(DataStart(value), DataSize(value));
        case kTreeText:
            // Relies on ValueStore, which ends each text block with a NUL.
            return reinterpret_cast<const char*>(value->data);
        default:
            return std::string();
    }
}

}  // namespace

int TreeValueConvert(TreeValue* value, int type) {
    if (!value) return kTreeValueNoConvert;
    const int from = ValueType(value);
    // Nothing is stored in this case, so the owner is not marked as changed.
    if (from == type) return kTreeOk;
    if (from != kTreeText) {
        // Text is the only way out of the other types. An integer becomes a real by two calls,
        // first to text and then to real.
        if (type != kTreeText ||
            (from != kTreeInteger && from != kTreeBytes && from != kTreeReal && from != kTreeEmpty))
            return kTreeValueNoConvert;
        const std::string text = FormatValue(value);
        return ValueStore(value, kTreeText, text.c_str(), -1, 0) == kTreeOk ? kTreeOk : kTreeValueNoConvert;
    }
    // Points into the value's own block. The cases below parse into locals first, and ValueStore
    // frees the block only once the new one is ready.
    const char* text = reinterpret_cast<const char*>(value->data);
    int code = kTreeValueNoConvert;
    switch (type) {
        case kTreeInteger: {
            std::int32_t v;
            if (ParseInteger(text, &v)) code = ValueStore(value, type, &v, 4, 0);
            break;
        }
        case kTreeBytes: {
            std::string bytes;
            if (ParseHex(text, &bytes)) {
                code = ValueStore(value, type, bytes.data(), static_cast<int>(bytes.size()), 0);
            }
            break;
        }
        case kTreeReal: {
            double v;
            if (ParseReal(text, &v)) code = ValueStore(value, type, &v, 8, 0);
            break;
        }
        case kTreeEmpty:
            // Only an empty text may become an empty value, so the conversion does not drop
            // characters.
            if (text[0] == '\0') code = ValueStore(value, type, nullptr, 0, 0);
            break;
        default:
            break;
    }
    return code == kTreeOk ? kTreeOk : kTreeValueNoConvert;
}

// ---- Root files ------------------------------------------------------------------------------------------

namespace {

// A value name that begins with "#" or "[" has that character escaped too (leading set), so that its line
// is not read as a comment or a section.
void Escape(const char* text, std::size_t n, std::string* out, bool leading = false) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Here "#" becomes "\x23" and "[" becomes "\x5B". Later in the name both are harmless,
        // because ParseLine looks at the first character of a line only.
        if (leading && i == 0 && (c == '#' || c == '[')) {
            *out += "\\x";
            out->push_back(kDigits[c >> 4]);
            out->push_back(kDigits[c & 15]);
            continue;
        }
        switch (c) {
            case '\\':
                *out += "\\\\";
                break;
            case '\t':
                *out += "\\t";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            default:
                // A "/" is escaped because it separates the names in a section path: the name
                // "a/b" is written as "a\x2Fb". Control and non-ASCII bytes go the same way, which
                // keeps the file printable ASCII.
                if (c < 0x20 || c > 0x7E || c == '/') {
                    *out += "\\x";
                    out->push_back(kDigits[c >> 4]);
                    out->push_back(kDigits[c & 15]);
                } else {
                    out->push_back(static_cast<char>(c));
                }
        }
    }
}

// Undoes Escape over [p, end): false for a bad escape.
bool Unescape(const char* p, const char* end, std::string* out) {
    out->clear();
    while (p < end) {
        if (*p != '\\') {
            out->push_back(*p++);
            continue;
        }
        // A backslash as the last character has nothing to escape and makes the text damaged.
        if (end - p < 2) return false;
        switch (p[1]) {
            case '\\':
                out->push_back('\\');
                p += 2;
                break;
            case 't':
                out->push_back('\t');
                p += 2;
                break;
            case 'n':
                out->push_back('\n');
                p += 2;
                break;
            case 'r':
                out->push_back('\r');
                p += 2;
                break;
            case 'x': {
                // The form needs four characters, as in "\x2F"; the test keeps p[2] and p[3]
                // inside the range.
                if (end - p < 4) return false;
                const int high = HexDigit(static_cast<unsigned char>(p[2]));
                const int low = HexDigit(static_cast<unsigned char>(p[3]));
                if (high < 0 || low < 0) return false;
                out->push_back(static_cast<char>(high * 16 + low));
                p += 4;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

// Writes the node's section line, then its values, then each child with a longer path. Path
// arrives already escaped. The root has an empty path and gives "[]"; a child B of A gives
// "[/A/B]". Nodes without values get a section as well, so they exist again after reading.
void ComposeNode(const TreeNode* node, const std::string& path, std::string* out) {
    *out += '[';
    *out += path;
    *out += "]\n";
    for (const TreeValue* v = node->firstValue; v; v = ValueNext(v)) {
        Escape(v->name, std::strlen(v->name), out, true);
        switch (ValueType(v)) {
            case kTreeText:
                *out += "\tt\t";
                // The stored size counts the NUL, which does not belong in the file.
                Escape(reinterpret_cast<const char*>(v->data), v->size - 1, out);
                break;
            case kTreeInteger:
                *out += "\ti\t";
                *out += FormatValue(v);
                break;
            case kTreeBytes:
                *out += "\tb\t";
                *out += FormatValue(v);
                break;
            case kTreeReal:
                *out += "\tr\t";
                *out += FormatValue(v);
                break;
            default:
                *out += "\te\t";
                break;
        }
        *out += '\n';
    }
    for (const TreeNode* c = node->child; c; c = c->next) {
        // Aliases are not written: the link exists only in memory, and following it could write
        // the target twice or run in a circle.
        if (c->flags & kTreeNodeAlias) continue;
        std::string childPath = path;
        childPath += '/';
        Escape(c->name, std::strlen(c->name), &childPath);
        ComposeNode(c, childPath, out);
    }
}

// One line of a root file into the tree; false when it is damaged.
bool ParseLine(TreeNode* root, TreeNode** section, const char* p, const char* end) {
    if (p == end || *p == '#') return true;
    // A tab marks a value line, even when it begins with "[". Names in section paths have their
    // tabs escaped, so a proper section line contains none.
    const bool hasTab = std::memchr(p, '\t', static_cast<std::size_t>(end - p)) != nullptr;
    if (*p == '[' && !hasTab) {
        // Checks the closing bracket. In a line of a single "[", that character is its own last
        // one and fails the comparison.
        if (end[-1] != ']' || end - p < 2) return false;
        const char* q = p + 1;
        const char* stop = end - 1;
        TreeNode* node = root;
        std::string name;
        int depth = 0;
        if (q < stop && *q != '/') return false;
        // In "[/A/B]" q stands on a "/" at the start of each turn. The first turn reads A up to
        // the next "/", the second reads B up to the bracket. "[]" makes no turn and selects the
        // root.
        while (q < stop) {
            const char* start = ++q;  // past the "/"
            while (q < stop && *q != '/') ++q;
            // The depth limit bounds the tree a file can build, and with it the recursion of the
            // routines that walk the tree.
            if (++depth > kTreeDepthMax || !Unescape(start, q, &name)) return false;
            // "\x00" is a valid escape, but names are kept as C strings and would end there. Value
            // names and texts are refused for the same reason.
            if (name.find('\0') != std::string::npos) return false;
            TreeNode* child = ChildNamed(node, name.data(), name.size());
            if (!child) {
                child = NodeMake(name.c_str(), 0);
                if (!child) return false;
                // Linked directly and not through TreeChildCreate, so reading a file does not mark
                // nodes as changed.
                ChildAppend(node, child);
            }
            node = child;
        }
        *section = node;
        return true;
    }
    const char* tab1 = static_cast<const char*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
    // After the name come a tab, one type letter and a second tab, so at least 3 characters must
    // remain from the first tab on. The value itself may be empty.
    if (!tab1 || end - tab1 < 3 || tab1[2] != '\t') return false;
    std::string name;
    if (!Unescape(p, tab1, &name) || name.find('\0') != std::string::npos) return false;
    const char letter = tab1[1];
    const char* valueStart = tab1 + 3;
    std::string text;
    if (!Unescape(valueStart, end, &text)) return false;
    // The first value of a name stays and the later line counts as damaged.
    if (ValueNamed(*section, name.c_str())) return false;  // a second value of that name
    int type = 0;
    std::string data;
    switch (letter) {
        case 't':
            if (text.find('\0') != std::string::npos) return false;
            type = kTreeText;
            data = text;
            break;
        case 'i': {
            std::int32_t v;
            // strtoll would skip a leading blank, so the stricter rule for files has to be checked
            // here.
            if (text.empty() || text[0] == ' ' || !ParseInteger(text.c_str(), &v)) return false;
            type = kTreeInteger;
            data.assign(reinterpret_cast<const char*>(&v), 4);
            break;
        }
        case 'b':
            // ParseHex accepts blanks between pairs for conversions; in a file they make the line
            // damaged.
            if (!ParseHex(text.c_str(), &data) || text.find(' ') != std::string::npos) return false;
            type = kTreeBytes;
            break;
        case 'r': {
            double v;
            if (text.empty() || !ParseReal(text.c_str(), &v)) return false;
            type = kTreeReal;
            data.assign(reinterpret_cast<const char*>(&v), 8);
            break;
        }
        case 'e':
            if (!text.empty()) return false;
            type = kTreeEmpty;
            break;
        default:
            return false;
    }
    // The 1 asks TreeValueAdd not to mark the section's node. The data is handed over in binary
    // form, with its size as the length.
    return TreeValueAdd(*section, name.c_str(), type, data.data(), static_cast<int>(data.size()), 1, nullptr,
                        0) == kTreeOk;
}

void ReportLine(TreeParseReport* report, int line) {
    if (!report) return;
    // Only the first kTreeReportMax line numbers are kept, while the count goes on, so the reader
    // can tell how many more there were.
    if (report->damaged < kTreeReportMax) report->lines[report->damaged] = line;
    ++report->damaged;
}

}  // namespace

int TreeFileParse(TreeNode* root, const char* data, std::size_t size, TreeParseReport* report) {
    if (report) std::memset(report, 0, sizeof *report);
    // The report is already cleared here, so the caller finds zeros in it on this way out too.
    if (!root || !data) return 0;
    TreeNode* section = root;
    int damaged = 0;
    int line = 0;
    bool headerSeen = false;
    const char* end = data + size;
    for (const char* p = data; p < end;) {
        ++line;
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r') ++eol;
        const char* next = eol;
        // "\r\n" counts as one line end, and a lone "\r" or "\n" as one each, so line numbers
        // agree for files from different systems. Raw line ends do not occur inside values,
        // because Escape replaces them.
        if (next < end) next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
        bool ok = true;
        if (!headerSeen) {
            headerSeen = true;
            // The header must match in full length and content. A wrong one counts as one damaged
            // line, and the lines after it are still read.
            ok = static_cast<std::size_t>(eol - p) == std::strlen(kTreeFileHeader) &&
                 std::memcmp(p, kTreeFileHeader, std::strlen(kTreeFileHeader)) == 0;
        } else {
            ok = ParseLine(root, &section, p, eol);
        }
        if (!ok) {
            ++damaged;
            ReportLine(report, line);
        }
        p = next;  // every line advances by at least one byte
    }
    return damaged;
}

bool TreeFileCompose(const TreeNode* root, char** text, std::size_t* size) {
    // The result is a MemAlloc block that the caller frees with MemFree. Its size leaves out the
    // NUL that DupText adds.
    std::string out = kTreeFileHeader;
    out += '\n';
    ComposeNode(root, std::string(), &out);
    *text = DupText(out.data(), out.size());
    if (!*text) return false;
    *size = out.size();
    return true;
}

// ---- Roots -----------------------------------------------------------------------------------------------

namespace {

// The attach routine: reads the root's file into its tree and reports what was damaged.
int RootAttach(TreeNode* root, int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return kTreeRootReadFailed;
    // Refuses an oversized file before any of it is read.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kTreeFileMax) {
        ConsolePrint(MsgTextOr(kTreeMessageGroup, kMsgTooLarge, "The file %s is too large to read.\n"),
                     root->fileName);
        return kTreeRootTooLarge;
    }
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the call before any data came; it is simply repeated.
            if (errno == EINTR) continue;
            ConsolePrint(MsgTextOr(kTreeMessageGroup, kMsgReadFailed, "The file %s could not be read.\n"),
                         root->fileName);
            return kTreeRootReadFailed;
        }
        if (n == 0) break;
        // The size from fstat is only a snapshot. The limit is tested again on the bytes really
        // read, since the file may grow meanwhile.
        if (data.size() + static_cast<std::size_t>(n) > kTreeFileMax) {
            ConsolePrint(MsgTextOr(kTreeMessageGroup, kMsgTooLarge, "The file %s is too large to read.\n"),
                         root->fileName);
            return kTreeRootTooLarge;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    if (data.empty()) return kTreeOk;  // a new store file
    TreeParseReport report;
    const int damaged = TreeFileParse(root, data.data(), data.size(), &report);
    for (int i = 0; i < damaged && i < kTreeReportMax; ++i) {
        ConsolePrint(MsgTextOr(kTreeMessageGroup, kMsgLineDamaged,
                               "The file %s: line %d is damaged and was skipped.\n"),
                     root->fileName, report.lines[i]);
    }
    // With 3 more damaged lines than the report can list, the listed ones get a message each and
    // this one says 3.
    if (damaged > kTreeReportMax) {
        ConsolePrint(MsgTextOr(kTreeMessageGroup, kMsgMoreDamaged,
                               "The file %s: %d more damaged lines were skipped.\n"),
                     root->fileName, damaged - kTreeReportMax);
    }
    // A tree just read starts without change marks, even when damaged lines were skipped, so
    // opening alone gives no reason to write the file.
    ChangedClear(root);
    return kTreeOk;
}

}  // namespace

int TreeRootOpen(const char* fileName, TreeNode** out) {
    const char* name = fileName ? fileName : kTreeMemoryRootName;
    // Root names are unique; for a file root the name is the file name exactly as it was passed.
    if (RootNamed(name)) return kTreeRootOpenAlready;
    TreeNode* root = NodeMake(name, kTreeNodeRoot);
    if (!root) return kTreeCreateNotMade;
    if (fileName) {
        root->flags |= kTreeNodeFile;
        root->fileName = DupText(fileName, std::strlen(fileName));
        // Opened for writing too, although it is only read here, so a file without write
        // permission is refused now and not at the first save.
        int fd = root->fileName ? open(fileName, O_RDWR | O_CLOEXEC) : -1;
        if (fd < 0 && root->fileName && errno == ENOENT) {
            // Only a missing file is created. O_EXCL makes the call fail if another process has
            // created the file since the first attempt.
            fd = open(fileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        }
        if (fd < 0) {
            NodeFree(root);
            return kTreeRootFileFailed;
        }
        const int code = RootAttach(root, fd);
        // The descriptor is not needed later: TreeRootWrite replaces the file by name.
        close(fd);
        if (code != kTreeOk) {
            NodeFree(root);
            return code;
        }
    }
    // Linked only after the file was read, so a failed open never shows in the roots list. The
    // root is handed out without an access hold.
    RootAppend(root);
    if (out) *out = root;
    return kTreeOk;
}

// Closing writes nothing; a caller who wants pending changes kept has to write the root first.
int TreeRootClose(TreeNode* root) {
    TreeNode* before = &g_rootsHead;
    while (before->next && before->next != root) before = before->next;
    // The null test is needed: for a null root the walk ends at the last root, whose null next
    // field would count as a match.
    if (!root || before->next != root) return -1;
    before->next = root->next;
    // CollectNodes follows next, so without this the later roots would be taken for part of the
    // closing one.
    root->next = nullptr;
    std::unordered_set<const TreeNode*> closing;
    CollectNodes(root, &closing);
    // Aliases in the remaining roots that stand for nodes about to be freed become plain empty
    // nodes.
    AliasesUnlink(g_rootsHead.next, closing);
    // Aliases inside the closing root that stand for nodes elsewhere give their reference back when freed.
    if (closing.count(g_memoryRoot)) {
        g_memoryRoot = nullptr;
        g_environment = nullptr;
        // Falls back to started, so that the next TreeStoreStart builds the memory root again
        // instead of returning at once.
        if (g_state == kTreeStateReady) g_state = kTreeStateStarted;
    }
    NodeFree(root);
    return kTreeOk;
}

int TreeAliasLink(TreeNode* target, TreeNode* node, const char* name) {
    // The shift moves the codes of TreeChildCreate into a range of their own, so a caller can tell
    // a failed link from a failed create.
    if (!target) return kTreeCreateNotMade - kTreeAliasCodeShift;
    TreeNode* alias = nullptr;
    if (const int code = TreeChildCreate(node, name, 0, &alias, 1); code != kTreeOk) {
        return code - kTreeAliasCodeShift;
    }
    // From here on child means the target and no longer a list of children. The node was made a
    // moment ago and has no children that could be lost.
    alias->flags |= kTreeNodeAlias;
    alias->child = target;
    ++target->references;
    // Only the new node's own hold goes: the link never took the target, so it must not lower its count.
    CountLower(&alias->access);
    return kTreeOk;
}

int TreeRootWrite(TreeNode* root) {
    // A root without a file has nothing to save, and that counts as success.
    if (!root || !(root->flags & kTreeNodeFile) || !root->fileName) return kTreeOk;
    if (!TreeChanged(root)) return kTreeOk;
    char* text = nullptr;
    std::size_t size = 0;
    if (!TreeFileCompose(root, &text, &size)) return kTreeRootWriteFailed;
    // The same limit as for reading, since a larger file could be written but not opened again.
    if (size > kTreeFileMax) {
        MemFree(text);
        ConsolePrint(MsgTextOr(kTreeMessageGroup, kMsgWriteTooLarge,
                               "The file %s would be too large; it is left as it was.\n"),
                     root->fileName);
        return kTreeRootWriteFailed;
    }
    // The temporary file lies beside the real one, because rename can replace a file in one step
    // only within the same file system.
    std::string temp = std::string(root->fileName) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    bool ok = fd >= 0;
    if (ok) {
        struct stat st {};
        // mkstemp makes a file that only its owner may use. The old file's permission bits are
        // copied so that saving does not lock others out.
        if (stat(root->fileName, &st) == 0) fchmod(fd, st.st_mode & 07777);
        // write may accept only part of the text, so the loop goes on from the bytes already done.
        for (std::size_t done = 0; ok && done < size;) {
            const ssize_t n = write(fd, text + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += static_cast<std::size_t>(n);
        }
        // The contents have to reach the disk before the rename; otherwise a crash could leave the
        // file's name on incomplete data.
        if (ok && fsync(fd) != 0) ok = false;
        // Closed even after an earlier error, and checked, because some write errors are reported
        // only here.
        if (close(fd) != 0) ok = false;
        if (ok && rename(temp.c_str(), root->fileName) != 0) ok = false;
        if (!ok) unlink(temp.c_str());
    }
    MemFree(text);
    if (!ok) {
        ConsolePrint(MsgTextOr(kTreeMessageGroup, kMsgWriteFailed,
                               "The file %s could not be written; it is left as it was.\n"),
                     root->fileName);
        // Returns before the change marks are cleared, so a later call tries the save again.
        return kTreeRootWriteFailed;
    }
    ChangedClear(root);
    return kTreeOk;
}

int TreeRootsFlush(int mode) {
    int first = kTreeOk;
    for (TreeNode* root = g_rootsHead.next; root; root = root->next) {
        // Roots with the keep flag are left out of saving altogether.
        if (root->flags & kTreeNodeKeep) continue;
        const int code = mode == 0 ? TreeRootWrite(root) : g_saver(root);
        // A failure does not end the loop. The first code that is not kTreeOk becomes the answer,
        // and later ones are dropped.
        if (first == kTreeOk) first = code;
    }
    return first;
}

TreeRootSaver TreeRootSaverSet(TreeRootSaver saver) {
    const TreeRootSaver previous = g_saver;
    g_saver = saver ? saver : &TreeRootWrite;
    // Handing back the earlier saver lets a caller install its own for a while and restore the
    // other afterwards.
    return previous;
}

// ---- Lookup and disposal ---------------------------------------------------------------------------------

int TreeLookup(TreeNode* item, int follow, int exclusive) {
    if (!item) return 0;
    // With follow set, an alias is taken together with the nodes it stands for; without it, only
    // the item's own count is touched.
    if (follow) return NodeTake(item, exclusive) ? 1 : 0;
    return CountTake(&item->access, exclusive) ? 1 : 0;
}

int TreeLookupEither(TreeNode* item) {
    // Tries for an exclusive hold first and settles for a shared one when others hold the item. 0
    // therefore means that neither was possible, or that the item is null. The answer does not
    // tell which kind was obtained.
    const int answer = TreeLookup(item, 1, 1);
    return answer != 0 ? answer : TreeLookup(item, 1, 0);
}

int TreeItemDisposal(TreeNode* item, int mode) {
    // Mode 4 releases the item's hold; other modes leave it alone, and the answer is kTreeOk
    // either way.
    if (mode == 4) TreeNodeRelease(item);
    return kTreeOk;
}

int TreeItemDispose(TreeNode* item) {
    return TreeItemDisposal(item, 4);
}

// ---- Environment -----------------------------------------------------------------------------------------

const char* EnvironmentValue(const char* name) {
    // The answer is kept in one static string, so a returned pointer holds only until the next
    // call. A caller that needs two variables must copy the first.
    static std::string answer;
    if (!name || !*name) return nullptr;
    if (g_state == kTreeStateReady && g_environment) {
        TreeValue* value = nullptr;
        if (TreeValueFind(g_environment, name, &value, 0) == kTreeOk) {
            // Copied before the hold is released, so the caller does not depend on the value's own
            // block. A value that is not a text answers as an empty one.
            answer = ValueType(value) == kTreeText ? reinterpret_cast<const char*>(value->data) : "";
            TreeValueRelease(value);
            return answer.c_str();
        }
    }
    const char* found = std::getenv(name);
    if (!found) return nullptr;
    answer = found;
    if (g_state == kTreeStateReady && g_environment) {
        // Remembers the variable in the store, so later calls find it there and do not see a
        // change made to the process environment since. The 1 keeps the node unmarked.
        TreeValueAdd(g_environment, name, kTreeText, answer.c_str(), -1, 1, nullptr, 0);
    }
    return answer.c_str();
}

TreeNode* TreeMemoryRoot() {
    char name[64];
    for (int i = 0;; ++i) {
        // Set again in each turn, because TreeChildAt overwrites it with the length of the name it
        // found.
        int size = sizeof name;
        TreeNode* root = nullptr;
        if (TreeChildAt(nullptr, i, name, &size, &root, 0) != kTreeOk) return nullptr;
        // The hold was needed only to obtain the pointer. The root is returned without one, so the
        // caller must not release it.
        TreeNodeRelease(root);
        if (std::strcmp(name, kTreeMemoryRootName) == 0) return root;
    }
}

}  // namespace drafter
