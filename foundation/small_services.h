// Small services of the runtime layer: memory settings, error texts, file kinds, keyword values, named
// look-ups, reactor notification over small interfaces, and the seams through which the runtime layer
// reaches the window side (status bar, message filter, window message helpers); further the memory and
// page-stream limits, character-class accessors, keyword matching, the message reader's helper objects,
// the accessors of the application state block and a few trivial operations used as defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/small_array.h"

namespace drafter {

class Dictionary;
class ObjectBase;
struct PagedFile;

// ---- Settings ------------------------------------------------------------------------------------------

// A number up to this is taken as megabytes, a larger one as bytes.
inline constexpr std::size_t kSettingMegabyteLimit = 9999;

// When the setting exists, reads a decimal number from it (leading blanks allowed): up to 9999 it counts
// as megabytes (x 2^20), above as bytes; a text that is not a number counts 0. Stores the value in *out
// (may be null) and returns it; 0, with *out untouched, when the setting is missing.
std::size_t SettingMemorySize(std::size_t* out, const char* settingName);

inline constexpr std::size_t kMemoryBudgetReserve = 4000000;
inline constexpr std::size_t kMemoryBudgetStep = 1000000;
inline constexpr std::size_t kMemoryBudgetMin = 2000000;
inline constexpr std::size_t kMemoryBudgetMax = 64000000;
// The available bytes less the reserve, rounded down to a whole step, kept within min .. max.
std::size_t MemoryBudgetFromAvailable(std::size_t available);
// MemoryBudgetFromAvailable of the platform's available physical memory.
std::size_t MemoryBudgetDefault();

// ---- Texts ---------------------------------------------------------------------------------------------

inline constexpr int kErrorTextGroup = 244;
// The text (message group 244) for a system error code (errno), or null: always null for EINVAL (22),
// which callers report in their own words, and for a code without a text.
const char* ErrorCodeMessage(int code);

// The keyword opening that KeywordValue looks for, and its two fixed answers.
extern const char* const kKeywordOpening;     // "$Rev:"
extern const char* const kKeywordNotKeyword;  // "unknown"
extern const char* const kKeywordNoValue;     // "none"
// The value of a keyword text such as "$Rev: 42 $": a text starting with '?' as it is; a text not
// starting with the opening gives kKeywordNotKeyword; otherwise the word after the first blank that follows
// the opening, cut in place at the next blank or '$'; kKeywordNoValue when a '$' or the end comes before
// any value.
const char* KeywordValue(char* text);

// ---- File kinds ----------------------------------------------------------------------------------------

// 0 when the file does not exist, 7 readable and writable, 3 readable, 1 otherwise.
int FileAccessKind(const char* path);
// 0 disk file, 2 character device, -1 unknown (a pipe, a socket, a directory, or no file).
int OpenFileKind(std::FILE* file);
// True when the stream has a disk file and is the console or a character device.
bool StreamConsoleLike(const PagedFile* stream);

// ---- Named look-ups ------------------------------------------------------------------------------------

// Upper-cases a NUL-terminated text in place, character by character with CharToUpper (no double-byte
// handling). Null is ignored. Returns text.
char* StrUpperSimple(char* text);
// Appends the path separator '/' to a text that is not empty and does not end in one.
void PathSlashAppend(std::string& text);

// The object map holds under the upper-cased name, or null (also for a null map or name).
ObjectBase* NamedMapLookup(const Dictionary* map, const char* name);

// ---- Reactor notification ------------------------------------------------------------------------------
// The database's reactor classes implement these; the runtime layer only walks the lists.

// The reactor part of a list member: told of events 0-15.
class ReactorPart {
public:
    virtual int ReactorEvent(int event, void* argument) = 0;

protected:
    ~ReactorPart() = default;
};

// A member of a reactor list: its reactor part (null when it has none) and its own event operations.
class ReactorListMember {
public:
    virtual ReactorPart* MemberReactorPart() = 0;
    virtual int MemberEvent(int event, void* argument) = 0;

protected:
    ~ReactorListMember() = default;
};

// A reactor list: the members in order (a null member is skipped).
class ReactorListHolder {
public:
    virtual int ReactorCount() const = 0;
    virtual ReactorListMember* ReactorAt(int index) const = 0;

protected:
    ~ReactorListHolder() = default;
};

inline constexpr int kReactorEventLast = 27;
inline constexpr int kEntityReactorEventLast = 18;
// Every member with the event: 0-15 through its reactor part (skipped without one), 19-25 and 27 on the
// member itself, other events nothing. Returns the last result (0 when nothing was called).
int ReactorListNotify(const ReactorListHolder* list, int event, void* argument);
// The same for an entity's list: 0-15 through the reactor part, 16-18 on the member itself.
int EntityReactorNotify(const ReactorListHolder* list, int event, void* argument);

// ---- Entity reset --------------------------------------------------------------------------------------

// What the entity reset needs of an entity; implemented by the entity classes.
class ResettableEntity {
public:
    virtual bool EntityOpenForWrite() const = 0;
    virtual void EntityClearCounters() = 0;
    virtual void EntitySetDefaults() = 0;  // the two default values
    virtual void EntityFreeItems() = 0;    // frees the items of the item array

protected:
    ~ResettableEntity() = default;
};
// Resets the entity; an entity not open for writing is a fatal error (status 45).
void EntityReset(ResettableEntity* entity);

// ---- Window seams --------------------------------------------------------------------------------------

struct WindowMessage {
    unsigned message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
};

// Status-bar indicators: the fixed sequence, then the optional ones the three states ask for.
enum StatusIndicator : unsigned {
    kIndicatorMessage = 0,      // the message pane
    kIndicatorCoordinates = 1,  // the cursor coordinates
    kIndicatorModes = 2,        // the drawing-mode buttons
    kIndicatorSpace = 3,        // model or paper space (first state)
    kIndicatorTablet = 4,       // the tablet (second state)
    kIndicatorClock = 5,        // the clock (third state)
};
// Style bit of a pane: cleared while the first pane shows its normal state.
inline constexpr unsigned kStatusPaneStateBit = 0x800;

// The window side installs an implementation at start-up; until then the routines below do nothing and
// answer 0.
class WindowServices {
public:
    virtual ~WindowServices() = default;
    virtual bool StatusBarSetIndicators(void* bar, const unsigned* ids, int count) = 0;
    virtual unsigned StatusBarPaneStyle(void* bar, int pane) = 0;
    virtual void StatusBarSetPaneStyle(void* bar, int pane, unsigned style) = 0;
    virtual void StatusBarRefresh(void* bar) = 0;
    virtual void* MainStatusBar() = 0;
    // The platform's dialog-message handling for the window.
    virtual int DialogMessage(void* window, const WindowMessage& message) = 0;
    // The base class's handling of a message, a command, and the base call about another window.
    virtual std::intptr_t BaseMessage(void* window, const WindowMessage& message) = 0;
    virtual int BaseCommand(void* window, unsigned id, std::intptr_t argument) = 0;
    virtual std::intptr_t BaseChildCall(void* window, void* other) = 0;
    virtual bool IsChild(void* window, void* other) = 0;
    // The window's pending tool object (null when none); cancelling it; releasing it (the window's
    // pointer is cleared).
    virtual void* PendingTool(void* window) = 0;
    virtual void ToolCancel(void* tool) = 0;
    virtual void PendingToolRelease(void* window) = 0;
};
// Installs the window side (null removes it); returns the previous one.
WindowServices* WindowServicesSet(WindowServices* services);

// Sets the bar's indicators (the fixed sequence, then kIndicatorSpace, kIndicatorTablet, kIndicatorClock
// for each state that is non-zero) and clears the state bit of the first pane. Whether the bar took them.
bool StatusBarIndicators(void* bar, int spaceState, int tabletState, int clockState);
// State 1 clears the state bit of the first pane, state 0 sets it; then the bar is refreshed.
void StatusPaneFlags(void* bar, int state);
// Key messages (256-264) and mouse messages (512-521) go to the dialog-message handling of the window;
// its answer, or 0 for other messages.
int MessageFilterKeyMouse(void* window, const WindowMessage& message);
// The base handling; then, for the button-down and key messages 161, 164, 167, 256, 260, 513, 516 and
// 519, the window's pending tool object is cancelled and released. Returns the base's answer.
std::intptr_t WindowPendingToolHandler(void* window, const WindowMessage& message);
// Sets the main status bar's pane state (1 for command 0xE001 without argument, else 0) and runs the
// base command handling; returns its answer.
int WindowCommandPaneHandler(void* window, unsigned id, std::intptr_t argument);
// The base call about another window, made only when it is a child of this one; else 0.
std::intptr_t WindowBaseCallChildCheck(void* window, void* other);

// ---- Circular lists and node chains ------------------------------------------------------------------

// A node of a circular doubly linked list; the anchor is a node of its own.
struct CircularListNode {
    CircularListNode* next;
    CircularListNode* prev;
};
// Makes an empty list: the anchor's next and previous point to itself.
void CircularListInit(CircularListNode* anchor);
// The node before the anchor (the last one), unlinked; null when the list is empty.
CircularListNode* CircularListTakeLast(CircularListNode* anchor);

// Frees every node of a singly linked chain of front-function blocks (each node's next pointer taken first)
// and clears the head. A null holder is ignored.
void FreeNodeChain(PlainListNode** holder);

// ---- Memory and page-stream settings -----------------------------------------------------------------

// Settings read by MemoryLimitsInit and MemoryBudgetSettings through SettingLookup.
extern const char* const kSettingStreamCache;     // "StreamCacheSize": bytes of memory-stream pages
extern const char* const kSettingStreamSwap;      // "StreamSwapSize": bytes the swap files may hold
extern const char* const kSettingStreamPages;     // "StreamResidentPages": pages kept in memory
extern const char* const kSettingMemoryBudget;    // "MemoryBudget": the heap budget (megabytes up to 9999)
extern const char* const kSettingMemoryReserve;   // "MemoryReserve": the field after it (the same rule)

constexpr std::int32_t kMemoryBudgetUnset = 0x7FFFFFFF;
constexpr std::size_t kMemoryCacheMinBlocks = 8;
constexpr std::uint32_t kMemoryPageCountMax = 0xFFFF;  // the page count is kept in 16 bits

// The memory-budget record: the budget (kMemoryBudgetUnset until set) and the field after it.
struct MemoryBudgetRecord {
    std::int64_t budget = kMemoryBudgetUnset;
    std::int64_t reserve = 0;
};
// An unset budget becomes the machine default (MemoryBudgetDefault); then the two settings, when present,
// override the budget and the reserve (values up to 9999 are megabytes).
void MemoryBudgetSettings(MemoryBudgetRecord* record);

// The memory and page-stream limits, filled at start-up.
struct MemoryLimits {
    CircularListNode lists[2];  // two empty lists for the stream layer
    MemoryBudgetRecord budget;
    std::size_t cacheSize = 0;     // bytes of memory-stream pages kept in memory
    std::size_t secondSize = 0;    // bytes the swap files may hold
    std::uint16_t pageCount = 0;   // secondSize / page size, at most 65535
    std::size_t blockSize = 0;     // page size + page header size
    std::int64_t residentPages = 0;  // the third setting, within 0 .. pageCount
    // The first block (blockSize bytes) and the callbacks that get and give back blocks; the shut-down
    // callback runs when the stream system closes. Defaults: MemAlloc and MemFree.
    void* firstBlock = nullptr;
    void* (*allocate)(std::size_t size) = nullptr;
    void (*release)(void* block) = nullptr;
    void (*shutdown)() = nullptr;
    std::uint16_t counter = 0;
};
extern MemoryLimits g_memoryLimits;

// Fills g_memoryLimits from the settings (a missing or non-numeric setting counts 0): page count = second
// size / kStreamPageSize (at most 65535), block size = kPageBlockSize, cache size at least 8 blocks,
// resident pages clamped to 0 .. page count; the budget record through MemoryBudgetSettings; the first
// block from the allocation callback; the counter cleared. The cache size also becomes the memory budget
// of the stream layer (g_streamSettings). 0, or -1 when the first block cannot be had.
int MemoryLimitsInit();
// The cache size of the limits.
std::size_t StreamCacheSize();

// ---- Characters and keywords -------------------------------------------------------------------------

// c's 16-bit class flags, its other-case character and its ordering value (each out may be null). 0, or -1
// (outs untouched) for c outside 0 .. 255.
int CharClassGet(int c, unsigned* flags, int* otherCase, int* order);
// Class flag 1 (upper-case letter) and class flag 0x10 (punctuation) of c; false outside 0 .. 255.
bool CharIsUpper(int c);
bool CharClassIsFlag16(int c);

// MemResize; a failure (null for a non-zero size) ends the program through OutOfMemory(size).
void* MemResizeChecked(void* block, std::size_t size);

// Looks word up in count entries stride bytes apart, each starting with a text pointer. Each entry's leading
// lower-case letters are skipped and the rest compared with word byte by byte: equal returns i + 1 at once.
// With allowPrefix, an entry that starts with a non-empty word is a prefix match: the first gives i + 1, a
// second makes the result -(first index + 1) for good. 0 when nothing matched, positive for an exact or
// unique prefix match, negative for an ambiguous prefix.
int MatchKeyword(const char* word, const void* table, int count, std::size_t stride, int allowPrefix);

// ---- Helper objects of the message reader ------------------------------------------------------------

// An index of pointers with an insertion cursor: item 0 is the sentinel kMsgReaderIndexSentinel and the
// cursor starts after it.
extern void* const kMsgReaderIndexSentinel;
class MsgReaderIndexClass : public ObjectBase {
public:
    MsgReaderIndexClass();
    ~MsgReaderIndexClass() override;
    MsgReaderIndexClass(const MsgReaderIndexClass&) = delete;
    MsgReaderIndexClass& operator=(const MsgReaderIndexClass&) = delete;
    ObjectBase* Clone() const override { return nullptr; }  // owns its array: never copied

