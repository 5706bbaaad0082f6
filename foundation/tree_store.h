// The named tree store: a small hierarchical database of named nodes and typed values, held in memory and
// backed, root by root, by files.
//
// Roots form one list in the order opened. A root opened with a file name is read from that file and is
// written back by TreeRootsFlush; a root opened without one lives in memory only (start-up opens it and
// caches the environment values of EnvironmentValue there). Every operation that finds or creates an item
// can also take it: with an out pointer it raises the item's access count (exclusive: the count must be 0
// and becomes -1; shared: the count must not be -1 and is incremented) and the caller releases it later;
// without an out pointer it only tells whether the item exists. An alias node stands for its target: every
// operation on it works on the target, taking it takes the target too (unless the target is a root), and
// releasing it releases the target the same way.
//
//   TreeNode* root = nullptr;
//   if (TreeRootOpen("/home/u/.config/drafter/drafter.dfk", &root) == 0) {
//       TreeNode* block = nullptr;
//       TreeChildCreate(root, "Settings", 0, &block, 1);
//       TreeValueAdd(block, "record", kTreeBytes, bytes, n, 0, nullptr, 0);
//       TreeNodeRelease(block);
//       TreeRootsFlush(0);
//   }
//
// Names compare byte for byte (case matters, as it does for Linux file and environment names).
//
// Root file format (UTF-8 text, LF line ends; LF, CR LF and CR are read):
//   DRAFTER-TREE 1                  the first line
//   []                              a section per node: "[]" the root, "[/a/b]" the path of names below it
//   name<TAB>t<TAB>text             a line per value of the section's node, in order; type letters:
//   name<TAB>i<TAB>-12                t text, i 32-bit integer, b counted bytes (hex pairs), r real (17
//   name<TAB>b<TAB>00FF7A             significant digits), e the empty type 15
//   name<TAB>r<TAB>0.10000000000000001
//   # comment                       blank lines and lines starting with "#" are ignored
// Names and texts escape "\" as "\\", tab, LF and CR as "\t", "\n", "\r", and "/" and every byte outside
// 0x20-0x7E as "\xHH" (texts are bytes of the drawing's code page, so the file stays plain ASCII). Alias
// nodes are links made by the running program and are not written. A root is written to a temporary file
// beside its file and renamed over it, so a reader sees the old file or the new one, never a part of one.
// Reading is bounded (file size, path depth); a damaged line is reported and skipped. A tree whose file
// would pass the size bound is not written (the old file stays), so everything written can be read back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Records ---------------------------------------------------------------------------------------------

// Node flags.
constexpr std::uint32_t kTreeNodeKeep = 0x1;      // not written back by a flush; values added keep unchanged
constexpr std::uint32_t kTreeNodeAlias = 0x2;     // stands for the node in its target field
constexpr std::uint32_t kTreeNodeRoot = 0x4;      // a root of the list of roots
constexpr std::uint32_t kTreeNodeChanged = 0x10;  // changed since the last write-back
constexpr std::uint32_t kTreeNodeFile = 0x20;     // root backed by a file

struct TreeValue;

struct TreeNode {
    std::uint32_t flags;
    std::int16_t access;  // 0 free, n > 0 held by n readers, -1 held exclusively
    char* name;
    TreeNode* next;   // the next sibling (for roots: the next root)
    char* fileName;   // a file-backed root: its file (written back by rename, so no stream is kept open)
    TreeNode* child;  // the first child; for an alias, its target
    TreeValue* firstValue;
    std::int32_t references;  // aliases that stand for this node
};

// Value types (low 4 bits of the value flags).
constexpr int kTreeText = 1;     // text with its terminator
constexpr int kTreeInteger = 2;  // 32-bit integer
constexpr int kTreeBytes = 3;    // 32-bit length followed by the bytes
constexpr int kTreeReal = 4;     // eight-byte real
constexpr int kTreeEmpty = 15;   // no data; a text converts to it only when empty
// Value flags.
constexpr std::uint32_t kTreeValueTypeMask = 0xF;
constexpr std::uint32_t kTreeValueLast = 0x10;  // last value of its node: next points back to the node
constexpr std::uint32_t kTreeValueCopy = 0x20;  // a temporary copy: next points to the value it copies

struct TreeValue {
    char* name;
    std::uint32_t flags;
    std::int16_t access;  // as for nodes
    union {
        TreeValue* value;  // the next value
        TreeNode* node;    // the owning node, for the last value (kTreeValueLast)
    } next;
    std::uint8_t* data;  // the data in the layout of its type
    std::size_t size;    // bytes at data
};

