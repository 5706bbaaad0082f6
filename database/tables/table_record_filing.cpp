// Filing and name rules of symbol-table records.
#include "database/tables/table_record_filing.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/dictionary_name.h"
#include "database/core/fixed_names.h"
#include "database/core/holders.h"
#include "database/core/object_open.h"
#include "database/entity/entity_container.h"
#include "database/filing/group_code_filer.h"
#include "database/filing/object_reader.h"
#include "database/filing/ref_list.h"
#include "database/tables/legacy_table.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"

namespace drafter {

namespace table_record_filing_detail {

// Files symbol-table records in a binary form and a tagged group-code form, and decides which
// names each kind of record may take. Writers put the common part first and then the fields of the
// kind. The tagged readers share one loop, TrReadTagged, which takes the name and flags and hands
// the other codes to small steps given by the kind. Bad input is either reported through the sink
// while reading goes on, or fails the filer. Linetype names of layers and text styles of dimension
// styles are only noted while reading and settled later by ResolveAfterLoad. The sink and the two
// hooks are globals shared by all records.
[[noreturn]] void TableFilingFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// Built-in texts of group 676, used when the message file is not open.
const char* const kTableBuiltInTexts[] = {
    "",
    "Table name %s does not match the table %s.",
    "Invalid layer name %s.",
    "Dependent layer has flags %d without the dependency bit.",
    "Invalid record name %s.",
    "Invalid text style name %s.",
    "Shape-file text style has a name: %s.",
    "Invalid linetype name %s.",
    "Dependent linetype has flags %d without the dependency bit.",
    "Linetype dash count %d is too large; it is ignored.",
    "Linetype has more dashes than its count.",
    "Linetype declares %d dashes but has %d.",
    "Invalid view name %s.",
    "Invalid view value %g.",
    "Invalid coordinate system name %s.",
    "Coordinate system %s has axes that are not perpendicular unit vectors.",
    "Invalid name %s.",
    "Invalid application name %s.",
    "Invalid dimension style name %s.",
    "Invalid viewport value %g.",
    "Invalid record value.",
    "Block %s lacks its begin or end marker.",
    "Record has no name (group 2).",
    "Record has no flags (group 70).",
    "Linetype %s of layer %s not found.",
    "Text style of dimension style %s could not be set.",
    "Invalid dimension style value.",
    "Linetype dash lacks group %d.",
    "Linetype dash length comes before the dash count.",
    "Linetype dash text %s does not fit; it is dropped.",
};
// The array has 30 entries and entry 0 is empty, so items 1 to 29 have a built-in text. The item
// number is the index itself: a text put in the middle would shift the messages after it. The
// conversions in a text also fix the argument types its callers must pass, such as an int for item
// 27 and a double for items 13 and 19.
constexpr int kTableBuiltInCount = static_cast<int>(sizeof kTableBuiltInTexts / sizeof kTableBuiltInTexts[0]);

// The report number is dropped here and only the text reaches the console. This is also the sink
// that comes back when a caller sets a null one.
void TableDefaultSink(int /*report*/, const char* text) {
    ConsolePrint("%s\n", text);
}

// Never null: TableReportSinkSet puts the default in place of a null sink, so TableReadReport
// calls it without a test.
TableReportSink g_tableSink = &TableDefaultSink;
// Null selects the built-in rule of NameIsValid. A hook that is set replaces that rule entirely,
// the handling of '|' included.
NameIsValidHook g_nameIsValid = nullptr;
// Null selects the direct setting of the three fields in TableRecordApplyFlags. A hook takes over
// the whole step, the notification of the writer included.
TableRecordApplyFlagsHook g_applyFlags = nullptr;

// The third character of a name that marks a double-byte code: the number of an anonymous name then
// starts after six characters instead of two.
constexpr char kNameDoubleByteMark = '\\';

// Message (676, item) formatted with the arguments into out.
void TableMessageFormat(char* out, int item, va_list args) {
    // The text needs a buffer of its own because it serves as the format while out receives the
    // result. The result is cut to kTableMessageSize bytes with its zero byte, so out must have at
    // least that size.
    char format[kTableMessageSize];
    TableMessageText(item, format);
    std::vsnprintf(out, kTableMessageSize, format, args);
}

// The text of a group item (empty for none).
const char* TrItemText(const TypedValueNode& item) {
    return item.item.value.text ? item.item.value.text : "";
}

// Writes a text cut to the longest text a tagged writer writes (null as empty).
void TrWriteCutText(FilerStub* filer, std::int16_t code, const char* text) {
    // One byte more than the longest text, for the zero byte. A text of kTableTextMax + 5
    // characters loses its last 5.
    char buffer[kTableTextMax + 1];
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    filer->WriteGroupText(code, buffer);
}

void TrWritePoint2(FilerStub* filer, std::int16_t code, const Point2& point) {
    // The tagged writer takes three coordinates, so a plane point goes out with z 0. The readers
    // of these codes use only the first two.
    const double xyz[3] = {point.x, point.y, 0.0};
    filer->WriteGroupPoint(code, xyz, -1);
}
void TrWritePoint3(FilerStub* filer, std::int16_t code, double x, double y, double z) {
    const double xyz[3] = {x, y, z};
    filer->WriteGroupPoint(code, xyz, -1);
}

void TrWriteFlag(FilerBase* filer, std::int32_t flag) {
    filer->WriteBool(flag != 0);
}
void TrReadFlag(FilerBase* filer, std::int32_t* flag) {
    // The local starts from the present flag, so a filer that delivers nothing leaves the flag as
    // it was, merely brought to 0 or 1.
    bool value = *flag != 0;
    filer->ReadBool(&value);
    *flag = value ? 1 : 0;
}

// A reference of a full-state filer (kind 5): the id's own 32-bit token; else a hard-owner id (the
// writing side of the block record's reader).
void TrWriteStateId(FilerBase* filer, ObjectId id) {
    // The two forms are different calls on the filer, so the reading side has to choose by the
    // filer's kind in the same way.
    if (filer->Kind() == kFilerKindFullState) {
        filer->WriteInt32(static_cast<std::int32_t>(id));
    } else {
        filer->WriteHardOwnerId(id);
    }
}

// The 70 value: the legacy flag byte and the kind's own bits.
std::int16_t TrFlags70(const TableRecordImpl* record, int own) {
    // For a layer with flags[0] and flags[3] set, own is 1 | 4 = 5, and these bits are joined to
    // the ones all kinds share.
    return static_cast<std::int16_t>(TableRecordLegacyFlags(record) | own);
}

// Reads the point of a point item.
Point3 TrItemPoint(const TypedValueNode& item) {
    const double* p = item.item.value.point;
    return Point3{p[0], p[1], p[2]};
}

// The common steps of every kind's reader before its own codes: the common part and the kind's section.
// 0 when the kind's codes follow, else the status to answer (a missing section answers the status).
int TrReadCommonAndSection(TableRecordImpl* record, FilerStub* filer, const char* marker, bool* sectioned) {
    *sectioned = false;
    if (const int status = TableRecordReadTagged(record, filer); status != kStatusOk) return status;
    // A section that is not found need not be an error, so the status answered here can be 0. The
    // caller therefore has to stop on *sectioned and not on the status.
    if (!TableMoveToSection(filer, marker)) return filer->Status();
    *sectioned = true;
    return kStatusOk;
}

// The 70 value of a read: the dependency report in mode 3, then TableRecordApplyFlags with bit 32
// cleared. Answers the value.
int TrApplyReadFlags(TableRecordImpl* record, FilerStub* filer, int value, int dependentItem) {
    // A record is dependent when it says so or when its name carries a drawing name ("XREF|NAME").
    const bool dependent =
        record->dependent || (record->NameField() && std::strchr(record->NameField(), '|'));
    // A dependentItem of 0 switches the report off for kinds that have no such message. Otherwise
    // a layer already named "XREF|WALL" whose code 70 is 0 is reported in output mode 3, and the
    // read goes on. The name can only be judged here when code 2 came before code 70.
    if (dependentItem && filer->OutputMode() == 3 && dependent && !(value & kTableFlagDependent))
        TableReadReport(kTableReportDependentFlag, dependentItem, value);
    // With the built-in rule this leaves record->value at 0 whatever the file says. The value
    // returned to the kind's step still has all its bits.
    TableRecordApplyFlags(record, value & ~kTableFlagResolved);
    return value;
}

// Code 2: the name normalised and stored when acceptable, else report 32 with the kind's message.
void TrReadName(TableRecordImpl* record, const TypedValueNode& item, int (*acceptable)(const char*),
                int messageItem) {
    // The code-page mapping changes the text in place, so it works on a copy of the item's text. A
    // refused name is reported and not stored: the record keeps the name it had, yet the shared
    // reader still counts code 2 as seen.
    char* name = nullptr;
    if (StringHolderSet(TrItemText(item), &name) != kStatusOk) TableFilingFatal(__LINE__, kStatusOutOfMemory);
    StrMapCodePage(name);
    if (acceptable(name)) {
        record->StoreName(name);
    } else {
        TableReadReport(kTableReportInvalidName, messageItem, name);
    }
    StringHolderFree(&name);
}

// With allowBar 0 there is no exception for '|': the name goes to the rule as it stands.
int TrNameValidPlain(const char* name) {
    return NameIsValid(name, 0);
}
// With allowBar 1 the name of a dependent record, such as "XREF|NAME", is judged with its bar
// taken for an ordinary character.
int TrNameValidBar(const char* name) {
    return NameIsValid(name, 1);
}
// A leading '*' passes without a syntax check, since anonymous and space blocks have such names.
// The finer rules of BlockRecordImpl::CheckNewName do not run on this path, because TrReadName
// stores the name directly.
int TrNameAcceptBlock(const char* name) {
    return name[0] == '*' || NameIsValid(name, 0);
}
// The base layer's name is compared first, so it is accepted whatever the syntax rule or its hook
// would say.
int TrNameAcceptLayer(const char* name) {
    return std::strcmp(name, kLayerBaseName) == 0 || NameIsValid(name, 1);
}
// An empty name is accepted without asking the rule, and it still counts as a name for the
// required-code check.
int TrNameAcceptLinetype(const char* name) {
    return name[0] == '\0' || NameIsValid(name, 1);
}
// The empty name and the active viewport's name are accepted before the rule is asked. The
// comparison is exact, so the same word in another letter case goes to the rule.
int TrNameAcceptViewport(const char* name) {
    return name[0] == '\0' || std::strcmp(name, kViewportActiveName) == 0 || NameIsValid(name, 0);
}
// A text style's name can only be judged together with bit 1 of code 70, which may come after the
// name. Every name is therefore taken at first, and the end step of the text-style reader judges
// it once both are known.
int TrNameAcceptAny(const char*) {
    return 1;
}

// The end of a reader: 22 / 23 for a missing name or flags.
int TrCheckRequired(FilerStub* filer, bool named, bool flagged, bool needFlags) {
    // Asked only after the codes are used up, so 2 and 70 may come in either order. The name is
    // tested first: a record that lacks both is failed for its name.
    if (!named) return TableReadFail(filer, kTableMsgNoName);
    if (needFlags && !flagged) return TableReadFail(filer, kTableMsgNoFlags);
    return filer->Status();
}

// ---- The shared tagged reader -------------------------------------------------------------------------

// What the shared reader needs of a kind: its section, how a code 2 name is judged and reported, and
// whether code 70 is read (then also required at the end) with its dependency report item.
struct TrTaggedKind {
    const char* marker;
    int (*acceptName)(const char* name);
    int nameItem;
    // When this is false, a code 70 goes to the kind's item step like any other code and is not
    // asked for at the end.
    bool readsFlags;
    int dependentItem;
};

// An item step's answer to read on; any other answer ends the read with that status.
constexpr int kTrItemNext = -1;

// These empty steps serve kinds that have nothing to do at a given point, so TrReadTagged can call
// all four steps without testing for them.
inline void TrNoSection() {}
inline void TrNoFlags(int) {}
inline int TrNoItem(const TypedValueNode&) {
    return kTrItemNext;
}
inline int TrNoEnd(bool) {
    return kStatusOk;
}

// Every kind's tagged reader: the common part and the kind's section, then the codes up to the next
// record, then the required-code check. Code 2 (and code 70 when the kind reads flags) are taken here; the
// kind's steps add the rest: section() once the section is found, flags(value) with code 70's value as
// applied, item(item) for every other code (kTrItemNext to go on), end(named) after the codes (0 to go on).
template <class Section, class Flags, class Item, class End>
int TrReadTagged(TableRecordImpl* record, FilerStub* filer, const TrTaggedKind& kind, Section&& section,
                 Flags&& flags, Item&& item, End&& end) {
    bool sectioned = false;
    // Without the section the read ends here with a status that may be 0, and none of the kind's
    // steps run, so the fields of the kind keep their values.
    if (const int status = TrReadCommonAndSection(record, filer, kind.marker, &sectioned); !sectioned)
        return status;
    // Runs before the first code, which lets a kind clear or remember its old values: the linetype
    // empties its text area here, and the viewport notes its proportions.
    section();
    bool named = false;
    bool flagged = false;
    TypedValueNode node{};
    while (TableReadItem(filer, &node)) {
        if (node.item.code == kTableCodeName) {
            named = true;
            TrReadName(record, node, kind.acceptName, kind.nameItem);
            continue;
        }
        if (kind.readsFlags && node.item.code == kTableCodeFlags) {
            flagged = true;
            flags(TrApplyReadFlags(record, filer, node.item.value.int16, kind.dependentItem));
            continue;
        }
        // Any answer but kTrItemNext leaves at once, and 0 is such an answer. The end step and the
        // required-code check are then both passed over, so a step that only wants to ignore a
        // code must answer kTrItemNext.
        if (const int status = item(node); status != kTrItemNext) return status;
    }
    // TableReadItem answers 0 both at the end of the record and on a failed read. Only the filer's
    // status tells the two apart, so it is asked before the record is finished.
    if (filer->Status() != kStatusOk) return filer->Status();
    // The kind's end step comes before the required-code check. A viewport thus gets its width,
    // and a linetype its report on too few dashes, even when the record then fails because it has
    // no name.
    if (const int status = end(named); status != kStatusOk) return status;
    return TrCheckRequired(filer, named, flagged, kind.readsFlags);
}

// The tagged form of each kind.
constexpr TrTaggedKind kBlockTagged{kBlockRecordSubclassMarker, &TrNameAcceptBlock, kTableMsgBlockName, false,
                                    0};
constexpr TrTaggedKind kLayerTagged{kLayerRecordSubclassMarker, &TrNameAcceptLayer, kTableMsgLayerName, true,
                                    kTableMsgLayerDependent};
constexpr TrTaggedKind kTextStyleTagged{kTextStyleRecordSubclassMarker, &TrNameAcceptAny,
                                        kTableMsgTextStyleName, true, 0};
constexpr TrTaggedKind kLinetypeTagged{kLinetypeRecordSubclassMarker, &TrNameAcceptLinetype,
                                       kTableMsgLinetypeName, true, kTableMsgLinetypeDependent};
constexpr TrTaggedKind kViewTagged{kViewRecordSubclassMarker, &TrNameValidPlain, kTableMsgViewName, true, 0};
constexpr TrTaggedKind kUcsTagged{kUcsRecordSubclassMarker, &TrNameValidPlain, kTableMsgUcsName, true, 0};
constexpr TrTaggedKind kViewportTagged{kViewportRecordSubclassMarker, &TrNameAcceptViewport,
                                       kTableMsgViewportName, true, 0};
constexpr TrTaggedKind kAppIdTagged{kAppIdRecordSubclassMarker, &TrNameValidPlain, kTableMsgAppIdName, true,
                                    0};
constexpr TrTaggedKind kDimStyleTagged{kDimStyleRecordSubclassMarker, &TrNameValidBar, kTableMsgDimStyleName,
                                       true, 0};

// The owning table of a record, opened for read. A table open for write elsewhere (the usual case while
// records are added and named) is used as it stands and not closed: *opened tells. Null without owner or
// when the table cannot be had.
SymbolTableImpl* TrOwnerTable(TableRecordImpl* record, ApiObject** opened) {
    *opened = nullptr;
    const ObjectId owner = DbObjectGetOwnerId(record);
    if (owner == kNullObjectId) return nullptr;
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, owner, kOpenForRead, 0);
    if (status == kStatusOk) {
        *opened = object;
    } else if ((status != kStatusOpenForWrite && status != kStatusOpenForUndo) || !object) {
        // A refusal is usable only when it still handed out the object. In every other case there
        // is no table to search, and TrOwnerHasOtherNamed then finds no clash.
        return nullptr;
    }
    return SymbolTableImplOf(object);
}

// Used for objects that were just opened here for read. A close that fails ends the program
// instead of going on with an object left open.
void TrCloseOrFatal(ApiObject* object) {
    if (const int closed = ObjectClose(object); closed != kStatusOk) TableFilingFatal(__LINE__, closed);
}

// Whether the table holds a live record of that name other than the record itself.
bool TrOwnerHasOtherNamed(TableRecordImpl* record, const char* name) {
    ApiObject* opened = nullptr;
    SymbolTableImpl* table = TrOwnerTable(record, &opened);
    bool found = false;
    if (table) {
        ObjectId id = kNullObjectId;
        const ObjectId own = ObjectIdFromNode(record->Node());
        // The record's own id is left out, so giving a record the name it already has is no clash.
        // Without an owning table found stays false, and a record that is not in a table yet
        // cannot meet a duplicate.
        found = table->SymbolTableLookup(name, &id, 0, 0) == kStatusOk && id != own;
    }
    if (opened) TrCloseOrFatal(opened);
    return found;
}

// A database whose dependent layers keep their own linetype: none so far (external references are not
// loaded into a drawing of their own yet).
bool TrDatabaseKeepsDependentLinetypes(const ApiDatabase*) {
    // While this answers false, LayerResolveLinetype puts the dependent layers it settles on the
    // continuous linetype.
    return false;
}

// Looks a linetype name up in the database's linetype table → 0 and the id, or the failure.
int TrLookupLinetype(ApiDatabase* database, const char* name, ObjectId* outId) {
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) return kStatusNoDatabase;
    ApiSymbolTable* table = nullptr;
    // A linetype table that cannot be opened ends the program. A name that is not in the table is
    // an ordinary result, answered to the caller as a status.
    if (const int status = ObjectOpenAsTable(&table, db->TableId(kRecordKindLinetype), kOpenForRead, 0);
        status != kStatusOk) {
        TableFilingFatal(__LINE__, status);
    }
    int status = kStatusNameNotFound;
    if (SymbolTableImpl* impl = SymbolTableImplOf(table)) status = impl->SymbolTableLookup(name, outId, 0, 0);
    TrCloseOrFatal(table);
    return status;
}

}  // namespace table_record_filing_detail

