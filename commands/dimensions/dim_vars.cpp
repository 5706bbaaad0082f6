/*
 * Keeps the current dimension variables in one record and reaches each of them through a table of
 * value types, input kinds and byte locations. The differences between that record and a stored
 * style become a list of nodes, which is written to, parsed from and applied out of a tagged group
 * in an entity's extended data. Other modules get the variables as a block view, and a change made
 * in the view is folded back when a later service needs the record. Two hooks carry the values
 * between the record and the header's copy when a drawing becomes current and before it is saved.
 * DimVarsServicesInstall connects all this and registers the state for undo.
 */
#include "commands/dimensions/dim_vars.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/dimensions/dim_var_names.h"
#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/core/database_impl.h"
#include "database/tables/dim_vars.h"
#include "database/tables/header_vars.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/dimension.h"
#include "entities/ext_data.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace dim_vars_detail {

// Built on the first call, so it does not depend on the order in which modules start. Its address
// is what the undo region is registered with, so the state has to stay in this one place. A style
// of -1 means that none is current.
DimVarsState& State() {
    static DimVarsState state = [] {
        DimVarsState s{};
        s.style = -1;
        s.associative = kDimAssociativeDefault;
        s.dragUpdate = kDimDragUpdateDefault;
        return s;
    }();
    return state;
}

// Stays at -1 until DimVarsServicesInstall registers the state.
int g_undoRegion = -1;

// ---- Where each style field lies in the record ----

std::size_t EntryOffsetOfField(const DimVarsField& f) {
    // A field's index counts within its own type, but the record splits some types over two
    // arrays. Flag 11 is the last of dimBytes and flag 13 is dimExtraBytes[1]; real 15 is the
    // first of dimTailReals; text 3 is the second long text.
    switch (f.type) {
        case kDimVarsBool:
            return f.index < 12
                       ? offsetof(LegacyTableEntry, dimBytes) + static_cast<std::size_t>(f.index)
                       : offsetof(LegacyTableEntry, dimExtraBytes) + static_cast<std::size_t>(f.index - 12);
        case kDimVarsSignedByte:
        case kDimVarsByte:
            return offsetof(LegacyTableEntry, dimTailBytes) + static_cast<std::size_t>(f.index);
        case kDimVarsShort:
            return offsetof(LegacyTableEntry, dimTailWords) +
                   sizeof(std::int16_t) * static_cast<std::size_t>(f.index);
        case kDimVarsId:
            return offsetof(LegacyTableEntry, dimTextStyleIndex);
        case kDimVarsReal:
            return f.index < 15 ? offsetof(LegacyTableEntry, dimReals) +
                                      sizeof(double) * static_cast<std::size_t>(f.index)
                                : offsetof(LegacyTableEntry, dimTailReals) +
                                      sizeof(double) * static_cast<std::size_t>(f.index - 15);
        case kDimVarsText:
            return f.index < 2 ? offsetof(LegacyTableEntry, dimShortTexts) +
                                     static_cast<std::size_t>(kLegacyDimShortTextSize * f.index)
                               : offsetof(LegacyTableEntry, dimLongTexts) +
                                     static_cast<std::size_t>(kLegacyDimLongTextSize * (f.index - 2));
        // Colours are the type left over, so a new field type needs a case of its own above.
        default:
            return offsetof(LegacyTableEntry, dimColors) +
                   sizeof(std::int16_t) * static_cast<std::size_t>(f.index);
    }
}

// The internal group code of a public one: bytes of the 70s and 170s carry a code ten higher.
int InternalCode(int code) {
    // The shift lets KindOfCode tell bytes from words by the tens alone. The flag 71 becomes 81
    // and 170 becomes 180, while the colour 176 and the byte 280 keep their codes.
    const DimVarsField* f = DimVarsFieldOfCode(code);
    const bool byte =
        f && (f->type == kDimVarsBool || f->type == kDimVarsSignedByte || f->type == kDimVarsByte);
    return byte && (code / 10 == 7 || code / 10 == 17) ? code + 10 : code;
}

// The source rows: public code (0 for the three variables outside the style), value type, input kind.
struct Row {
    // The code here is the public one; BuildTables turns it into the internal code that the rest
    // of the module compares.
    std::int16_t code;
    std::int16_t type;
    std::int16_t inputKind;
};
// Row i is variable i for the names, the description messages and the index constants below, so a
// row cannot move alone. As an example, {47, kDimValueDistance, 3} is a distance whose input
// refuses zero and negative values.
constexpr Row kRows[kDimVarTableCount] = {
    {3, kDimValueText, 0},
    {4, kDimValueText, 0},
    {5, kDimValueBlockName, 0},
    {6, kDimValueBlockName, 0},
    {7, kDimValueBlockName, 0},
    {40, kDimValueReal, 2},
    {41, kDimValueDistance, 2},
    {42, kDimValueDistance, 2},
    {43, kDimValueDistance, 2},
    {44, kDimValueDistance, 2},
    {45, kDimValueDistance, 2},
    {46, kDimValueDistance, 2},
    {47, kDimValueDistance, 3},
    {48, kDimValueDistance, 3},
    {140, kDimValueDistance, 2},
    {141, kDimValueDistance, 3},
    {142, kDimValueDistance, 2},
    {143, kDimValueReal, 2},
    {144, kDimValueReal, 2},
    {145, kDimValueReal, 3},
    {146, kDimValueReal, 2},
    {147, kDimValueDistance, 3},
    {71, kDimValueExclusiveFirst, 1},
    {72, kDimValueExclusiveSecond, 1},
    {73, kDimValueSwitch, 1},
    {74, kDimValueSwitch, 1},
    {75, kDimValueSwitch, 1},
    {76, kDimValueSwitch, 1},
    {77, kDimValueKeywordSwitch, 11},
    {78, kDimValueByteRange, 4},
    {170, kDimValueSwitch, 1},
    {171, kDimValueByteSmallRange, 7},
    {172, kDimValueSwitch, 1},
    {173, kDimValueSwitch, 1},
    {174, kDimValueSwitch, 1},
    {175, kDimValueSwitch, 1},
    {176, kDimValueColor, 0},
    {177, kDimValueColor, 0},
    {178, kDimValueColor, 0},
    {270, kDimValueShort, 5},
    {271, kDimValueShort, 7},
    {272, kDimValueShort, 7},
    {273, kDimValueShort, 5},
    {274, kDimValueShort, 7},
    {340, kDimValueTextStyle, 0},
    {275, kDimValueShort, 9},
    {280, kDimValueByteRange, 6},
    {281, kDimValueSwitch, 1},
    {282, kDimValueSwitch, 1},
    {283, kDimValueByteSmallRange, 11},
    {284, kDimValueByteRange, 4},
    {285, kDimValueByteRange, 4},
    {286, kDimValueByteRange, 4},
    {287, kDimValueByteSmallRange, 4},
    {288, kDimValueSwitch, 1},
    {0, kDimValueStyleName, 0},
    {0, kDimValueSwitch, 1},
    {0, kDimValueSwitch, 1},
};
// The three variables outside the style: the style's name, the two switches.
constexpr int kStyleNameIndex = 55;
// Also the end of the variables that lie inside the record: InRecord tests against it, so the two
// switches must stay last.
constexpr int kAssociativeIndex = 56;
constexpr int kDragUpdateIndex = 57;

// The code map holds one entry more than there are variables, so its closing zero entry fits in
// any case.
struct Tables {
    DimVarDescriptor descriptors[kDimVarTableCount];
    const char* neutral[kDimVarTableCount];
    DimCodePair codeMap[kDimVarTableCount + 1];
};