// The default value name (a null name given to a lookup) and the in-memory root's name.
inline constexpr const char* kTreeDefaultValueName = "";
inline constexpr const char* kTreeMemoryRootName = "(memory)";
// The in-memory root among the open roots (not counted as a reference), or null while it is not open.
TreeNode* TreeMemoryRoot();
// The node of the in-memory root where EnvironmentValue caches the process environment.
inline constexpr const char* kTreeEnvironmentNodeName = "environment";

// ---- Result codes ----------------------------------------------------------------------------------------

constexpr int kTreeOk = 0;
constexpr int kTreeChildMissing = -19;
constexpr int kTreeChildHeld = -20;
constexpr int kTreeRootOpenAlready = -39;
constexpr int kTreeRootFileFailed = -40;   // the file could neither be opened nor created
constexpr int kTreeRootTooLarge = -41;     // attach: the file is larger than kTreeFileMax
constexpr int kTreeRootReadFailed = -42;   // attach: the file could not be read
constexpr int kTreeRootWriteFailed = -45;  // write-back: the file could not be replaced (the old one stays)
constexpr int kTreeCreateNotMade = -49;    // creation: the node record was not made
constexpr int kTreeCreateExists = -50;     // creation: a child of that name exists
constexpr int kTreeAliasCodeShift = 10;    // TreeAliasLink answers the creation code minus this
constexpr int kTreeChildAtHeld = -79;
constexpr int kTreeChildAtNone = -80;
constexpr int kTreeValueMissing = -89;
constexpr int kTreeValueHeld = -90;
constexpr int kTreeValueNotMade = -99;
constexpr int kTreeValueExists = -100;
constexpr int kTreeValueTooSmall = -110;
constexpr int kTreeValueNoConvert = -120;
constexpr int kTreeValueAtHeld = -139;
constexpr int kTreeValueAtNone = -140;

// Reading bounds of a root file.
constexpr std::size_t kTreeFileMax = 16u << 20;  // bytes of a root file (read or written)
constexpr int kTreeDepthMax = 32;                // names in a section path
constexpr int kTreeReportMax = 10;               // damaged lines reported one by one
inline constexpr const char* kTreeFileHeader = "DRAFTER-TREE 1";

// ---- Store state -----------------------------------------------------------------------------------------

constexpr int kTreeStateNone = 0;
constexpr int kTreeStateStarting = 1;
constexpr int kTreeStateStarted = 2;
constexpr int kTreeStateReady = 3;  // the environment node is in place
int TreeStoreState();
// Opens the in-memory root and its environment node: state 3. Again: nothing. 0, or the failing code.
int TreeStoreStart();
// Frees every root (nothing is written back): state 0.
void TreeStoreStop();

// ---- Nodes -----------------------------------------------------------------------------------------------

// 0 found (and taken when out is given); -19 no such child; -20 the child is held in a conflicting way.
int TreeChildFind(TreeNode* node, const char* name, TreeNode** out, int exclusive);
// The index-th child (node null: the index-th root). 0: its name copied bounded by *size and its length
// plus 1 in *size (1 for a nameless node); -79 held in a conflicting way; -80 no such index (the buffer
// gets "" and *size 0).
int TreeChildAt(TreeNode* node, int index, char* name, int* size, TreeNode** out, int exclusive);
// Appends a child named name (null: nameless). kind: initial flags, of which kTreeNodeKeep counts. 0 made
// (taken when out is given); -50 a child of that name exists; -49 the record was not made. Marks the node
// changed.
int TreeChildCreate(TreeNode* node, const char* name, std::uint32_t kind, TreeNode** out, int exclusive);
// Always 0: lowers the access count (a count below 2, -1 included, becomes 0); for an alias the same is
// done to its target unless that is a root, following further aliases. Null ignored.
int TreeNodeRelease(TreeNode* node);
// Takes child out of parent's children and frees it with its values and children (an alias alone: the node it
// stands for lives in its own chain and stays). Unless the child's name begins with "[" or parent keeps its
// values unchanged (kTreeNodeKeep), parent is marked changed. 0, or kTreeChildMissing when child is not a
// child of parent.
int TreeChildUnlink(TreeNode* parent, TreeNode* child);

// ---- Values ----------------------------------------------------------------------------------------------

