// Small services of the runtime layer.
#include "foundation/small_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

// ---- Settings ------------------------------------------------------------------------------------------

std::size_t SettingMemorySize(std::size_t* out, const char* settingName) {
    // A null name is treated like a setting that is not there.
    const char* text = settingName ? SettingLookup(settingName) : nullptr;
    // A missing setting returns 0 and leaves *out as it was. A setting that is present but not a
    // number also returns 0, but stores it in *out.
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    std::size_t value = 0;
    // The digit check keeps signs out: strtoull would accept "-1" and wrap it to a huge number.
    // Text after the digits is ignored, so "64abc" reads as 64.
    if (*text >= '0' && *text <= '9') {
        // strtoull sets errno only on failure, so an old ERANGE would be mistaken for an overflow
        // here.
        errno = 0;
        const unsigned long long number = std::strtoull(text, nullptr, 10);
        // A number too large for the size type counts as the largest size.
        value = errno == ERANGE ? SIZE_MAX : static_cast<std::size_t>(number);
        // A number up to the limit is read as megabytes, a larger one as bytes. A setting of 2, if
        // within the limit, becomes 2 << 20 = 2097152.
        if (value <= kSettingMegabyteLimit) value <<= 20;
    }
    if (out) *out = value;
    return value;
}

// The order matters: take off the reserve, round down to a whole step, then apply the bounds. The
// bounds come last, so they hold even when rounding gives 0, as it does for available = 0.
std::size_t MemoryBudgetFromAvailable(std::size_t available) {
    std::size_t budget = available > kMemoryBudgetReserve ? available - kMemoryBudgetReserve : 0;
    budget -= budget % kMemoryBudgetStep;
    if (budget < kMemoryBudgetMin) budget = kMemoryBudgetMin;
    if (budget > kMemoryBudgetMax) budget = kMemoryBudgetMax;
    return budget;
}

// Multiplies the free physical pages by the page size. sysconf returns -1 for a value it can't
// give; available then stays 0 and the result is the smallest budget.
std::size_t MemoryBudgetDefault() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::size_t available = 0;
    if (pages > 0 && pageSize > 0) {
        const unsigned long long bytes =
            static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
        // Where size_t is narrower than the product, a plain cast would drop the high bits and
        // report little memory on a large machine.
        available = bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes);
    }
    return MemoryBudgetFromAvailable(available);
}

// ---- Texts ---------------------------------------------------------------------------------------------

namespace {

// Pairs a system error code with the number of its text within the message group.
struct ErrorText {
    int code;
    int item;
};

// The system error codes with a text of group 244.
constexpr ErrorText kErrorTexts[] = {
    {ENOENT, 1},        {EACCES, 2},  {EMFILE, 3}, {EBADF, 4},   {ENOMEM, 5},   {EEXIST, 6},
    {EXDEV, 7},         {ENOSPC, 8},  {EROFS, 9},  {EIO, 10},    {ENOTDIR, 11}, {EISDIR, 12},
    {ENAMETOOLONG, 13}, {ENFILE, 14}, {EBUSY, 15}, {EPERM, 16},  {EAGAIN, 17},  {ENOTEMPTY, 18},
    {EFBIG, 19},        {ESPIPE, 20}, {EPIPE, 21}, {EDQUOT, 22},
};

}  // namespace

// Returns null for a code without a row in the table, so callers need a fallback text of their
// own.
const char* ErrorCodeMessage(int code) {
    if (code == EINVAL) return nullptr;
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) return MsgTableLookup(kErrorTextGroup, entry.item, nullptr);
    }
    return nullptr;
}

const char* const kKeywordOpening = "$Rev:";
const char* const kKeywordNotKeyword = "unknown";
const char* const kKeywordNoValue = "none";

// Cuts the value out in place, so text must be writable: "$Rev: 42 $" gives "42". The result
// points into text or is one of the two constant words, so it must not be freed on its own.
// "$Rev:12 $" gives kKeywordNoValue, because the value has to come after a blank.
const char* KeywordValue(char* text) {
    if (!text) return kKeywordNotKeyword;
    // Text starting with '?' comes back whole and unchanged.
    if (text[0] == '?') return text;
    const std::size_t opening = std::strlen(kKeywordOpening);
    if (std::strncmp(text, kKeywordOpening, opening) != 0) return kKeywordNotKeyword;
    // The value follows the first blank after the opening (the rest of the keyword's word is passed over).
    char* value = text + opening;
    while (*value && *value != ' ' && *value != '\t' && *value != '$') ++value;
    while (*value == ' ' || *value == '\t') ++value;
    // Reaching the closing '$' or the end of the text means the keyword was never filled in.
    if (*value == '\0' || *value == '$') return kKeywordNoValue;
    // The value ends at the first blank or '$', so only its first word is kept. A second call on
    // the cut text finds the same value.
    char* end = value;
    while (*end && *end != ' ' && *end != '\t' && *end != '$') ++end;
    *end = '\0';
    return value;
}

// ---- File kinds ----------------------------------------------------------------------------------------

int FileAccessKind(const char* path) {
    // The results build up as bits: 1 for existing, 2 for readable, 4 for writable, which gives 0,
    // 1, 3 or 7.
    if (!path || access(path, F_OK) != 0) return 0;
    // Write access is tested only after read access, so a file that can be written but not read
    // yields 1.
    if (access(path, R_OK) == 0) return access(path, W_OK) == 0 ? 7 : 3;
    return 1;
}