// Fills in what is fixed for the whole run. The names are left null here, as DimVarTable fills
// them on each call.
Tables BuildTables() {
    Tables t{};
    int pairs = 0;
    for (int i = 0; i < kDimVarTableCount; ++i) {
        const Row& row = kRows[i];
        DimVarDescriptor& d = t.descriptors[i];
        d.valueType = row.type;
        d.inputKind = row.inputKind;
        // Descriptions are consecutive messages in table order: variable 5 uses
        // kDimVarDescriptionFirst + 5.
        d.description = kDimVarDescriptionFirst + i;
        if (row.code != 0) {
            const DimVarsField* f = DimVarsFieldOfCode(row.code);
            d.groupCode = InternalCode(row.code);
            d.location = f ? EntryOffsetOfField(*f) : 0;
            t.codeMap[pairs++] = DimCodePair{static_cast<std::int16_t>(d.groupCode), d.location};
        } else if (i == kStyleNameIndex) {
            d.location = offsetof(LegacyTableEntry, name);
        } else if (i == kAssociativeIndex) {
            // Both switches lie beside the record, so their offsets count from the start of
            // DimVarsState and not from the record.
            d.location = offsetof(DimVarsState, associative);
        } else if (i == kDragUpdateIndex) {
            d.location = offsetof(DimVarsState, dragUpdate);
        }
    }
    // A zero code ends the map, which is how DimOverridesApply knows where to stop.
    t.codeMap[pairs] = DimCodePair{0, 0};
    return t;
}

// Built once, on first use. The reference is not constant because DimVarTable writes the names
// into the same tables.
Tables& TablesRef() {
    static Tables tables = BuildTables();
    return tables;
}

// True when variable i lies inside the record (the style's fields and the name), not beside it.
bool InRecord(int i) {
    return i >= 0 && i < kAssociativeIndex;
}

// The kind of value an internal group code carries, by its tens digit.
enum ValueKind { kKindNone, kKindText, kKindReal, kKindByte, kKindWord, kKindIndex };
// Expects internal codes. 5 / 10 = 0 is text, 140 / 10 = 14 is a real, 87 / 10 = 8 is a byte, 176
// / 10 = 17 is a word and 340 / 10 = 34 is an index. A public 71 would fall to the default and
// count as no value.
ValueKind KindOfCode(int code) {
    switch (code / 10) {
        case 0:
            return kKindText;
        case 4:
        case 14:
            return kKindReal;
        case 8:
        case 18:
        case 28:
            return kKindByte;
        case 17:
        case 27:
            return kKindWord;
        case 34:
            return kKindIndex;
        default:
            return kKindNone;
    }
}

// The text capacity (terminator included) of a text variable's field.
std::size_t TextCapacity(int valueType) {
    return valueType == kDimValueText ? static_cast<std::size_t>(kLegacyDimShortTextSize)
                                      : static_cast<std::size_t>(kLegacyDimLongTextSize);
}

// Tells the two text sizes apart by position, which relies on the long texts lying behind the
// short ones in the record.
std::size_t CapacityAtLocation(std::size_t location) {
    const std::size_t longTexts = offsetof(LegacyTableEntry, dimLongTexts);
    return location >= longTexts ? static_cast<std::size_t>(kLegacyDimLongTextSize)
                                 : static_cast<std::size_t>(kLegacyDimShortTextSize);
}

// limit caps the characters and capacity the room, terminator included, so capacity must be at
// least 1. With capacity 4 and limit 10, "ABCDEF" is measured as 4 and cut to "ABC". The source is
// not read beyond capacity bytes.
void CopyText(char* target, std::size_t capacity, const char* text, std::size_t limit) {
    std::size_t n = strnlen(text, capacity);
    if (n > limit) n = limit;
    if (n >= capacity) n = capacity - 1;
    std::memcpy(target, text, n);
    target[n] = '\0';
}

// ---- Extended-data items ----

ApiDatabase* Database() {
    return CurrentDatabaseWrapper();
}

// The legacy index of the program's application, -1 when the drawing has not registered it.
int AppIndex() {
    // The name leads to an id and the id to the index. A failure at either step gives the same -1,
    // on which the callers leave the extended data alone.
    const ObjectId app = ExtDataAppIdByName(kProgramAppIdName, Database());
    if (app == kNullObjectId) return -1;
    int index = -1;
    if (TableIndexOfId(&index, app, kLegacyKindAppId) != kStatusOk) return -1;
    return index;
}

void AppendText(ExtDataList* list, const char* text) {
    ExtDataItem item{};
    // Item kinds are the extended-data codes less kXdText, so a text is kind 0. The copy includes
    // the terminator, while the stored length does not count it.
    item.Kind = 0;
    const std::size_t n = std::strlen(text);
    item.Value.string.text = static_cast<char*>(MemAlloc(n + 1));
    std::memcpy(item.Value.string.text, text, n + 1);
    item.Value.string.length = static_cast<std::int32_t>(n);
    ExtDataAppend(list, &item);
}

// In the override group 0 is the opening brace and 1 the closing one.
void AppendControl(ExtDataList* list, int value) {
    ExtDataItem item{};
    item.Kind = kXdControl - kXdText;
    item.Value.control = static_cast<std::uint8_t>(value);
    ExtDataAppend(list, &item);
}

void AppendApp(ExtDataList* list, int index) {
    ExtDataItem item{};
    item.Kind = kXdApplication - kXdText;
    item.Value.index = static_cast<std::int16_t>(index);
    ExtDataAppend(list, &item);
}

void AppendInt16(ExtDataList* list, int value) {
    ExtDataItem item{};
    item.Kind = kXdInt16 - kXdText;
    item.Value.int16 = static_cast<std::int16_t>(value);
    ExtDataAppend(list, &item);
}

bool IsKind(const ExtDataItem& item, int code) {
    return item.Kind == code - kXdText;
}
bool IsApp(const ExtDataItem& item) {
    return IsKind(item, kXdApplication);
}
bool IsControl(const ExtDataItem& item, int value) {
    return IsKind(item, kXdControl) && item.Value.control == value;
}
bool IsTag(const ExtDataItem& item) {
    return IsKind(item, kXdText) && item.Value.string.text &&
           std::strcmp(item.Value.string.text, kDimOverrideTag) == 0;
}

// Node values are raw bytes, so the word is copied out rather than read through a cast pointer.
std::int16_t NodeWord(const DimOverrideNode* node) {
    std::int16_t v = 0;
    std::memcpy(&v, node->value, sizeof v);
    return v;
}

// The node's value item (step 3 of the format).
void AppendNode(ExtDataList* list, const DimOverrideNode* node) {
    // Writes a pair of items, the public code and then the value, which is the order
    // DimOverridesParse expects.
    const int code = node->groupCode;
    const ValueKind kind = KindOfCode(code);
    const int tens = code / 10;
    // Undoes the shift of InternalCode: 81 is written as 71 and 180 as 170, while 280 stays.
    // CodeOfWritten turns it round again on reading.
    AppendInt16(list, tens == 8 || tens == 18 ? code - 10 : code);
    ExtDataItem item{};
    switch (kind) {
        case kKindText: {
            char text[kDimOverrideValueSize];
            CopyText(text, sizeof text, reinterpret_cast<const char*>(node->value), kDimOverrideItemTextMax);
            AppendText(list, text);
            return;
        }
        case kKindReal:
            item.Kind = kXdRealFirst - kXdText;
            std::memcpy(&item.Value.real, node->value, sizeof(double));
            break;
        case kKindIndex: {
            // The node holds a table index, but the drawing gets the style's handle, which
            // TakeValue turns back into an index. If no id is found the handle bytes stay zero.
            item.Kind = kXdHandle - kXdText;
            ObjectId id = kNullObjectId;
            const int index = NodeWord(node);
            if (ObjectIdFromIndexSlow(&id, index, kLegacyKindTextStyle, Database()) == kStatusOk &&
                id != kNullObjectId) {
                ExtDataHandleBytesOfId(id, item.Value.handle);
            }
            break;
        }
        default:
            item.Kind = kXdInt16 - kXdText;
            // Serves bytes as well as words, because DimVarValueCopy has already widened a byte to
            // 16 bits in the node.
            item.Value.int16 = NodeWord(node);
            break;
    }
    ExtDataAppend(list, &item);
}

