/*
 * Converts a drawing's header variables to the groups of the header section and back, driven by
 * one table that gives each variable its name, position and kind. Writing walks the table in order
 * and lets the kind choose getter and group codes. Reading takes two steps: ExchangeHeaderRead
 * collects the raw groups and checks the version and handle seed, then ExchangeHeaderComplete
 * stores the values in the drawing's header. The second step looks up layers, styles and
 * coordinate systems by name, so those records must exist before it runs. Errors travel as message
 * texts, with null for success.
 */
#include "commands/exchange/exchange_header.h"

#include <cstring>

#include "commands/exchange/exchange_streams.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/tables/dim_vars.h"
#include "database/tables/header_vars.h"
#include "database/tables/symbol_table.h"
#include "editing/exchange_writer.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// The reasons of a refused header: items of group 158.
constexpr int kReasonRead = 1;
constexpr int kReasonNoSeed = 9;
constexpr int kReasonVersion = 10;

// The fallback text is used when the message file has no such item. Any item without a case of its
// own gets the wording for an invalid group, so a new reason needs its own case here.
const char* Reason(int item) {
    switch (item) {
        case kReasonNoSeed:
            return MsgTextOr(kExchangeReadMessageGroup, item, "no handle seed");
        case kReasonVersion:
            return MsgTextOr(kExchangeReadMessageGroup, item, "the interchange file's version is not read here");
        default:
            return MsgTextOr(kExchangeReadMessageGroup, item, "Invalid group in the interchange file.\n");
    }
}

// Adds count rows whose names are numbered from 1 while their positions count from first:
// "$UNITREAL" with 4 gives $UNITREAL1 at kHeaderPosFirstReals up to $UNITREAL4 at that position
// plus 3.
void AddRange(std::vector<ExchangeHeaderVar>* table, const char* stem, int first, int count, int kind) {
    for (int i = 0; i < count; ++i)
        table->push_back({std::string(stem) + std::to_string(i + 1), first + i, kind, 0, 0});
}

