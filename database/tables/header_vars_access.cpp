// The header variables' accessors by position, with the legacy copy of the current drawing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/tables/header_vars.h"
#include "database/core/holders.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "foundation/fatal.h"
#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace header_access_detail {

// Reads, checks and writes drawing header values addressed by a position number or, for dimension
// variables, by a code. A position is first mapped to a member of HeaderVars, and a null member
// ends the call with kStatusBadArgument. When the header belongs to the current database, readers
// of mirrored values take them from the legacy copy reached through these hooks, while setters
// update both the copy and the member and may then report the change through the side-effect hook.
// The hooks are one global object shared by the headers, and without a copy installed no header
// counts as current.
HeaderLegacyHooks g_headerLegacyHooks;

// Both ends are inclusive, so a caller that knows where the next block starts passes that position
// minus one as the last.
bool InRange(int position, int first, int last) {
    return position >= first && position <= last;
}

// Must accept the same positions that HeaderIntMember maps to a flag, because HeaderVarsCopyValues
// uses this test to decide whether to look for an integer member. Position 126 is a flag that lies
// outside the flag block.
bool IsFlagPosition(int position) {
    return InRange(position, kHeaderPosFlags, kHeaderPosShorts - 1) || position == 126;
}

// Positions 123 to 127 are shorts except for 126, which is a flag, hence the gap between the range
// and the single test.
bool IsShortPosition(int position) {
    return InRange(position, kHeaderPosShorts, kHeaderPosReals - 1) || InRange(position, 123, 125) ||
           position == 127;
}

// The two storage widths share one lookup: a flag comes back as the return value and a 16-bit
// value through outShort. At most one of them is non-null, and both are null when the position
// holds neither, which is how callers detect a bad position.
std::int32_t* HeaderIntMember(HeaderVars* header, int position, std::int16_t** outShort) {
    *outShort = nullptr;
    // A block position becomes an array index by subtracting the block's first position, so the
    // member array has to keep the order of the positions.
    if (InRange(position, kHeaderPosFlags, kHeaderPosShorts - 1))
        return &header->flags[position - kHeaderPosFlags];
    if (position == 126) return &header->memoryFlag;
    if (InRange(position, kHeaderPosShorts, kHeaderPosReals - 1))
        *outShort = &header->shorts[position - kHeaderPosShorts];
    else if (InRange(position, 123, 125))
        *outShort = &header->memoryShorts[position - 123];
    else if (position == 127)
        *outShort = &header->memoryShorts[3];
    // Reached both for a short, with outShort already set, and for an unknown position, with
    // outShort still null. For example, 125 gives memoryShorts[2] and 127 gives memoryShorts[3],
    // because 126 takes no slot there.
    return nullptr;
}

// The reals lie in two separate blocks of positions, each backed by its own array. Null tells the
// caller that the position is not a real.
double* HeaderRealMember(HeaderVars* header, int position) {
    if (InRange(position, kHeaderPosFirstReals, kHeaderPosFirstTexts - 1))
        return &header->unitReals[position - kHeaderPosFirstReals];
    if (InRange(position, kHeaderPosReals, kHeaderPosText - 1))
        return &header->reals[position - kHeaderPosReals];
    return nullptr;
}

// Returns the address of the string pointer, not the string, so that setters can free and replace
// it. A non-null result may therefore still point at a null string.
char** HeaderTextMember(HeaderVars* header, int position) {
    if (InRange(position, kHeaderPosFirstTexts, kHeaderPosDate - 1))
        return &header->texts[position - kHeaderPosFirstTexts];
    if (position == kHeaderPosText) return &header->text;
    return nullptr;
}

// The legacy buffer and limit of a text position.
char* HeaderLegacyText(HeaderLegacyCopy* copy, int position, int* outLimit) {
    // The long text has a buffer and a limit of its own. Other positions index texts without a
    // range check, so callers first let HeaderTextMember accept the position.
    if (position == kHeaderPosText) {
        *outLimit = kHeaderLegacyLongTextLimit;
        return copy->longText;
    }
    *outLimit = kHeaderLegacyTextLimit;
    return copy->texts[position - kHeaderPosFirstTexts];
}

// Dates have no entry in the legacy copy as used here, so this member is the one place where
// getter and setter meet.
ApiDate* HeaderDateMember(HeaderVars* header, int position) {
    if (position == kHeaderPosDate) return &header->date;
    if (InRange(position, kHeaderPosDates, kHeaderPosSecondColor - 1))
        return &header->dates[position - kHeaderPosDates];
    return nullptr;
}

// Maps a position to an id member across several blocks, some of which hold current selections and
// others tables, dictionaries or special objects. HeaderVarsSetId applies different rules to these
// blocks, so a position moved between them also changes its checks.
ObjectId* HeaderIdMember(HeaderVars* header, int position) {
    if (position == kHeaderPosCurrentRecord) return &header->tableCurrentId;
    if (InRange(position, kHeaderPosCurrentIds, kHeaderPosSpaces - 1))
        return &header->currentIds[position - kHeaderPosCurrentIds];
    if (InRange(position, kHeaderPosTables, kHeaderPosDictionaries - 1)) {
        // The ten filed tables skip the current-record slot.
        int slot = position - kHeaderPosTables;
        // Slots below the current-record slot map straight through and later ones shift up by one.
        // If that slot were 4, offset 3 would use tableIds[3] while offset 4 would use
        // tableIds[5].
        if (slot >= kHeaderCurrentRecordSlot) ++slot;
        return &header->tableIds[slot];
    }
    if (InRange(position, kHeaderPosDictionaries, kHeaderPosRootDictionary))
        return &header->dictionaryIds[position - kHeaderPosDictionaries];
    if (InRange(position, kHeaderPosSpecials, kHeaderPosFiledLast))
        return &header->specialIds[position - kHeaderPosSpecials];
    return nullptr;
}