// Copies every remaining source item (the current one first when given) to the target.
void CopyRest(ExtDataList* source, ExtDataList* target, ExtDataItem* pending) {
    // The pending item was read before the rest, so it goes first to keep the order of the source.
    if (pending && pending->Kind != kExtDataItemEmpty) ExtDataAppend(target, pending);
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    while (ExtDataReadItem(source, &item)) ExtDataAppend(target, &item);
}

// Counts the items of the list and those of other applications.
void CountItems(ExtDataList* list, int app, int* all, int* others) {
    *all = 0;
    *others = 0;
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    // Starts as false, so items ahead of the first application item count as foreign. An
    // application item belongs to the section it opens: our application, the tag and two braces
    // give 4 items in all and 0 others.
    bool own = false;
    if (!ExtDataReadNext(list, &item)) return;
    while (ExtDataReadItem(list, &item)) {
        ++*all;
        if (IsApp(item)) own = item.Value.index == app;
        if (!own) ++*others;
    }
    ExtDataItemClear(&item);
}

// ---- Parsing ----

DimOverrideNode* NewNode(int index, int code) {
    // The zeroed memory leaves next null and the value empty. An index of -1 is allowed and marks
    // a code that names no variable.
    auto* node = static_cast<DimOverrideNode*>(MemAllocZeroed(sizeof(DimOverrideNode)));
    node->index = index;
    node->groupCode = code;
    return node;
}

// The internal code of a written one: 7x and 17x name the byte variables of 8x and 18x when there are such.
int CodeOfWritten(int written) {
    // The lookup decides, because the 170s hold bytes and words alike: 170 finds a variable at 180
    // and becomes that, while 176 finds none at 186 and stays a colour.
    const int tens = written / 10;
    if ((tens == 7 || tens == 17) && DimVarIndexOfCode(written + 10) >= 0) return written + 10;
    return written;
}

// The value item for a node of code → 1 when it fits (the value stored), 0 when it is of the wrong kind
// or names nothing the variable can take.
int TakeValue(DimOverrideNode* node, const ExtDataItem& item) {
    // The node's code says which kind is expected, and the item has to match it. On 0 the node
    // still belongs to the caller, who frees it.
    switch (KindOfCode(node->groupCode)) {
        case kKindText: {
            // A text that is too long is refused here and not cut, unlike on writing.
            if (!IsKind(item, kXdText) || !item.Value.string.text) return 0;
            if (std::strlen(item.Value.string.text) > static_cast<std::size_t>(kDimOverrideItemTextMax))
                return 0;
            CopyText(reinterpret_cast<char*>(node->value), sizeof node->value, item.Value.string.text,
                     kDimOverrideItemTextMax);
            return 1;
        }
        case kKindReal:
            // Any of the real item kinds will do, since they share the same member of the value.
            if (item.Kind < kXdRealFirst - kXdText || item.Kind > kXdRealLast - kXdText) return 0;
            std::memcpy(node->value, &item.Value.real, sizeof(double));
            return 1;
        case kKindIndex: {
            if (!IsKind(item, kXdHandle)) return 0;
            ObjectId id = kNullObjectId;
            const int found = ExtDataIdOfHandleBytes(Database(), item.Value.handle, &id);
            // A status of 13 is let through too, as long as an id came back; the table checks
            // below still have to accept that id.
            if ((found != kStatusOk && found != 13) || id == kNullObjectId) return 0;
            int index = -1;
            if (TableIndexOfId(&index, id, kLegacyKindTextStyle) != kStatusOk || index < 0) return 0;
            // The handle must name a record of the text-style table, not any record.
            ObjectId back = kNullObjectId;
            if (ObjectIdFromIndexSlow(&back, index, kLegacyKindTextStyle, Database()) != kStatusOk ||
                back != id)
                return 0;
            const auto word = static_cast<std::int16_t>(index);
            std::memcpy(node->value, &word, sizeof word);
            return 1;
        }
        // Both are kept as 16 bits in the node; the narrowing to a byte happens in
        // DimOverridesApply.
        case kKindByte:
        case kKindWord: {
            if (!IsKind(item, kXdInt16)) return 0;
            const std::int16_t word = item.Value.int16;
            std::memcpy(node->value, &word, sizeof word);
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace dim_vars_detail

using namespace dim_vars_detail;

// ---- The current variables --------------------------------------------------------------------------------

DimVarsState& DimVarsCurrentState() {
    return State();
}

// This is the live record. Writing through the reference records nothing for undo; a caller who
// needs that records the old bytes first.
LegacyTableEntry& CurrentDimVars() {
    return State().vars;
}

std::int16_t& CurrentDimStyle() {
    return State().style;
}

int DimVarsUndoRegion() {
    return g_undoRegion;
}

// ---- The variable table ---------------------------------------------------------------------------------

const DimVarDescriptor* DimVarTable() {
    // The names are fetched again on each call, because DimVarNamesLoad may run after the table
    // was built. Until then they are null, so users of the table must allow for that.
    Tables& t = TablesRef();
    for (int i = 0; i < kDimVarTableCount; ++i) {
        t.descriptors[i].name = DimVarName(i);
        t.neutral[i] = DimVarNeutralName(i);
    }
    return t.descriptors;
}

const char* const* DimVarNeutralNames() {
    // Called for its side effect, which is to fill the neutral names that are returned next.
    DimVarTable();
    return TablesRef().neutral;
}

const DimVarDescriptor* DimVarDescriptorAt(int i) {
    if (i < 0 || i >= kDimVarTableCount) return nullptr;
    return &DimVarTable()[i];
}

int DimVarIndexOfCode(int groupCode) {
    // The three variables outside the styles have code 0, so without this test a search for 0
    // would answer 55, the style name.
    if (groupCode == 0) return -1;
    // Compares internal codes: 81 answers index 22, whereas its public form 71 is not found.
    const Tables& t = TablesRef();
    for (int i = 0; i < kDimVarTableCount; ++i) {
        if (t.descriptors[i].groupCode == groupCode) return i;
    }
    return -1;
}

// The sizes must cover what the setter stores for each type. The default of one byte serves the
// switches and the byte ranges.
int DimVarUndoSize(int valueType) {
    switch (valueType) {
        case kDimValueReal:
        case kDimValueDistance:
            return 8;
        case kDimValueBlockName:
            return kLegacyDimLongTextSize;
        case kDimValueText:
            return kLegacyDimShortTextSize;
        case kDimValueColor:
        case kDimValueShort:
        case kDimValueTextStyle:
            return 2;
        case kDimValueStyleName:
            return 0;
        default:
            return 1;
    }
}

void* DimVarLocationIn(LegacyTableEntry* record, int i) {
    // The two switches have no place in a style record, so they give null here, although
    // DimVarAddress finds them.
    if (!record || !InRecord(i)) return nullptr;
    return reinterpret_cast<std::uint8_t*>(record) + TablesRef().descriptors[i].location;
}

// Adds offsets within the record and offsets within the state to the same base, which holds only
// while vars is the first member of DimVarsState.
void* DimVarAddress(int i) {
    if (i < 0 || i >= kDimVarTableCount) return nullptr;
    return reinterpret_cast<std::uint8_t*>(&State()) + TablesRef().descriptors[i].location;
}

const DimCodePair* DimCodeMap() {
    return TablesRef().codeMap;
}

// Gives a value the form that override nodes hold: 8 bytes for a real, 2 for a word or a widened
// byte, and a terminated text. For a text the buffer must have kDimOverrideValueSize bytes,
// whatever the text's length.
void DimVarValueCopy(void* buffer, int i) {
    const DimVarDescriptor* d = DimVarDescriptorAt(i);
    if (!d || !buffer) return;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto* at = static_cast<const std::uint8_t*>(DimVarAddress(i));
    switch (d->valueType) {
        case kDimValueReal:
        case kDimValueDistance:
            std::memcpy(out, at, sizeof(double));
            return;
        case kDimValueColor:
        case kDimValueShort:
        case kDimValueTextStyle:
            std::memcpy(out, at, sizeof(std::int16_t));
            return;
        case kDimValueStyleName: {
            // Reading the style name also updates it in the current record, from the style index.
            // When the lookup fails, the name already held there is handed out.
            LegacyTableEntry& vars = CurrentDimVars();
            char name[kLegacyNameMax + 1] = {};
            if (TableRecordName(CurrentDimStyle(), name, sizeof name)) {
                CopyText(vars.name, sizeof vars.name, name, kLegacyNameMax);
            }
            CopyText(reinterpret_cast<char*>(out), kDimOverrideValueSize, vars.name, kDimOverrideItemTextMax);
            return;
        }
        case kDimValueBlockName:
        case kDimValueText:
            CopyText(reinterpret_cast<char*>(out), kDimOverrideValueSize, reinterpret_cast<const char*>(at),
                     kDimOverrideItemTextMax);
            return;
        default: {
            // Widened with its sign, so a byte of 0xFF becomes -1 and not 255.
            const auto word = static_cast<std::int16_t>(static_cast<std::int8_t>(*at));
            std::memcpy(out, &word, sizeof word);
            return;
        }
    }
}

int DimVarEqual(const LegacyTableEntry* a, const LegacyTableEntry* b, int i) {
    // The switches beside the record count as equal, so they do not turn up as differences.
    if (!InRecord(i)) return 1;
    const std::size_t location = TablesRef().descriptors[i].location;
    const auto* x = reinterpret_cast<const std::uint8_t*>(a) + location;
    const auto* y = reinterpret_cast<const std::uint8_t*>(b) + location;
    switch (TablesRef().descriptors[i].valueType) {
        case kDimValueReal:
        case kDimValueDistance: {
            double u = 0.0, v = 0.0;
            std::memcpy(&u, x, sizeof u);
            std::memcpy(&v, y, sizeof v);
            // An exact comparison without tolerance: the smallest change to a real makes it an
            // override.
            return u == v ? 1 : 0;
        }
        case kDimValueColor:
        case kDimValueShort:
        case kDimValueTextStyle:
            return std::memcmp(x, y, sizeof(std::int16_t)) == 0 ? 1 : 0;
        case kDimValueStyleName:
            return std::strncmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y),
                                kLegacyNameMax + 1) == 0
                       ? 1
                       : 0;
        case kDimValueBlockName:
        case kDimValueText:
            // The comparison stops at the terminator or at the end of the field, whichever comes
            // first.
            return std::strncmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y),
                                TextCapacity(TablesRef().descriptors[i].valueType)) == 0
                       ? 1
                       : 0;
        default:
            return *x == *y ? 1 : 0;
    }
}