// Gives 0 for a regular file and 2 for a character device such as a terminal. Pipes, directories
// and a failed fstat share -1, so -1 alone does not mean an error.
int OpenFileKind(std::FILE* file) {
    if (!file) return -1;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) return -1;
    if (S_ISREG(info.st_mode)) return 0;
    if (S_ISCHR(info.st_mode)) return 2;
    return -1;
}

// Either device flag is enough, but a stream without an open file never counts as a console.
bool StreamConsoleLike(const PagedFile* stream) {
    return stream && stream->file && (stream->flags & (kStreamConsoleDevice | kStreamCharDevice)) != 0;
}

// ---- Named look-ups ------------------------------------------------------------------------------------

char* StrUpperSimple(char* text) {
    if (!text) return text;
    // The cast keeps bytes from 128 up positive on platforms where char is signed.
    for (char* p = text; *p; ++p) *p = static_cast<char>(CharToUpper(static_cast<unsigned char>(*p)));
    return text;
}

// An empty path stays empty, since adding a slash would turn it into the root directory.
void PathSlashAppend(std::string& text) {
    if (!text.empty() && text.back() != '/') text.push_back('/');
}

// Looks up an upper-cased copy, so the caller's name is left alone. Null can mean no map, no name,
// no memory for the copy or no entry; the caller can't tell these apart.
ObjectBase* NamedMapLookup(const Dictionary* map, const char* name) {
    if (!map || !name) return nullptr;
    const std::size_t n = std::strlen(name);
    auto* upper = static_cast<char*>(MemAlloc(n + 1));
    if (!upper) return nullptr;
    // n + 1 bytes take the terminator along, which StrUpperInPlace and FindText need.
    std::memcpy(upper, name, n + 1);
    StrUpperInPlace(upper);
    ObjectBase* found = map->FindText(upper);
    MemFree(upper);
    return found;
}

// ---- Reactor notification ------------------------------------------------------------------------------

namespace {

// Says who in the list hears an event: nobody, the reactor part of each member, or the member
// itself.
enum class EventRoute { kNone, kReactorPart, kMember };

// Shared loop of both notify functions; route maps the event number to its receiver once, before
// the loop. The result is the answer of the last receiver called, since each answer replaces the
// one before, and 0 when nobody was called.
int NotifyList(const ReactorListHolder* list, int event, void* argument, EventRoute (*route)(int)) {
    if (!list) return 0;
    const EventRoute how = route(event);
    int result = 0;
    if (how == EventRoute::kNone) return result;
    // The count is asked each time: a member may leave the list while it is told.
    for (int i = 0; i < list->ReactorCount(); ++i) {
        ReactorListMember* member = list->ReactorAt(i);
        if (!member) continue;
        if (how == EventRoute::kReactorPart) {
            // A member without a reactor part is passed over and leaves the earlier result
            // standing.
            if (ReactorPart* part = member->MemberReactorPart()) result = part->ReactorEvent(event, argument);
        } else {
            result = member->MemberEvent(event, argument);
        }
    }
    return result;
}

// Events 16 to 18 and 26 are dropped here; EntityRoute delivers 16 to 18.
EventRoute ListRoute(int event) {
    if (event >= 0 && event <= 15) return EventRoute::kReactorPart;
    if ((event >= 19 && event <= 25) || event == 27) return EventRoute::kMember;
    return EventRoute::kNone;
}

// Events from 19 up are dropped here, unlike in ListRoute.
EventRoute EntityRoute(int event) {
    if (event >= 0 && event <= 15) return EventRoute::kReactorPart;
    if (event >= 16 && event <= 18) return EventRoute::kMember;
    return EventRoute::kNone;
}

}  // namespace

// Event 17 returns 0 here without any member being called, while event 20 reaches the members
// themselves.
int ReactorListNotify(const ReactorListHolder* list, int event, void* argument) {
    return NotifyList(list, event, argument, ListRoute);
}

// The reverse of ReactorListNotify above 15: event 17 reaches the members, event 20 does not.
int EntityReactorNotify(const ReactorListHolder* list, int event, void* argument) {
    return NotifyList(list, event, argument, EntityRoute);
}

// ---- Entity reset --------------------------------------------------------------------------------------

void EntityReset(ResettableEntity* entity) {
    // The calls below use entity without another test, so they rely on FatalReport not returning.
    if (!entity || !entity->EntityOpenForWrite()) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNotOpenForWrite));
    }
    entity->EntityClearCounters();
    entity->EntitySetDefaults();
    entity->EntityFreeItems();
}

// ---- Window seams --------------------------------------------------------------------------------------

namespace {

// Null until WindowServicesSet is called. The window functions below test it first and then do
// nothing or return 0 or false.
WindowServices* g_window = nullptr;

// These ids always come first in the bar, so their positions don't depend on the optional ones.
constexpr unsigned kFixedIndicators[] = {kIndicatorMessage, kIndicatorCoordinates, kIndicatorModes};
constexpr unsigned kToolCancelMessages[] = {161, 164, 167, 256, 260, 513, 516, 519};
constexpr unsigned kPaneStateCommand = 0xE001;

}  // namespace