// Positions whose legacy copy is a record's table index.
bool IsRecordPosition(int position) {
    return position == kHeaderPosCurrentRecord ||
           InRange(position, kHeaderPosCurrentIds, kHeaderPosCurrentIds + 3);
}

// The per-position checks of the integer setters: 0 or the refusal.
int HeaderCheckInt(int position, std::int32_t value) {
    const HeaderLegacyHooks& hooks = g_headerLegacyHooks;
    switch (position) {
        case 12:
        case 13:
            // The value plays no part here: while the editorLocked hook reports a lock, both
            // positions refuse every change. Without the hook they count as unlocked.
            return hooks.editorLocked && hooks.editorLocked() ? kStatusHeaderLocked : kStatusOk;
        case 38:
        case 39:
        case 47:
            return value >= 0 && value <= 2 ? kStatusOk : kStatusValueOutOfRange;
        case kHeaderPosUnitMode:
            return value >= 1 && value <= 5 ? kStatusOk : kStatusValueOutOfRange;
        case 48:
            // The low three bits hold a number from 0 to 4, and of the bits from 3 to 15 just 5
            // and 6 may be set. So 36 (32 + 4) passes, 5 fails the first test and 8 fails the
            // mask.
            return (value & 7) > 4 || (value & 0xFF98) != 0 ? kStatusBadArgument : kStatusOk;
        case 49:
            return value >= 0 && value <= 3 ? kStatusOk : kStatusBadArgument;
        case 58:
            // The accepted values are not contiguous: 7 lies between them and is refused.
            return value == 5 || value == 6 || value == 8 ? kStatusOk : kStatusBadArgument;
        case 61:
            return value == 5 || value == 6 ? kStatusOk : kStatusBadArgument;
        case 65: {
            std::int32_t bound = 48;
            // The hook can lower the upper bound but not raise it above 48. With a hook result of
            // 32, the values 2 to 32 pass and 33 is refused; with 100 the bound stays 48.
            if (hooks.countBound && hooks.countBound() < bound) bound = hooks.countBound();
            return value >= 2 && value <= bound ? kStatusOk : kStatusValueOutOfRange;
        }
        default:
            return kStatusOk;
    }
}

// Positions whose setter has a side effect for the current database.
bool HasSideEffect(int position) {
    switch (position) {
        case 16:
        case kHeaderPosLayoutMode:
        case 33:
        case 40:
        case 47:
        case kHeaderPosTextHeight:
        case kHeaderPosSecondColor:
        case 97:
        case 98:
        case 99:
            return true;
        default:
            return false;
    }
}

// Callers invoke this after both the member and the legacy copy hold the new value, so a hook that
// reads the header sees the finished change. Old and new values travel as doubles whatever the
// type of the position.
void HeaderSideEffect(HeaderVars* header, int position, double oldValue, double newValue) {
    if (HasSideEffect(position) && g_headerLegacyHooks.sideEffect)
        g_headerLegacyHooks.sideEffect(header, position, oldValue, newValue);
}

// A layer record that cannot become current: frozen or dependent → 3; else 0 (also when it cannot be
// opened: the id's own checks decide then).
int HeaderLayerRefused(ObjectId id) {
    ApiObject* object = nullptr;
    // Once the open has succeeded, the object has to be closed on the way out, which is why the
    // checks below set a status instead of returning.
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return kStatusOk;
    int status = kStatusOk;
    TableRecordImpl* record = TableRecordImplOf(object);
    // A record of another kind is let through, and the cast to LayerRecordImpl relies on this kind
    // test.
    if (record && TableRecordKind(record) == kRecordKindLayer) {
        const auto* layer = static_cast<const LayerRecordImpl*>(record);
        if (layer->flags[0] != 0 || layer->dependent != 0) status = kStatusBadArgument;
    }
    // A failed close is treated as fatal and not as a refusal of the layer.
    if (const int closed = ObjectClose(object); closed != kStatusOk)
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
    return status;
}

}  // namespace header_access_detail

using namespace header_access_detail;

// Replaces the whole set in one step and returns the previous one, so a caller can install hooks
// for a while and put the old ones back afterwards.
HeaderLegacyHooks HeaderLegacyHooksSet(const HeaderLegacyHooks& hooks) {
    return std::exchange(g_headerLegacyHooks, hooks);
}

// Returns a reference to the live object, so a later HeaderLegacyHooksSet changes what the holder
// of the reference sees.
const HeaderLegacyHooks& HeaderLegacyHooksGet() {
    return g_headerLegacyHooks;
}

// Decides for every accessor whether the legacy copy applies. A result of 1 implies that
// hooks.copy is non-null, and the code below relies on that when it dereferences the copy without
// another test. The answer can change between calls as the current database or the hooks change.
int HeaderVarsIsCurrent(const HeaderVars* header) {
    if (!g_headerLegacyHooks.copy || !header->database) return 0;
    ApiDatabase* own = header->database->PublicDatabase();
    return own && own == CurrentDatabaseWrapper() ? 1 : 0;
}

// ---- Reals
// -------------------------------------------------------------------------------------------------

int HeaderVarsGetReal(const HeaderVars* header, int position, double* out) {
    // The cast lets getters and setters share one lookup; the member is just read here. On a bad
    // position out stays untouched.
    const double* member = HeaderRealMember(const_cast<HeaderVars*>(header), position);
    if (!member) return kStatusBadArgument;
    *out = HeaderVarsIsCurrent(header) ? g_headerLegacyHooks.copy->reals[position] : *member;
    return kStatusOk;
}