// ---- Override lists -------------------------------------------------------------------------------------

DimOverrideNode* DimOverridesCollect(int style) {
    // Null stands for a style that cannot be read as well as for one without differences. A caller
    // that has to tell them apart fetches the style itself, as ServiceOverridesWrite does.
    LegacyTableEntry record{};
    if (style < 0 || LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), style, &record) != kStatusOk)
        return nullptr;
    DimOverrideNode* head = nullptr;
    for (int i = 0; i < kDimVarTableCount; ++i) {
        const DimVarDescriptor* d = DimVarDescriptorAt(i);
        // The style's name and the switches are not kept by styles: they are never overrides.
        if (!d || d->groupCode == 0) continue;
        if (DimVarEqual(&CurrentDimVars(), &record, i)) continue;
        DimOverrideNode* node = head;
        while (node && node->index != i) node = node->next;
        if (!node) {
            node = NewNode(i, d->groupCode);
            // Each new node goes to the front, so the list runs from the highest index down:
            // differences in variables 5 and 18 give 18, then 5. The caller frees it with
            // DimOverridesFree.
            node->next = head;
            head = node;
        }
        // The node takes the current value, not the style's, since that is what the entity must
        // keep.
        DimVarValueCopy(node->value, i);
    }
    return head;
}

void DimOverridesWrite(int style, ExtDataList* list) {
    DimOverrideNode* nodes = DimOverridesCollect(style);
    // Without a list of its own the group goes to the extended data of the current entity record.
    DimOverridesStore(list ? list : &EntityRecord().ExtData, nodes, 0);
    DimOverridesFree(nodes);
}

namespace {

// DimOverridesStore; dropGroup: a group without nodes is removed rather than written empty.
void StoreGroup(ExtDataList* list, const DimOverrideNode* nodes, int keep, bool dropGroup) {
    // The new contents are built in target while list is being read and take its place at the end.
    // The early returns leave list as it was.
    if (!list) return;
    const int app = AppIndex();
    // Without the program's application registered there is no section to write (nor one to rewrite).
    if (app < 0) return;
    ExtDataList target{};
    ExtDataListInit(&target);
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    // From here on more says whether the source can still give items. It turns false at the first
    // failed read, and each later loop tests it before reading again.
    bool more = ExtDataReadNext(list, &item) != 0;
    // 2. The items before the section, with its application item.
    bool inSection = false;
    while (more && (more = ExtDataReadItem(list, &item) != 0)) {
        const bool ours = IsApp(item) && item.Value.index == app;
        ExtDataAppend(&target, &item);
        if (ours) {
            inSection = true;
            break;
        }
    }
    // Without a section of ours the new one goes behind everything copied so far, and only when
    // there is something to put in it.
    if (!inSection && nodes) AppendApp(&target, app);
    // 3. The tag inside the section; the section's other items are kept.
    bool tagFound = false;
    ExtDataItem pending{};
    pending.Kind = kExtDataItemEmpty;
    while (inSection && more && (more = ExtDataReadItem(list, &item) != 0)) {
        if (IsApp(item)) {
            // The next application's item has been read one step too far. It is held back so that
            // the group still lands in our section, and item is marked empty so that the clearing
            // below does not release what pending now holds.
            pending = item;
            item.Kind = kExtDataItemEmpty;
            break;
        }
        if (IsTag(item)) {
            tagFound = true;
            break;
        }
        ExtDataAppend(&target, &item);
    }
    // A dimension back at its style keeps the tag and braces; a cleared one has no group at all.
    const bool group = nodes || (tagFound && !dropGroup);
    // When no tag was found the loop has copied the whole section, so a new group goes to its end;
    // otherwise it takes the place of the old one.
    if (group) {
        AppendText(&target, kDimOverrideTag);
        AppendControl(&target, 0);
    }
    // After a break on the tag, item still holds the tag's text, which was replaced by a fresh
    // copy above.
    ExtDataItemClear(&item);
    // 4. The old group skipped: its braces and items dropped, other control values kept on request. A
    // group that runs into the next section ends there.
    if (tagFound) {
        // The first opening brace only sets opened, and further ones raise depth. In { a { b } c }
        // the inner brace makes depth 1, the first closing one brings it back to 0, and the last
        // one finds 0 and ends the skipping.
        int depth = 0;
        bool opened = false;
        while (more && (more = ExtDataReadItem(list, &item) != 0)) {
            if (IsApp(item)) {
                pending = item;
                item.Kind = kExtDataItemEmpty;
                break;
            }
            if (IsKind(item, kXdControl)) {
                if (item.Value.control == 0) {
                    if (opened) ++depth;
                    opened = true;
                    ExtDataItemClear(&item);
                    continue;
                }
                if (item.Value.control == 1) {
                    ExtDataItemClear(&item);
                    if (depth == 0) break;
                    --depth;
                    continue;
                }
                if (keep) {
                    ExtDataAppend(&target, &item);
                    continue;
                }
            }
            ExtDataItemClear(&item);
        }
    }
    // 5. The nodes and the closing brace.
    for (const DimOverrideNode* node = nodes; node; node = node->next) AppendNode(&target, node);
    if (group) AppendControl(&target, 1);
    // 6. The rest.
    if (more) {
        CopyRest(list, &target, &pending);
    } else if (pending.Kind != kExtDataItemEmpty) {
        ExtDataAppend(&target, &pending);
    }
    ExtDataItemClear(&pending);
    // 7. The target replaces the list; a few items of our own only are no extended data.
    int all = 0, others = 0;
    CountItems(&target, app, &all, &others);
    // The flags are taken before the release and belong to the list, not to the new contents: the
    // no-data bit is dropped and the changed bit set.
    const std::uint16_t sourceFlags = list->Flags;
    ObjectPairRelease(list);
    // A group left empty on purpose has 4 items, the application, the tag and two braces, and so
    // it stays. A section reduced to its application item has 1 and is removed, provided no other
    // application has data.
    if (all < 4 && others == 0) ExtDataListReset(&target);
    *list = target;
    list->Flags = static_cast<std::uint16_t>((sourceFlags & ~kExtDataListNoData) | kExtDataListChanged);
}

}  // namespace