// 0 found; -89 no such value; -90 held in a conflicting way. A null name is the default value name.
int TreeValueFind(TreeNode* node, const char* name, TreeValue** out, int exclusive);
// As TreeChildAt over the node's values: 0, -139 held, -140 no such index.
int TreeValueAt(TreeNode* node, int index, char* name, int* size, TreeValue** out, int exclusive);
// 0: *type (may be null) and the data size in *size (text: length + 1; integer 4; counted bytes: their
// length; real 8; other types 0); the data copied when buffer is given. -110 when buffer is given and *size
// is smaller than the data (*size then holds the size needed).
int TreeValueGet(const TreeValue* value, int* type, void* buffer, int* size);
// Always 0: a temporary copy is freed and the value it copies released instead; else the count is lowered
// as for nodes. Null ignored.
int TreeValueRelease(TreeValue* value);
// Data of a value: text: data is a text, of which at most length bytes are taken (length < 0: all of it);
// integer: 4 bytes; counted bytes: length bytes; real: 8 bytes; empty: none.
// Appends a value (null name: the default) as the node's last. keepUnchanged (forced by the node's
// kTreeNodeKeep) leaves the node's changed mark alone; so does a text value whose name begins with "[".
// 0 added (taken when out is given); -100 a value of that name exists; -99 not made (also a bad type).
int TreeValueAdd(TreeNode* node, const char* name, int type, const void* data, int length, int keepUnchanged,
                 TreeValue** out, int exclusive);
// Replaces the value's type and data: 0, or -99 when the data could not be stored (the value is
// unchanged). Marks the node changed, except for a text value whose name begins with "[" or a node with
// kTreeNodeKeep.
int TreeValueSet(TreeValue* value, int type, const void* data, int length);
// 0 when the value has the type already or was converted; -120 when the conversion is not possible: a text
// converts to integer, counted bytes (hex pairs), real, or the empty type (only from ""); other types
// convert only to text.
int TreeValueConvert(TreeValue* value, int type);
// The node a value belongs to (through the last value's back pointer).
TreeNode* TreeValueOwner(const TreeValue* value);

// ---- Roots -----------------------------------------------------------------------------------------------

// Opens a root: file name null makes the in-memory root under kTreeMemoryRootName. A file is opened for
// update, or created empty when it does not exist, and read (damaged lines reported on the console and
// skipped). 0 opened; -39 a root of that name is open (names compared as they stand); -40 the file could
// neither be opened nor created; -41, -42 from reading. out may be null.
int TreeRootOpen(const char* fileName, TreeNode** out);
// Frees a root and its tree without writing it back; aliases elsewhere that stood for its nodes become
// plain empty nodes. 0, or -1 when it is not an open root.
int TreeRootClose(TreeNode* root);
// Creates a child of node named name taken exclusively, makes it an alias of target (whose reference count
// is incremented) and releases the new node. 0, or the creation code minus 10.
int TreeAliasLink(TreeNode* target, TreeNode* node, const char* name);

// The write routine: writes a file-backed root whose tree has changed to a temporary file beside it and
// renames it over the file; clears the changed marks. 0 (also for roots in memory or unchanged), or -45
// (the file could not be replaced, or its text would exceed kTreeFileMax; the old file stays).
int TreeRootWrite(TreeNode* root);
// Writes back every root whose kTreeNodeKeep is clear: mode 0 through TreeRootWrite, any other mode through
// the start-up's root saver. The first non-zero result, else 0.
int TreeRootsFlush(int mode);
// The start-up's root saver (least form: TreeRootWrite). Installs saver (null: the least form) and returns
// the previous one.
using TreeRootSaver = int (*)(TreeNode* root);
TreeRootSaver TreeRootSaverSet(TreeRootSaver saver);

// ---- Lookup and disposal ---------------------------------------------------------------------------------

// The store's lookup routine: takes the item (following aliases when follow is set), exclusively or shared.
// 1 when taken, 0 when not.
int TreeLookup(TreeNode* item, int follow, int exclusive);
// TreeLookup (item, 1, 1), and when that answers 0, TreeLookup (item, 1, 0): the answer.
int TreeLookupEither(TreeNode* item);
// The store's disposal routine; mode 4 releases the item. 0.
int TreeItemDisposal(TreeNode* item, int mode);
// TreeItemDisposal (item, 4).
int TreeItemDispose(TreeNode* item);

// ---- Root files ------------------------------------------------------------------------------------------

// What reading a root file found wrong: the number of damaged lines and the first ones' line numbers.
struct TreeParseReport {
    int damaged;
    int lines[kTreeReportMax];
};
// Reads a root file's text into root (nodes and values added to what it holds, none marked changed).
// Bounded: at most size bytes are looked at; every line advances; a damaged line is counted and skipped.
// Returns the number of damaged lines.
int TreeFileParse(TreeNode* root, const char* data, std::size_t size, TreeParseReport* report);
// The text of a root file for root's tree (the format above). False when memory failed.
bool TreeFileCompose(const TreeNode* root, char** text, std::size_t* size);

// ---- Environment -----------------------------------------------------------------------------------------

// The value of the named environment variable, or null when it is not set. Until the store is ready it
// comes from the process environment; afterwards from the environment node of the in-memory root, where
// values found in the process environment are cached. The answer lies in a buffer the next call reuses.
const char* EnvironmentValue(const char* name);

}  // namespace drafter