int HeaderVarsSetReal(HeaderVars* header, int position, double value) {
    double* member = HeaderRealMember(header, position);
    if (!member) return kStatusBadArgument;
    // The text height may be negative but not zero, and the test comes before any write.
    if (position == kHeaderPosTextHeight && value == 0.0) return kStatusBadArgument;
    const double old = *member;
    if (HeaderVarsIsCurrent(header)) g_headerLegacyHooks.copy->reals[position] = value;
    *member = value;
    if (HeaderVarsIsCurrent(header)) {
        if (position == kHeaderPosTextHeight && g_headerLegacyHooks.textStyleEntry) {
            // The text style entry remembers the magnitude, while the header and the legacy copy
            // keep the sign: a height of -2.5 is stored as -2.5 in both and as 2.5 in lastHeight.
            if (LegacyTableEntry* style = g_headerLegacyHooks.textStyleEntry()) style->lastHeight = std::fabs(value);
        }
        HeaderSideEffect(header, position, old, value);
    }
    return kStatusOk;
}

// ---- Flags and 16-bit values -----------------------------------------------------------------------------

int HeaderVarsGetInt(const HeaderVars* header, int position, std::int32_t* out) {
    std::int16_t* shortMember = nullptr;
    const std::int32_t* flagMember = HeaderIntMember(const_cast<HeaderVars*>(header), position, &shortMember);
    if (!flagMember && !shortMember) return kStatusBadArgument;
    if (HeaderVarsIsCurrent(header)) {
        // The legacy copy keeps flags and shorts alike as 32-bit integers, so a flag is reduced to
        // 0 or 1 on the way out: a legacy 4 reads as 1.
        const std::int32_t legacy = g_headerLegacyHooks.copy->values[position];
        *out = flagMember ? (legacy != 0 ? 1 : 0) : legacy;
    } else {
        *out = flagMember ? *flagMember : *shortMember;
    }
    return kStatusOk;
}

int HeaderVarsSetInt(HeaderVars* header, int position, std::int32_t value) {
    std::int16_t* shortMember = nullptr;
    std::int32_t* flagMember = HeaderIntMember(header, position, &shortMember);
    if (!flagMember && !shortMember) return kStatusBadArgument;
    // The member has 16 bits, so a value such as 40000 is refused here instead of being cut by the
    // cast further down. Flags are 32-bit and skip the test.
    if (shortMember && (value < std::numeric_limits<std::int16_t>::min() ||
                        value > std::numeric_limits<std::int16_t>::max()))
        return kStatusValueOutOfRange;
    if (const int status = HeaderCheckInt(position, value); status != kStatusOk) return status;
    const bool current = HeaderVarsIsCurrent(header) != 0;
    // Has to be read before the writes below, because both the units question and the side effect
    // compare the old value with the new one.
    const std::int32_t old =
        current ? g_headerLegacyHooks.copy->values[position] : (flagMember ? *flagMember : *shortMember);
    // A flag enters the legacy copy as 0 or 1, so setting it to 5 stores 1 there. Shorts go in
    // unchanged.
    if (current) g_headerLegacyHooks.copy->values[position] = flagMember ? (value != 0 ? 1 : 0) : value;
    if (flagMember)
        *flagMember = value;
    else
        *shortMember = static_cast<std::int16_t>(value);
    if (current) {
        // Switching the units into 3 or 4 from another mode while option bit 2 is set asks for a value.
        double answer = 0.0;
        // Changing the mode from 2 to 4 asks, whereas 3 to 4 does not, as both belong to the same
        // group. The hook is the last operand, so it is called just when the other conditions
        // hold, and its answer is used when it returns nonzero.
        if (position == kHeaderPosUnitMode && old != 3 && old != 4 && (value == 3 || value == 4) &&
            (g_headerLegacyHooks.copy->values[kHeaderPosOptionBits] & 2) != 0 &&
            g_headerLegacyHooks.unitsSwitched && g_headerLegacyHooks.unitsSwitched(header, old, value, &answer))
            HeaderVarsUnitsRecompute(header, answer);
        // The new value is read back from the copy, so the hook receives a flag in its 0 or 1
        // form. For a units switch, the recomputation above has already run.
        HeaderSideEffect(header, position, old, g_headerLegacyHooks.copy->values[position]);
    }
    return kStatusOk;
}

// ---- Texts
// -------------------------------------------------------------------------------------------------

int HeaderVarsGetText(const HeaderVars* header, int position, char** out) {
    char* const* member = HeaderTextMember(const_cast<HeaderVars*>(header), position);
    if (!member) return kStatusBadArgument;
    const char* source = *member;
    if (HeaderVarsIsCurrent(header)) {
        int limit = 0;
        source = HeaderLegacyText(g_headerLegacyHooks.copy, position, &limit);
    }
    if (!source) source = "";
    const std::size_t n = std::strlen(source);
    auto* copy = static_cast<char*>(MemAlloc(n + 1));
    if (!copy) return kStatusOutOfMemory;
    // Copies n + 1 bytes to take the terminator along.
    std::memcpy(copy, source, n + 1);
    *out = copy;
    return kStatusOk;
}