using namespace table_record_filing_detail;

// ---- Messages and reader helpers ---------------------------------------------------------------------

char* TableMessageText(int item, char* out) {
    // The bounds keep an unknown item number from reading past the array: anything outside 1 to 29
    // gets an empty text to fall back on. The caller's buffer must hold kTableMessageSize bytes.
    const char* fallback = item > 0 && item < kTableBuiltInCount ? kTableBuiltInTexts[item] : "";
    return MsgTextCopyOr(kTableMessageGroup, item, fallback, out, kTableMessageSize);
}

int TableMoveToSection(FilerStub* filer, const char* marker) {
    return GroupCodeSubclassAccept(filer, marker);
}

int TableReadItem(FilerStub* filer, TypedValueNode* item) {
    // Set before the read because the reader loops use one node again and again. Without it, a
    // read that delivers nothing could be taken for the previous item.
    item->item.code = kNoGroupCode;
    if (filer->ReadNext(item) != kStatusOk || item->item.code == kNoGroupCode) return 0;
    const int code = item->item.code;
    if (code == kGroupCodeRecordType || code == kGroupCodeSubclass || code == kGroupCodeExtendedData ||
        code == kGroupCodeApplication) {
        // A filer that does not stop at the structure: the item belongs to what follows.
        filer->PushBack();
        // The item is back in the filer for the next reader, so its code is wiped from this node.
        // In this way the marker that ends the common section is still there when the kind looks
        // for its own section.
        item->item.code = kNoGroupCode;
        return 0;
    }
    return 1;
}

// The message is formatted first and then passed as the argument of a "%s", so a percent sign
// inside a record name is not taken for a conversion. The answer is that of the filer's Report,
// and a reader returns it to end the read. The arguments must fit the conversions of the item's
// text.
int TableReadFail(FilerStub* filer, int item, ...) {
    char text[kTableMessageSize];
    va_list args;
    va_start(args, item);
    TableMessageFormat(text, item, args);
    va_end(args);
    return filer->Report(kStatusUnexpectedGroupCode, "%s", text);
}

// The mild counterpart of TableReadFail: the text goes to the sink and the filer's status is not
// touched, so the caller decides whether to read on. The arguments must fit the item's text here
// too.
void TableReadReport(int report, int item, ...) {
    char text[kTableMessageSize];
    va_list args;
    va_start(args, item);
    TableMessageFormat(text, item, args);
    va_end(args);
    g_tableSink(report, text);
}