// The order of the rows is the order in the file, and the names are what reading matches, so
// renaming a row makes files that hold the old name lose that value. The last two members depend
// on the kind: a table kind, a space number or a dimension code, then the part within a space.
std::vector<ExchangeHeaderVar> BuildTable() {
    std::vector<ExchangeHeaderVar> table;
    table.push_back({"$VERSION", 0, kExchangeHeaderVersion, 0, 0});
    table.push_back({"$HANDSEED", kHeaderPosHandleSeed, kExchangeHeaderSeed, 0, 0});
    // These two rows share a position and differ in the table kind kept as their index, which is
    // what the writer uses to find the table.
    table.push_back({"$FOURTHTABLE", kHeaderPosTables, kExchangeHeaderTableHandle, kRecordKindFourth, 0});
    table.push_back({"$NUMBERTABLE", kHeaderPosTables, kExchangeHeaderTableHandle, kRecordKindViewportNumber, 0});
    AddRange(&table, "$UNITREAL", kHeaderPosFirstReals, 4, kExchangeHeaderReal);
    AddRange(&table, "$UNITTEXT", kHeaderPosFirstTexts, 4, kExchangeHeaderText);
    table.push_back({"$CREATED", kHeaderPosDate, kExchangeHeaderDate, 0, 0});
    table.push_back({"$COLOR", kHeaderPosColor, kExchangeHeaderColor, 0, 0});
    AddRange(&table, "$FLAG", kHeaderPosFlags, kHeaderFlagCount, kExchangeHeaderInt);
    AddRange(&table, "$SHORT", kHeaderPosShorts, kHeaderShortCount, kExchangeHeaderInt);
    AddRange(&table, "$REAL", kHeaderPosReals, kHeaderRealCount, kExchangeHeaderReal);
    table.push_back({"$LONGTEXT", kHeaderPosText, kExchangeHeaderText, 0, 0});
    AddRange(&table, "$DATE", kHeaderPosDates, 4, kExchangeHeaderDate);
    table.push_back({"$SECONDCOLOR", kHeaderPosSecondColor, kExchangeHeaderColor, 0, 0});
    const char* current[] = {"$CLAYER", "$CTEXTSTYLE", "$CLINETYPE", "$CDIMSTYLE"};
    // The position does double work here: it addresses the id in the header, and CurrentKind
    // derives from it the table to search, so these four names must stay in the order of the kinds
    // listed there.
    for (int i = 0; i < 4; ++i) table.push_back({current[i], kHeaderPosCurrentIds + i, kExchangeHeaderCurrent, 0, 0});
    const char* spaces[] = {"$MODEL", "$PAPER"};
    // Space 0 is model and 1 is paper; the number becomes the row's index and later picks the view
    // block. For example, paper with i = 1 yields $PAPERPOINT2 with index 1 and part 1.
    for (int space = 0; space < 2; ++space) {
        const std::string stem = spaces[space];
        const int position = kHeaderPosSpaces + space;
        for (int i = 0; i < 3; ++i)
            table.push_back({stem + "POINT" + std::to_string(i + 1), position, kExchangeHeaderSpacePoint, space, i});
        for (int i = 0; i < 2; ++i)
            table.push_back({stem + "PLANE" + std::to_string(i + 1), position, kExchangeHeaderSpacePlane, space, i});
        table.push_back({stem + "REAL", position, kExchangeHeaderSpaceReal, space, 0});
        const char* vectors[] = {"UCSORG", "UCSXDIR", "UCSYDIR"};
        // Part 0 is the origin and parts 1 and 2 are the axes, so readers of the row subtract 1 to
        // index the axes: $MODELUCSYDIR has part 2 and means axes[1].
        for (int i = 0; i < 3; ++i) table.push_back({stem + vectors[i], position, kExchangeHeaderUcsVector, space, i});
        table.push_back({stem + "UCSNAME", position, kExchangeHeaderUcsName, space, 0});
    }
    // The dimension rows come from the field list itself, so a field added there gains a header
    // variable without a change here. A type without a case below is treated as an integer.
    for (const DimVarsField& field : kDimVarsFields) {
        int kind = kExchangeHeaderDimInt;
        switch (field.type) {
            case kDimVarsReal:
                kind = kExchangeHeaderDimReal;
                break;
            case kDimVarsText:
                kind = kExchangeHeaderDimText;
                break;
            case kDimVarsColor:
                kind = kExchangeHeaderDimColor;
                break;
            case kDimVarsId:
                kind = kExchangeHeaderDimStyle;
                break;
            default:
                break;
        }
        // The field's code serves both as the number in the name and as the index given to the
        // dimension getters and setters: code 40 would become $DIM40 with index 40.
        table.push_back({"$DIM" + std::to_string(field.code), kHeaderPosDimVars, kind, field.code, 0});
    }
    return table;
}

// The table kind of a current-record position (97 to 100).
int CurrentKind(int position) {
    static const int kinds[] = {kRecordKindLayer, kRecordKindTextStyle, kRecordKindLinetype, kRecordKindDimStyle};
    // Valid only for the four current-record positions, as nothing checks the range; the sole
    // caller passes rows of kind kExchangeHeaderCurrent.
    return kinds[position - kHeaderPosCurrentIds];
}

// The name of a table record → its text, empty when the id is null or does not open.
std::string NameOf(ObjectId id) {
    // A null id is an ordinary case, such as a space without a named coordinate system, and is
    // written as an empty name.
    if (id == kNullObjectId) return "";
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk) return "";
    char* name = nullptr;
    std::string result;
    // The text is copied before the getter's memory is released, so the result outlives both the
    // memory and the closed record.
    if (ApiTableRecordGetName(record, &name) == kStatusOk && name) result = name;
    MemFree(name);
    (void)ObjectClose(record);
    return result;
}