// Returns the former services so that a caller can put them back. Nothing is deleted here, so
// ownership stays with the caller; null switches the window functions off.
WindowServices* WindowServicesSet(WindowServices* services) {
    WindowServices* previous = g_window;
    g_window = services;
    return previous;
}

bool StatusBarIndicators(void* bar, int spaceState, int tabletState, int clockState) {
    if (!g_window || !bar) return false;
    constexpr int kFixed = static_cast<int>(sizeof kFixedIndicators / sizeof kFixedIndicators[0]);
    // Room for the fixed ids and the three optional ones; another optional indicator needs a
    // larger array.
    unsigned ids[kFixed + 3];
    int count = 0;
    for (unsigned id : kFixedIndicators) ids[count++] = id;
    if (spaceState) ids[count++] = kIndicatorSpace;
    if (tabletState) ids[count++] = kIndicatorTablet;
    if (clockState) ids[count++] = kIndicatorClock;
    const bool taken = g_window->StatusBarSetIndicators(bar, ids, count);
    // Pane 0 is read and written back, so only the state bit is cleared and its other style bits
    // survive. This happens even when the bar refused the indicators, which only the return value
    // shows.
    g_window->StatusBarSetPaneStyle(bar, 0, g_window->StatusBarPaneStyle(bar, 0) & ~kStatusPaneStateBit);
    return taken;
}

// The sense is inverted: state 1 clears the state bit and state 0 sets it. Any other state leaves
// the style alone and only refreshes the bar.
void StatusPaneFlags(void* bar, int state) {
    if (!g_window || !bar) return;
    const unsigned style = g_window->StatusBarPaneStyle(bar, 0);
    if (state == 1)
        g_window->StatusBarSetPaneStyle(bar, 0, style & ~kStatusPaneStateBit);
    else if (state == 0)
        g_window->StatusBarSetPaneStyle(bar, 0, style | kStatusPaneStateBit);
    g_window->StatusBarRefresh(bar);
}

// Passes on messages 256 to 264 and 512 to 521, both ends included. For others it returns 0
// without asking DialogMessage.
int MessageFilterKeyMouse(void* window, const WindowMessage& message) {
    if (!g_window) return 0;
    const bool key = message.message >= 256 && message.message <= 264;
    const bool mouse = message.message >= 512 && message.message <= 521;
    return key || mouse ? g_window->DialogMessage(window, message) : 0;
}

std::intptr_t WindowPendingToolHandler(void* window, const WindowMessage& message) {
    if (!g_window) return 0;
    // The base handling runs first and its result is returned whatever happens to the tool. The
    // pending tool is asked for afterwards, so one that the base handling removed is not
    // cancelled.
    const std::intptr_t result = g_window->BaseMessage(window, message);
    for (unsigned m : kToolCancelMessages) {
        if (m != message.message) continue;
        if (void* tool = g_window->PendingTool(window)) {
            // The tool is cancelled while the window still holds it as pending, and released only
            // then.
            g_window->ToolCancel(tool);
            g_window->PendingToolRelease(window);
        }
        break;
    }
    return result;
}

int WindowCommandPaneHandler(void* window, unsigned id, std::intptr_t argument) {
    if (!g_window) return 0;
    // Only kPaneStateCommand with argument 0 clears the pane's state bit; every other command sets
    // it. The pane is updated before the base class handles the command.
    StatusPaneFlags(g_window->MainStatusBar(), id == kPaneStateCommand && argument == 0 ? 1 : 0);
    return g_window->BaseCommand(window, id, argument);
}

// The base call is made only for a real child; otherwise the result is 0, which the base call may
// also return.
std::intptr_t WindowBaseCallChildCheck(void* window, void* other) {
    if (!g_window || !g_window->IsChild(window, other)) return 0;
    return g_window->BaseChildCall(window, other);
}

// ---- Circular lists and node chains ------------------------------------------------------------------

void CircularListInit(CircularListNode* anchor) {
    // An empty list is an anchor linked to itself, so inserting and removing need no special case
    // for the ends.
    if (!anchor) return;
    anchor->next = anchor;
    anchor->prev = anchor;
}

CircularListNode* CircularListTakeLast(CircularListNode* anchor) {
    // A null prev covers an anchor that was zeroed but never initialised; it counts as empty.
    if (!anchor || anchor->prev == anchor || !anchor->prev) return nullptr;
    CircularListNode* last = anchor->prev;
    // With A and B in the list, B is taken and A becomes last. With a single node, last->prev is
    // the anchor itself, so both assignments link the anchor back to itself and the list is empty
    // again.
    last->prev->next = anchor;
    anchor->prev = last->prev;
    // The node leaves with no links into the list. It is not freed; that is up to the caller.
    last->next = last->prev = nullptr;
    return last;
}

void FreeNodeChain(PlainListNode** holder) {
    if (!holder) return;
    PlainListNode* node = *holder;
    while (node) {
        // The link must be read before the node is freed.
        PlainListNode* next = node->next;
        MemFree(node);
        node = next;
    }
    *holder = nullptr;
}

// ---- Memory and page-stream settings -----------------------------------------------------------------

const char* const kSettingStreamCache = "StreamCacheSize";
const char* const kSettingStreamSwap = "StreamSwapSize";
const char* const kSettingStreamPages = "StreamResidentPages";
const char* const kSettingMemoryBudget = "MemoryBudget";
const char* const kSettingMemoryReserve = "MemoryReserve";