// Answers the sink that was in force, so a caller can put it back later. Null does not silence the
// reports, it brings back the console.
TableReportSink TableReportSinkSet(TableReportSink sink) {
    const TableReportSink old = g_tableSink;
    g_tableSink = sink ? sink : &TableDefaultSink;
    return old;
}

// ---- Hooks -------------------------------------------------------------------------------------------

NameIsValidHook NameIsValidHookSet(NameIsValidHook hook) {
    // The former hook is answered so that it can be restored. Null returns to the built-in rule.
    const NameIsValidHook old = g_nameIsValid;
    g_nameIsValid = hook;
    return old;
}

// A hook is asked first, even for a null name; the built-in rule refuses null. The copy is made
// only for a name that really contains a '|' and may do so. "XREF|WALL" is judged as "XREF_WALL"
// with allowBar 1, and as it stands with allowBar 0.
int NameIsValid(const char* name, int allowBar) {
    if (g_nameIsValid) return g_nameIsValid(name, allowBar);
    if (!name) return 0;
    if (!allowBar || !std::strchr(name, '|')) return DictionaryNameValid(name);
    // '|' separates a dependent record's drawing name from its own name: test both sides.
    char* copy = nullptr;
    // Without memory for the copy the name counts as invalid, since this function has no status to
    // answer.
    if (StringHolderSet(name, &copy) != kStatusOk) return 0;
    for (char* p = copy; *p; ++p) {
        if (*p == '|') *p = '_';
    }
    const int valid = DictionaryNameValid(copy);
    StringHolderFree(&copy);
    return valid;
}

TableRecordApplyFlagsHook TableRecordApplyFlagsHookSet(TableRecordApplyFlagsHook hook) {
    const TableRecordApplyFlagsHook old = g_applyFlags;
    g_applyFlags = hook;
    return old;
}

void TableRecordApplyFlags(TableRecordImpl* record, int flags) {
    if (g_applyFlags) {
        g_applyFlags(record, flags);
        return;
    }
    // The writer is notified before the first field changes. The three fields then follow the
    // given value alone, so a bit that is not set clears its field instead of leaving it.
    DbObjectNotifyWriter(record, 1, 1, kUndoKindSetter);
    record->referenced = (flags & kTableFlagReferenced) ? 1 : 0;
    record->value = (flags & kTableFlagResolved) ? 1 : 0;
    record->dependent = (flags & kTableFlagDependent) ? 1 : 0;
}

// ---- Common part -------------------------------------------------------------------------------------

int TableRecordWriteBinary(TableRecordImpl* record, FilerBase* filer) {
    // The order of the calls is the layout of the common part in the stream, and the fields of
    // each kind come after it. A failed header stops the record at once. The later writes are not
    // tested one by one: the filer's status at the end answers for them.
    if (DbObjectWriteHeader(record, filer) != kStatusOk) return filer->Status();
    filer->WriteString(record->NameField() ? record->NameField() : "");
    TrWriteFlag(filer, record->referenced);
    filer->WriteInt16(static_cast<std::int16_t>(record->value));
    TrWriteFlag(filer, record->dependent);
    filer->WriteHardPointerId(record->dependencyBlockId);
    return filer->Status();
}

// Puts out only the header codes and the marker of the common section. The name and code 70 come
// from the kind's writer, under the kind's own marker, which is where TrReadTagged looks for them.
int TableRecordWriteTagged(TableRecordImpl* record, FilerStub* filer) {
    if (const int status = DbObjectWriteHeaderCodes(record, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kTableRecordSubclassMarker);
    return filer->Status();
}

int TableRecordReadTagged(TableRecordImpl* record, FilerStub* filer) {
    if (const int status = DbObjectReadHeaderCodes(record, filer); status != kStatusOk) return status;
    if (!TableMoveToSection(filer, kTableRecordSubclassMarker)) return filer->Status();
    TypedValueNode item{};
    // The codes of the common section are read and dropped. The loop ends at the next structure
    // item, which TableReadItem puts back so that the kind's marker can still be found.
    while (TableReadItem(filer, &item)) {
    }
    // A record that was read from tagged form starts as not resolved, whatever it held before. An
    // early return above leaves the old value.
    record->value = 0;
    return filer->Status();
}

// The clash is looked for first, so a name that is both taken and malformed answers the duplicate
// status. A null or empty name skips the lookup but still goes to the syntax rule when that is
// asked for. The rule is asked with '|' allowed.
int TableRecordCheckName(TableRecordImpl* record, const char* name, int checkDuplicate, int checkSyntax) {
    if (checkDuplicate && name && name[0] != '\0' && TrOwnerHasOtherNamed(record, name))
        return kStatusDuplicateRecordName;
    if (checkSyntax && !NameIsValid(name, 1)) return kStatusBadArgument;
    return kStatusOk;
}

// Answers an error only when both databases are known and differ. A null id, an object that cannot
// be opened, and an object or record without a database all pass, because there is nothing to
// compare. A caller that needs the object to exist must test that itself, as DimStyleResolve does.
int TableRecordCheckReference(TableRecordImpl* record, ObjectId id) {
    if (id == kNullObjectId) return kStatusOk;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 1) != kStatusOk) return kStatusOk;
    const DbObjectImpl* impl = ObjectImpl(object);
    ApiDatabase* other = impl ? impl->Database() : nullptr;
    ApiDatabase* own = record->Database();
    TrCloseOrFatal(object);
    return other && own && other != own ? kStatusOtherDatabase : kStatusOk;
}

int BlockRecordCopyHeader(BlockRecordImpl* block, const BlockRecordImpl* from) {
    // The refusal comes before the notification, so a block with this bit set is neither announced
    // as changed nor altered.
    if (block->word0 & 1) return 1;
    DbObjectNotifyWriter(block, 1, 1, kUndoKindSetter);
    // Stored directly and not through SetName, so the name of the source is taken over without the
    // checks for clashes and syntax.
    block->StoreName(from->NameField());
    block->basePoint = from->basePoint;
    // The entity list is emptied (the entities stay with the record they came from).
    block->firstEntityId = kNullObjectId;
    block->lastEntityId = kNullObjectId;
    return 0;
}

// Asked before the first code goes out, so a skipped record leaves nothing behind in the file.
// Dependent records are left out in output mode 0 only; the status tells the caller that this one
// was not written.
int TableRecordSkipTagged(const TableRecordImpl* record, FilerStub* filer) {
    return record->dependent && filer->OutputMode() == 0 ? kStatusDependentNotWritten : kStatusOk;
}

// A name of exactly kTableRecordNameMax bytes passes and one byte more is refused. Bytes are
// counted, not characters, and without the zero byte. Null passes.
int TableRecordNameLengthCheck(const char* name) {
    return name && std::strlen(name) > static_cast<std::size_t>(kTableRecordNameMax) ? kStatusNameTooLong
                                                                                      : kStatusOk;
}

// Works on a copy because both the code-page mapping and CheckNewName may change the text. With X
// a letter of the anonymous list, a block at position 12 given "*X12" gets "*X" back from its
// check, and that is what StoreName receives. A failed check leaves the old name in place. Null is
// taken as the empty name, and the kind's check decides whether that will do.
int TableRecordImpl::SetName(const char* name) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    const char* given = name ? name : "";
    if (const int status = TableRecordNameLengthCheck(given); status != kStatusOk) return status;
    char* copy = nullptr;
    if (const int status = StringHolderSet(given, &copy); status != kStatusOk) return status;
    StrMapCodePage(copy);
    int status = CheckNewName(copy);
    if (status == kStatusOk) status = StoreName(copy);
    StringHolderFree(&copy);
    return status;
}

// The rule for kinds that bring none of their own: no other record of that name in the owning
// table, and valid syntax with '|' allowed. An override may also shorten the text it is given.
int TableRecordImpl::CheckNewName(char* name) {
    return TableRecordCheckName(this, name, 1, 1);
}

// Only taking back an erasure needs the name check. If DOOR is erased and a new DOOR is added,
// bringing the first one back would leave two live records of one name, so it is refused. Plain
// erasing and records without a name go straight to the base class.
int TableRecordImpl::Erase(int flag) {
    if (!flag && IsErased()) {
        char* name = nullptr;
        if (GetName(&name) == kStatusOk && name && name[0] != '\0' && TrOwnerHasOtherNamed(this, name)) {
            StringHolderFree(&name);
            return kStatusNameClashOnUnerase;
        }
        // GetName hands out a text that belongs to the caller, so it is freed here as well as on
        // the way out above.
        StringHolderFree(&name);
    }
    return DbObjectImpl::Erase(flag);
}

int TableRecordImpl::WriteBinary(FilerBase* filer) {
    return TableRecordWriteBinary(this, filer);
}

int TableRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    return TableRecordWriteTagged(this, filer);
}

int TableRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TableRecordReadTagged(this, filer);
}

// ---- Block records -----------------------------------------------------------------------------------

int BlockRecordImpl::CheckNewName(char* name) {
    // An empty name is accepted only while the record has none. A block that has a name cannot be
    // made nameless.
    if (name[0] == '\0') return NameField() && NameField()[0] != '\0' ? kStatusBadArgument : kStatusOk;
    // The place in the table decides before the spelling does: the records at the model-space and
    // paper-space positions can have only their own fixed names, compared exactly.
    const int position = TableRecordIndex(this);
    if (position == kBlockPositionModelSpace)
        return std::strcmp(name, kBlockModelSpaceName) == 0 ? kStatusOk : kStatusBadArgument;
    if (position == kBlockPositionPaperSpace)
        return std::strcmp(name, kBlockPaperSpaceName) == 0 ? kStatusOk : kStatusBadArgument;
    if (name[0] != '*') return TableRecordCheckName(this, name, 1, 1);
    // The test for the zero byte is needed because strchr also finds the zero that ends the letter
    // list. Without it a bare "*" would be taken for an anonymous name.
    if (name[1] != '\0' && std::strchr(kAnonymousBlockLetters, name[1])) {
        const std::size_t length = std::strlen(name);
        const std::size_t numberAt = name[2] == kNameDoubleByteMark ? 6 : 2;
        // A marked name of fewer than six characters is cut at its own end, so rest then points at
        // the zero byte and not beyond it.
        const std::size_t cut = numberAt < length ? numberAt : length;
        const char* rest = name + cut;
        if (rest[0] != '\0') {
            long number = 0;
            for (const char* p = rest; *p; ++p) {
                // The bound is tested before the next digit is added, so number never exceeds
                // 100000 * 10 + 9 = 1000009 and cannot overflow, however many digits follow.
                if (*p < '0' || *p > '9' || number > 100000) return kStatusBadArgument;
                number = number * 10 + (*p - '0');
            }
            // A number is taken only when it is the record's own place in the table: "*X12" passes
            // at position 12 and is a bad argument at position 13.
            if (number != position) return kStatusBadArgument;
        }
        // The caller's text is cut in place, so SetName stores only the stem. The digits add
        // nothing, since they have just been found equal to the position. flags[0] marks the block
        // as anonymous.
        name[cut] = '\0';
        flags[0] = 1;
        return kStatusOk;
    }
    if (name[1] != '\0' && std::strchr(kSpaceBlockLetters, name[1])) {
        // A space name can be given only to a record that has no position, and then it must be one
        // of the two exact names. Records at the two space positions were already settled above.
        if (position != -1) return kStatusBadArgument;
        return std::strcmp(name, kBlockModelSpaceName) == 0 || std::strcmp(name, kBlockPaperSpaceName) == 0
                   ? kStatusOk
                   : kStatusBadArgument;
    }
    return kStatusBadArgument;
}