// Everything that can fail comes first: the length test, then the allocation. After that the
// legacy buffer and the member are both replaced, so a failure leaves the old text in both places.
int HeaderVarsSetText(HeaderVars* header, int position, const char* text) {
    char** member = HeaderTextMember(header, position);
    if (!member) return kStatusBadArgument;
    if (!text) text = "";
    const std::size_t n = std::strlen(text);
    const bool current = HeaderVarsIsCurrent(header) != 0;
    int limit = 0;
    char* legacy = current ? HeaderLegacyText(g_headerLegacyHooks.copy, position, &limit) : nullptr;
    // The limit counts characters without the terminator, and the copy below writes n + 1 bytes.
    // It applies to a current header, where the legacy buffer is fixed; otherwise the text may be
    // longer.
    if (current && n > static_cast<std::size_t>(limit)) return kStatusNameTooLong;
    char* copy = nullptr;
    if (StringHolderSet(text, &copy) != kStatusOk || !copy) return kStatusOutOfMemory;
    if (legacy) std::memcpy(legacy, text, n + 1);
    // The old string is released after its replacement exists, and the header then owns the new
    // one.
    StringHolderFree(member);
    *member = copy;
    return kStatusOk;
}

// ---- Dates
// -------------------------------------------------------------------------------------------------

int HeaderVarsGetDate(const HeaderVars* header, int position, ApiDate* out) {
    auto* mutableHeader = const_cast<HeaderVars*>(header);
    const ApiDate* member = HeaderDateMember(mutableHeader, position);
    if (!member) return kStatusBadArgument;
    // The hook runs before the member is read, so that what it stores in the header is what the
    // caller gets. This is also why the getter needs a mutable header. The position kHeaderPosDate
    // does not trigger it.
    if (position != kHeaderPosDate && HeaderVarsIsCurrent(header) && g_headerLegacyHooks.updateTimers)
        g_headerLegacyHooks.updateTimers(mutableHeader);
    *out = *member;
    return kStatusOk;
}

int HeaderVarsSetDate(HeaderVars* header, int position, const ApiDate& value) {
    ApiDate* member = HeaderDateMember(header, position);
    if (!member) return kStatusBadArgument;
    *member = value;
    return kStatusOk;
}

// ---- Colours
// -----------------------------------------------------------------------------------------------

int HeaderVarsGetColor(const HeaderVars* header, int position, std::int32_t* outIndex) {
    // The two colours are separate members and not an array, so they are picked by position here
    // and again in the setter.
    const ColorValue* member = position == kHeaderPosColor         ? &header->color
                               : position == kHeaderPosSecondColor ? &header->secondColor
                                                                   : nullptr;
    if (!member) return kStatusBadArgument;
    *outIndex = HeaderVarsIsCurrent(header) ? g_headerLegacyHooks.copy->values[position] : member->Get();
    return kStatusOk;
}

int HeaderVarsSetColor(HeaderVars* header, int position, std::int32_t index) {
    ColorValue* member = position == kHeaderPosColor         ? &header->color
                         : position == kHeaderPosSecondColor ? &header->secondColor
                                                             : nullptr;
    if (!member) return kStatusBadArgument;
    if (index < 0 || index > kHeaderColorIndexMax) return kStatusValueOutOfRange;
    const std::int32_t old = member->Get();
    // The member goes first because Set can refuse. The legacy copy and the side effect follow
    // once the index has been accepted, which keeps the two stores equal.
    if (const int status = member->Set(index); status != kStatusOk) return status;
    if (HeaderVarsIsCurrent(header)) {
        g_headerLegacyHooks.copy->values[position] = index;
        HeaderSideEffect(header, position, old, index);
    }
    return kStatusOk;
}

// ---- References
// --------------------------------------------------------------------------------------------

int HeaderVarsGetId(const HeaderVars* header, int position, ObjectId* out) {
    const ObjectId* member = HeaderIdMember(const_cast<HeaderVars*>(header), position);
    if (!member) return kStatusBadArgument;
    *out = *member;
    // For a current header the legacy index decides, and the stored id is the fallback when the
    // index cannot be resolved.
    if (IsRecordPosition(position) && HeaderVarsIsCurrent(header) && g_headerLegacyHooks.recordAtIndex) {
        ObjectId found = kNullObjectId;
        // Taken by reference so that the repair below writes into the legacy copy itself. Reading
        // the current text style can therefore change shared state, even though the header is
        // const.
        std::int32_t& index = g_headerLegacyHooks.copy->values[position];
        if (g_headerLegacyHooks.recordAtIndex(header, position, index, &found) == kStatusOk) {
            *out = found;
        } else if (position == kHeaderPosCurrentIds + 1 &&
                   g_headerLegacyHooks.recordAtIndex(header, position, 0, &found) == kStatusOk) {
            // The current text style falls back to the first style and repairs the legacy index.
            index = 0;
            *out = found;
        }
    }
    return kStatusOk;
}