void DimOverridesStore(ExtDataList* list, const DimOverrideNode* nodes, int keep) {
    StoreGroup(list, nodes, keep, false);
}

// Passing no nodes together with dropGroup takes the tag, the braces and the old values out; the
// other items of the section and those of other applications are copied over.
void DimOverridesClear(ExtDataList* list) {
    StoreGroup(list, nullptr, 0, true);
}

// Walks the list in three states: outside our section, inside it looking for the tag, and inside
// the group. In the group, items come in pairs, and a code waits in a node until its value
// arrives. The caller frees the result with DimOverridesFree.
DimOverrideNode* DimOverridesParse(ExtDataList* list) {
    if (!list) return nullptr;
    const int app = AppIndex();
    if (app < 0) return nullptr;
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    if (!ExtDataReadNext(list, &item)) return nullptr;
    bool inSection = false;
    bool inGroup = false;
    DimOverrideNode* head = nullptr;
    DimOverrideNode* tail = nullptr;
    DimOverrideNode* waiting = nullptr;  // a code read, its value still to come
    while (ExtDataReadItem(list, &item)) {
        if (IsApp(item)) {
            // A group that lacks its closing brace ends at the next application item.
            if (inGroup) break;
            inSection = item.Value.index == app;
            continue;
        }
        if (!inSection) continue;
        if (!inGroup) {
            if (IsTag(item)) {
                inGroup = true;
                // The opening brace follows the tag.
                if (!ExtDataReadItem(list, &item) || !IsControl(item, 0)) break;
            }
            continue;
        }
        if (IsControl(item, 1)) break;
        if (waiting && waiting->index < 0) {
            // A code that names no variable: its value goes with it, whatever it is.
            MemFree(waiting);
            waiting = nullptr;
            continue;
        }
        if (waiting) {
            if (TakeValue(waiting, item)) {
                // Nodes are added at the tail, so they keep the order of the data. If a code
                // occurs twice, the later value is applied last and holds.
                if (tail) {
                    tail->next = waiting;
                } else {
                    head = waiting;
                }
                tail = waiting;
                waiting = nullptr;
                continue;
            }
            // A value of the wrong kind: the pair is dropped; a code in its place starts the next pair.
            MemFree(waiting);
            waiting = nullptr;
        }
        // Also reached after a dropped pair. With the items 40, 41, 2.5 the 41 is no real, so the
        // node for 40 is freed, 41 starts a new pair and takes 2.5.
        if (IsKind(item, kXdInt16)) {
            const int code = CodeOfWritten(item.Value.int16);
            // An unknown code gets a node too, with index -1, so that the next item is recognised
            // as its value and skipped.
            waiting = NewNode(DimVarIndexOfCode(code), code);
        }
    }
    ExtDataItemClear(&item);
    // Not null when the data ended between a code and its value; that half pair is released here.
    MemFree(waiting);
    return head;
}

int DimOverridesLoad(int style, ExtDataList* list) {
    if (style == -1) return -1;
    // The style goes first because it replaces the whole record; the overrides are then laid over
    // it. From here on the style is loaded even when the answer is 0 for lack of overrides.
    if (DimStyleLoad(style) != kStatusOk) return -1;
    if (!list || ExtDataRemaining(list) == 0) return 0;
    const int app = AppIndex();
    if (app < 0) return 0;
    // Is there a section of the program's application?
    bool section = false;
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    if (ExtDataReadNext(list, &item)) {
        while (!section && ExtDataReadItem(list, &item)) section = IsApp(item) && item.Value.index == app;
    }
    ExtDataItemClear(&item);
    // An answer of 1 means that our section is there, not that it held a usable override: nodes
    // may still be null.
    if (!section) return 0;
    DimOverrideNode* nodes = DimOverridesParse(list);
    DimOverridesApply(nodes);
    DimOverridesFree(nodes);
    return 1;
}

void DimOverridesApply(const DimOverrideNode* nodes) {
    auto* base = reinterpret_cast<std::uint8_t*>(&CurrentDimVars());
    for (const DimOverrideNode* node = nodes; node; node = node->next) {
        const DimCodePair* pair = DimCodeMap();
        while (pair->groupCode != 0 && pair->groupCode != node->groupCode) ++pair;
        // A code that is not in the map has no location in the record and is passed over.
        if (pair->groupCode == 0) continue;
        std::uint8_t* at = base + pair->location;
        switch (KindOfCode(node->groupCode)) {
            case kKindText:
                // The field's size comes from its location, as the node does not say whether the
                // text is a short or a long one.
                CopyText(reinterpret_cast<char*>(at), CapacityAtLocation(pair->location),
                         reinterpret_cast<const char*>(node->value), kDimOverrideTextMax);
                break;
            case kKindReal:
                std::memcpy(at, node->value, sizeof(double));
                break;
            // The first byte of the node's word is its low byte on a little-endian machine, so a 1
            // stored as 01 00 gives 1.
            case kKindByte:
                *at = node->value[0];
                break;
            case kKindWord:
            case kKindIndex:
                std::memcpy(at, node->value, sizeof(std::int16_t));
                break;
            default:
                break;
        }
    }
}

void DimOverridesFree(DimOverrideNode* nodes) {
    while (nodes) {
        // The link is read before the node is freed, as it lies in the same memory.
        DimOverrideNode* next = nodes->next;
        MemFree(nodes);
        nodes = next;
    }
}

int DimOverridesCount(const DimOverrideNode* nodes) {
    int n = 0;
    for (; nodes; nodes = nodes->next) ++n;
    return n;
}

// ---- Report ---------------------------------------------------------------------------------------------

namespace dim_vars_detail {

// The switches' offsets reach past the record into the state, so for them record must be the
// current variables; any other record serves the variables up to the style name. Reals are rounded
// to four places for show, so 0.5 prints as 0.5000, and a byte of 0xFF prints as -1.
void FormatValue(char* out, std::size_t size, const LegacyTableEntry* record, int i) {
    const DimVarDescriptor& d = TablesRef().descriptors[i];
    const auto* at = reinterpret_cast<const std::uint8_t*>(record) + d.location;
    switch (d.valueType) {
        case kDimValueReal:
        case kDimValueDistance: {
            double v = 0.0;
            std::memcpy(&v, at, sizeof v);
            std::snprintf(out, size, "%.4f", v);
            return;
        }
        case kDimValueColor:
        case kDimValueShort:
        case kDimValueTextStyle: {
            std::int16_t v = 0;
            std::memcpy(&v, at, sizeof v);
            std::snprintf(out, size, "%d", v);
            return;
        }
        case kDimValueBlockName:
        case kDimValueText:
        case kDimValueStyleName:
            std::snprintf(out, size, "\"%s\"", reinterpret_cast<const char*>(at));
            return;
        default:
            std::snprintf(out, size, "%d", static_cast<int>(static_cast<std::int8_t>(*at)));
            return;
    }
}

}  // namespace dim_vars_detail