// Shared state filled by MemoryLimitsInit. Hooks placed in allocate and release before that call
// are kept.
MemoryLimits g_memoryLimits;

namespace small_services_detail {

// A numeric setting: a decimal number (leading blanks and a sign allowed); 0 when missing or not a number.
long long SettingNumber(const char* name) {
    // Unlike SettingMemorySize, this applies no megabyte scaling, accepts negative numbers, and
    // turns an overflow into 0 rather than the largest value.
    const char* text = SettingLookup(name);
    if (!text) return 0;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return 0;
    return value;
}

void FreeBlock(void* block) {
    MemFree(block);
}

}  // namespace small_services_detail

// Fills in the record by rank: a present setting beats a budget already in the record, and the
// computed default is used only while the budget holds the unset mark. The reserve has no default
// and stays as it was without a setting.
void MemoryBudgetSettings(MemoryBudgetRecord* record) {
    if (!record) return;
    if (record->budget == kMemoryBudgetUnset)
        record->budget = static_cast<std::int64_t>(MemoryBudgetDefault());
    // A present setting overrides; one too large for the record counts as the largest value.
    constexpr auto kMax = static_cast<std::size_t>(INT64_MAX);
    // The setting is looked up first because SettingMemorySize returns 0 both for a missing
    // setting and for a real 0.
    if (SettingLookup(kSettingMemoryBudget)) {
        const std::size_t value = SettingMemorySize(nullptr, kSettingMemoryBudget);
        // Capped before the cast, since a value above INT64_MAX would turn negative.
        record->budget = static_cast<std::int64_t>(value > kMax ? kMax : value);
    }
    if (SettingLookup(kSettingMemoryReserve)) {
        const std::size_t value = SettingMemorySize(nullptr, kSettingMemoryReserve);
        record->reserve = static_cast<std::int64_t>(value > kMax ? kMax : value);
    }
}

// Returns 0, or -1 when the first block could not be allocated. A repeated call resets both lists
// and reads the settings again, but keeps the hooks and the block it already has.
int MemoryLimitsInit() {
    using small_services_detail::SettingNumber;
    MemoryLimits& limits = g_memoryLimits;
    CircularListInit(&limits.lists[0]);
    CircularListInit(&limits.lists[1]);
    const long long cache = SettingNumber(kSettingStreamCache);
    const long long second = SettingNumber(kSettingStreamSwap);
    const long long pages = SettingNumber(kSettingStreamPages);
    MemoryBudgetSettings(&limits.budget);

    limits.secondSize = second > 0 ? static_cast<std::size_t>(second) : 0;
    // Only whole pages count. The cap is applied before the value is narrowed to 16 bits, where a
    // larger count would wrap to a small one.
    const std::size_t pageCount = limits.secondSize / kStreamPageSize;
    limits.pageCount =
        static_cast<std::uint16_t>(pageCount > kMemoryPageCountMax ? kMemoryPageCountMax : pageCount);
    limits.blockSize = kPageBlockSize;
    limits.cacheSize = cache > 0 ? static_cast<std::size_t>(cache) : 0;
    // A missing, negative or small setting is raised to the smallest number of blocks, so
    // blockSize must be set before this.
    if (limits.cacheSize < kMemoryCacheMinBlocks * limits.blockSize)
        limits.cacheSize = kMemoryCacheMinBlocks * limits.blockSize;
    // Kept between 0 and pageCount, which therefore has to be worked out first.
    limits.residentPages = pages < 0 ? 0 : (pages > limits.pageCount ? limits.pageCount : pages);
    // The streams get the raised size, not the raw setting.
    g_streamSettings.memoryBudget = limits.cacheSize;

    // Defaults fill only empty hooks and must be in place before the first block is requested
    // through allocate.
    if (!limits.allocate) limits.allocate = MemAlloc;
    if (!limits.release) limits.release = small_services_detail::FreeBlock;
    if (!limits.firstBlock) limits.firstBlock = limits.allocate(limits.blockSize);
    limits.counter = 0;
    return limits.firstBlock ? 0 : -1;
}

// Gives the size after the raise to the minimum, so it is meaningful only once MemoryLimitsInit
// has run.
std::size_t StreamCacheSize() {
    return g_memoryLimits.cacheSize;
}

// ---- Characters and keywords -------------------------------------------------------------------------

int CharClassGet(int c, unsigned* flags, int* otherCase, int* order) {
    // Rejects values outside the 256-entry table, EOF included, and leaves the outputs untouched.
    if (c < 0 || c > 255) return -1;
    const CharClassEntry& entry = CharClassTable()[c];
    if (flags) *flags = entry.flags;
    if (otherCase) *otherCase = entry.other_case;
    if (order) *order = entry.weight;
    return 0;
}

// The range test comes first, so a negative or large value gives false without a table access.
bool CharIsUpper(int c) {
    return c >= 0 && c <= 255 && (CharClassTable()[c].flags & kCharUpper) != 0;
}

bool CharClassIsFlag16(int c) {
    return c >= 0 && c <= 255 && (CharClassTable()[c].flags & kCharPunct) != 0;
}

void* MemResizeChecked(void* block, std::size_t size) {
    void* resized = MemResize(block, size);
    // A null result for size 0 is a normal answer, not a failure, and is passed back.
    if (!resized && size != 0) OutOfMemory(size);
    return resized;
}