    // Inserts pointer at the cursor and advances the cursor.
    void MsgReaderIndexInsert(void* pointer);
    const PtrArray& Items() const { return items_; }
    std::int32_t Cursor() const { return cursor_; }

private:
    PtrArray items_;
    std::int32_t cursor_ = 1;
};

// A key table not built yet: no table, capacity 256, two counts 0.
class SmallKeyTable : public ObjectBase {
public:
    ObjectBase* Clone() const override { return nullptr; }
    void* table = nullptr;
    std::uint16_t capacity = 256;
    std::uint16_t count = 0;
    std::uint16_t spare = 0;
};

// An object that refers back to its owner.
class OwnerBackRef : public ObjectBase {
public:
    explicit OwnerBackRef(ObjectBase* owner) : owner(owner) {}
    ObjectBase* Clone() const override { return nullptr; }
    ObjectBase* owner;
};

// Two holders on the root object: A owns an index; B owns an index, a key table and an object that refers
// back to B. Their destructors delete what they own. The parts are null when memory ran out.
class ContainerPairA : public ObjectBase {
public:
    ContainerPairA();
    ~ContainerPairA() override;
    ContainerPairA(const ContainerPairA&) = delete;
    ContainerPairA& operator=(const ContainerPairA&) = delete;
    ObjectBase* Clone() const override { return nullptr; }
    MsgReaderIndexClass* index;
};
class ContainerPairB : public ObjectBase {
public:
    ContainerPairB();
    ~ContainerPairB() override;
    ContainerPairB(const ContainerPairB&) = delete;
    ContainerPairB& operator=(const ContainerPairB&) = delete;
    ObjectBase* Clone() const override { return nullptr; }
    MsgReaderIndexClass* index;
    SmallKeyTable* keys;
    OwnerBackRef* backRef;
};

// ---- Application state block -------------------------------------------------------------------------
// The application core keeps one state block and copies it out and back whole. Until it installs its own,
// a stand-in block of the process serves.

constexpr std::size_t kStateBlockSize = 1032;  // the core's block (app/support/draw_state_stacks.h)
constexpr std::size_t kStateBlockName = 0;       // name, 31 characters and the terminator
constexpr std::size_t kStateBlockNameSize = 32;
constexpr std::size_t kStateBlockValue = 32;     // 32-bit value
constexpr std::size_t kStateBlockText = 64;      // text field, 255 characters and the terminator
constexpr std::size_t kStateBlockTextSize = 256;
constexpr std::size_t kStateBlockFlag = 946;     // 16-bit flag field
struct AppStateBlock {
    unsigned char bytes[kStateBlockSize];
};
// Copies the state block into block: 0, or -1 on failure. Writes block back as the state block.
int StateBlockSave(AppStateBlock* block);
void StateBlockRestore(const AppStateBlock* block);
using StateBlockSaveFn = int (*)(AppStateBlock* block);
using StateBlockRestoreFn = void (*)(const AppStateBlock* block);
// Installs the application core's copy routines (null restores the stand-in block).
void StateBlockSeamsSet(StateBlockSaveFn save, StateBlockRestoreFn restore);

// Reads the block, stores value in the 16-bit field at byte 946 and writes the block back.
void SettingsRecordSetShort(int value);
// The 32-bit field at byte 32 (0 when the block cannot be read).
std::int32_t SettingsRecordGetInt();
// The session name as a new front-function block (out, when given, is resized and reused): the cached name
// when set; else the block's name field when not empty (then cached, at most 30 characters); else the
// one-character default name when it is set and differs from the second character setting; else null (out
// is then left as it was).
char* SettingsNameGet(char* out);
// The default name and the second character setting (0 = unset); clearing the cached name (tests).
void SettingsNameDefaultsSet(char defaultName, char second);
void SettingsNameCacheClear();
// The block's text field copied into *out when not empty (*out resized when given, else a new zero-filled
// block); otherwise *out is freed and set to null. A null holder is ignored.
void SettingsTextGet(char** out);

// ---- Linear dimension layout step ----------------------------------------------------------------------
// The dimension commands lay out a linear dimension in its frame, where the dimension line runs along x:
// they turn the definition points into the frame, fill the process-wide records (g_linearDim) and run
// LinearDimLayoutStep, which builds the text, decides its side, computes the extension lines
// (LinearDimOffsets), the dimension line's ends and the text point through the dimension helpers. A
// command that tries a layout keeps the three point records (LinearDimSaveState), runs the step and puts
// them back (LinearDimRestoreState).
//
// The helpers belong to the dimension commands, which install them (LinearDimHelpersSet); until then the
// program's own plain forms below serve (each is described beside its entry).

// A point record: three doubles, 24 bytes.
struct DimPointRecord {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// State flags (16 bits). The low four bits and the high byte are the dimension's; bits 0x00F0 are the
// step's working bits, masked out of its answer (kLinearDimFlagsMask).
inline constexpr std::uint16_t kLinearDimSuppressExt1 = 0x0001;    // no first extension line
inline constexpr std::uint16_t kLinearDimSuppressExt2 = 0x0002;    // no second extension line
inline constexpr std::uint16_t kLinearDimTextUserPlaced = 0x0004;  // the text point was placed by the user
inline constexpr std::uint16_t kLinearDimPointAbove = 0x0010;      // dimension point above the first point
inline constexpr std::uint16_t kLinearDimTextOutside = 0x0020;  // the text sits outside the extension lines
inline constexpr std::uint16_t kLinearDimFlagsMask = 0xFF0F;
// The kind of DimTextBuild for a linear measurement.
inline constexpr int kLinearDimTextKind = 7;
// Linear kinds whose first (kind 3) or second (kind 4) extension line has a fixed length.
inline constexpr int kLinearDimKindFixedFirst = 3;
inline constexpr int kLinearDimKindFixedSecond = 4;

// The program's own module constants of the plain layout, in effective text heights (text height x
// scale): the gap between text and line, how far an extension line runs past the dimension line, the gap
// between an extension line and its origin, the width of one character of the measurement text, and how
// far an end of the dimension line runs outward past its extension line when the text is outside. The
// measurement text has kLinearDimTextPrecision decimals, trailing zeros dropped.
inline constexpr double kLinearDimTextGapFactor = 0.5;
inline constexpr double kLinearDimBeyondFactor = 1.0;
inline constexpr double kLinearDimOffsetFactor = 0.35;
inline constexpr double kLinearDimCharWidthFactor = 1.0;
inline constexpr double kLinearDimOutsideFactor = 2.0;
inline constexpr int kLinearDimTextPrecision = 4;
inline constexpr std::size_t kLinearDimTextSize = 64;

// The process-wide records of the layout.
struct LinearDimRecords {
    // The three point records (saved and restored): the first and second definition points (the origins
    // of the extension lines) and the dimension point (on the dimension line).
    DimPointRecord def1;
    DimPointRecord def2;
    DimPointRecord dimPoint;
    // Set by the step: the current point (the first definition point); by LinearDimOffsets the dimension
    // line's points on the two extension lines (A, B); the line's ends and the text point.
    DimPointRecord current;
    DimPointRecord lineA;
    DimPointRecord lineB;
    DimPointRecord end1;
    DimPointRecord end2;
    DimPointRecord textPoint;
    // Set by LinearDimOffsets: the extension lines' end points (past the dimension line) and offset points
    // (near their origins).
    DimPointRecord ext1End;
    DimPointRecord ext2End;
    DimPointRecord ext1Offset;
    DimPointRecord ext2Offset;
    // The extension lines as set through DimSetDefinitionPoints (start, end); has: whether each was set.
    DimPointRecord ext1[2];
    DimPointRecord ext2[2];
    int hasExt1 = 0;
    int hasExt2 = 0;
    // Settings the command fills: the extension lines' angle in the frame (pi / 2: square to the line),
    // the text height, the dimension scale, the arrow size, the dimension kind and the fixed extension
    // length of kinds 3 and 4.
    double angle = 0.0;
    double textHeight = 0.0;
    double scale = 1.0;
    double arrowSize = 0.0;
    int kind = 0;
    double fixedExtension = 0.0;
    std::uint16_t flags = 0;
    // Set by the step: the measured value, the text side (1 inside, -1 outside), the text and its width.
    double measured = 0.0;
    int side = 1;
    char text[kLinearDimTextSize] = {};
    double textWidth = 0.0;
};
extern LinearDimRecords g_linearDim;

// The dimension helpers of the step. Plain forms: DimTextBuild formats the measured value (the text and
// its width); DimSideTest answers 1 when the text, its two gaps and two arrows fit in the measured distance,
// else -1; SignOf 1 for a positive value, else -1; DimSetDefinitionPoints stores extension line 1 or 2;
// DimComputeLineEnds puts the ends on A and B, moved outward when the text is outside; DimBuildLineWithArrows
// draws nothing (the ends are the line); DimTextPlace mode 0 puts the text over the middle of the line
// (inside) or past the second end (outside), mode 1 keeps a text point the user placed.
struct LinearDimHelpers {
    void (*textBuild)(int kind, double measured) = nullptr;
    int (*sideTest)() = nullptr;
    double (*signOf)(double value) = nullptr;
    void (*setDefinitionPoints)(int line, const DimPointRecord& start, const DimPointRecord& end) = nullptr;
    void (*computeLineEnds)(DimPointRecord* end1, const DimPointRecord& a, const DimPointRecord& b,
                            DimPointRecord* end2, int flag) = nullptr;
    void (*buildLineWithArrows)(const DimPointRecord& end1, const DimPointRecord& a, const DimPointRecord& b,
                                const DimPointRecord& end2, int flag) = nullptr;
    void (*textPlace)(int mode) = nullptr;
};
// Installs the helpers (a null entry keeps the plain form) and answers the previous ones.
LinearDimHelpers LinearDimHelpersSet(const LinearDimHelpers& helpers);
// The helpers in use: the installed ones, the plain forms for entries not installed.
LinearDimHelpers LinearDimHelpersGet();

// One layout step on g_linearDim: current := first definition point; measured := |second point x -
// current x|; DimTextBuild (kind 7); the text side (DimSideTest, flag 0x20 when outside); flag 0x10 when
// the dimension point lies above the first point; LinearDimOffsets; the line points A and B; both
// extension lines (offset point to end point) through DimSetDefinitionPoints unless suppressed, a kind 3
// or 4 with a fixed extension starting its first or second line that length before the dimension line;
// the line ends and the line (A to B when the text is inside, else B to A, flag 1 or 0); the text
// (DimTextPlace 1 for user-placed text, else 0). Answers the state flags masked with 0xFF0F.
std::uint16_t LinearDimLayoutStep();
// From the extension lines' angle (its sine and cosine), the text height and the scale: each extension
// line meets the dimension line's y at its line point (lineA, lineB); its end point lies
// kLinearDimBeyondFactor text heights past that, its offset point kLinearDimOffsetFactor text heights
// from its origin, both in the direction from the origin to the line (for an origin on the line: towards
// the side the dimension point flag gives). Lines within 1e-9 of square or of the dimension line's
// direction are taken square to it.
void LinearDimOffsets();
// The three point records (first and second definition point, dimension point).
struct LinearDimSaved {
    DimPointRecord points[3];
};
void LinearDimSaveState(LinearDimSaved* out);
void LinearDimRestoreState(const LinearDimSaved& saved);

// ---- Trivial operations ------------------------------------------------------------------------------

// The default of a listener operation: does nothing.
inline void EmptyListenerOperation() {}
// Answers its argument.
inline void* IdentityReturn(void* value) {
    return value;
}
// The first field of a record (the inner object it leads with), or null for a null record.
inline void* InnerFirstOperation(void* const* record) {
    return record ? record[0] : nullptr;
}
// Frees the front-function block a field owns and clears the field.
void OwnedFieldRelease(void** field);
// Answers 0.
inline int ZeroReturn() {
    return 0;
}
// A record whose sixth word is a function called with the record.
struct CallbackRecord {
    void* words[5];
    void (*call)(CallbackRecord* record);
};
// Calls record->call(record) when both are set.
void RecordCallSixth(CallbackRecord* record);

}  // namespace drafter