void DimVarsReportOverrides(int entityFlag) {
    // Reports either the entity in the current entity record or the current variables, each
    // against its own stored style.
    const int style = entityFlag ? EntityRecord().DimStyleIndex : CurrentDimStyle();
    if (style == -1) {
        ConsolePrint("%s\n", MsgTextOr(kDimVarsMessages, 140, "No dimension style is current."));
        return;
    }
    char name[kLegacyNameMax + 1] = {};
    TableRecordName(style, name, sizeof name);
    ConsolePrint(MsgTextOr(kDimVarsMessages, 64, "Dimension style: %s"), name);
    ConsolePrint("\n");
    auto* saved = static_cast<LegacyTableEntry*>(MemAlloc(sizeof(LegacyTableEntry)));
    // Loading the entity's style and overrides below overwrites the current record, so a copy is
    // kept to put back after the report.
    std::memcpy(saved, &CurrentDimVars(), sizeof(LegacyTableEntry));
    if (entityFlag) DimOverridesLoad(style, &EntityRecord().ExtData);
    auto* record = static_cast<LegacyTableEntry*>(MemAllocZeroed(sizeof(LegacyTableEntry)));
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), style, record) == kStatusOk) {
        bool first = true;
        for (int i = 0; i < kDimVarTableCount; ++i) {
            const DimVarDescriptor* d = DimVarDescriptorAt(i);
            // The comparison is made with the style as stored in the table, so what differs is
            // exactly what DimOverridesCollect would gather.
            if (!d || d->groupCode == 0 || DimVarEqual(&CurrentDimVars(), record, i)) continue;
            // The heading waits for the first difference, so a style without overrides prints its
            // name alone.
            if (first) ConsolePrint("%s\n", MsgTextOr(kDimVarsMessages, 65, "Overrides:"));
            first = false;
            char value[kDimOverrideValueSize + 8] = {};
            FormatValue(value, sizeof value, &CurrentDimVars(), i);
            ConsolePrint("%-16s%s\n", d->name ? d->name : "", value);
        }
    }
    MemFree(record);
    std::memcpy(&CurrentDimVars(), saved, sizeof(LegacyTableEntry));
    MemFree(saved);
}

// ---- Styles and defaults --------------------------------------------------------------------------------

int DimStyleLoad(int style) {
    // Fetched into a scratch record, so a failed fetch leaves the current variables and the style
    // index as they were.
    auto* record = static_cast<LegacyTableEntry*>(MemAllocZeroed(sizeof(LegacyTableEntry)));
    const int status = style < 0 ? kStatusIndexOutOfRange
                                 : LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), style, record);
    if (status == kStatusOk) {
        std::memcpy(&CurrentDimVars(), record, sizeof(LegacyTableEntry));
        // Set together with the record, since overrides are judged by comparing the two.
        CurrentDimStyle() = static_cast<std::int16_t>(style);
    }
    MemFree(record);
    return status;
}

int DimStyleStore(int style) {
    return LegacyTableStore(LegacyTableHandleOf(kLegacyTableDimStyle), style, &CurrentDimVars());
}

namespace dim_vars_detail {

// The record's field of a style field set from the block's value.
void FieldFromBlock(LegacyTableEntry* record, const DimVars& block, const DimVarsField& f) {
    // The block keeps its values in one array per type, so the field's index selects the value
    // there and its offset the place in the record.
    auto* at = reinterpret_cast<std::uint8_t*>(record) + EntryOffsetOfField(f);
    switch (f.type) {
        case kDimVarsBool:
            *at = static_cast<std::uint8_t>(block.flags[f.index]);
            return;
        case kDimVarsSignedByte:
        case kDimVarsByte:
            *at = block.bytes[f.index];
            return;
        case kDimVarsShort:
            std::memcpy(at, &block.shorts[f.index], sizeof(std::int16_t));
            return;
        case kDimVarsId: {
            // A block without a text style names style 0.
            std::int16_t index = 0;
            int found = -1;
            if (block.textStyleId != kNullObjectId &&
                TableIndexOfId(&found, block.textStyleId, kLegacyKindTextStyle) == kStatusOk && found >= 0)
                index = static_cast<std::int16_t>(found);
            std::memcpy(at, &index, sizeof index);
            return;
        }
        case kDimVarsReal:
            std::memcpy(at, &block.reals[f.index], sizeof(double));
            return;
        case kDimVarsText:
            // A missing text becomes an empty one. The characters are copied, so the record keeps
            // no pointer into the block.
            CopyText(reinterpret_cast<char*>(at), static_cast<std::size_t>(f.capacity),
                     block.texts[f.index] ? block.texts[f.index] : "", static_cast<std::size_t>(f.capacity));
            return;
        default: {
            const std::int16_t colour = ColorValueGet(&block.colors[f.index]);
            std::memcpy(at, &colour, sizeof colour);
            return;
        }
    }
}

}  // namespace dim_vars_detail

void DimVarsTailDefaults(LegacyTableEntry* record) {
    if (!record) return;
    // Takes each default from the field's message and sets only the two groups named below; the
    // other fields of the record stay.
    for (const DimVarsField& f : kDimVarsFields) {
        auto* at = reinterpret_cast<std::uint8_t*>(record) + EntryOffsetOfField(f);
        // An empty message is read as 0, so a field without a message gets zero.
        const long value = std::strtol(MsgTextOr(kDimVarsMessageGroup, f.item, ""), nullptr, 10);
        // The trailing run: the bytes of the 280s (flags among them) and the 16-bit values of the 270s.
        if ((f.type == kDimVarsByte || f.type == kDimVarsBool) && f.code >= 280 && f.code <= 288) {
            *at = f.type == kDimVarsBool ? static_cast<std::uint8_t>((value & 0xFF) != 0)
                                         : static_cast<std::uint8_t>(value);
        } else if (f.type == kDimVarsShort) {
            const auto word = static_cast<std::int16_t>(value);
            std::memcpy(at, &word, sizeof word);
        }
    }
}

void DimVarsToLegacy(const DimVars* block) {
    if (!block) return;
    for (const DimVarsField& f : kDimVarsFields) FieldFromBlock(&CurrentDimVars(), *block, f);
}

// Builds a default block, copies its fields and destroys it again; the record is independent of it
// by then. The style index and the two switches are not part of the block and keep their values.
void DimVarsResetDefaults() {
    DimVars block{};
    DimVarsBlockInit(&block);
    DimVarsToLegacy(&block);
    DimVarsBlockDestroy(&block);
}

int DimStyleEnsureDefault() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return kStatusNullArgument;
    // A table that has its first record keeps it.
    ObjectId first = kNullObjectId;
    if (ObjectIdFromIndexSlow(&first, 0, kLegacyKindDimStyle, database) == kStatusOk &&
        first != kNullObjectId)
        return kStatusOk;
    // Reached only when no record is found at index 0.
    return DimStyleTableAddDefault(db);
}

// ---- The header's copy ----------------------------------------------------------------------------------

void DimVarsToHeaderCopy(HeaderLegacyDimVars* copy) {
    // Reads the current variables and no others, which is why SyncBeforeSave swaps an older record
    // in when it needs its header form.
    if (!copy) return;
    const auto* base = reinterpret_cast<const std::uint8_t*>(&CurrentDimVars());
    for (const DimVarsField& f : kDimVarsFields) {
        const std::uint8_t* at = base + EntryOffsetOfField(f);
        std::int16_t word = 0;
        switch (f.type) {
            case kDimVarsBool:
                copy->flags[f.index] = *at != 0 ? 1 : 0;
                break;
            case kDimVarsSignedByte:
                // The signed type keeps its sign and the plain one does not: a byte of 0xFF gives
                // -1 here and 255 in the case below.
                copy->bytes[f.index] = static_cast<std::int8_t>(*at);
                break;
            case kDimVarsByte:
                copy->bytes[f.index] = *at;
                break;
            case kDimVarsShort:
                std::memcpy(&word, at, sizeof word);
                copy->shorts[f.index] = word;
                break;
            case kDimVarsId:
                std::memcpy(&word, at, sizeof word);
                copy->textStyleIndex = word;
                break;
            case kDimVarsReal:
                std::memcpy(&copy->reals[f.index], at, sizeof(double));
                break;
            case kDimVarsText:
                CopyText(copy->texts[f.index], sizeof copy->texts[f.index], reinterpret_cast<const char*>(at),
                         static_cast<std::size_t>(f.capacity));
                break;
            default:
                std::memcpy(&word, at, sizeof word);
                copy->colors[f.index] = word;
                break;
        }
    }
}