// The record of a table kind by name in the header's drawing → its id, or null.
ObjectId Lookup(const HeaderVars* header, int kind, const std::string& name) {
    // An empty name is the written form of a null id, so it gives null again without a search. A
    // header that belongs to no database has no tables to look in.
    if (name.empty() || !header->Database()) return kNullObjectId;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, header->Database()->TableId(kind), kOpenForRead, 0) != kStatusOk)
        return kNullObjectId;
    ObjectId id = kNullObjectId;
    // The id is reset on a failed search so that nothing a failed call may have stored can reach
    // the caller.
    if (ApiSymbolTableLookup(table, name.c_str(), &id, 0) != kStatusOk) id = kNullObjectId;
    (void)ObjectClose(table);
    return id;
}

// A thin front for the writer interface that keeps each group code together with its value. It
// only borrows the interface, which must outlive it.
struct Out {
    const ExchangeWriterInterface* w;
    void Code(int code) const { w->writeGroupCode(w->context, code); }
    void Text(int code, const char* text) const {
        Code(code);
        // A null text is written as an empty one, so a getter that delivers nothing still leaves a
        // complete code and value pair.
        w->writeText(w->context, text ? text : "");
    }
    void Real(int code, double value) const {
        Code(code);
        w->writeReal(w->context, value);
    }
    void Short(int code, std::int32_t value) const {
        Code(code);
        // The value has to fit 16 signed bits, since the cast drops anything above them.
        w->writeShort(w->context, static_cast<std::int16_t>(value));
    }
    void Long(int code, std::int32_t value) const {
        Code(code);
        w->writeLong(w->context, value);
    }
    void Point(const double* xyz, int n, int places) const {
        // The number of places can be changed for a single point. A null precision pointer reads
        // as -1, which keeps the next line from writing through it, and a negative precision in
        // force is left as it is.
        std::int16_t saved = w->precision ? *w->precision : -1;
        if (places >= 0 && saved >= 0) *w->precision = static_cast<std::int16_t>(places);
        if (n == 3) {
            w->writePoint3(w->context, 10, xyz);
        } else {
            w->writePoint2(w->context, 10, xyz);
        }
        // The former precision is put back at once; otherwise all later reals of the file would be
        // written with this point's places.
        if (w->precision) *w->precision = saved;
    }
};