namespace table_record_filing_detail {

// The live ends of a block record's entity list: an erased end is passed over to the nearest live entity
// in from it (null when every entity is erased). An erased entity is not written to a file, so an end
// that names one would leave the reader a list that starts or ends at nothing and loses every entity of
// it. Ends that are live are taken as they are, without loading anything. → 0, or the status of a chain
// that cannot be stepped.
int BlockLiveEnds(EntityContainer* entities, ObjectId* first, ObjectId* last) {
    // The first pass settles the first end by stepping forwards, the second settles the last end
    // by stepping backwards. In a chain A, B, C, D with A and D erased, the ends become B and C.
    // The record's own fields do not change, because the caller passes copies.
    for (const int backwards : {0, 1}) {
        ObjectId* end = backwards ? last : first;
        const HandleNode* node = ObjectIdToNode(*end);
        if (!node || !HandleNodeIsErased(node)) continue;
        EntityReader reader;
        EntityReaderStart(&reader, entities);
        ObjectId id = kNullObjectId;
        if (const int step = EntityReaderStepChecked(&reader, entities, backwards, 1, &id); step != kStatusOk)
            return step;
        *end = id;
    }
    return kStatusOk;
}

}  // namespace table_record_filing_detail

// The flags go out before the entity ids because they decide what follows: with flags[2] or
// flags[3] set, the two ends of the entity list are left out, except in an undo snapshot, which
// has them in every case. The begin marker comes before the ends and the end marker after them.
// The order of the calls is the layout of the record.
int BlockRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    for (const std::int32_t flag : flags) TrWriteFlag(filer, flag);
    TrWriteStateId(filer, beginId);
    if ((flags[2] == 0 && flags[3] == 0) || filer->Kind() == kFilerKindUndoSnapshot) {
        const int kind = filer->Kind();
        // False for the three kinds of filer that get the two ends exactly as the record holds
        // them. It also decides whether a container may be made and whether the chain between the
        // ends is handed over, so a new kind of filer has to be placed here on purpose.
        const bool walksList =
            kind != kFilerKindUndoSnapshot && kind != kFilerKindNoOwner && kind != kFilerKindFullState;
        // A record added to a database by the object copy (not read in, not appended to) has no container
        // yet, only its filed ends: the container is made here, so that the write names the chain between
        // the ends too and not the ends alone.
        EntityContainer* list = walksList && Node() ? EntityList() : entities.get();
        // Undo and full-state records keep the ends as they are (erased entities come back with them);
        // every other write names the live ends, as the entity container's filing does.
        ObjectId firstLive = firstEntityId;
        ObjectId lastLive = lastEntityId;
        if (list && list->Attached() && walksList) {
            if (const int status = BlockLiveEnds(list, &firstLive, &lastLive);
                status != kStatusOk) {
                filer->SetStatus(status);
                return status;
            }
        }
        TrWriteStateId(filer, firstLive);
        TrWriteStateId(filer, lastLive);
        // The record owns every live entity, not only the two ends: as in the entity container's filing,
        // the object writer's second list carries the ones between the first and the last, so that a walk
        // over owned references (the save) reaches them.
        ObjectReader* collector = KindCast<ObjectReader>(filer);
        // Only an object reader can collect the entities between the ends. For any other filer the
        // cast gives null, and the two ids just written are all it gets.
        const bool listsChain = collector && list && list->Attached() && walksList;
        if (listsChain && collector->StepsChains()) {
            // The save steps the chain as it writes the entities: each is loaded once, not twice. The two
            // ends, which it writes before the chain, are checked here as the walk would check them.
            for (const ObjectId end : {firstLive, lastLive}) {
                const HandleNode* node = ObjectIdToNode(end);
                if (!node || HandleNodeIsErased(node)) continue;
                if (const int step = EntityChainStepStatus(end); step != kStatusOk) {
                    filer->SetStatus(step);
                    return step;
                }
            }
            if (const int status = ObjectFilerAddChain(collector, EntityContainerOwnerId(list),
                                                       firstLive, lastLive);
                status != kStatusOk)
                return status;
        } else if (listsChain) {
            RefList live;
            EntityReader reader;
            EntityReaderStart(&reader, list);
            // An entity that did not read (a damaged file opened normally) breaks the chain: the write
            // fails, and the save with it, keeping the old file.
            ObjectId id = kNullObjectId;
            // Steps with the same arguments as BlockLiveEnds, so the erased entities are passed
            // over here too and the walk agrees with the ends already written.
            int step = EntityReaderStepChecked(&reader, list, 0, 1, &id);
            for (; step == kStatusOk && id != kNullObjectId;
                 step = EntityReaderStepChecked(&reader, list, 0, 1, &id)) {
                // The two ends are owned through the ids just written.
                if (id == firstLive || id == lastLive) continue;
                if (RefListAppend(&live, id, kRefHardOwner) != kStatusOk) {
                    filer->SetStatus(kStatusOutOfMemory);
                    return kStatusOutOfMemory;
                }
            }
            // A failed step ends the loop just as the end of the chain does, and only step tells
            // them apart. On a failure the references gathered so far are not handed over.
            if (step != kStatusOk) {
                filer->SetStatus(step);
                return step;
            }
            if (const int status = ObjectFilerAddRefList(collector, &live); status != kStatusOk)
                return status;
        }
    }
    TrWriteStateId(filer, endId);
    filer->WritePoint3(basePoint);
    filer->WriteString(text ? text : "");
    // This word belongs to the full-state form alone, so a reader must ask for it under the same
    // condition.
    if (filer->Kind() == kFilerKindFullState) filer->WriteInt32(lastWord);
    return filer->Status();
}

int BlockRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    // Dependent blocks are left out in every output mode, while TableRecordSkipTagged leaves out
    // the dependent records of other kinds in mode 0 only.
    if (dependent) return kStatusDependentNotWritten;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kBlockRecordSubclassMarker);
    char* name = nullptr;
    if (const int status = GetName(&name); status != kStatusOk) return status;
    filer->WriteGroupText(kTableCodeName, name);
    StringHolderFree(&name);
    if (filer->OutputMode() == 3) filer->WriteGroupId(360, &beginId);
    return filer->Status();
}

// Takes only the name from the section. kBlockTagged does not read code 70, so the flags of the
// block keep their values, and any other code is passed over.
int BlockRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TrReadTagged(this, filer, kBlockTagged, TrNoSection, TrNoFlags, TrNoItem, TrNoEnd);
}

int BlockRecordCheck(BlockRecordImpl* block) {
    const char* name = block->NameField() ? block->NameField() : "";
    // Blocks with flags[2] or flags[3] set, and dependent ones, may be without their markers. Any
    // other block needs both ids.
    if (!block->flags[2] && !block->flags[3] && !block->dependent &&
        (block->beginId == kNullObjectId || block->endId == kNullObjectId)) {
        char text[kTableMessageSize];
        TableMessageText(kTableMsgBlockMarkers, text);
        ConsolePrint(text, name);
        ConsolePrint("\n");
        return kStatusBlockMarkerMissing;
    }
    // Brings a loaded anonymous name back to the stem that CheckNewName would store, "*X12" to
    // "*X". The digits are simply dropped here and not compared with the record's position.
    if (name[0] == '*' && name[1] != '\0' && std::strchr(kAnonymousBlockLetters, name[1])) {
        const std::size_t cut = name[2] == kNameDoubleByteMark ? 6 : 2;
        if (std::strlen(name) > cut) {
            char* copy = nullptr;
            if (StringHolderSet(name, &copy) != kStatusOk) return kStatusOutOfMemory;
            copy[cut] = '\0';
            const int status = block->StoreName(copy);
            StringHolderFree(&copy);
            block->CacheIndex(-1);
            return status;
        }
    }
    return kStatusOk;
}

// ---- Layer records -----------------------------------------------------------------------------------

int LayerRecordImpl::CheckNewName(char* name) {
    // The record at position 0 is the base layer and cannot be given another name. The comparison
    // is exact, so a different letter case is refused as well.
    const int position = TableRecordIndex(this);
    if (position == 0 && std::strcmp(name, kLayerBaseName) != 0) return kStatusBadArgument;
    if (const int status = TableRecordCheckName(this, name, 1, 1); status != kStatusOk) return status;
    // Set only after the checks, so a refused name leaves word as it was.
    if (std::strcmp(name, kLayerDimPointsName) == 0) word = 1;
    return kStatusOk;
}

int LayerRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    for (const std::int32_t flag : flags) TrWriteFlag(filer, flag);
    if (filer->Status() != kStatusOk) return filer->Status();
    if (const int status = ColorValueWrite(&color, filer); status != kStatusOk) return status;
    filer->WriteHardPointerId(linetypeId);
    return filer->Status();
}

int LayerRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kLayerRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    // flags[1] is not among these bits, because it travels as the sign of code 62. The reader
    // takes bits 1, 2 and 4 back into flags[0], flags[2] and flags[3].
    const int own = (flags[0] ? 1 : 0) | (flags[2] ? 2 : 0) | (flags[3] ? 4 : 0);
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, own));
    const int index = color.Get();
    // Colour 7 with flags[1] set goes out as -7. The reader makes it 7 again and sets the flag
    // from the sign.
    filer->WriteGroupInt16(62, static_cast<std::int16_t>(flags[1] ? -index : index));
    if (!TrDatabaseKeepsDependentLinetypes(Database()) && dependent && filer->OutputMode() == 0) {
        filer->WriteGroupText(6, kLinetypeContinuousName);
        return filer->Status();
    }
    // A linetype that cannot be opened or named (none, erased away, a damaged drawing) fails the record
    // with its status instead of ending the program.
    ApiTableRecord* linetype = nullptr;
    if (const int status = ObjectOpenAsTableRecord(&linetype, linetypeId, kOpenForRead, 1);
        status != kStatusOk) {
        filer->SetStatus(status);
        return filer->Status();
    }
    TableRecordImpl* impl = TableRecordImplOf(linetype);
    char* name = nullptr;
    // The id may lead to a record of another kind. That answers the wrong-class status, so the
    // name of, say, a layer is not written as a linetype.
    int status = impl && impl->Kind() == kRecordKindLinetype ? impl->GetName(&name) : kStatusWrongClass;
    if (status == kStatusOk) TrWriteCutText(filer, 6, name);
    StringHolderFree(&name);
    // The linetype is closed whether or not its name was written. A failure to close is taken up
    // only when nothing failed before it, so the first cause is the one reported.
    if (const int closed = ObjectClose(linetype); status == kStatusOk) status = closed;
    if (status != kStatusOk) filer->SetStatus(status);
    return filer->Status();
}

int LayerRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TrReadTagged(
        this, filer, kLayerTagged, TrNoSection,
        [&](int value) {
            flags[0] = (value & 1) ? 1 : 0;
            flags[2] = (value & 2) ? 1 : 0;
            flags[3] = (value & 4) ? 1 : 0;
        },
        [&](const TypedValueNode& item) {
            switch (item.item.code) {
                case 62: {
                    const int value = item.item.value.int16;
                    flags[1] = value < 0 ? 1 : 0;
                    color.Set(value < 0 ? -value : value);
                    break;
                }
                case 6:
                    // Only the name is noted while reading, and the id is cleared so that it
                    // cannot contradict the name. LayerResolveLinetype looks the name up later,
                    // when the linetypes are there to be found.
                    StringHolderAssign(TrItemText(item), &linetypeName);
                    linetypeId = kNullObjectId;
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        TrNoEnd);
}

int LayerRecordImpl::ResolveAfterLoad() {
    return LayerResolveLinetype(this);
}

// Takes the linetype from the name that was read, else from the id, else the continuous one. A
// name that is not found is reported on the console and leaves the layer's id unchanged. The noted
// name is freed on every path, so a second call goes by the id.
int LayerResolveLinetype(LayerRecordImpl* layer) {
    ApiDatabase* database = layer->Database();
    int status = kStatusOk;
    ObjectId id = kNullObjectId;
    if (layer->linetypeName) {
        // The name is mapped as TrReadName maps the names of records. Otherwise the lookup would
        // compare two different forms of the same text.
        StrMapCodePage(layer->linetypeName);
        if (TrLookupLinetype(database, layer->linetypeName, &id) != kStatusOk) {
            char text[kTableMessageSize];
            TableMessageText(kTableMsgLayerLinetype, text);
            ConsolePrint(text, layer->linetypeName, layer->NameField() ? layer->NameField() : "");
            ConsolePrint("\n");
            status = kStatusLayerLinetypeNotFound;
        }
    } else if (layer->linetypeId == kNullObjectId) {
        if (TrLookupLinetype(database, kLinetypeContinuousName, &id) != kStatusOk)
            status = kStatusLayerLinetypeNotFound;
    } else {
        id = layer->linetypeId;
    }
    // Replaces the id found above for a dependent layer. Its own linetype name must still have
    // been found first, since an unknown name skips this step and is answered as an error.
    if (status == kStatusOk && !TrDatabaseKeepsDependentLinetypes(database) && layer->dependent) {
        if (TrLookupLinetype(database, kLinetypeContinuousName, &id) != kStatusOk)
            status = kStatusLayerLinetypeNotFound;
    }
    // The setter is called only for a real change; a layer that already has the right linetype is
    // not touched.
    if (status == kStatusOk && id != layer->linetypeId) layer->SetLinetypeId(id);
    StringHolderFree(&layer->linetypeName);
    return status;
}

// ---- Text-style records ------------------------------------------------------------------------------

int TextStyleRecordImpl::CheckNewName(char* name) {
    // flags[0] marks a shape-file style, whose name is not held to the syntax rule. The search for
    // a clash stays, but it passes over empty names, so several styles may be without a name.
    return TableRecordCheckName(this, name, 1, flags[0] ? 0 : 1);
}

int TextStyleRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    for (const std::int32_t flag : flags) TrWriteFlag(filer, flag);
    filer->WriteDouble(fixedHeight);
    filer->WriteDouble(widthFactor);
    filer->WriteDouble(obliqueAngle);
    // Only the low byte of flagWord is filed; code 71 is cut to the same byte in both directions.
    filer->WriteByte(static_cast<std::uint8_t>(flagWord));
    filer->WriteDouble(lastHeight);
    filer->WriteString(fontFile ? fontFile : "");
    filer->WriteString(bigFontFile ? bigFontFile : "");
    return filer->Status();
}

int TextStyleRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kTextStyleRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, (flags[0] ? 1 : 0) | (flags[1] ? 4 : 0)));
    filer->WriteGroupReal(40, fixedHeight, -1);
    filer->WriteGroupReal(41, widthFactor, -1);
    filer->WriteGroupReal(50, obliqueAngle, -1);
    filer->WriteGroupInt16(71, static_cast<std::int16_t>(flagWord & 0xFF));
    filer->WriteGroupReal(42, lastHeight, -1);
    TrWriteCutText(filer, 3, fontFile);
    TrWriteCutText(filer, 4, bigFontFile);
    return filer->Status();
}

int TextStyleRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TrReadTagged(
        this, filer, kTextStyleTagged, TrNoSection,
        [&](int value) {
            flags[0] = (value & 1) ? 1 : 0;
            flags[1] = (value & 4) ? 1 : 0;
        },
        [&](const TypedValueNode& item) {
            const TypedValueData& v = item.item.value;
            switch (item.item.code) {
                case 40:
                    fixedHeight = v.real;
                    break;
                case 41:
                    widthFactor = v.real;
                    break;
                case 50:
                    obliqueAngle = NormalizeAngle(v.real);
                    break;
                case 71:
                    flagWord = static_cast<std::uint16_t>(v.int16 & 0xFF);
                    break;
                case 42:
                    lastHeight = v.real;
                    break;
                case 3:
                    StringHolderAssign(TrItemText(item), &fontFile);
                    break;
                case 4:
                    StringHolderAssign(TrItemText(item), &bigFontFile);
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        [&](bool named) {
            // The two sorts of style have opposite rules: one that names a shape file should have
            // no name, any other needs a valid one. The name is already stored and a report does
            // not take it back. named is tested so that a record without code 2 gets only the
            // error of the required-code check.
            const char* name = NameField() ? NameField() : "";
            if (flags[0] && name[0] != '\0') {
                TableReadReport(kTableReportShapeFileName, kTableMsgShapeFileName, name);
            } else if (!flags[0] && named && !NameIsValid(name, 0)) {
                TableReadReport(kTableReportInvalidName, kTableMsgTextStyleName, name);
            }
            return kStatusOk;
        });
}

// ---- Fourth-kind records -----------------------------------------------------------------------------

// No syntax rule; a name in use is refused (95) as the table's add refuses it.
int FourthRecordImpl::CheckNewName(char* name) {
    return TableRecordCheckName(this, name, 1, 0);
}

int FourthRecordImpl::ReadBinary(FilerBase* filer) {
    // Reads in exactly the order in which WriteBinary writes: flags, reals, shorts, words[0],
    // text. The loops cover whole arrays, so changing the size of an array changes the layout on
    // both sides.
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    for (std::int32_t& flag : flags) TrReadFlag(filer, &flag);
    for (double& real : reals) filer->ReadDouble(&real);
    for (std::uint16_t& value : shorts) filer->ReadUInt16(&value);
    filer->ReadInt32(&words[0]);
    filer->ReadString(&text);
    return filer->Status();
}

int FourthRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    for (const std::int32_t flag : flags) TrWriteFlag(filer, flag);
    for (const double real : reals) filer->WriteDouble(real);
    for (const std::uint16_t value : shorts) filer->WriteUInt16(value);
    filer->WriteInt32(words[0]);
    filer->WriteString(text ? text : "");
    return filer->Status();
}

// ---- Linetype records --------------------------------------------------------------------------------

int LinetypeRecordImpl::CheckNewName(char* name) {
    const int position = TableRecordIndex(this);
    // The three built-in linetypes sit at fixed positions and accept nothing but their own exact
    // names. Any other name answers the duplicate status there, even when no other record has it.
    const char* reserved = position == kLinetypePositionContinuous ? kLinetypeContinuousName
                           : position == kLinetypePositionByBlock  ? kLinetypeByBlockName
                           : position == kLinetypePositionByLayer  ? kLinetypeByLayerName
                                                                   : nullptr;
    if (reserved) return std::strcmp(name, reserved) == 0 ? kStatusOk : kStatusDuplicateRecordName;
    return TableRecordCheckName(this, name, 1, 1);
}

int LinetypeRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    filer->WriteString(description ? description : "");
    filer->WriteDouble(patternLength);
    filer->WriteByte(alignment);
    // The count goes out before the dashes because nothing else in the stream tells where they
    // end.
    filer->WriteByte(dashCount);
    for (int i = 0; i < dashCount; ++i) {
        const LinetypeDash& dash = dashes[i];
        filer->WriteDouble(dash.length);
        filer->WriteHardPointerId(dash.textStyleId);
        filer->WriteInt16(dash.shapeNumber);
        filer->WritePoint2(dash.offset);
        filer->WriteDouble(dash.scale);
        filer->WriteDouble(dash.rotation);
        filer->WriteInt16(dash.flags);
    }
    // The whole area is written and not just its used part, since text dashes refer to their texts
    // by byte offset and the offsets must stay true.
    filer->WriteBytes(textArea, sizeof textArea);
    return filer->Status();
}

int LinetypeRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kLinetypeRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, 0));
    TrWriteCutText(filer, 3, description);
    filer->WriteGroupInt16(72, alignment);
    filer->WriteGroupInt16(73, dashCount);
    filer->WriteGroupReal(40, patternLength, -1);
    for (int i = 0; i < dashCount; ++i) {
        const LinetypeDash& dash = dashes[i];
        filer->WriteGroupReal(49, dash.length, -1);
        filer->WriteGroupInt16(74, dash.flags);
        // A plain dash consists of codes 49 and 74 alone, and LinetypeDashReadTagged stops at a 74
        // of 0 in the same way.
        if (dash.flags == 0) continue;
        filer->WriteGroupInt16(75, dash.shapeNumber);
        filer->WriteGroupId(340, &dash.textStyleId);
        filer->WriteGroupReal(46, dash.scale, -1);
        filer->WriteGroupReal(50, dash.rotation, -1);
        filer->WriteGroupReal(44, dash.offset.x, -1);
        filer->WriteGroupReal(45, dash.offset.y, -1);
        // With bit 2 the dash shows a text, and shapeNumber is then the byte offset of that text
        // in textArea instead of the number of a shape.
        if (dash.flags & 2) {
            const int at = dash.shapeNumber;
            const bool inside = at >= 0 && static_cast<std::size_t>(at) < sizeof textArea;
            // One byte longer than the area and filled with zeros, so a text that runs up to the
            // last byte of the area still ends. An offset outside the area leaves the buffer
            // empty, and an empty text is written.
            char text[kLinetypeTextAreaSize + 1] = {};
            if (inside) std::memcpy(text, textArea + at, sizeof textArea - static_cast<std::size_t>(at));
            filer->WriteGroupText(9, text);
        }
    }
    return filer->Status();
}