// The reverse of DimVarsToHeaderCopy, field by field. The style index and the switches are not
// touched; the caller sets the style.
void DimVarsFromHeaderCopy(const HeaderLegacyDimVars* copy) {
    if (!copy) return;
    auto* base = reinterpret_cast<std::uint8_t*>(&CurrentDimVars());
    for (const DimVarsField& f : kDimVarsFields) {
        std::uint8_t* at = base + EntryOffsetOfField(f);
        std::int16_t word = 0;
        switch (f.type) {
            case kDimVarsBool:
                *at = copy->flags[f.index] != 0 ? 1 : 0;
                break;
            case kDimVarsSignedByte:
            case kDimVarsByte:
                *at = static_cast<std::uint8_t>(copy->bytes[f.index] & 0xFF);
                break;
            case kDimVarsShort:
                // The header's value is cut to the 16 bits that the record has for it.
                word = static_cast<std::int16_t>(copy->shorts[f.index]);
                std::memcpy(at, &word, sizeof word);
                break;
            case kDimVarsId:
                // A drawing without a dimension text style names style 0, as a style record without one
                // does (FieldFromBlock): the current variables of a new drawing then agree with its
                // default style, and no dimension carries a text style override it was never given.
                word = static_cast<std::int16_t>(copy->textStyleIndex < 0 ? 0 : copy->textStyleIndex);
                std::memcpy(at, &word, sizeof word);
                break;
            case kDimVarsReal:
                std::memcpy(at, &copy->reals[f.index], sizeof(double));
                break;
            case kDimVarsText:
                CopyText(reinterpret_cast<char*>(at), static_cast<std::size_t>(f.capacity),
                         copy->texts[f.index], static_cast<std::size_t>(f.capacity));
                break;
            default:
                word = static_cast<std::int16_t>(copy->colors[f.index]);
                std::memcpy(at, &word, sizeof word);
                break;
        }
    }
}

// ---- Services ---------------------------------------------------------------------------------------------

namespace dim_vars_detail {

// The block form of the current variables that leaders and tolerance frames read (and may change: the
// change is folded back before the next service reads the variables).
DimVars g_blockView{};
// True from the moment the view is handed out for change until it is folded back or dropped.
bool g_blockViewOut = false;
// The view's texts: buffers of this module (the view is never destroyed, so it holds no pool memory that a
// shut-down could take from under it).
char g_blockViewTexts[kDimVarsTextCount][kDimVarsLongTextSize];

std::int16_t WordAt(const std::uint8_t* at) {
    std::int16_t w = 0;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// Rebuilds the whole view from the record, so a change in the view that was not folded first is
// lost.
void BlockViewRefresh() {
    // The reset leaves the text style id null when its index cannot be resolved, instead of
    // keeping the one from the last refresh.
    g_blockView = DimVars{};
    const auto* base = reinterpret_cast<const std::uint8_t*>(&CurrentDimVars());
    for (const DimVarsField& f : kDimVarsFields) {
        const std::uint8_t* at = base + EntryOffsetOfField(f);
        switch (f.type) {
            case kDimVarsBool:
                g_blockView.flags[f.index] = *at != 0 ? 1 : 0;
                break;
            case kDimVarsSignedByte:
            case kDimVarsByte:
                g_blockView.bytes[f.index] = *at;
                break;
            case kDimVarsShort:
                g_blockView.shorts[f.index] = WordAt(at);
                break;
            case kDimVarsId: {
                ObjectId id = kNullObjectId;
                if (ObjectIdFromIndexSlow(&id, WordAt(at), kLegacyKindTextStyle, Database()) == kStatusOk)
                    g_blockView.textStyleId = id;
                break;
            }
            case kDimVarsReal:
                std::memcpy(&g_blockView.reals[f.index], at, sizeof(double));
                break;
            case kDimVarsText:
                CopyText(g_blockViewTexts[f.index], sizeof g_blockViewTexts[f.index],
                         reinterpret_cast<const char*>(at), static_cast<std::size_t>(f.capacity));
                // The reset above cleared the pointers, so each has to be aimed at its buffer
                // again.
                g_blockView.texts[f.index] = g_blockViewTexts[f.index];
                break;
            default:
                if (ColorValueSet(&g_blockView.colors[f.index], WordAt(at)) != kStatusOk) {
                    // A number that cannot be set as a colour falls back to 0.
                    IgnoreResult(ColorValueSet(&g_blockView.colors[f.index], 0));
                }
                break;
        }
    }
}

// A block view handed out for change folds back into the record.
void BlockViewFold() {
    // Copies all fields, changed or not, so it must not run for a view that was not handed out:
    // stale values would overwrite the record.
    if (!g_blockViewOut) return;
    g_blockViewOut = false;
    DimVarsToLegacy(&g_blockView);
}

const DimVars* ServiceCurrentVars() {
    // The order matters: a change waiting in the view must reach the record before the refresh
    // overwrites the view. The pointer leads to the one shared view, whose contents the next call
    // replaces.
    BlockViewFold();
    BlockViewRefresh();
    return &g_blockView;
}

DimVars* ServiceCurrentVarsForChange() {
    BlockViewFold();
    BlockViewRefresh();
    // Set after the refresh and cleared by the next fold. The caller's change reaches the record
    // at that fold, not when it is made.
    g_blockViewOut = true;
    return &g_blockView;
}

// The entity's extended data as a list of the command layer (a copy the caller releases).
void ListOfEntity(ApiEntity* entity, ExtDataList* list) {
    // Without an entity or without extended data the list stays empty but initialised, so the
    // caller can release it in the same way.
    ExtDataListInit(list);
    const ObjectBase* own = entity ? DbObjectGetExtData(ObjectImpl(entity)) : nullptr;
    if (own) static_cast<ExtDataStore*>(list->ListObject)->Assign(own);
}

int ServiceOverridesLoad(int styleIndex, ApiEntity* entity) {
    BlockViewFold();
    ExtDataList list{};
    ListOfEntity(entity, &list);
    // Answers 0 and 1 both mean that the style was loaded, so they give the same status; only a
    // negative one is an error.
    const int result = DimOverridesLoad(styleIndex, &list);
    ObjectPairRelease(&list);
    return result < 0 ? kStatusIndexOutOfRange : kStatusOk;
}

int ServiceOverridesWrite(int styleIndex, void** outList) {
    BlockViewFold();
    if (outList) *outList = nullptr;
    // The probe makes sure that the style can be read. A null list together with kStatusOk then
    // means that there are no differences.
    LegacyTableEntry probe{};
    if (styleIndex < 0) return kStatusIndexOutOfRange;
    if (const int status = LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), styleIndex, &probe))
        return status;
    // The caller owns the nodes and returns them through ServiceOverridesFree.
    if (outList) *outList = DimOverridesCollect(styleIndex);
    return kStatusOk;
}

int ServiceOverridesStore(void* nodes, ApiEntity* entity) {
    if (!entity) return kStatusNullArgument;
    ExtDataList list{};
    ListOfEntity(entity, &list);
    DimOverridesStore(&list, static_cast<const DimOverrideNode*>(nodes), 0);
    // When nothing is left in the list, the entity's extended data is replaced by none rather than
    // by an empty list.
    const bool empty = ExtDataRemaining(&list) == 0;
    DbObjectReplaceExtData(ObjectImpl(entity), empty ? nullptr : list.ListObject);
    ObjectPairRelease(&list);
    return kStatusOk;
}

void ServiceOverridesFree(void* nodes) {
    DimOverridesFree(static_cast<DimOverrideNode*>(nodes));
}

// Holds what a temporary style load overwrites. The associative and dragging switches are not
// saved, as loading a style does not change them.
struct SavedState {
    LegacyTableEntry vars;
    std::int16_t style;
};

void* ServiceStateSave() {
    // Folded first, so that a change still waiting in the view is part of the saved state.
    BlockViewFold();
    auto* saved = static_cast<SavedState*>(MemAlloc(sizeof(SavedState)));
    std::memcpy(&saved->vars, &CurrentDimVars(), sizeof(LegacyTableEntry));
    saved->style = CurrentDimStyle();
    return saved;
}

