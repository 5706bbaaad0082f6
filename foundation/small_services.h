// Small services of the runtime layer: memory settings, error texts, file kinds, keyword values, named
// look-ups, reactor notification over small interfaces, and the seams through which the runtime layer
// reaches the window side (status bar, message filter, window message helpers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

}  // namespace drafter