int LinetypeTextAreaAppend(LinetypeRecordImpl* record, const char* text) {
    // The first free place: after the last text and its zero byte.
    std::size_t end = sizeof record->textArea;
    while (end > 0 && record->textArea[end - 1] == 0) --end;
    // end is the place just behind the last character, and one more steps over its zero byte. With
    // "GAS" stored at 0, end is 3 and the next text starts at 4; an empty area gives 0. This
    // relies on everything behind the last text being zero.
    const std::size_t at = end == 0 ? 0 : end + 1;
    const std::size_t length = std::strlen(text);
    // The zero byte has to fit too. The answer -1 leaves the area unchanged.
    if (at + length + 1 > sizeof record->textArea) return -1;
    std::memcpy(record->textArea + at, text, length + 1);
    return static_cast<int>(at);
}

namespace table_record_filing_detail {

// Reads the next item and checks its code; a different or absent code ends the dash with (676, 27).
int TrExpectDashItem(FilerStub* filer, TypedValueNode* item, std::int16_t code) {
    if (TableReadItem(filer, item) && item->item.code == code) return 1;
    TableReadFail(filer, kTableMsgDashCode, static_cast<int>(code));
    return 0;
}

// Sets the dash count (0..12), making a new dash array when it changes → 0, or 6 when the array cannot be
// made (the record keeps its old dashes).
int TrLinetypeSetDashCount(LinetypeRecordImpl* record, int count) {
    if (count < 0 || count > kLegacyDashMax) return kStatusBadArgument;
    // An unchanged count keeps the array with its contents. That does no harm to a read, because
    // each dash is reset as it is read.
    if (count == record->dashCount) return kStatusOk;
    // The new array is complete before the old one is freed, which is what keeps the old dashes
    // when memory runs out. A count of 0 needs no array and leaves dashes null.
    LinetypeDash* fresh = nullptr;
    if (count > 0) {
        fresh = static_cast<LinetypeDash*>(MemAlloc(sizeof(LinetypeDash) * static_cast<std::size_t>(count)));
        if (!fresh) return kStatusOutOfMemory;
        for (int i = 0; i < count; ++i) {
            LinetypeDashInit(&fresh[i]);
            fresh[i].scale = 1.0;
        }
    }
    MemFreeAndNull(&record->dashes);
    record->dashes = fresh;
    record->dashCount = static_cast<std::uint8_t>(count);
    return kStatusOk;
}

}  // namespace table_record_filing_detail

// Expects a fixed order: 49 and 74, then for a 74 other than 0 also 75, 340, 46, 50, 44 and 45,
// and with bit 2 a 9. A different code at any of these places fails the read. The dash is reset
// first, so nothing of its earlier contents shines through when it turns out to be plain.
int LinetypeDashReadTagged(LinetypeRecordImpl* record, LinetypeDash* dash, FilerStub* filer) {
    LinetypeDashInit(dash);
    dash->scale = 1.0;
    TypedValueNode item{};
    if (!TrExpectDashItem(filer, &item, 49)) return filer->Status();
    dash->length = item.item.value.real;
    if (!TrExpectDashItem(filer, &item, 74)) return filer->Status();
    const int dashFlags = item.item.value.int16;
    if (dashFlags == 0) return filer->Status();
    if (filer->OutputMode() == 3) {
        // Complex dashes are passed over: the dash stays plain.
        const int items = dashFlags == 2 ? 7 : 6;
        // The six items are those of codes 75, 340, 46, 50, 44 and 45, and flags of 2 add the text
        // of code 9. The loop also stops at the end of the record, so a short dash does not
        // swallow the next one's marker.
        for (int i = 0; i < items && TableReadItem(filer, &item); ++i) {
        }
        return filer->Status();
    }
    dash->flags = static_cast<std::int16_t>(dashFlags);
    if (!TrExpectDashItem(filer, &item, 75)) return filer->Status();
    dash->shapeNumber = item.item.value.int16;
    if (!TrExpectDashItem(filer, &item, 340)) return filer->Status();
    dash->textStyleId = item.item.value.id;
    if (!TrExpectDashItem(filer, &item, 46)) return filer->Status();
    dash->scale = item.item.value.real;
    if (!TrExpectDashItem(filer, &item, 50)) return filer->Status();
    dash->rotation = NormalizeAngle(item.item.value.real);
    if (!TrExpectDashItem(filer, &item, 44)) return filer->Status();
    dash->offset.x = item.item.value.real;
    if (!TrExpectDashItem(filer, &item, 45)) return filer->Status();
    dash->offset.y = item.item.value.real;
    if (dashFlags & 2) {
        if (!TrExpectDashItem(filer, &item, 9)) return filer->Status();
        // The area was emptied when the section began and is filled anew, so the offset from code
        // 75 no longer counts. It is replaced by the place where the text now lies.
        const int at = LinetypeTextAreaAppend(record, TrItemText(item));
        if (at < 0) {
            // The text area is full: the text is reported and dropped.
            TableReadReport(kTableReportDashText, kTableMsgDashTextTooLong, TrItemText(item));
        } else {
            dash->shapeNumber = static_cast<std::int16_t>(at);
        }
    }
    return filer->Status();
}

int LinetypeRecordImpl::ReadGroupCodes(FilerStub* filer) {
    bool counted = false;
    int dashesRead = 0;
    return TrReadTagged(
        this, filer, kLinetypeTagged,
        [&] {
            // The area is emptied before the first dash arrives, because LinetypeTextAreaAppend
            // puts each text behind the last one it finds. Texts from an earlier state would stay
            // and use up the room.
            DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
            std::memset(textArea, 0, sizeof textArea);
        },
        TrNoFlags,
        [&](const TypedValueNode& item) {
            const TypedValueData& v = item.item.value;
            switch (item.item.code) {
                case 3:
                    StringHolderAssign(TrItemText(item), &description);
                    break;
                case 72:
                    alignment = static_cast<std::uint8_t>(v.int16);
                    break;
                case 40:
                    patternLength = v.real;
                    break;
                case 73: {
                    // Set even when the count is then ignored as too large. The dashes that follow
                    // are measured against the count the record has, and are not failed for coming
                    // before the count.
                    counted = true;
                    const int count = v.int16;
                    if (count >= kLegacyDashMax + 1) {
                        TableReadReport(kTableReportTooManyDashes, kTableMsgTooManyDashes, count);
                        break;
                    }
                    // A negative count is bad input: answered as a bad value instead of ending the program.
                    if (count < 0) return TableReadFail(filer, kTableMsgTooManyDashes, count);
                    if (const int status = TrLinetypeSetDashCount(this, count); status != kStatusOk) {
                        filer->SetStatus(status);
                        return status;
                    }
                    break;
                }
                case 49:
                    if (!counted) return TableReadFail(filer, kTableMsgDashBeforeCount);
                    // Guards the index into dashes. A dash beyond the count ends the read with the
                    // filer's status instead of kTrItemNext, so the later codes of the record are
                    // not taken.
                    if (dashesRead >= dashCount) {
                        TableReadReport(kTableReportExtraDash, kTableMsgExtraDash);
                        filer->PushBack();
                        return filer->Status();
                    }
                    // The dash reader expects to read the 49 itself, so it is put back first.
                    filer->PushBack();
                    if (LinetypeDashReadTagged(this, &dashes[dashesRead], filer) != kStatusOk)
                        return filer->Status();
                    ++dashesRead;
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        [&](bool) {
            // Too few dashes are reported and no more: dashCount stays as declared, and the read
            // does not fail for it.
            if (dashesRead < dashCount)
                TableReadReport(kTableReportFewerDashes, kTableMsgFewerDashes, static_cast<int>(dashCount),
                                dashesRead);
            return kStatusOk;
        });
}

// ---- View block in tagged form -----------------------------------------------------------------------

namespace table_record_filing_detail {

// Bit 16 is the reverse of its field: it is set when frontClipNotAtEye is 0. A perspective view
// with both clips on and that field 0 gives 1 + 2 + 4 + 16 = 23; with the field 1 it gives 7.
int TrViewModeBits(const ViewBlock& view) {
    return (view.perspective ? 1 : 0) | (view.frontClipOn ? 2 : 0) | (view.backClipOn ? 4 : 0) |
           (view.frontClipNotAtEye ? 0 : 16);
}

// Codes 42 to 44 of a view block, as views and viewports both write them → whether the code was one.
bool TrReadLensAndClips(ViewBlock* view, int code, const TypedValueData& v) {
    switch (code) {
        case 42:
            // A lens length of 0 stands for the default one, which is why TrViewValueSound lets 0
            // through for code 42.
            view->lensLength = v.real == 0.0 ? kViewDefaultLensLength : v.real;
            return true;
        case 43:
            view->frontClip = v.real;
            return true;
        case 44:
            view->backClip = v.real;
            return true;
        default:
            return false;
    }
}

// The reverse of TrViewModeBits. All four fields are set from the value, so a 71 of 0 clears the
// first three and sets frontClipNotAtEye to 1. Other bits are dropped.
void TrApplyViewModeBits(ViewBlock* view, int bits) {
    view->perspective = (bits & 1) ? 1 : 0;
    view->frontClipOn = (bits & 2) ? 1 : 0;
    view->backClipOn = (bits & 4) ? 1 : 0;
    view->frontClipNotAtEye = (bits & 16) ? 0 : 1;
}

// Views and viewports both write their block with this, so a change of the order alters the binary
// layout of both kinds. The direction is a vector and passes through a point because the filer
// writes points.
void TrWriteViewBlockBinary(const ViewBlock& view, FilerBase* filer) {
    filer->WriteDouble(view.height);
    filer->WriteDouble(view.width);
    filer->WritePoint2(view.centre);
    filer->WritePoint3(view.target);
    filer->WritePoint3(Point3{view.direction.x, view.direction.y, view.direction.z});
    filer->WriteDouble(view.twist);
    filer->WriteDouble(view.lensLength);
    filer->WriteDouble(view.frontClip);
    filer->WriteDouble(view.backClip);
    TrWriteFlag(filer, view.perspective);
    TrWriteFlag(filer, view.frontClipOn);
    TrWriteFlag(filer, view.backClipOn);
    TrWriteFlag(filer, view.frontClipNotAtEye);
}

// The checks of 40, 41 and 42 shared by the view and viewport readers: 1 when the value is sound, else
// the read fails with the value.
int TrViewValueSound(FilerStub* filer, int code, double value, int messageItem) {
    // The comparisons are put so that a value that is not a number fails as well, being neither
    // above 0 nor equal to it. Codes other than 40, 41 and 42 count as sound.
    bool sound = true;
    if (code == 40 || code == 41) sound = value > 0.0;
    if (code == 42) sound = value == 0.0 || value > 0.0;
    if (!sound) TableReadFail(filer, messageItem, value);
    return sound ? 1 : 0;
}

}  // namespace table_record_filing_detail

// ---- View records ------------------------------------------------------------------------------------

int ViewRecordImpl::CheckNewName(char* name) {
    return TableRecordCheckName(this, name, 1, 1);
}

int ViewRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    ViewBlockReadBinary(&view, filer);
    TrReadFlag(filer, &paperSpaceView);
    return filer->Status();
}

int ViewRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    TrWriteViewBlockBinary(view, filer);
    TrWriteFlag(filer, paperSpaceView);
    return filer->Status();
}

int ViewRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kViewRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, paperSpaceView ? 1 : 0));
    filer->WriteGroupReal(40, view.height, -1);
    TrWritePoint2(filer, 10, view.centre);
    filer->WriteGroupReal(41, view.width, -1);
    TrWritePoint3(filer, 11, view.direction.x, view.direction.y, view.direction.z);
    TrWritePoint3(filer, 12, view.target.x, view.target.y, view.target.z);
    filer->WriteGroupReal(42, view.lensLength, -1);
    filer->WriteGroupReal(43, view.frontClip, -1);
    filer->WriteGroupReal(44, view.backClip, -1);
    filer->WriteGroupReal(50, view.twist, -1);
    filer->WriteGroupInt16(71, static_cast<std::int16_t>(TrViewModeBits(view)));
    return filer->Status();
}

int ViewRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TrReadTagged(
        this, filer, kViewTagged, TrNoSection, [&](int value) { paperSpaceView = (value & 1) ? 1 : 0; },
        [&](const TypedValueNode& item) {
            const TypedValueData& v = item.item.value;
            const int code = item.item.code;
            // Code 41 is kept out of this shared check, which would refuse a width of 0. Views
            // test it separately below.
            if ((code == 40 || code == 42) && !TrViewValueSound(filer, code, v.real, kTableMsgViewValue))
                return filer->Status();
            // The view width may be 0.
            if (code == 41 && v.real < 0.0) return TableReadFail(filer, kTableMsgViewValue, v.real);
            if (TrReadLensAndClips(&view, code, v)) return kTrItemNext;
            switch (code) {
                case 40:
                    view.height = v.real;
                    break;
                case 10:
                    view.centre = Point2{v.point[0], v.point[1]};
                    break;
                case 41:
                    view.width = v.real;
                    break;
                case 11: {
                    Vector3 d{v.point[0], v.point[1], v.point[2]};
                    // A direction too short to use looks straight down.
                    if (std::fabs(d.x) < kViewDirectionTolerance &&
                        std::fabs(d.y) < kViewDirectionTolerance && d.z >= 0.0 &&
                        d.z < kViewDirectionTolerance) {
                        // Only z is replaced and the tiny x and y stay, so (0, 0, 0) becomes (0,
                        // 0, 1). A z below 0 never gets here, however small.
                        d.z = 1.0;
                    }
                    view.direction = d;
                    break;
                }
                case 12:
                    view.target = TrItemPoint(item);
                    break;
                case 50:
                    view.twist = NormalizeAngle(v.real);
                    break;
                case 71:
                    TrApplyViewModeBits(&view, v.int16);
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        TrNoEnd);
}

// The check comes before the base class closes the record. A view that fails it stays open, and
// its caller gets the status and can still correct the view.
int ViewRecordImpl::Close() {
    if (const int status = PaperViewCheck(this); status != kStatusOk) return status;
    return DbObjectImpl::Close();
}

int PaperViewCheck(ViewRecordImpl* view) {
    // Only a live paper-space view that is open for write is held to the rule, so a view opened
    // for reading, or one that was erased, can be closed whatever it contains.
    if (!view->IsWriteOpen() || view->IsErased() || !view->paperSpaceView) return kStatusOk;
    const ViewBlock& v = view->view;
    const double tol = kViewDirectionTolerance;
    // Plain means looking along z at the origin, without twist or clip distances and with the
    // default lens. Direction and target are compared within the tolerance but the other values
    // exactly, so even a twist of 1e-12 is refused.
    const bool plain = std::fabs(v.direction.x) < tol && std::fabs(v.direction.y) < tol &&
                       std::fabs(v.direction.z - 1.0) < tol && std::fabs(v.target.x) < tol &&
                       std::fabs(v.target.y) < tol && std::fabs(v.target.z) < tol && v.twist == 0.0 &&
                       v.lensLength == kViewDefaultLensLength && v.frontClip == 0.0 && v.backClip == 0.0;
    return plain ? kStatusOk : kStatusPaperViewNotPlain;
}

// ---- Coordinate-system records -----------------------------------------------------------------------

int UcsRecordImpl::CheckNewName(char* name) {
    // The world name is accepted before the checks for clashes and syntax are reached.
    if (std::strcmp(name, kUcsWorldName) == 0) return kStatusOk;
    // A name in use is refused (95) as the table's add refuses it: one name, one record.
    return TableRecordCheckName(this, name, 1, 1);
}

int UcsRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    filer->ReadPoint3(&origin);
    // The filer reads points while the axes are vectors, so they pass through two locals. These
    // start from the present axes, which therefore survive a filer that delivers nothing.
    Point3 x{xAxis.x, xAxis.y, xAxis.z};
    Point3 y{yAxis.x, yAxis.y, yAxis.z};
    filer->ReadPoint3(&x);
    filer->ReadPoint3(&y);
    xAxis = Vector3{x.x, x.y, x.z};
    yAxis = Vector3{y.x, y.y, y.z};
    return filer->Status();
}

int UcsRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    filer->WritePoint3(origin);
    filer->WritePoint3(Point3{xAxis.x, xAxis.y, xAxis.z});
    filer->WritePoint3(Point3{yAxis.x, yAxis.y, yAxis.z});
    return filer->Status();
}

int UcsRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kUcsRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, 0));
    TrWritePoint3(filer, 10, origin.x, origin.y, origin.z);
    TrWritePoint3(filer, 11, xAxis.x, xAxis.y, xAxis.z);
    TrWritePoint3(filer, 12, yAxis.x, yAxis.y, yAxis.z);
    return filer->Status();
}

int UcsRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TrReadTagged(
        this, filer, kUcsTagged, TrNoSection, TrNoFlags,
        [&](const TypedValueNode& item) {
            const TypedValueData& v = item.item.value;
            switch (item.item.code) {
                case 10:
                    origin = TrItemPoint(item);
                    break;
                case 11:
                    xAxis = Vector3{v.point[0], v.point[1], v.point[2]};
                    break;
                case 12:
                    yAxis = Vector3{v.point[0], v.point[1], v.point[2]};
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        [&](bool) {
            // Judged at the end because the test needs both axes. (1, 0, 0) with (0, 1, 0) gives
            // the lengths 1 and 1 and a dot product of 0, which is what is wanted. Axes that fail
            // are reported and kept as read, not corrected.
            const double xLength = std::sqrt(xAxis.x * xAxis.x + xAxis.y * xAxis.y + xAxis.z * xAxis.z);
            const double yLength = std::sqrt(yAxis.x * yAxis.x + yAxis.y * yAxis.y + yAxis.z * yAxis.z);
            const double dot = xAxis.x * yAxis.x + xAxis.y * yAxis.y + xAxis.z * yAxis.z;
            if (std::fabs(xLength - 1.0) >= kUcsAxisTolerance ||
                std::fabs(yLength - 1.0) >= kUcsAxisTolerance || std::fabs(dot) >= kUcsAxisTolerance) {
                TableReadReport(kTableReportUcsAxes, kTableMsgUcsAxes, NameField() ? NameField() : "");
            }
            return kStatusOk;
        });
}

// ---- Viewport records --------------------------------------------------------------------------------

int ViewportRecordImpl::CheckNewName(char* name) {
    return TableRecordCheckName(this, name, 1, 1);
}

int ViewportRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    TrWriteViewBlockBinary(view, filer);
    // The points do not go out in the order of their index: 0 and 1 come here, 2 after the first
    // group of flags, and 3 and 4 at the very end. The order is the layout and has to stay.
    filer->WritePoint2(points[0]);
    filer->WritePoint2(points[1]);
    TrWriteFlag(filer, word);
    filer->WriteUInt16(zoomPercent);
    TrWriteFlag(filer, flagsA[0]);
    TrWriteFlag(filer, flagsA[1]);
    TrWriteFlag(filer, wordsA[0]);
    TrWriteFlag(filer, wordsA[1]);
    filer->WritePoint2(points[2]);
    TrWriteFlag(filer, wordsB[0]);
    TrWriteFlag(filer, wordsB[1]);
    filer->WriteInt16(static_cast<std::int16_t>(wordsB[2]));
    filer->WriteDouble(real);
    filer->WritePoint2(points[3]);
    filer->WritePoint2(points[4]);
    return filer->Status();
}

int ViewportRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kViewportRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, 0));
    // The codes do not follow the index of the points either: 13 and 14 are points[3] and
    // points[4], while 15 is points[2]. The reader uses the same pairs, so both sides must change
    // together.
    TrWritePoint2(filer, 10, points[0]);
    TrWritePoint2(filer, 11, points[1]);
    TrWritePoint2(filer, 12, view.centre);
    TrWritePoint2(filer, 13, points[3]);
    TrWritePoint2(filer, 14, points[4]);
    TrWritePoint2(filer, 15, points[2]);
    TrWritePoint3(filer, 16, view.direction.x, view.direction.y, view.direction.z);
    TrWritePoint3(filer, 17, view.target.x, view.target.y, view.target.z);
    filer->WriteGroupReal(40, view.height, -1);
    // A viewport files the ratio of width to height where a view files the width. Height 10 and
    // width 15 give 1.5. The test avoids a division by zero.
    filer->WriteGroupReal(41, view.height != 0.0 ? view.width / view.height : 0.0, -1);
    filer->WriteGroupReal(42, view.lensLength, -1);
    filer->WriteGroupReal(43, view.frontClip, -1);
    filer->WriteGroupReal(44, view.backClip, -1);
    filer->WriteGroupReal(50, real, -1);
    filer->WriteGroupReal(51, view.twist, -1);
    filer->WriteGroupInt16(71, static_cast<std::int16_t>(TrViewModeBits(view)));
    filer->WriteGroupInt16(72, static_cast<std::int16_t>(zoomPercent));
    filer->WriteGroupInt16(73, static_cast<std::int16_t>(flagsA[0]));
    // Code 74 packs two flags, flagsA[1] as 1 and wordsA[0] as 2, so both together give 3.
    filer->WriteGroupInt16(74, static_cast<std::int16_t>((flagsA[1] ? 1 : 0) | (wordsA[0] ? 2 : 0)));
    filer->WriteGroupInt16(75, static_cast<std::int16_t>(wordsB[0]));
    filer->WriteGroupInt16(76, static_cast<std::int16_t>(wordsA[1]));
    filer->WriteGroupInt16(77, static_cast<std::int16_t>(wordsB[1]));
    filer->WriteGroupInt16(78, static_cast<std::int16_t>(wordsB[2]));
    return filer->Status();
}