// Applies one of three rule sets by block: tables and dictionaries must belong to this database,
// special ids can be filled once, and the current selections are mirrored as indexes. The object
// argument matters for the first block alone.
int HeaderVarsSetId(HeaderVars* header, int position, ObjectId id, ApiObject* object) {
    ObjectId* member = HeaderIdMember(header, position);
    if (!member) return kStatusBadArgument;
    ApiDatabase* own = header->database ? header->database->PublicDatabase() : nullptr;
    if (InRange(position, kHeaderPosTables, kHeaderPosRootDictionary)) {
        if (object) {
            // When an object is given, the id argument is ignored and replaced. An object with no
            // database yet is added to this one, which supplies its id; an object of another
            // database is refused.
            ApiDatabase* owner = DbObjectDatabase(object);
            if (owner && owner != own) return kStatusOtherDatabase;
            if (!owner) {
                if (!header->database) return kStatusNoDatabase;
                if (const int status = header->database->AddObject(&id, object); status != kStatusOk)
                    return status;
            } else {
                DbObjectGetId(object, &id);
            }
        } else {
            // Without an object the id has to identify something: null is refused, and the node
            // must belong to the same database as the header.
            if (id == kNullObjectId) return kStatusNullArgument;
            const HandleNode* node = ObjectIdToNode(id);
            if (!node || HandleNodeDatabase(node) != own) return kStatusOtherDatabase;
        }
        *member = id;
        return kStatusOk;
    }
    if (InRange(position, kHeaderPosSpecials, kHeaderPosFiledLast)) {
        // A filled slot accepts its own id again or null, but not a different id. Replacing one
        // therefore takes two calls, first with null and then with the new id.
        if (id != kNullObjectId && *member != kNullObjectId && *member != id) return kStatusBadArgument;
        *member = id;
        return kStatusOk;
    }
    // The first current id is the layer. Null skips the test because there is no record to open.
    if (position == kHeaderPosCurrentIds && id != kNullObjectId) {
        if (const int status = HeaderLayerRefused(id); status != kStatusOk) return status;
    }
    const ObjectId old = *member;
    const bool current = HeaderVarsIsCurrent(header) != 0;
    if (current && IsRecordPosition(position) && g_headerLegacyHooks.recordIndexOf) {
        std::int32_t index = 0;
        // The index is looked up before anything is stored, so an id the hook cannot translate
        // leaves the legacy copy and the member unchanged.
        if (const int status = g_headerLegacyHooks.recordIndexOf(header, position, id, &index);
            status != kStatusOk)
            return status;
        g_headerLegacyHooks.copy->values[position] = index;
    }
    *member = id;
    if (current) HeaderSideEffect(header, position, old, id);
    return kStatusOk;
}

// ---- Space-settings reals
// ----------------------------------------------------------------------------------

namespace header_access_detail {

// Whether the record is the one of the space in use (layout mode on: the second).
bool HeaderSpaceInUse(int which) {
    const std::int32_t layout = g_headerLegacyHooks.copy->values[kHeaderPosLayoutMode] != 0 ? 1 : 0;
    return which == layout;
}

}  // namespace header_access_detail

int HeaderVarsGetSpaceReal(const HeaderVars* header, int which, double* out) {
    if (which != 0 && which != 1) return kStatusBadArgument;
    *out = header->views[which].real;
    // The legacy copy is consulted just for the space in use. With layout mode on, which 1 comes
    // from the copy and which 0 from the header's own view.
    if (HeaderVarsIsCurrent(header) && HeaderSpaceInUse(which))
        *out = g_headerLegacyHooks.copy->reals[kHeaderPosSpaces + which];
    return kStatusOk;
}

int HeaderVarsSetSpaceReal(HeaderVars* header, int which, double value) {
    if (which != 0 && which != 1) return kStatusBadArgument;
    // The view member is written in either case, while the legacy value is touched when this space
    // is the one in use.
    if (HeaderVarsIsCurrent(header) && HeaderSpaceInUse(which))
        g_headerLegacyHooks.copy->reals[kHeaderPosSpaces + which] = value;
    header->views[which].real = value;
    return kStatusOk;
}

// ---- The units switch
// --------------------------------------------------------------------------------------

namespace header_access_detail {

// The unit text of the switch: message (666, 3) with its %s replaced by the unit's name.
constexpr int kUnitsMessageGroup = 666;
constexpr int kUnitsTextItem = 3;

// Splices the name in by hand instead of using the message as a format string, so other percent
// signs in it stay literal. With "Units: %s." and "mm" the head is 7 characters, the tail is 1 and
// the result is "Units: mm.". The caller frees the result with MemFree.
char* UnitsText(const char* unitName) {
    const char* pattern = MsgTextOr(kUnitsMessageGroup, kUnitsTextItem, "%s");
    // The first %s is the one replaced. A pattern without it is returned as it stands, and the
    // name is left out.
    const char* at = std::strstr(pattern, "%s");
    const std::size_t head = at ? static_cast<std::size_t>(at - pattern) : std::strlen(pattern);
    const char* tail = at ? at + 2 : "";
    const std::size_t n = head + std::strlen(unitName) + std::strlen(tail);
    auto* text = static_cast<char*>(MemAlloc(n + 1));
    if (!text) return nullptr;
    std::memcpy(text, pattern, head);
    // memcpy leaves the head unterminated, so this copy is needed even with an empty string: it
    // writes the terminator that strcat looks for.
    std::strcpy(text + head, at ? unitName : "");
    std::strcat(text, tail);
    return text;
}

}  // namespace header_access_detail

// Derives three reals and two texts from one factor, through the setters, so a current header
// updates its legacy copy as well. With a first real of 10 and an answer of 2.5, position 3
// becomes 25, position 2 becomes 2.5, position 4 becomes 0.4 and text 6 becomes "2.5". A step that
// fails stops the sequence, and earlier steps stay in place.
int HeaderVarsUnitsRecompute(HeaderVars* header, double answer) {
    // The negated comparison also catches NaN, which a plain answer <= 0.0 would let through.
    // Infinity is caught by isfinite, and a zero would break the reciprocal below.
    if (!(answer > 0.0) || !std::isfinite(answer)) return kStatusBadArgument;
    double major = 0.0;
    HeaderVarsGetReal(header, kHeaderPosFirstReals, &major);
    int status = HeaderVarsSetReal(header, 3, major * answer);
    if (status == kStatusOk) status = HeaderVarsSetReal(header, 2, answer);
    if (status == kStatusOk) status = HeaderVarsSetReal(header, 4, 1.0 / answer);
    if (status != kStatusOk) return status;
    char number[64];
    std::snprintf(number, sizeof number, "%.15g", answer);
    if (status = HeaderVarsSetText(header, 6, number); status != kStatusOk) return status;
    char* unitName = nullptr;
    // The name arrives as an owned copy, so it is freed as soon as the text has been built and
    // before the allocation result is tested.
    if (status = HeaderVarsGetText(header, 7, &unitName); status != kStatusOk) return status;
    char* text = UnitsText(unitName);
    MemFree(unitName);
    if (!text) return kStatusOutOfMemory;
    status = HeaderVarsSetText(header, 8, text);
    MemFree(text);
    return status;
}