void WriteVar(const Out& out, const ExchangeHeaderVar& var, const HeaderVars* header) {
    out.Text(kExchangeHeaderNameCode, var.name.c_str());
    // The mask keeps the subscript at 0 or 1 even for rows whose index is not a space: a dimension
    // code 41 selects block 1, which its case then never uses. Only the space and
    // coordinate-system kinds read the view.
    const HeaderViewBlock& view = header->views[var.index & 1];
    switch (var.kind) {
        case kExchangeHeaderVersion:
            out.Text(1, kExchangeHeaderVersionText);
            break;
        case kExchangeHeaderReal: {
            // The locals in these cases start at zero or null because the getter's status is
            // ignored: a getter that fails without storing anything leaves a neutral value, and
            // the variable still gets its group.
            double value = 0;
            (void)HeaderVarsGetReal(header, var.position, &value);
            out.Real(40, value);
            break;
        }
        case kExchangeHeaderInt: {
            std::int32_t value = 0;
            (void)HeaderVarsGetInt(header, var.position, &value);
            out.Short(70, value);
            break;
        }
        case kExchangeHeaderText: {
            char* text = nullptr;
            (void)HeaderVarsGetText(header, var.position, &text);
            out.Text(1, text);
            // The getter hands over a text that must be freed here, after it has been written.
            MemFree(text);
            break;
        }
        case kExchangeHeaderDate: {
            ApiDate date;
            (void)HeaderVarsGetDate(header, var.position, &date);
            // A date takes two groups, the day number under 90 and the milliseconds under 91;
            // reading uses the date only if both are present.
            out.Long(90, date.DayNumber());
            out.Long(91, date.Milliseconds());
            break;
        }
        case kExchangeHeaderColor: {
            std::int32_t index = 0;
            (void)HeaderVarsGetColor(header, var.position, &index);
            out.Short(62, index);
            break;
        }
        case kExchangeHeaderSeed: {
            char hex[kHandleHexSize];
            out.Text(5, Handle64ToHex(header->handleSeed, hex));
            break;
        }
        case kExchangeHeaderCurrent: {
            ObjectId id = kNullObjectId;
            (void)HeaderVarsGetId(header, var.position, &id);
            // Records are written by name, not by handle or id, so that the reading side can find
            // them in its own tables.
            out.Text(2, NameOf(id).c_str());
            break;
        }
        case kExchangeHeaderTableHandle: {
            const ObjectId id = header->Database() ? header->Database()->TableId(var.index) : kNullObjectId;
            char hex[kHandleHexSize];
            // A missing table is written as "0", which keeps the variable present with a null
            // handle.
            out.Text(5, id ? Handle64ToHex(HandleNodeHandle(ObjectIdToNode(id)), hex) : "0");
            break;
        }
        case kExchangeHeaderSpacePoint: {
            const Point3& p = view.points[var.part];
            const double xyz[3] = {p.x, p.y, p.z};
            out.Point(xyz, 3, -1);
            break;
        }
        case kExchangeHeaderSpacePlane: {
            const Point2& p = view.planePoints[var.part];
            const double xy[2] = {p.x, p.y};
            out.Point(xy, 2, -1);
            break;
        }
        case kExchangeHeaderSpaceReal: {
            double value = 0;
            (void)HeaderVarsGetSpaceReal(header, var.index, &value);
            out.Real(40, value);
            break;
        }
        case kExchangeHeaderUcsVector: {
            double xyz[3];
            // Part 0 is the origin; parts 1 and 2 become axes[0] and axes[1].
            if (var.part == 0) {
                xyz[0] = view.origin.x, xyz[1] = view.origin.y, xyz[2] = view.origin.z;
            } else {
                const Vector3& v = view.axes[var.part - 1];
                xyz[0] = v.x, xyz[1] = v.y, xyz[2] = v.z;
            }
            // The vectors ask for a fixed number of places instead of the one chosen by the user,
            // so a low accuracy does not coarsen the axis directions.
            out.Point(xyz, 3, kExchangeHeaderVectorPlaces);
            break;
        }
        case kExchangeHeaderUcsName:
            out.Text(2, NameOf(view.ucsId).c_str());
            break;
        case kExchangeHeaderDimInt: {
            std::int32_t value = 0;
            (void)HeaderVarsGetDimInt(header, var.index, &value);
            out.Short(70, value);
            break;
        }
        case kExchangeHeaderDimReal: {
            double value = 0;
            (void)HeaderVarsGetDimReal(header, var.index, &value);
            out.Real(40, value);
            break;
        }
        case kExchangeHeaderDimText: {
            char* text = nullptr;
            (void)HeaderVarsGetDimText(header, var.index, &text);
            out.Text(1, text);
            MemFree(text);
            break;
        }
        case kExchangeHeaderDimColor: {
            std::int32_t index = 0;
            (void)HeaderVarsGetDimColor(header, var.index, &index);
            out.Short(62, index);
            break;
        }
        case kExchangeHeaderDimStyle: {
            ObjectId id = kNullObjectId;
            (void)HeaderVarsGetDimTextStyle(header, &id);
            out.Text(7, NameOf(id).c_str());
            break;
        }
        default:
            break;
    }
}

// The groups of a value by code.
const ExchangeHeaderGroup* GroupOf(const ExchangeHeaderValue& value, int code) {
    // The first group with the code wins if it occurs more than once. The pointer leads into the
    // value and holds only as long as its group list is unchanged.
    for (const ExchangeHeaderGroup& group : value.groups)
        if (group.code == code) return &group;
    return nullptr;
}

double RealOf(const ExchangeHeaderValue& value, int code, double otherwise) {
    const ExchangeHeaderGroup* group = GroupOf(value, code);
    // An absent coordinate is replaced by the given default: a point with groups 10 and 20 alone
    // gets z = 0 from the calls below.
    return group ? group->real : otherwise;
}