// Returns index + 1 for a match, 0 for none, and minus the first match's index + 1 for an
// ambiguous prefix. With "LINE" and "LIMITS", the word "LIMITS" gives 2, "LIN" gives 1 and "LI"
// gives -1.
int MatchKeyword(const char* word, const void* table, int count, std::size_t stride, int allowPrefix) {
    if (!word || !table) return 0;
    const std::size_t wordLength = std::strlen(word);
    int result = 0;
    const auto* entry = static_cast<const unsigned char*>(table);
    for (int i = 0; i < count; ++i, entry += stride) {
        const char* text;
        // Each record starts with a text pointer and records lie stride bytes apart. memcpy reads
        // the pointer without assuming the type or alignment of the record.
        std::memcpy(&text, entry, sizeof text);
        if (!text) continue;
        while (*text && (CharClassTable()[static_cast<unsigned char>(*text)].flags & kCharLower)) ++text;
        // The text is compared after its leading lower-case letters, so "cmdLINE" is matched by
        // "LINE". An exact match wins at once, even when earlier entries made the prefix
        // ambiguous.
        if (std::strcmp(text, word) == 0) return i + 1;
        // An empty word is a prefix of everything, so it may only match exactly.
        if (!allowPrefix || wordLength == 0 || std::strncmp(text, word, wordLength) != 0) continue;
        if (result == 0)
            result = i + 1;
        else if (result > 0)
            result = -result;  // ambiguous: minus (first index + 1), so entry 0 does not read as no match
    }
    return result;
}

// ---- Helper objects of the message reader ------------------------------------------------------------

namespace small_services_detail {
// Only the address matters: it is a unique non-null pointer that no other object shares.
char g_indexSentinel;
}
void* const kMsgReaderIndexSentinel = &small_services_detail::g_indexSentinel;

MsgReaderIndexClass::MsgReaderIndexClass() {
    PtrArrayReset(&items_, 1);
    // The count is at least 1 so that the sentinel in slot 0 counts as an element.
    if (items_.count < 1) items_.count = 1;
    items_.items[0] = kMsgReaderIndexSentinel;
}

MsgReaderIndexClass::~MsgReaderIndexClass() {
    // Only the array is emptied here; this destructor does not itself delete the objects its
    // pointers refer to.
    PtrArrayResize(&items_, 0);
}

void MsgReaderIndexClass::MsgReaderIndexInsert(void* pointer) {
    PtrArrayInsertAt(&items_, cursor_, pointer);
    // Moving the cursor on keeps inserts in call order. With the cursor at 1, inserting A and then
    // B puts them in slots 1 and 2.
    ++cursor_;
}

ContainerPairA::ContainerPairA() : index(new MsgReaderIndexClass) {}
ContainerPairA::~ContainerPairA() {
    delete index;
}

// The back reference gets this while the constructor is still running. The destructor deletes
// backRef first and index last.
ContainerPairB::ContainerPairB()
    : index(new MsgReaderIndexClass), keys(new SmallKeyTable), backRef(new OwnerBackRef(this)) {}
ContainerPairB::~ContainerPairB() {
    delete backRef;
    delete keys;
    delete index;
}

// ---- Application state block -------------------------------------------------------------------------