// ---- Copying the values into another header
// ------------------------------------------------------------

int HeaderVarsCopyValues(const HeaderVars* from, HeaderVars* to) {
    // Reads the source through the getters, so a current source gives its legacy values, but
    // writes the members of the destination directly. The setters' checks and side effects do not
    // run, and the destination's legacy copy is not updated. A failure returns at once and leaves
    // the values copied so far.
    for (int position = kHeaderPosFirstReals; position <= kHeaderPosText; ++position) {
        if (double* real = HeaderRealMember(to, position)) {
            if (const int status = HeaderVarsGetReal(from, position, real); status != kStatusOk) return status;
        } else if (char** text = HeaderTextMember(to, position)) {
            char* copy = nullptr;
            if (const int status = HeaderVarsGetText(from, position, &copy); status != kStatusOk) return status;
            // The old text is freed after the getter has succeeded, so an error leaves the
            // destination with its previous string.
            MemFree(*text);
            *text = copy;
        } else if (IsFlagPosition(position) || IsShortPosition(position)) {
            std::int16_t* shortMember = nullptr;
            std::int32_t* flagMember = HeaderIntMember(to, position, &shortMember);
            std::int32_t value = 0;
            if (const int status = HeaderVarsGetInt(from, position, &value); status != kStatusOk) return status;
            if (flagMember) *flagMember = value;
            if (shortMember) *shortMember = static_cast<std::int16_t>(value);
        }
    }
    for (const int position : {kHeaderPosColor, kHeaderPosSecondColor}) {
        std::int32_t index = 0;
        HeaderVarsGetColor(from, position, &index);
        ColorValue& color = position == kHeaderPosColor ? to->color : to->secondColor;
        if (const int status = color.Set(index); status != kStatusOk) return status;
    }
    for (int which = 0; which < 2; ++which) {
        // The whole view is assigned below, which would bring in the source's id. The
        // destination's own id is saved here and put back afterwards.
        const ObjectId ucs = to->views[which].ucsId;
        to->views[which] = from->views[which];
        to->views[which].ucsId = ucs;
        // The assignment copied the member value; this call replaces it with the legacy one when
        // the source is current and the space is in use.
        HeaderVarsGetSpaceReal(from, which, &to->views[which].real);
    }
    // The dimension variables, through their getters so a current source gives its legacy copy.
    for (const DimVarsField& field : kDimVarsFields) {
        int status = kStatusOk;
        switch (field.type) {
            case kDimVarsReal:
                status = HeaderVarsGetDimReal(from, field.code, &to->dimVars.reals[field.index]);
                break;
            case kDimVarsText: {
                char* copy = nullptr;
                status = HeaderVarsGetDimText(from, field.code, &copy);
                if (status == kStatusOk) {
                    // The getter returned an owned string, so it moves straight into the
                    // destination once the old one is released.
                    StringHolderFree(&to->dimVars.texts[field.index]);
                    to->dimVars.texts[field.index] = copy;
                }
                break;
            }
            case kDimVarsColor: {
                std::int32_t index = 0;
                status = HeaderVarsGetDimColor(from, field.code, &index);
                if (status == kStatusOk) status = to->dimVars.colors[field.index].Set(index);
                break;
            }
            case kDimVarsId:
                break;  // the text style goes through the id map
            default: {
                std::int32_t value = 0;
                status = HeaderVarsGetDimInt(from, field.code, &value);
                // The remaining types share one integer getter and differ in where the value is
                // stored. Masking with 0xFF keeps the bit pattern of a signed byte: -1 is stored
                // as 255, and HeaderVarsGetDimInt turns it back into -1.
                if (field.type == kDimVarsBool)
                    to->dimVars.flags[field.index] = value;
                else if (field.type == kDimVarsShort)
                    to->dimVars.shorts[field.index] = static_cast<std::int16_t>(value);
                else
                    to->dimVars.bytes[field.index] = static_cast<std::uint8_t>(value & 0xFF);
                break;
            }
        }
        if (status != kStatusOk) return status;
    }
    return kStatusOk;
}

// ---- Dimension variables
// -----------------------------------------------------------------------------------

// In DimVars real order: 40 .. 48, 140 .. 145, 146, 147.
const HeaderDimRealRule kHeaderDimRealRules[kDimVarsRealCount] = {
    {40, true, true, false},   {41, true, true, false},   {42, true, true, false},  {43, true, true, false},
    {44, true, true, false},   {45, true, true, false},   {46, true, true, false},  {47, false, false, false},
    {48, false, false, false}, {140, true, true, true},   {141, false, false, false}, {142, true, true, false},
    {143, true, true, true},   {144, false, true, true},  {145, false, false, false}, {146, true, true, true},
    {147, false, false, false},
};