int ViewportRecordImpl::ReadGroupCodes(FilerStub* filer) {
    // Kept aside until the end because the width needs both 40 and 41, which may come in either
    // order. The section step starts it from the present width and height, so a record that gives
    // only a new height keeps its proportions.
    double aspect = 1.0;
    return TrReadTagged(
        this, filer, kViewportTagged, [&] { aspect = view.height != 0.0 ? view.width / view.height : 1.0; },
        TrNoFlags,
        [&](const TypedValueNode& item) {
            const TypedValueData& v = item.item.value;
            const int code = item.item.code;
            // Unlike the width of a view, code 41 is a ratio here and must be above 0, so all
            // three codes go through the shared check.
            if ((code == 40 || code == 41 || code == 42) &&
                !TrViewValueSound(filer, code, v.real, kTableMsgViewportValue))
                return filer->Status();
            if (TrReadLensAndClips(&view, code, v)) return kTrItemNext;
            const Point2 p2{v.point[0], v.point[1]};
            switch (code) {
                case 10:
                    points[0] = p2;
                    break;
                case 11:
                    points[1] = p2;
                    break;
                case 12:
                    view.centre = p2;
                    break;
                case 13:
                    points[3] = p2;
                    break;
                case 14:
                    points[4] = p2;
                    break;
                case 15:
                    points[2] = p2;
                    break;
                case 16:
                    view.direction = Vector3{v.point[0], v.point[1], v.point[2]};
                    break;
                case 17:
                    view.target = TrItemPoint(item);
                    break;
                case 40:
                    view.height = v.real;
                    break;
                case 41:
                    aspect = v.real;
                    break;
                case 50:
                    real = NormalizeAngle(v.real);
                    break;
                case 51:
                    view.twist = NormalizeAngle(v.real);
                    break;
                case 71:
                    TrApplyViewModeBits(&view, v.int16);
                    break;
                case 72:
                    zoomPercent = static_cast<std::uint16_t>(v.int16);
                    break;
                case 73:
                    flagsA[0] = v.int16 ? 1 : 0;
                    break;
                case 74:
                    flagsA[1] = (v.int16 & 1) ? 1 : 0;
                    wordsA[0] = (v.int16 & 2) ? 1 : 0;
                    break;
                case 75:
                    wordsB[0] = v.int16 ? 1 : 0;
                    break;
                case 76:
                    wordsA[1] = v.int16 ? 1 : 0;
                    break;
                case 77:
                    wordsB[1] = v.int16 ? 1 : 0;
                    break;
                case 78:
                    // Kept as a whole number, while codes 73 and 75 to 77 are brought to 0 or 1.
                    wordsB[2] = v.int16;
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        [&](bool) {
            // A height of 10 and a ratio of 1.5 give the width 15, the reverse of the division in
            // WriteGroupCodes.
            view.width = view.height * aspect;
            return kStatusOk;
        });
}

// ---- Application-id records --------------------------------------------------------------------------

int AppIdRecordImpl::CheckNewName(char* name) {
    return TableRecordCheckName(this, name, 1, 1);
}

int AppIdRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    // Only the low byte of word is filed; code 71 is cut to the same byte on writing and reading.
    filer->WriteByte(static_cast<std::uint8_t>(word));
    return filer->Status();
}

int AppIdRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kAppIdRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, 0));
    // Written only when the low byte is not 0, so a reader must not count on finding code 71.
    if ((word & 0xFF) != 0) filer->WriteGroupInt16(71, static_cast<std::int16_t>(word & 0xFF));
    return filer->Status();
}

int AppIdRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TrReadTagged(
        this, filer, kAppIdTagged, TrNoSection, TrNoFlags,
        [&](const TypedValueNode& item) {
            switch (item.item.code) {
                case 71:
                    word = item.item.value.int16 & 0xFF;
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        TrNoEnd);
}

// ---- Dimension-style records -------------------------------------------------------------------------

int DimStyleRecordImpl::CheckNewName(char* name) {
    return TableRecordCheckName(this, name, 1, 1);
}

int DimStyleRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    if (const int status = DimVarsWriteBinary(&dimVars, filer); status != kStatusOk) return status;
    TrWriteFlag(filer, word);
    return filer->Status();
}

int DimStyleRecordImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int skip = TableRecordSkipTagged(this, filer); skip != kStatusOk) return skip;
    if (const int status = TableRecordWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kDimStyleRecordSubclassMarker);
    TrWriteCutText(filer, kTableCodeName, NameField());
    filer->WriteGroupInt16(kTableCodeFlags, TrFlags70(this, word ? 1 : 0));
    return DimVarsWriteTagged(&dimVars, filer);
}

int DimStyleRecordImpl::ReadGroupCodes(FilerStub* filer) {
    return TrReadTagged(
        this, filer, kDimStyleTagged, TrNoSection, [&](int value) { word = (value & 1) ? 1 : 0; },
        [&](const TypedValueNode& item) {
            const TypedValueData& v = item.item.value;
            const int code = item.item.code;
            // The text style is only noted here. DimStyleResolve puts it into dimVars after the
            // load, once it has seen that the style can be opened.
            if (code == 340) {
                textStyleId = v.id;
                return kTrItemNext;
            }
            // The field table tells for each code which array of dimVars it belongs to and in what
            // form. Codes that the table does not know are passed over.
            const DimVarsField* field = DimVarsFieldOfCode(code);
            if (!field) return kTrItemNext;
            DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
            switch (field->type) {
                case kDimVarsBool:
                    dimVars.flags[field->index] = v.int16 ? 1 : 0;
                    break;
                case kDimVarsSignedByte:
                case kDimVarsByte:
                    // Signed and unsigned bytes share one array of unsigned bytes, so a -1 from
                    // the file is kept as 255.
                    dimVars.bytes[field->index] = static_cast<std::uint8_t>(v.int16);
                    break;
                case kDimVarsShort:
                    dimVars.shorts[field->index] = v.int16;
                    break;
                case kDimVarsReal:
                    dimVars.reals[field->index] = v.real;
                    break;
                case kDimVarsText: {
                    char*& text = dimVars.texts[field->index];
                    // The capacity includes the zero byte: 16 keeps at most 15 characters. A
                    // capacity of 0 or less still gets one byte, which holds an empty text.
                    const std::size_t capacity =
                        field->capacity > 0 ? static_cast<std::size_t>(field->capacity) : 1;
                    char* fresh = static_cast<char*>(MemAlloc(capacity));
                    if (!fresh) TableFilingFatal(__LINE__, kStatusOutOfMemory);
                    std::snprintf(fresh, capacity, "%s", TrItemText(item));
                    // The old text goes only after the new one is complete, so the field never
                    // points at freed memory.
                    MemFree(text);
                    text = fresh;
                    break;
                }
                case kDimVarsColor:
                    dimVars.colors[field->index].Set(v.int16);
                    break;
                default:
                    break;
            }
            return kTrItemNext;
        },
        TrNoEnd);
}

int DimStyleRecordImpl::ResolveAfterLoad() {
    return DimStyleResolve(this);
}

int DimStyleResolve(DimStyleRecordImpl* style) {
    const char* name = style->NameField();
    // With word set, "ISO-25" becomes "IS_", while names of up to three characters stay as they
    // are. The short name is stored directly, without the checks of CheckNewName.
    if (style->word && name && std::strlen(name) > 3) {
        // A shortened name keeps its first two characters; the third becomes '_' and the text ends there.
        char shortName[4] = {name[0], name[1], '_', '\0'};
        style->StoreName(shortName);
    }
    if (style->textStyleId == kNullObjectId) return kStatusOk;
    ApiObject* object = nullptr;
    // Opened here just to learn whether it can be. TableRecordCheckReference would let a style
    // that cannot be opened pass, so that case has to be caught first. The object is closed again
    // before that function opens it for itself.
    int status = ObjectOpen(&object, style->textStyleId, kOpenForRead, 1);
    if (status == kStatusOk) {
        TrCloseOrFatal(object);
        status = TableRecordCheckReference(style, style->textStyleId);
    }
    if (status == kStatusOk) {
        DbObjectNotifyWriter(style, 1, 1, kUndoKindSetter);
        style->dimVars.textStyleId = style->textStyleId;
    } else {
        // Whatever the cause, the caller gets this one status, and dimVars keeps the text style it
        // had.
        char text[kTableMessageSize];
        TableMessageText(kTableMsgDimStyleTextStyle, text);
        ConsolePrint(text, style->NameField() ? style->NameField() : "");
        ConsolePrint("\n");
        status = kStatusDimStyleTextStyleNotSet;
    }
    return status;
}

// ---- Kind-11 records ---------------------------------------------------------------------------------

int ViewportNumberRecordImpl::CheckNewName(char* name) {
    // A name in use is refused (95) as the table's add refuses it.
    return TableRecordCheckName(this, name, 1, 1);
}

int ViewportNumberRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    TrReadFlag(filer, &flag);
    if (filer->Kind() == kFilerKindFullState) {
        // The local starts from the present reference, so a filer that delivers nothing leaves it
        // unchanged. The choice by the filer's kind has to match the one in WriteBinary.
        std::int32_t token = static_cast<std::int32_t>(ownerRef);
        filer->ReadInt32(&token);
        ownerRef = static_cast<ObjectId>(token);
    } else {
        filer->ReadSoftPointerId(&ownerRef);
    }
    filer->ReadHardPointerId(&plainRef);
    return filer->Status();
}

int ViewportNumberRecordImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    if (TableRecordWriteBinary(this, filer) != kStatusOk) return filer->Status();
    TrWriteFlag(filer, flag);
    // TrWriteStateId cannot be used for this reference: outside the full-state form it would write
    // a hard owner, while this one is filed as a soft pointer.
    if (filer->Kind() == kFilerKindFullState) {
        filer->WriteInt32(static_cast<std::int32_t>(ownerRef));
    } else {
        filer->WriteSoftPointerId(ownerRef);
    }
    filer->WriteHardPointerId(plainRef);
    return filer->Status();
}

}  // namespace drafter