namespace small_services_detail {

// The built-in save and restore copy from and to this block, so what one call restores the next
// save returns.
AppStateBlock g_standInBlock = {};
int StandInSave(AppStateBlock* block) {
    if (!block) return -1;
    *block = g_standInBlock;
    return 0;
}
void StandInRestore(const AppStateBlock* block) {
    if (block) g_standInBlock = *block;
}
// Never null, because StateBlockSeamsSet replaces null with the built-in function; callers
// therefore need no test.
StateBlockSaveFn g_stateSave = StandInSave;
StateBlockRestoreFn g_stateRestore = StandInRestore;

constexpr std::size_t kNameCacheMax = 30;
// An empty first character means that nothing is cached. The extra byte holds the terminator.
char g_nameCache[kNameCacheMax + 1] = "";
char g_defaultName = 0;
char g_secondName = 0;

// A copy of text (length bytes) with its terminator in out resized, or a new block.
char* CopyInto(char* out, const char* text, std::size_t length) {
    auto* copy = static_cast<char*>(MemResizeChecked(out, length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace small_services_detail

int StateBlockSave(AppStateBlock* block) {
    return small_services_detail::g_stateSave(block);
}

void StateBlockRestore(const AppStateBlock* block) {
    small_services_detail::g_stateRestore(block);
}

// Each function is chosen on its own. Giving just one pairs it with a built-in partner that works
// on a different block.
void StateBlockSeamsSet(StateBlockSaveFn save, StateBlockRestoreFn restore) {
    using namespace small_services_detail;
    g_stateSave = save ? save : StandInSave;
    g_stateRestore = restore ? restore : StandInRestore;
}

void SettingsRecordSetShort(int value) {
    AppStateBlock block;
    // The whole block is read, changed and written back, so the other fields keep their values. If
    // it can't be read, nothing is written.
    if (StateBlockSave(&block) != 0) return;
    // Only the low 16 bits are stored: 65537 becomes 1.
    const auto field = static_cast<std::int16_t>(value);
    std::memcpy(block.bytes + kStateBlockFlag, &field, sizeof field);
    StateBlockRestore(&block);
}

std::int32_t SettingsRecordGetInt() {
    AppStateBlock block;
    // A failed read looks the same as a stored 0.
    if (StateBlockSave(&block) != 0) return 0;
    std::int32_t value;
    std::memcpy(&value, block.bytes + kStateBlockValue, sizeof value);
    return value;
}

// Tries the cache, then the state block, then the default letter. Out is null or a block from the
// memory functions and may be moved, so the caller must go on with the result. On null, out was
// not touched and still belongs to the caller.
char* SettingsNameGet(char* out) {
    using namespace small_services_detail;
    // A cached name hides later changes to the block until SettingsNameCacheClear is called.
    if (g_nameCache[0]) return CopyInto(out, g_nameCache, std::strlen(g_nameCache));
    AppStateBlock block;
    if (StateBlockSave(&block) != 0) return nullptr;
    const char* field = reinterpret_cast<const char*>(block.bytes + kStateBlockName);
    // The bound matters because the field may fill its space without a terminator.
    const std::size_t length = strnlen(field, kStateBlockNameSize - 1);
    if (length > 0) {
        // A longer name is cut to 30 characters, and the cut form is also what this first call
        // returns.
        const std::size_t kept = length < kNameCacheMax ? length : kNameCacheMax;
        std::memcpy(g_nameCache, field, kept);
        g_nameCache[kept] = '\0';
        return CopyInto(out, g_nameCache, kept);
    }
    // The default letter counts only when it is set and differs from the second one. It is not
    // cached, so a name that later appears in the block is still found.
    if (g_defaultName && g_defaultName != g_secondName) return CopyInto(out, &g_defaultName, 1);
    return nullptr;
}

// Has no effect on SettingsNameGet while a name is cached or stored in the block.
void SettingsNameDefaultsSet(char defaultName, char second) {
    small_services_detail::g_defaultName = defaultName;
    small_services_detail::g_secondName = second;
}

void SettingsNameCacheClear() {
    small_services_detail::g_nameCache[0] = '\0';
}

void SettingsTextGet(char** out) {
    if (!out) return;
    AppStateBlock block;
    // Only an address is taken here; the block is filled by the save in the next statement before
    // the field is read.
    const char* field = reinterpret_cast<const char*>(block.bytes + kStateBlockText);
    const std::size_t length = StateBlockSave(&block) == 0 ? strnlen(field, kStateBlockTextSize - 1) : 0;
    if (length == 0) {
        // An empty text and a failed read end alike: the caller's old block is freed and *out
        // becomes null.
        MemFree(*out);
        *out = nullptr;
        return;
    }
    // *out must be null or a block from the memory functions, since it is resized or freed here.
    if (!*out) *out = static_cast<char*>(MemAllocZeroed(length + 1));
    *out = small_services_detail::CopyInto(*out, field, length);
}

// ---- Linear dimension layout step ----------------------------------------------------------------------

LinearDimRecords g_linearDim;

namespace linear_dim_detail {

// Null members stay null here and stand for the defaults, which LinearDimHelpersGet fills in on
// its copy.
LinearDimHelpers g_installed;

// Extension lines closer to the dimension line's direction than this (the sine of their angle) are taken
// square to it, as they would never meet it; so are lines this close to square (the cosine).
constexpr double kParallelLimit = 1.0e-9;

double EffectiveHeight() {
    return g_linearDim.textHeight * g_linearDim.scale;
}

// 1 when the value is positive, else -1 (a second point right of the first gives 1).
double PlainSignOf(double value) {
    // Zero counts as negative, so a dimension line level with the first origin is not marked as
    // above.
    return value > 0.0 ? 1.0 : -1.0;
}

void PlainTextBuild(int, double measured) {
    LinearDimRecords& r = g_linearDim;
    std::snprintf(r.text, sizeof r.text, "%.*f", kLinearDimTextPrecision, measured);
    // Zeros are stripped only behind a decimal point, or "100" would shrink to "1". "12.5000"
    // becomes "12.5", and "12.0000" becomes "12." and then "12".
    if (std::strchr(r.text, '.')) {
        std::size_t n = std::strlen(r.text);
        while (n > 0 && r.text[n - 1] == '0') r.text[--n] = '\0';
        if (n > 0 && r.text[n - 1] == '.') r.text[--n] = '\0';
    }
    // A tiny negative value prints as "-0.00" and is stripped to "-0".
    if (std::strcmp(r.text, "-0") == 0) std::strcpy(r.text, "0");
    // An estimate from the number of characters; no font is measured.
    r.textWidth = static_cast<double>(std::strlen(r.text)) * kLinearDimCharWidthFactor * EffectiveHeight();
}

int PlainSideTest() {
    const LinearDimRecords& r = g_linearDim;
    // The text needs a gap and an arrow on each side. With text 10, gaps 1 and arrows 3, need is
    // 10 + 2 + 6 = 18, and a line of exactly 18 still takes it inside.
    const double need =
        r.textWidth + 2.0 * kLinearDimTextGapFactor * EffectiveHeight() + 2.0 * r.arrowSize * r.scale;
    return need <= r.measured ? 1 : -1;
}

// Any line number other than 1 means the second line. The flag set here tells that the line
// exists; LinearDimLayoutStep clears it beforehand.
void PlainSetDefinitionPoints(int line, const DimPointRecord& start, const DimPointRecord& end) {
    LinearDimRecords& r = g_linearDim;
    DimPointRecord* target = line == 1 ? r.ext1 : r.ext2;
    target[0] = start;
    target[1] = end;
    (line == 1 ? r.hasExt1 : r.hasExt2) = 1;
}

void PlainComputeLineEnds(DimPointRecord* end1, const DimPointRecord& a, const DimPointRecord& b,
                          DimPointRecord* end2, int) {
    const LinearDimRecords& r = g_linearDim;
    *end1 = a;
    *end2 = b;
    // With the text inside, the line ends at the extension lines themselves.
    if (r.side > 0) return;
    // Text outside: both ends run outward past their extension lines.
    const double d = PlainSignOf(b.x - a.x);
    // The direction from a to b decides which way is outward. For a.x = 0, b.x = 4 and out = 2 the
    // ends are -2 and 6; with a and b swapped, each point still gets the same end.
    const double out = kLinearDimOutsideFactor * r.arrowSize * r.scale;
    end1->x = a.x - d * out;
    end2->x = b.x + d * out;
}

// The default builds nothing; the computed points remain in g_linearDim.
void PlainBuildLineWithArrows(const DimPointRecord&, const DimPointRecord&, const DimPointRecord&,
                              const DimPointRecord&, int) {}

void PlainTextPlace(int mode) {
    LinearDimRecords& r = g_linearDim;
    // Mode 1 keeps the text point chosen by the user.
    if (mode == 1) return;
    const double h = EffectiveHeight();
    const double gap = kLinearDimTextGapFactor * h;
    // The text stands on the side of the line away from the origins, clear of it by the gap.
    const double up = (r.flags & kLinearDimPointAbove) ? 1.0 : -1.0;
    const double d = PlainSignOf(r.lineB.x - r.lineA.x);
    // Inside, the text is centred between A and B. Outside, its centre lies past end2 by the gap
    // and half the width: with end2.x = 6, gap 1 and width 4, x is 9.
    r.textPoint.x = r.side > 0 ? (r.lineA.x + r.lineB.x) / 2.0 : r.end2.x + d * (gap + r.textWidth / 2.0);
    r.textPoint.y = r.lineA.y + up * (gap + h / 2.0);
    r.textPoint.z = r.lineA.z;
}

// The unit direction of the extension lines, pointing up the frame's y (square to the line when they run
// along it).
void ExtensionDirection(double* ux, double* uy) {
    double c = std::cos(g_linearDim.angle);
    double s = std::sin(g_linearDim.angle);
    // Within the limit of square, square exactly; within it of the line's direction, square as well.
    if (std::fabs(c) < kParallelLimit || std::fabs(s) < kParallelLimit) {
        c = 0.0;
        s = 1.0;
    }
    // Both directions describe the same line, so the one pointing up is used: (-0.5, -0.866)
    // becomes (0.5, 0.866). With the limit above, this keeps uy positive for the division in
    // ExtensionPoints.
    if (s < 0.0) {
        c = -c;
        s = -s;
    }
    *ux = c;
    *uy = s;
}

// From an origin along the extension lines to the dimension line's y: the line point, the end point and
// the offset point; toward: the direction's sign from the origin to the line (fallback when on it).
void ExtensionPoints(const DimPointRecord& origin, double fallback, DimPointRecord* onLine,
                     DimPointRecord* end, DimPointRecord* offset) {
    const LinearDimRecords& r = g_linearDim;
    double ux = 0.0;
    double uy = 0.0;
    ExtensionDirection(&ux, &uy);
    const double t = (r.dimPoint.y - origin.y) / uy;
    const double toward = t > 0.0 ? 1.0 : t < 0.0 ? -1.0 : fallback;
    const double h = EffectiveHeight();
    *onLine = {origin.x + ux * t, r.dimPoint.y, r.dimPoint.z};
    // The end point overshoots the line, while the offset point below leaves a gap at the origin;
    // both follow toward, so they also fit a line below the origins.
    const double beyond = toward * kLinearDimBeyondFactor * h;
    *end = {onLine->x + ux * beyond, onLine->y + uy * beyond, onLine->z};
    const double gap = toward * kLinearDimOffsetFactor * h;
    *offset = {origin.x + ux * gap, origin.y + uy * gap, origin.z};
}

// The start of an extension line of fixed length: that length before its line point, from the origin's side.
DimPointRecord FixedStart(const DimPointRecord& onLine, const DimPointRecord& origin, double length) {
    double ux = 0.0;
    double uy = 0.0;
    ExtensionDirection(&ux, &uy);
    // With the line at y = 10, the origin at 0, square lines and length 3, the start is at y = 7.
    // The length is not limited by the distance to the origin.
    const double toward = onLine.y >= origin.y ? 1.0 : -1.0;
    return {onLine.x - toward * ux * length, onLine.y - toward * uy * length, origin.z};
}

}  // namespace linear_dim_detail

// The former set comes back as it was installed, null members included, so passing it in again
// restores the exact state.
LinearDimHelpers LinearDimHelpersSet(const LinearDimHelpers& helpers) {
    const LinearDimHelpers previous = linear_dim_detail::g_installed;
    linear_dim_detail::g_installed = helpers;
    return previous;
}

// Every member of the returned copy is set, so the layout step can call them without tests.
LinearDimHelpers LinearDimHelpersGet() {
    using namespace linear_dim_detail;
    LinearDimHelpers h = g_installed;
    if (!h.textBuild) h.textBuild = &PlainTextBuild;
    if (!h.sideTest) h.sideTest = &PlainSideTest;
    if (!h.signOf) h.signOf = &PlainSignOf;
    if (!h.setDefinitionPoints) h.setDefinitionPoints = &PlainSetDefinitionPoints;
    if (!h.computeLineEnds) h.computeLineEnds = &PlainComputeLineEnds;
    if (!h.buildLineWithArrows) h.buildLineWithArrows = &PlainBuildLineWithArrows;
    if (!h.textPlace) h.textPlace = &PlainTextPlace;
    return h;
}

void LinearDimOffsets() {
    LinearDimRecords& r = g_linearDim;
    // The direction for an origin lying exactly on the dimension line, so the above flag must be
    // current before this runs.
    const double fallback = (r.flags & kLinearDimPointAbove) ? 1.0 : -1.0;
    linear_dim_detail::ExtensionPoints(r.def1, fallback, &r.lineA, &r.ext1End, &r.ext1Offset);
    linear_dim_detail::ExtensionPoints(r.def2, fallback, &r.lineB, &r.ext2End, &r.ext2Offset);
}

// One layout pass over g_linearDim, whose points, sizes, angle and option flags must be set
// beforehand. The helpers pass results to each other through the same record, so the order of the
// calls is part of the contract.
std::uint16_t LinearDimLayoutStep() {
    LinearDimRecords& r = g_linearDim;
    const LinearDimHelpers h = LinearDimHelpersGet();
    r.current = r.def1;
    // Only the x distance counts, as the dimension line runs along the frame's x: origins (0,0)
    // and (30,40) measure 30.
    r.measured = std::fabs(r.def2.x - r.current.x);
    h.textBuild(kLinearDimTextKind, r.measured);
    // The text must be built first, because the default side test reads its width. A result of 0
    // counts as inside.
    r.side = h.sideTest() < 0 ? -1 : 1;
    // Only the two bits worked out here are cleared; suppress and user-placed bits come from the
    // caller and must survive.
    r.flags = static_cast<std::uint16_t>(r.flags & ~(kLinearDimTextOutside | kLinearDimPointAbove));
    if (r.side < 0) r.flags |= kLinearDimTextOutside;
    if (h.signOf(r.dimPoint.y - r.def1.y) > 0.0) r.flags |= kLinearDimPointAbove;
    LinearDimOffsets();
    // The extension lines run from their offset points to their end points; a fixed length starts the
    // line of kind 3 (first) or 4 (second) that far before the dimension line.
    DimPointRecord start1 = r.ext1Offset;
    DimPointRecord start2 = r.ext2Offset;
    if (r.fixedExtension > 0.0 && r.kind == kLinearDimKindFixedFirst)
        start1 = linear_dim_detail::FixedStart(r.lineA, r.def1, r.fixedExtension);
    if (r.fixedExtension > 0.0 && r.kind == kLinearDimKindFixedSecond)
        start2 = linear_dim_detail::FixedStart(r.lineB, r.def2, r.fixedExtension);
    // Cleared on each pass, so a suppressed extension line does not keep the mark of an earlier
    // one.
    r.hasExt1 = 0;
    r.hasExt2 = 0;
    if (!(r.flags & kLinearDimSuppressExt1)) h.setDefinitionPoints(1, start1, r.ext1End);
    if (!(r.flags & kLinearDimSuppressExt2)) h.setDefinitionPoints(2, start2, r.ext2End);
    // Text inside: the line from A to B; outside: from B to A.
    if (r.side > 0) {
        h.computeLineEnds(&r.end1, r.lineA, r.lineB, &r.end2, 1);
        h.buildLineWithArrows(r.end1, r.lineA, r.lineB, r.end2, 1);
    } else {
        // Roles are swapped, yet end1 still belongs to A and end2 to B.
        h.computeLineEnds(&r.end2, r.lineB, r.lineA, &r.end1, 0);
        h.buildLineWithArrows(r.end2, r.lineB, r.lineA, r.end1, 0);
    }
    // Comes last because the default placement reads side, lineA, lineB and end2.
    h.textPlace((r.flags & kLinearDimTextUserPlaced) ? 1 : 0);
    return static_cast<std::uint16_t>(r.flags & kLinearDimFlagsMask);
}

// Saves just the three input points; flags, sizes and computed results are not kept. Out must not
// be null.
void LinearDimSaveState(LinearDimSaved* out) {
    out->points[0] = g_linearDim.def1;
    out->points[1] = g_linearDim.def2;
    out->points[2] = g_linearDim.dimPoint;
}

// Computed values still belong to the points used before, so run the layout step again after
// restoring.
void LinearDimRestoreState(const LinearDimSaved& saved) {
    g_linearDim.def1 = saved.points[0];
    g_linearDim.def2 = saved.points[1];
    g_linearDim.dimPoint = saved.points[2];
}

// ---- Trivial operations ------------------------------------------------------------------------------

void OwnedFieldRelease(void** field) {
    // The owner's pointer is cleared after the release, so the owner no longer refers to the freed
    // block.
    if (!field) return;
    MemFree(*field);
    *field = nullptr;
}

void RecordCallSixth(CallbackRecord* record) {
    // The callback gets its own record and can find its data there; a record without a callback is
    // ignored.
    if (record && record->call) record->call(record);
}

}  // namespace drafter