namespace header_access_detail {

// The field of a dimension code when it has one of the types, else null.
const DimVarsField* DimField(int code, int typeA, int typeB = -1, int typeC = -1) {
    const DimVarsField* field = DimVarsFieldOfCode(code);
    if (!field || (field->type != typeA && field->type != typeB && field->type != typeC)) return nullptr;
    return field;
}

// Serves both as the test for a current header and as the pointer to use: null means that the
// header's own dimension members apply.
HeaderLegacyDimVars* DimLegacy(const HeaderVars* header) {
    return HeaderVarsIsCurrent(header) ? &g_headerLegacyHooks.copy->dimVars : nullptr;
}

// The two flags that exclude each other (record places 0 and 1: codes 71 and 72).
constexpr int kDimExclusiveFlags[2] = {0, 1};

// Whether the name is a block of the header's database.
bool DimBlockExists(const HeaderVars* header, const char* name) {
    ObjectId tableId = kNullObjectId;
    // A header without a block table simply has no such block, so the answer is false and not an
    // error.
    if (!HeaderVarsGetTableId(header, kRecordKindBlock, &tableId) || tableId == kNullObjectId) return false;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, tableId, kOpenForRead, 0) != kStatusOk) return false;
    bool found = false;
    if (SymbolTableImpl* table = SymbolTableImplOf(object)) {
        ObjectId id = kNullObjectId;
        found = table->TableFindRecord(name, &id, 0, 0) == kStatusOk;
    }
    // The table is closed whether or not the name was found, and a failed close is fatal.
    if (const int closed = ObjectClose(object); closed != kStatusOk)
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
    return found;
}

}  // namespace header_access_detail

int HeaderVarsGetDimInt(const HeaderVars* header, int code, std::int32_t* out) {
    const DimVarsField* field = DimField(code, kDimVarsBool, kDimVarsByte, kDimVarsSignedByte);
    // There are four integer types but three type parameters in DimField, so shorts need a second
    // lookup.
    if (!field) field = DimField(code, kDimVarsShort);
    if (!field) return kStatusBadArgument;
    const DimVars& member = header->dimVars;
    const HeaderLegacyDimVars* legacy = DimLegacy(header);
    switch (field->type) {
        case kDimVarsBool:
            *out = legacy ? (legacy->flags[field->index] != 0 ? 1 : 0) : member.flags[field->index];
            break;
        case kDimVarsShort:
            *out = legacy ? legacy->shorts[field->index] : member.shorts[field->index];
            break;
        // The member stores raw bytes, so the cast restores the sign: a byte of 254 reads as -2.
        // The legacy value needs no cast, since HeaderVarsSetDimInt stores the signed number
        // there.
        case kDimVarsSignedByte:
            *out = legacy ? legacy->bytes[field->index] : static_cast<std::int8_t>(member.bytes[field->index]);
            break;
        default:
            *out = legacy ? legacy->bytes[field->index] : member.bytes[field->index];
            break;
    }
    return kStatusOk;
}

int HeaderVarsSetDimInt(HeaderVars* header, int code, std::int32_t value) {
    const DimVarsField* field = DimField(code, kDimVarsBool, kDimVarsByte, kDimVarsSignedByte);
    if (!field) field = DimField(code, kDimVarsShort);
    if (!field) return kStatusBadArgument;
    DimVars& member = header->dimVars;
    HeaderLegacyDimVars* legacy = DimLegacy(header);
    switch (field->type) {
        case kDimVarsBool: {
            const std::int32_t flag = value != 0 ? 1 : 0;
            member.flags[field->index] = flag;
            if (legacy) legacy->flags[field->index] = flag;
            // Setting one of the two exclusive flags clears the other.
            for (int k = 0; k < 2; ++k) {
                // The rule acts when a flag is switched on. Switching one off leaves the other
                // alone, so both may be 0, but a call here does not leave both at 1.
                if (flag && field->index == kDimExclusiveFlags[k]) {
                    member.flags[kDimExclusiveFlags[1 - k]] = 0;
                    if (legacy) legacy->flags[kDimExclusiveFlags[1 - k]] = 0;
                }
            }
            return kStatusOk;
        }
        case kDimVarsShort:
            // Checked before either store is written, as the member is narrower than the argument.
            if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
                return kStatusValueOutOfRange;
            member.shorts[field->index] = static_cast<std::int16_t>(value);
            if (legacy) legacy->shorts[field->index] = value;
            return kStatusOk;
        default: {
            const bool isSigned = field->type == kDimVarsSignedByte;
            // The same storage serves both byte types, but their ranges differ: 200 is accepted
            // for an unsigned byte and refused for a signed one. A signed -2 goes into the member
            // as 254 and into the legacy copy as -2.
            if (value < (isSigned ? -128 : 0) || value > (isSigned ? 127 : 255)) return kStatusValueOutOfRange;
            member.bytes[field->index] = static_cast<std::uint8_t>(value & 0xFF);
            if (legacy) legacy->bytes[field->index] = value;
            return kStatusOk;
        }
    }
}

int HeaderVarsGetDimReal(const HeaderVars* header, int code, double* out) {
    const DimVarsField* field = DimField(code, kDimVarsReal);
    if (!field) return kStatusBadArgument;
    const HeaderLegacyDimVars* legacy = DimLegacy(header);
    *out = legacy ? legacy->reals[field->index] : header->dimVars.reals[field->index];
    return kStatusOk;
}

int HeaderVarsSetDimReal(HeaderVars* header, int code, double value) {
    const DimVarsField* field = DimField(code, kDimVarsReal);
    if (!field) return kStatusBadArgument;
    // Rules are found by the field's place in DimVars and not by its code, so the rows of
    // kHeaderDimRealRules must stay in the order of the real members.
    const HeaderDimRealRule& rule = kHeaderDimRealRules[field->index];
    // The comparison also matches negative zero. It comes first, so a refused value changes
    // nothing.
    if (rule.refuseZero && value == 0.0) return kStatusBadArgument;
    if (HeaderLegacyDimVars* legacy = DimLegacy(header))
        legacy->reals[field->index] = rule.absLegacy ? std::fabs(value) : value;
    // Legacy copy and member follow separate rules, so their signs can differ. Where absLegacy is
    // set and absMember is not, a value of -2.5 is kept as 2.5 in the copy and as -2.5 in the
    // member.
    header->dimVars.reals[field->index] = rule.absMember ? std::fabs(value) : value;
    return kStatusOk;
}