void ApplyVar(const ExchangeHeaderVar& var, const ExchangeHeaderValue& value, HeaderVars* header) {
    HeaderViewBlock& view = header->views[var.index & 1];
    // Kinds with a single value take the first group whatever its code. A name followed by no
    // group changes nothing, so the header keeps what it had.
    const ExchangeHeaderGroup* first = value.groups.empty() ? nullptr : &value.groups.front();
    if (!first) return;
    switch (var.kind) {
        case kExchangeHeaderReal:
            (void)HeaderVarsSetReal(header, var.position, first->real);
            break;
        case kExchangeHeaderInt:
            (void)HeaderVarsSetInt(header, var.position, first->integer);
            break;
        case kExchangeHeaderText:
            (void)HeaderVarsSetText(header, var.position, first->text.c_str());
            break;
        case kExchangeHeaderDate: {
            const ExchangeHeaderGroup* day = GroupOf(value, 90);
            const ExchangeHeaderGroup* ms = GroupOf(value, 91);
            // Half a date is ignored, since a day without its time, or the reverse, would alter
            // the stored moment.
            if (!day || !ms) break;
            ApiDate date;
            date.SetBoth(day->integer, ms->integer);
            (void)HeaderVarsSetDate(header, var.position, date);
            break;
        }
        case kExchangeHeaderColor:
            (void)HeaderVarsSetColor(header, var.position, first->integer);
            break;
        case kExchangeHeaderCurrent: {
            const ObjectId id = Lookup(header, CurrentKind(var.position), first->text);
            // An unknown name leaves the current record as it was, so the header does not end up
            // with a null current layer, style or linetype.
            if (id != kNullObjectId) (void)HeaderVarsSetId(header, var.position, id);
            break;
        }
        case kExchangeHeaderSpacePoint:
            view.points[var.part] = Point3(RealOf(value, 10, 0), RealOf(value, 20, 0), RealOf(value, 30, 0));
            break;
        case kExchangeHeaderSpacePlane:
            view.planePoints[var.part] = Point2(RealOf(value, 10, 0), RealOf(value, 20, 0));
            break;
        case kExchangeHeaderSpaceReal:
            (void)HeaderVarsSetSpaceReal(header, var.index, first->real);
            break;
        case kExchangeHeaderUcsVector: {
            const double x = RealOf(value, 10, 0), y = RealOf(value, 20, 0), z = RealOf(value, 30, 0);
            if (var.part == 0) {
                view.origin = Point3(x, y, z);
            } else {
                view.axes[var.part - 1] = Vector3(x, y, z);
            }
            break;
        }
        case kExchangeHeaderUcsName:
            // Unlike the current records, a name that is empty or not found stores null here,
            // meaning no named coordinate system for the space.
            view.ucsId = Lookup(header, kRecordKindUcs, first->text);
            break;
        case kExchangeHeaderDimInt:
            (void)HeaderVarsSetDimInt(header, var.index, first->integer);
            break;
        case kExchangeHeaderDimReal:
            (void)HeaderVarsSetDimReal(header, var.index, first->real);
            break;
        case kExchangeHeaderDimText:
            (void)HeaderVarsSetDimText(header, var.index, first->text.c_str());
            break;
        case kExchangeHeaderDimColor:
            (void)HeaderVarsSetDimColor(header, var.index, first->integer);
            break;
        // A text style that is not found reaches the setter as a null id.
        case kExchangeHeaderDimStyle:
            (void)HeaderVarsSetDimTextStyle(header, Lookup(header, kRecordKindTextStyle, first->text));
            break;
        // The version, the seed and the table handles end here on purpose: ExchangeHeaderRead has
        // already dealt with them, and applying the values leaves them alone.
        default:
            break;
    }
}

}  // namespace

const std::vector<ExchangeHeaderVar>& ExchangeHeaderTable() {
    // Built at the first call and kept for the whole run, so the row pointers given out by
    // ExchangeHeaderFind stay valid.
    static const std::vector<ExchangeHeaderVar> table = BuildTable();
    return table;
}

const ExchangeHeaderVar* ExchangeHeaderFind(const char* name) {
    if (!name) return nullptr;
    // A linear search with an exact, case-sensitive comparison. Null for an unknown name is a
    // normal answer, which lets both reading steps pass over variables they do not know.
    for (const ExchangeHeaderVar& var : ExchangeHeaderTable())
        if (var.name == name) return &var;
    return nullptr;
}