void ServiceStateRestore(void* state) {
    // A waiting change is dropped here and not folded, because folding it later would overwrite
    // the values just restored. This happens for a null state too.
    g_blockViewOut = false;
    if (!state) return;
    auto* saved = static_cast<SavedState*>(state);
    std::memcpy(&CurrentDimVars(), &saved->vars, sizeof(LegacyTableEntry));
    CurrentDimStyle() = saved->style;
    // The state is used up by the restore and must not be passed in again.
    MemFree(saved);
}

int ServiceCurrentStyle() {
    return CurrentDimStyle();
}

ObjectId ServiceStyleIdOfIndex(int index) {
    ObjectId id = kNullObjectId;
    if (index < 0 || ObjectIdFromIndexSlow(&id, index, kLegacyKindDimStyle, Database()) != kStatusOk)
        return kNullObjectId;
    return id;
}

void AppendOverridesWrite(int styleIndex) {
    // Waiting view changes must be in the record before it is compared with the style. The null
    // list stands for the entity record being appended.
    BlockViewFold();
    DimOverridesWrite(styleIndex, nullptr);
}

// The header's copy filled from the current variables before a save; the previous step follows.
void (*g_previousSync)(HeaderVars* header) = nullptr;
// While this is false SyncBeforeSave leaves the header's variables and its current style alone.
bool g_loaded = false;

// The variables as they were when the drawing became current (or at its last save).
LegacyTableEntry g_synced{};

// Copies field f of one header copy into another.
void HeaderFieldCopy(HeaderLegacyDimVars* to, const HeaderLegacyDimVars* from, const DimVarsField& f) {
    switch (f.type) {
        case kDimVarsBool:
            to->flags[f.index] = from->flags[f.index];
            return;
        case kDimVarsSignedByte:
        case kDimVarsByte:
            to->bytes[f.index] = from->bytes[f.index];
            return;
        case kDimVarsShort:
            to->shorts[f.index] = from->shorts[f.index];
            return;
        case kDimVarsId:
            to->textStyleIndex = from->textStyleIndex;
            return;
        case kDimVarsReal:
            to->reals[f.index] = from->reals[f.index];
            return;
        case kDimVarsText:
            std::memcpy(to->texts[f.index], from->texts[f.index], sizeof to->texts[f.index]);
            return;
        default:
            to->colors[f.index] = from->colors[f.index];
            return;
    }
}

void SyncBeforeSave(HeaderVars* header) {
    // A change made through the block view has to be in the record before it is compared, or the
    // save would miss it.
    BlockViewFold();
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    // Only variables loaded from this drawing are written back (never a zeroed record over its values), and
    // only those the commands changed since: a value set through the header's own setters stays.
    if (copy && g_loaded) {
        // Two header forms are built, one of the variables as they are and one as they were at the
        // last load or save. Comparing them field by field shows what the commands changed.
        auto* now = static_cast<HeaderLegacyDimVars*>(MemAllocZeroed(sizeof(HeaderLegacyDimVars)));
        auto* then = static_cast<HeaderLegacyDimVars*>(MemAllocZeroed(sizeof(HeaderLegacyDimVars)));
        DimVarsToHeaderCopy(now);
        LegacyTableEntry& current = CurrentDimVars();
        auto* held = static_cast<LegacyTableEntry*>(MemAlloc(sizeof(LegacyTableEntry)));
        std::memcpy(held, &current, sizeof(LegacyTableEntry));
        // DimVarsToHeaderCopy reads the current record, so the older one takes its place for a
        // moment. held must be copied back before anything else uses the variables.
        std::memcpy(&current, &g_synced, sizeof(LegacyTableEntry));
        DimVarsToHeaderCopy(then);
        std::memcpy(&current, held, sizeof(LegacyTableEntry));
        MemFree(held);
        for (const DimVarsField& f : kDimVarsFields) {
            // The probe is the old form with one field renewed, so it differs from the old form
            // only if that field changed. A distance loaded as 0.18 and now 0.25 is written; a
            // neighbour still at its old value is not.
            HeaderLegacyDimVars probe = *then;
            HeaderFieldCopy(&probe, now, f);
            if (std::memcmp(&probe, then, sizeof probe) != 0) HeaderFieldCopy(&copy->dimVars, now, f);
        }
        MemFree(now);
        MemFree(then);
        // The next save measures its changes from here.
        std::memcpy(&g_synced, &current, sizeof(LegacyTableEntry));
        // The current style goes with them, so that a reopened drawing has it current again.
        if (CurrentDimStyle() >= 0) copy->values[kHeaderPosCurrentIds + 3] = CurrentDimStyle();
    }
    // Runs even when no variables were loaded, so the rest of the chain still gets its turn.
    if (g_previousSync) g_previousSync(header);
}

CurrentDatabaseSetHook g_previousCurrent = nullptr;

// A drawing made current with its header copied: the current variables come from the header's copy and
// the current style from its current dimension style.
int CurrentDatabaseSetWithDimVars(ApiDatabase* database, int copyHeader) {
    // The earlier hook goes first, and its status decides whether the header's copy is read at
    // all.
    const int status = g_previousCurrent ? g_previousCurrent(database, copyHeader) : kStatusOk;
    // A change still waiting in the view came from before the switch and must not be folded into
    // the new drawing's variables.
    g_blockViewOut = false;
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!database) {
        // With no drawing current the variables keep their values but no longer belong to a
        // drawing, so they are not written back.
        g_loaded = false;
    } else if (copyHeader && copy && status == kStatusOk) {
        DimVarsFromHeaderCopy(&copy->dimVars);
        // The same position that SyncBeforeSave writes the current style to; the two must stay in
        // step.
        CurrentDimStyle() = static_cast<std::int16_t>(copy->values[kHeaderPosCurrentIds + 3]);
        // Taken after the load, so a drawing whose variables are not changed shows no difference
        // at its next save.
        std::memcpy(&g_synced, &CurrentDimVars(), sizeof(LegacyTableEntry));
        g_loaded = true;
    }
    return status;
}

}  // namespace dim_vars_detail

void DimVarsServicesInstall() {
    // Registered once, even if the services are installed again. The region covers the whole
    // state, so the style index and both switches can be undone as well as the record.
    if (g_undoRegion < 0) g_undoRegion = UndoRegionRegister(&State(), sizeof(DimVarsState));
    DimensionServices services = DimensionServicesGet();
    services.overridesLoad = &ServiceOverridesLoad;
    services.overridesWrite = &ServiceOverridesWrite;
    services.overridesStore = &ServiceOverridesStore;
    services.overridesFree = &ServiceOverridesFree;
    services.currentDimVars = &ServiceCurrentVars;
    services.currentDimVarsForChange = &ServiceCurrentVarsForChange;
    services.stateSave = &ServiceStateSave;
    services.stateRestore = &ServiceStateRestore;
    services.currentStyleIndex = &ServiceCurrentStyle;
    services.styleIdOfIndex = &ServiceStyleIdOfIndex;
    DimensionServicesSet(services);
    // Setting an empty set is the way to get hold of the present hooks; they are put back below
    // with one member changed. In between no append hooks are active.
    EntityAppendHooks append = EntityAppendHooksSet(EntityAppendHooks{});
    append.dimOverridesWrite = &AppendOverridesWrite;
    EntityAppendHooksSet(append);
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    // Without this test a second installation would make SyncBeforeSave its own predecessor, and
    // it would call itself without end.
    if (hooks.syncFromLegacy != &SyncBeforeSave) {
        g_previousSync = hooks.syncFromLegacy;
        hooks.syncFromLegacy = &SyncBeforeSave;
        HeaderLegacyHooksSet(hooks);
    }
    const CurrentDatabaseSetHook previous = CurrentDatabaseSetHookSet(&CurrentDatabaseSetWithDimVars);
    // The same precaution for the database hook: it is set anew each time, but it is not
    // remembered as its own predecessor.
    if (previous != &CurrentDatabaseSetWithDimVars) g_previousCurrent = previous;
}

}  // namespace drafter