// The caller receives its own string and must free it. Null in the member reads as an empty
// string.
int HeaderVarsGetDimText(const HeaderVars* header, int code, char** out) {
    const DimVarsField* field = DimField(code, kDimVarsText);
    if (!field) return kStatusBadArgument;
    const HeaderLegacyDimVars* legacy = DimLegacy(header);
    const char* source = legacy ? legacy->texts[field->index] : header->dimVars.texts[field->index];
    char* copy = nullptr;
    if (StringHolderSet(source ? source : "", &copy) != kStatusOk || !copy) return kStatusOutOfMemory;
    *out = copy;
    return kStatusOk;
}

// Works on a private copy, so the caller's text is not altered when a block name is normalised.
// Until the legacy copy is written every refusal frees that copy and leaves the stored text alone;
// afterwards nothing can fail, and the header takes ownership.
int HeaderVarsSetDimText(HeaderVars* header, int code, const char* text) {
    const DimVarsField* field = DimField(code, kDimVarsText);
    if (!field) return kStatusBadArgument;
    if (!text) text = "";
    HeaderLegacyDimVars* legacy = DimLegacy(header);
    // The capacity includes the terminator, so a field with a capacity of 16 takes 15 characters.
    const std::size_t limit = static_cast<std::size_t>(field->capacity - 1);
    char* copy = nullptr;
    if (StringHolderSet(text, &copy) != kStatusOk || !copy) return kStatusOutOfMemory;
    auto refuse = [&copy](int status) {
        MemFree(copy);
        return status;
    };
    // Block names are recognised by the size of their field, so a new text field of this capacity
    // would also be upper-cased and checked as a block name.
    const bool blockName = field->capacity == kDimVarsLongTextSize;
    if (blockName) {
        // The special name for no block is stored as an empty string, which then skips the name
        // checks below.
        if (std::strcmp(copy, kDimBlockNameNone) == 0)
            copy[0] = '\0';
        else
            StrUpperInPlace(copy);
        if (copy[0]) {
            if (!NameIsValid(copy, 0)) return refuse(kStatusBadArgument);
            // The block has to exist just for a current header. Otherwise a name with valid syntax
            // is enough.
            if (legacy && !DimBlockExists(header, copy)) return refuse(kStatusBadArgument);
        }
    }
    // Measured after normalisation, because the special name has become empty by now and the
    // legacy copy receives the normalised text.
    const std::size_t n = std::strlen(copy);
    if (legacy && n > limit) return refuse(kStatusNameTooLong);
    if (legacy) {
        std::memcpy(legacy->texts[field->index], copy, n + 1);
        if (blockName) LegacyIndexCacheResetKind(kRecordKindBlock);
    }
    StringHolderFree(&header->dimVars.texts[field->index]);
    header->dimVars.texts[field->index] = copy;
    return kStatusOk;
}

int HeaderVarsGetDimColor(const HeaderVars* header, int code, std::int32_t* outIndex) {
    const DimVarsField* field = DimField(code, kDimVarsColor);
    if (!field) return kStatusBadArgument;
    const HeaderLegacyDimVars* legacy = DimLegacy(header);
    *outIndex = legacy ? legacy->colors[field->index] : header->dimVars.colors[field->index].Get();
    return kStatusOk;
}

int HeaderVarsSetDimColor(HeaderVars* header, int code, std::int32_t index) {
    const DimVarsField* field = DimField(code, kDimVarsColor);
    if (!field) return kStatusBadArgument;
    if (index < 0 || index > kHeaderColorIndexMax) return kStatusValueOutOfRange;
    // The member may refuse the index, so it is set first and the legacy copy follows on success.
    if (const int status = header->dimVars.colors[field->index].Set(index); status != kStatusOk) return status;
    if (HeaderLegacyDimVars* legacy = DimLegacy(header)) legacy->colors[field->index] = index;
    return kStatusOk;
}

// Starts with the stored id and lets the legacy index override it when the hook can resolve that
// index. Unlike the current text style in HeaderVarsGetId, there is no retry with index 0.
int HeaderVarsGetDimTextStyle(const HeaderVars* header, ObjectId* out) {
    *out = header->dimVars.textStyleId;
    if (HeaderVarsIsCurrent(header) && g_headerLegacyHooks.recordAtIndex) {
        ObjectId found = kNullObjectId;
        if (g_headerLegacyHooks.recordAtIndex(header, kHeaderPosDimVars, g_headerLegacyHooks.copy->dimVars.textStyleIndex,
                                              &found) == kStatusOk)
            *out = found;
    }
    return kStatusOk;
}

int HeaderVarsSetDimTextStyle(HeaderVars* header, ObjectId id) {
    if (HeaderVarsIsCurrent(header) && g_headerLegacyHooks.recordIndexOf) {
        std::int32_t index = 0;
        // Translating the id first means a refusal leaves both the legacy index and the stored id
        // as they were. Without the hook the legacy index stays unchanged and the member alone is
        // set.
        if (const int status = g_headerLegacyHooks.recordIndexOf(header, kHeaderPosDimVars, id, &index);
            status != kStatusOk)
            return status;
        g_headerLegacyHooks.copy->dimVars.textStyleIndex = index;
    }
    header->dimVars.textStyleId = id;
    return kStatusOk;
}

}  // namespace drafter