int ExchangeHeaderWrite(const ExchangeWriterInterface* out, const HeaderVars* header, int (*breakPoll)()) {
    const Out writer{out};
    for (const ExchangeHeaderVar& var : ExchangeHeaderTable()) {
        // The break is polled before each variable; a null breakPoll means that the export cannot
        // be interrupted here. The section markers around the variables are the caller's business.
        if (breakPoll && breakPoll()) return -1;
        if (out->failed && out->failed(out->context)) return -1;
        WriteVar(writer, var, header);
    }
    // One more test after the loop, because the check inside it runs before each variable and
    // would miss a failure in the last one.
    return out->failed && out->failed(out->context) ? -1 : 0;
}

const char* ExchangeHeaderRead(ExchangeStreamReader* reader, ExchangeHeaderValues* out) {
    *out = ExchangeHeaderValues{};
    // The reader must already stand behind the section's name: the first group has to be a
    // variable name or the section end, and any other is refused.
    for (;;) {
        if (!reader->Read()) return Reason(kReasonRead);
        const int code = reader->Code();
        if (code == 0) {
            // A group of code 0 closes the section only with the section-end text; another one
            // here means that the section was cut off.
            if (std::strcmp(reader->Text(), kExchangeSectionEnd) != 0) return Reason(kReasonRead);
            break;
        }
        if (code == kExchangeHeaderNameCode) {
            // Opens a new value that the following groups join. For a name, then 10, 20 and 30,
            // the result is one value with three groups.
            out->values.push_back({reader->Text(), {}});
            continue;
        }
        if (out->values.empty()) return Reason(kReasonRead);
        // Each group is kept as text, real and integer together, because the kind of its variable
        // is not looked up until later.
        out->values.back().groups.push_back({code, reader->Text(), reader->Real(), reader->Long()});
    }
    // The checks wait until the whole section is read, so they do not depend on the order of the
    // variables in the file.
    for (const ExchangeHeaderValue& value : out->values) {
        const ExchangeHeaderVar* var = ExchangeHeaderFind(value.name.c_str());
        if (!var || value.groups.empty()) continue;
        if (var->kind == kExchangeHeaderVersion && value.groups.front().text != kExchangeHeaderVersionText)
            return Reason(kReasonVersion);
        if (var->kind == kExchangeHeaderTableHandle) {
            // Two rows have this kind, so whatever is not the fourth table is the number table.
            std::uint8_t* into = var->index == kRecordKindFourth ? out->fourthTable : out->numberTable;
            // An unreadable handle becomes eight zero bytes, so that a partly converted one cannot
            // be used.
            if (!HandleBytesFromHex(value.groups.front().text.c_str(), into)) std::memset(into, 0, 8);
        }
        if (var->kind == kExchangeHeaderSeed) {
            out->seedText = value.groups.front().text;
            // Conversion goes into a local array first; out->seed changes only for a readable seed
            // other than zero, and hasSeed tells the caller that this happened.
            std::uint8_t seed[8] = {};
            if (HandleBytesFromHex(out->seedText.c_str(), seed) && !HandleBytesIsZero(seed)) {
                std::memcpy(out->seed, seed, sizeof seed);
                out->hasSeed = 1;
            }
        }
    }
    if (!out->hasSeed && out->seedText.empty()) return Reason(kReasonNoSeed);
    return nullptr;
}

const char* ExchangeHeaderComplete(const ExchangeHeaderValues& values, HeaderVars* header) {
    // Values are applied in file order, so where a variable occurs twice the later one is stored
    // over the earlier. Unknown names are skipped without an error.
    for (const ExchangeHeaderValue& value : values.values) {
        const ExchangeHeaderVar* var = ExchangeHeaderFind(value.name.c_str());
        if (var) ApplyVar(*var, value, header);
    }
    return nullptr;
}

void HeaderPairsPack() {}

void HeaderPairsUnpack() {}

}  // namespace drafter
