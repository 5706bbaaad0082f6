// The geometric tolerance frame: text rows and parts, measuring and drawing through temporary formatted
// texts, geometry, transformation, filing, listing and the dialog seams.
#include "entities/tolerance_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/tables/dim_vars.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/dimension.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/point_arrays.h"

namespace drafter {

namespace tolerance_frame_detail {

ToleranceFrameServices g_services;

// Dimension variables the frame takes (their group codes; interchange files: never change): text height,
// gap, text colour, dimension-line colour.
constexpr int kDimVarTextHeight = 140;
constexpr int kDimVarGap = 147;
constexpr int kDimVarTextColour = 178;
constexpr int kDimVarLineColour = 176;
// TableIndexOfId kind for the dimension style: no cache, -1 for the null id.
constexpr int kStyleIndexKind = 0;
// Status of the snap query for modes the frame does not answer, and of its explode.
constexpr int kFrameStatusNoSnap = 3;
constexpr int kFrameStatusNoExplode = 2;

// The place of a dimension variable in its type's array; -1 for a code the block does not have.
int DimVarIndex(int code) {
    const DimVarsField* field = DimVarsFieldOfCode(code);
    return field ? field->index : -1;
}
double DimVarReal(const DimVars* vars, int code) {
    const int index = DimVarIndex(code);
    return index >= 0 ? vars->reals[index] : 0.0;
}
int DimVarColour(const DimVars* vars, int code) {
    const int index = DimVarIndex(code);
    return index >= 0 ? ColorValueGet(&vars->colors[index]) : 0;
}

// Closes an object opened here for the frame's own work: a failure is an internal fault.
void CloseOwnOpen(ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    }
}

// The parts of a row, in order (empty parts included).
std::vector<std::string> RowParts(const char* row) {
    std::vector<std::string> parts;
    char buffer[kFramePartBufferSize];
    const char* cursor = row;
    int more = 1;
    while (more) {
        more = FramePartNext(buffer, sizeof buffer, &cursor);
        parts.emplace_back(buffer);
    }
    return parts;
}

bool IsEmptyPart(const char* part) {
    return std::strcmp(part, kFrameEmptyPart) == 0;
}

// The index of a code among count codes that the text begins with (ends with, when atEnd); -1 for none.
int CodeIndex(const std::string& text, const char* const* codes, int count, bool atEnd) {
    for (int i = 0; i < count; ++i) {
        const std::size_t n = std::strlen(codes[i]);
        if (text.size() < n) continue;
        const std::size_t at = atEnd ? text.size() - n : 0;
        if (text.compare(at, n, codes[i]) == 0) return i;
    }
    return -1;
}

// The image name of a code: the prefix and the code's second-to-last character.
std::string ImageName(const char* code) {
    const std::size_t n = std::strlen(code);
    return std::string(kFrameImagePrefix) + (n >= 2 ? code[n - 2] : ' ');
}

// A tolerance or datum value: its material-condition code to the material tile, the rest to the value tile.
void FillValue(FrameDialogValues* values, std::string value, const char* valueKey, const char* materialKey) {
    const int material = CodeIndex(value, kFrameMaterialCodes, kFrameMaterialCount, true);
    if (material >= 0) {
        (*values)[materialKey] = ImageName(kFrameMaterialCodes[material]);
        value.resize(value.size() - std::strlen(kFrameMaterialCodes[material]));
    }
    (*values)[valueKey] = value;
}

// The value of a tile; empty when it has none.
std::string ValueOf(const FrameDialogValues& values, const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// The code whose image a value names, among count codes; null for none.
const char* CodeOfImage(const std::string& image, const char* const* codes, int count) {
    for (int i = 0; i < count; ++i) {
        if (!image.empty() && ImageName(codes[i]) == image) return codes[i];
    }
    return nullptr;
}

// A value with the material-condition code its material tile names.
std::string WithMaterial(const FrameDialogValues& values, const char* valueKey, const char* materialKey) {
    const char* material =
        CodeOfImage(ValueOf(values, materialKey), kFrameMaterialCodes, kFrameMaterialCount);
    return ValueOf(values, valueKey) + (material ? material : "");
}

// The tiles of the two dialogs.
constexpr FrameDialogTile kToleranceTiles[] = {
    {kFrameTileSymbol[0], kFrameTileSymbolImage, kFrameMsgSymbol},
    {kFrameTileDiameter[0][0], kFrameTileToggle, kFrameMsgDiameter},
    {kFrameTileValue[0][0], kFrameTileEdit, kFrameMsgValue},
    {kFrameTileMaterial[0][0], kFrameTileMaterialImage, kFrameMsgMaterial},
    {kFrameTileDiameter[0][1], kFrameTileToggle, kFrameMsgDiameter},
    {kFrameTileValue[0][1], kFrameTileEdit, kFrameMsgValue},
    {kFrameTileMaterial[0][1], kFrameTileMaterialImage, kFrameMsgMaterial},
    {kFrameTileDatum[0][0], kFrameTileEdit, kFrameMsgDatum},
    {kFrameTileDatumMaterial[0][0], kFrameTileMaterialImage, kFrameMsgDatumMaterial},
    {kFrameTileDatum[0][1], kFrameTileEdit, kFrameMsgDatum},
    {kFrameTileDatumMaterial[0][1], kFrameTileMaterialImage, kFrameMsgDatumMaterial},
    {kFrameTileDatum[0][2], kFrameTileEdit, kFrameMsgDatum},
    {kFrameTileDatumMaterial[0][2], kFrameTileMaterialImage, kFrameMsgDatumMaterial},
    {kFrameTileSymbol[1], kFrameTileSymbolImage, kFrameMsgSymbol},
    {kFrameTileDiameter[1][0], kFrameTileToggle, kFrameMsgDiameter},
    {kFrameTileValue[1][0], kFrameTileEdit, kFrameMsgValue},
    {kFrameTileMaterial[1][0], kFrameTileMaterialImage, kFrameMsgMaterial},
    {kFrameTileDiameter[1][1], kFrameTileToggle, kFrameMsgDiameter},
    {kFrameTileValue[1][1], kFrameTileEdit, kFrameMsgValue},
    {kFrameTileMaterial[1][1], kFrameTileMaterialImage, kFrameMsgMaterial},
    {kFrameTileDatum[1][0], kFrameTileEdit, kFrameMsgDatum},
    {kFrameTileDatumMaterial[1][0], kFrameTileMaterialImage, kFrameMsgDatumMaterial},
    {kFrameTileDatum[1][1], kFrameTileEdit, kFrameMsgDatum},
    {kFrameTileDatumMaterial[1][1], kFrameTileMaterialImage, kFrameMsgDatumMaterial},
    {kFrameTileDatum[1][2], kFrameTileEdit, kFrameMsgDatum},
    {kFrameTileDatumMaterial[1][2], kFrameTileMaterialImage, kFrameMsgDatumMaterial},
    {kFrameTileHeight, kFrameTileEdit, kFrameMsgHeight},
    {kFrameTileDatumId, kFrameTileEdit, kFrameMsgDatumId},
};
constexpr FrameDialogDefinition kToleranceDialog = {kFrameToleranceDialog, kFrameMsgToleranceTitle,
                                                    kToleranceTiles,
                                                    static_cast<int>(std::size(kToleranceTiles))};

// The symbol dialog: its buttons are keyed by the symbols' image names.
struct SymbolTiles {
    std::string keys[kFrameSymbolCount];
    FrameDialogTile tiles[kFrameSymbolCount + 1];
    SymbolTiles() {
        for (int i = 0; i < kFrameSymbolCount; ++i) {
            keys[i] = ImageName(kFrameSymbolCodes[i]);
            tiles[i] = {keys[i].c_str(), kFrameTileButton, kFrameMsgSymbol};
        }
        tiles[kFrameSymbolCount] = {kFrameTileNoSymbol, kFrameTileButton, kFrameMsgNoSymbol};
    }
};

bool IsSymbolButton(const char* key) {
    return std::strcmp(key, kFrameTileNoSymbol) == 0 ||
           CodeOfImage(key, kFrameSymbolCodes, kFrameSymbolCount) != nullptr;
}

// The kind of a tile of the tolerance dialog; -1 for a key it does not have.
int ToleranceTileKind(const char* key) {
    for (const FrameDialogTile& tile : kToleranceTiles) {
        if (std::strcmp(tile.key, key) == 0) return tile.kind;
    }
    return -1;
}

// The console's question for a tile: label, key and the current value.
std::string ConsolePrompt(const FrameDialogTile& tile, const std::string& value) {
    return std::string(MsgTextOr(kFrameMessageGroup, tile.labelItem, tile.key)) + " " + tile.key + " <" +
           value + ">: ";
}

// Reads one accepted answer for a tile into *value (an empty answer keeps it); false when input ended.
bool ConsoleAsk(const FrameDialogTile& tile, int kind, std::string* value) {
    char line[kFramePartBufferSize];
    for (;;) {
        const std::string prompt = ConsolePrompt(tile, *value);
        if (!g_services.readLine ||
            !g_services.readLine(prompt.c_str(), line, static_cast<int>(sizeof line))) {
            return false;
        }
        line[sizeof line - 1] = '\0';
        if (!*line) return true;
        if (FrameTileAccepts(kind, line)) {
            *value = line;
            return true;
        }
        ConsolePrint("%s\n", MsgTextOr(kFrameMessageGroup, kFrameMsgRefused, "Not a value of this field."));
    }
}

// Starts a dialog in the window form with its definition and actions, fills it with the values and runs
// it: the dialog when it was accepted, else null.
void* WindowDialogRun(const FrameDialogDefinition& definition, const FrameDialogValues& values) {
    void* dialog = g_services.dialogStart(definition.name, &definition,
                                          const_cast<FrameDialogActions*>(&FrameDialogActionRoutines()), 0);
    if (!dialog) return nullptr;
    for (const auto& [key, value] : values) {
        if (g_services.tileSetValue) g_services.tileSetValue(dialog, key.c_str(), value.c_str());
    }
    return g_services.dialogRun(dialog) == 1 ? dialog : nullptr;
}

// The text an accepted tolerance dialog composed: dialogText, else composed here from the tiles' values;
// null for none.
char* WindowDialogText(void* dialog) {
    if (g_services.dialogText) return g_services.dialogText(dialog);
    if (!g_services.tileGetValue) return nullptr;
    const FrameDialogDefinition& definition = FrameToleranceDialogDefinition();
    FrameDialogValues read;
    char buffer[kFramePartBufferSize];
    for (int i = 0; i < definition.count; ++i) {
        const char* key = definition.tiles[i].key;
        if (g_services.tileGetValue(dialog, key, buffer, static_cast<int>(sizeof buffer)) != 0) {
            buffer[sizeof buffer - 1] = '\0';
            read[key] = buffer;
        }
    }
    return FrameDialogCompose(read);
}

// The dimension style record of a name: the current drawing's table, else the current dimension style.
ObjectId StyleIdByName(const char* name) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    ObjectId id = kNullObjectId;
    if (!database) return id;
    ApiDimStyleTable* table = nullptr;
    if (ApiDatabaseGetDimStyleTable(database, &table, kOpenForRead) == kStatusOk && table) {
        ApiSymbolTableGetRecordId(table, name, &id, 0);
        CloseOwnOpen(table);
    }
    if (id == kNullObjectId && DatabaseHeaderVars(database)) database->GetHeaderDimStyleId(&id);
    return id;
}

Vector3 UnitOrKept(const Vector3& v, const Vector3& kept) {
    return Vector3IsShorter(v, GeomTolerance) ? kept : Vector3Unit(v);
}

}  // namespace tolerance_frame_detail

using tolerance_frame_detail::g_services;

ToleranceFrameServices ToleranceFrameServicesSet(const ToleranceFrameServices& services) {
    const ToleranceFrameServices previous = g_services;
    g_services = services;
    return previous;
}

// ---- The frame text -------------------------------------------------------------------------------------

int FramePartNext(char* buffer, std::size_t size, const char** cursor) {
    const char* p = *cursor;
    std::size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) buffer[n++] = c;
    };
    int more = 0;
    while (*p) {
        if (p[0] == '%' && p[1] == '%') {
            if (p[2] == kFramePartSeparator[2]) {
                p += kFramePartSeparatorLength;
                more = 1;
                break;
            }
            put(p[0]);
            put(p[1]);
            p += 2;
            continue;
        }
        put(*p++);
    }
    if (size > 0) buffer[n] = '\0';
    *cursor = p;
    return more;
}

// ---- EntityToleranceFrameImpl -------------------------------------------------------------------------

EntityToleranceFrameImpl::EntityToleranceFrameImpl(ApiObject* publicObject)
    : ToleranceFrameImplInterface(publicObject) {}

EntityToleranceFrameImpl::~EntityToleranceFrameImpl() {
    MemFreeAndNull(&frameText_);
}

ClassDescriptor* EntityToleranceFrameImpl::ClassDesc() const {
    return EntityToleranceFrameImplClassDesc();
}

int EntityToleranceFrameImpl::SetTextStyleIndex(int index) {
    AssertWriteWhole();
    textStyleIndex_ = static_cast<std::int16_t>(index);
    return kStatusOk;
}
int EntityToleranceFrameImpl::TextStyleIndex() {
    EntityCheckOpen(this);
    return textStyleIndex_;
}
int EntityToleranceFrameImpl::SetTextColour(int colour) {
    AssertWriteWhole();
    textColour_ = static_cast<std::int16_t>(colour);
    return kStatusOk;
}
int EntityToleranceFrameImpl::TextColour() {
    EntityCheckOpen(this);
    return textColour_ != 0 ? textColour_ : EntityGetColorIndex(this);
}
int EntityToleranceFrameImpl::SetLineColour(int colour) {
    AssertWriteWhole();
    lineColour_ = static_cast<std::int16_t>(colour);
    return kStatusOk;
}
int EntityToleranceFrameImpl::LineColour() {
    EntityCheckOpen(this);
    return lineColour_ != 0 ? lineColour_ : EntityGetColorIndex(this);
}
int EntityToleranceFrameImpl::SetGap(double gap) {
    AssertWriteWhole();
    gap_ = gap;
    return kStatusOk;
}
double EntityToleranceFrameImpl::Gap() {
    EntityCheckOpen(this);
    return gap_;
}
int EntityToleranceFrameImpl::SetTextHeight(double height) {
    AssertWriteWhole();
    textHeight_ = height;
    return kStatusOk;
}
double EntityToleranceFrameImpl::TextHeight() {
    EntityCheckOpen(this);
    return textHeight_;
}

Vector3 EntityToleranceFrameImpl::UpAxis() const {
    return Vector3Cross(normal_, direction_);
}

ApiMText* EntityToleranceFrameImpl::NewPartText(const Point3& location, const char* text) {
    if (!ObjectFactoryMaker(ApiClass::kMText)) return nullptr;
    auto* part = new ApiMText();
    if (!part) return nullptr;
    ApiMTextSetNormal(part, normal_);
    ApiMTextSetDirection(part, direction_);
    ApiMTextSetLocation(part, location);
    IndexIdCache cache{kLegacyKindTextStyle, {}, {}};
    ObjectId style = kNullObjectId;
    ObjectIdFromIndexCached(&cache, &style, textStyleIndex_, CurrentDatabaseWrapper());
    if (style != kNullObjectId) ApiMTextSetStyle(part, style);
    ApiMTextSetHeight(part, textHeight_);
    ApiMTextSetContents(part, text);
    return part;
}

void EntityToleranceFrameImpl::MeasurePart(const char* text, double* outWidth, double* outHeight) {
    *outWidth = 0.0;
    *outHeight = 0.0;
    ApiMText* part = NewPartText(location_, text);
    if (!part) return;
    *outWidth = ApiMTextGetActualWidth(part);
    *outHeight = ApiMTextRealProperty(part);
    delete part;
}

double EntityToleranceFrameImpl::FrameRowHeight(int row) {
    char* text = FrameRowText(row);
    if (!text) return 0.0;
    double tallest = 0.0;
    for (const std::string& part : tolerance_frame_detail::RowParts(text)) {
        if (tolerance_frame_detail::IsEmptyPart(part.c_str())) continue;
        double width = 0.0;
        double height = 0.0;
        MeasurePart(part.c_str(), &width, &height);
        tallest = std::max(tallest, height);
    }
    MemFreeAndNull(&text);
    return gap_ * kFrameMarginFactor + tallest;
}

double EntityToleranceFrameImpl::FrameRowWidth(int row) {
    char* text = FrameRowText(row);
    if (!text) return 0.0;
    double sum = 0.0;
    for (const std::string& part : tolerance_frame_detail::RowParts(text)) {
        // A part that adds no cell adds no width either.
        if (tolerance_frame_detail::IsEmptyPart(part.c_str())) continue;
        double width = 0.0;
        double height = 0.0;
        MeasurePart(part.c_str(), &width, &height);
        sum += width + gap_ * kFrameMarginFactor;
    }
    MemFreeAndNull(&text);
    return sum;
}

char* EntityToleranceFrameImpl::FrameRowText(int row) {
    EntityCheckOpen(this);
    if (!frameText_ || row < 0) return nullptr;
    const char* p = frameText_;
    for (int k = 0; k < row; ++k) {
        p += std::strcspn(p, kFrameRowSeparators);
        if (!*p) return nullptr;
        ++p;
    }
    const std::size_t n = std::strcspn(p, kFrameRowSeparators);
    auto* copy = static_cast<char*>(MemAlloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, p, n);
    copy[n] = '\0';
    return copy;
}

int EntityToleranceFrameImpl::FrameIsComposite() {
    char* first = FrameRowText(0);
    char* second = FrameRowText(1);
    // Both rows must hold a whole symbol cell: a shorter row has none to share.
    const int composite = first && second && std::strlen(first) >= kFrameSymbolCellLength &&
                          std::strlen(second) >= kFrameSymbolCellLength &&
                          std::strncmp(first, second, kFrameSymbolCellLength) == 0;
    MemFreeAndNull(&first);
    MemFreeAndNull(&second);
    return composite;
}

Point3 EntityToleranceFrameImpl::FrameRowStart(int row) {
    EntityCheckOpen(this);
    const Vector3 up = UpAxis();
    double above = 0.0;
    for (int k = 0; k < row; ++k) above += FrameRowHeight(k);
    Point3 p = Point3Add(location_, Vector3Scaled(up, FrameRowHeight(0) / 2.0));
    p = Point3Add(p, Vector3Scaled(up, -above));
    p = Point3Add(p, Vector3Scaled(direction_, gap_));
    return Point3Add(p, Vector3Scaled(up, -gap_));
}

Point3 EntityToleranceFrameImpl::RowTopLeft(int row) {
    const Point3 start = FrameRowStart(row);
    return Point3Add(Point3Add(start, Vector3Scaled(direction_, -gap_)), Vector3Scaled(UpAxis(), gap_));
}

Point3 EntityToleranceFrameImpl::FrameSymbolLocation(int row) {
    return Point3Add(FrameRowStart(row), Vector3Scaled(UpAxis(), -textHeight_));
}

void EntityToleranceFrameImpl::FrameDrawSeparator(void* context, Point3* pos, double height) {
    const Vector3 up = UpAxis();
    const Point3 across = Point3Add(*pos, Vector3Scaled(direction_, gap_));
    const Point3 top = Point3Add(across, Vector3Scaled(up, gap_));
    const Point3 bottom = Point3Add(across, Vector3Scaled(up, -(gap_ + height)));
    if (g_services.colour) g_services.colour(context, LineColour());
    if (g_services.line) g_services.line(context, top, bottom);
    *pos = Point3Add(*pos, Vector3Scaled(direction_, gap_ * kFrameMarginFactor));
}

void EntityToleranceFrameImpl::FrameDrawPart(ApiMText* text, void* context) {
    ApiEntitySetColorIndex(text, TextColour());
    if (EntityImpl* impl = EntityImplOf(ApiImplOfForRead(text))) impl->DrawInto(context);
}

void EntityToleranceFrameImpl::FrameDraw(void* context) {
    EntityCheckOpen(this);
    const Vector3 up = UpAxis();
    const double margin = gap_ * kFrameMarginFactor;
    const int composite = FrameIsComposite();
    char buffer[kFramePartBufferSize];
    char* row = nullptr;
    for (int k = 0; (row = FrameRowText(k)) != nullptr; ++k) {
        Point3 pos = FrameRowStart(k);
        const Point3 top =
            Point3Add(Point3Add(pos, Vector3Scaled(direction_, -gap_)), Vector3Scaled(up, gap_));
        Vector3 g(0.0, 0.0, 0.0);
        int separators = 0;
        double width = 0.0;
        double height = 0.0;
        const char* cursor = row;
        if (composite && k < 2) {
            // The shared symbol cell: measured in both rows, drawn by row 0.
            char symbol[kFrameSymbolCellLength + 1];
            std::memcpy(symbol, row, kFrameSymbolCellLength);
            symbol[kFrameSymbolCellLength] = '\0';
            double w = 0.0;
            double h = 0.0;
            if (ApiMText* part = NewPartText(FrameSymbolLocation(k), symbol)) {
                w = ApiMTextGetActualWidth(part);
                h = ApiMTextRealProperty(part);
                if (k == 0) FrameDrawPart(part, context);
                delete part;
            }
            g = Vector3Scaled(direction_, w + margin);
            pos = Point3Add(pos, Vector3Scaled(direction_, w));
            width = w;
            height = h;
            FrameDrawSeparator(context, &pos, h);
            separators = 1;
            cursor = row + kFrameSymbolCellLength;
        }
        bool first = true;
        int more = 1;
        while (more) {
            more = FramePartNext(buffer, sizeof buffer, &cursor);
            if (tolerance_frame_detail::IsEmptyPart(buffer)) continue;
            if (!first) {
                FrameDrawSeparator(context, &pos, height);
                ++separators;
            }
            first = false;
            double w = 0.0;
            double h = 0.0;
            if (ApiMText* part = NewPartText(pos, buffer)) {
                w = ApiMTextGetActualWidth(part);
                h = ApiMTextRealProperty(part);
                FrameDrawPart(part, context);
                delete part;
            }
            pos = Point3Add(pos, Vector3Scaled(direction_, w));
            width += w;
            height = std::max(height, h);
        }
        MemFreeAndNull(&row);
        // The outline: row 0 leaves its bottom open under a shared symbol cell, later rows their top.
        const double b = margin * (separators + 1) + width;
        const double d = margin + height;
        const Vector3 across = Vector3Scaled(direction_, b);
        const Point3 bottom = Point3Add(top, Vector3Scaled(up, -d));
        Point3 outline[5];
        if (k == 0) {
            outline[0] = bottom;
            outline[1] = top;
            outline[2] = Point3Add(top, across);
            outline[3] = Point3Add(bottom, across);
            outline[4] = Point3Add(bottom, g);
        } else {
            outline[0] = Point3Add(top, g);
            outline[1] = Point3Add(top, across);
            outline[2] = Point3Add(bottom, across);
            outline[3] = bottom;
            outline[4] = top;
        }
        if (g_services.colour) g_services.colour(context, LineColour());
        if (g_services.polyline) g_services.polyline(context, 5, outline);
    }
}

int EntityToleranceFrameImpl::SetFrameText(const char* text) {
    AssertWriteWhole();
    if (!text) {
        MemFreeAndNull(&frameText_);
        return kStatusOk;
    }
    const std::size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(n + 1));
    if (!copy) return kStatusOutOfMemory;
    std::memcpy(copy, text, n + 1);
    MemFreeAndNull(&frameText_);
    frameText_ = copy;
    return kStatusOk;
}

void EntityToleranceFrameImpl::FrameBoxCorners(Point3 outCorners[4]) {
    const Vector3 up = UpAxis();
    double widest = 0.0;
    double total = 0.0;
    char* row = nullptr;
    for (int k = 0; (row = FrameRowText(k)) != nullptr; ++k) {
        MemFreeAndNull(&row);
        widest = std::max(widest, FrameRowWidth(k));
        total += FrameRowHeight(k);
    }
    const Point3 top = RowTopLeft(0);
    outCorners[0] = top;
    outCorners[1] = Point3Add(top, Vector3Scaled(direction_, widest));
    outCorners[2] = Point3Add(outCorners[1], Vector3Scaled(up, -total));
    outCorners[3] = Point3Add(top, Vector3Scaled(up, -total));
}

ObjectId EntityToleranceFrameImpl::DimensionStyle() {
    return GetDimStyleId();
}
int EntityToleranceFrameImpl::SetDimensionStyle(ObjectId id) {
    return SetDimStyleId(id);
}
Point3 EntityToleranceFrameImpl::Location() {
    EntityCheckOpen(this);
    return location_;
}
int EntityToleranceFrameImpl::SetLocation(const Point3& location) {
    AssertWriteWhole();
    location_ = location;
    return kStatusOk;
}
Vector3 EntityToleranceFrameImpl::Normal() {
    EntityCheckOpen(this);
    return normal_;
}
Vector3 EntityToleranceFrameImpl::Direction() {
    EntityCheckOpen(this);
    return direction_;
}
int EntityToleranceFrameImpl::SetOrientation(const Vector3& normal, const Vector3& direction) {
    AssertWriteWhole();
    normal_ = normal;
    direction_ = direction;
    return kStatusOk;
}
int EntityToleranceFrameImpl::FrameQuery() {
    EntityCheckOpen(this);
    return 0;
}

// ---- Dimension style ---------------------------------------------------------------------------------

int EntityToleranceFrameImpl::StyleIndex() {
    int index = -1;
    TableIndexOfId(&index, DimStyleIdField(), tolerance_frame_detail::kStyleIndexKind);
    return index;
}

void* EntityToleranceFrameImpl::StyleMakeCurrent(int* outLoaded) {
    const DimensionServices& services = DimensionServicesGet();
    void* state = services.stateSave ? services.stateSave() : nullptr;
    const int status = services.overridesLoad(StyleIndex(), static_cast<ApiEntity*>(PublicObject()));
    if (outLoaded) *outLoaded = status == kStatusOk;
    return state;
}

void EntityToleranceFrameImpl::StyleRestore(void* state) {
    const DimensionServices& services = DimensionServicesGet();
    if (services.stateRestore) services.stateRestore(state);
}

void EntityToleranceFrameImpl::StoreCurrentOverrides(int styleIndex) {
    const DimensionServices& services = DimensionServicesGet();
    if (!services.overridesWrite) return;
    void* list = nullptr;
    if (services.overridesWrite(styleIndex, &list) == kStatusOk && list && services.overridesStore) {
        services.overridesStore(list, static_cast<ApiEntity*>(PublicObject()));
    }
    if (list && services.overridesFree) services.overridesFree(list);
}

void EntityToleranceFrameImpl::FrameUpdateFromStyle() {
    using namespace tolerance_frame_detail;
    const DimensionServices& services = DimensionServicesGet();
    if (!services.overridesLoad || !services.currentDimVars) return;
    int loaded = 0;
    void* state = StyleMakeCurrent(&loaded);
    // A style that cannot be made current leaves the stored sizes and colours.
    if (const DimVars* vars = loaded ? services.currentDimVars() : nullptr) {
        const double scale = services.viewPixelSize ? services.viewPixelSize() : 1.0;
        // Display state taken from the style: stored without undo, whatever the open.
        gap_ = std::fabs(scale * DimVarReal(vars, kDimVarGap));
        textHeight_ = std::fabs(scale * DimVarReal(vars, kDimVarTextHeight));
        int index = -1;
        if (TableIndexOfId(&index, vars->textStyleId, kLegacyKindTextStyle) == kStatusOk && index >= 0) {
            textStyleIndex_ = static_cast<std::int16_t>(index);
        }
        textColour_ = static_cast<std::int16_t>(DimVarColour(vars, kDimVarTextColour));
        lineColour_ = static_cast<std::int16_t>(DimVarColour(vars, kDimVarLineColour));
    }
    StyleRestore(state);
}

int EntityToleranceFrameImpl::FrameSetStyleFromCurrent() {
    using namespace tolerance_frame_detail;
    AssertWriteWhole();
    const DimensionServices& services = DimensionServicesGet();
    if (services.currentStyleIndex && services.currentDimVars) {
        const int current = services.currentStyleIndex();
        void* list = nullptr;
        if (services.overridesWrite && services.overridesWrite(current, &list) != kStatusOk) list = nullptr;
        const int child =
            services.styleForSubtype ? services.styleForSubtype(kFrameDimStyleSubtype) : current;
        StoreDimStyleIdField(services.styleIdOfIndex ? services.styleIdOfIndex(child) : kNullObjectId);
        if (list && services.overridesStore)
            services.overridesStore(list, static_cast<ApiEntity*>(PublicObject()));
        if (list && services.overridesFree) services.overridesFree(list);
        if (const DimVars* vars = services.currentDimVars()) {
            const double scale = services.viewPixelSize ? services.viewPixelSize() : 1.0;
            SetGap(std::fabs(scale * DimVarReal(vars, kDimVarGap)));
            SetTextHeight(std::fabs(scale * DimVarReal(vars, kDimVarTextHeight)));
            int index = -1;
            if (TableIndexOfId(&index, vars->textStyleId, kLegacyKindTextStyle) == kStatusOk && index >= 0) {
                SetTextStyleIndex(index);
            }
            SetTextColour(DimVarColour(vars, kDimVarTextColour));
            SetLineColour(DimVarColour(vars, kDimVarLineColour));
        }
    }
    if (g_services.currentEntityColour) {
        const int colour = g_services.currentEntityColour();
        if (colour >= 0) EntitySetColor(this, colour);
    }
    return kStatusOk;
}

void EntityToleranceFrameImpl::FrameDialogFill(FrameDialogValues* values) {
    using namespace tolerance_frame_detail;
    int row = 0;
    char* text = FrameRowText(row);
    for (int t = 0; t < 2 && text; ++t) {
        const std::vector<std::string> parts = RowParts(text);
        const int symbol = CodeIndex(parts[0], kFrameSymbolCodes, kFrameSymbolCount, false);
        if (symbol < 0 || parts[0].size() != kFrameSymbolCellLength) break;
        (*values)[kFrameTileSymbol[t]] = ImageName(kFrameSymbolCodes[symbol]);
        for (int j = 0; j < 2 && j + 1 < static_cast<int>(parts.size()); ++j) {
            std::string value = parts[static_cast<std::size_t>(j) + 1];
            if (value.compare(0, std::strlen(kFrameDiameterCode), kFrameDiameterCode) == 0) {
                (*values)[kFrameTileDiameter[t][j]] = kFrameTileTicked;
                value.erase(0, std::strlen(kFrameDiameterCode));
            }
            FillValue(values, value, kFrameTileValue[t][j], kFrameTileMaterial[t][j]);
        }
        for (int d = 0; d < 3 && d + 3 < static_cast<int>(parts.size()); ++d) {
            FillValue(values, parts[static_cast<std::size_t>(d) + 3], kFrameTileDatum[t][d],
                      kFrameTileDatumMaterial[t][d]);
        }
        MemFreeAndNull(&text);
        text = FrameRowText(++row);
    }
    if (text) {
        if (const char* zone = std::strstr(text, kFrameProjectedZoneCode)) {
            (*values)[kFrameTileHeight] = std::string(text, static_cast<std::size_t>(zone - text));
            MemFreeAndNull(&text);
            text = FrameRowText(++row);
        }
    }
    if (text) (*values)[kFrameTileDatumId] = text;
    MemFreeAndNull(&text);
}

int EntityToleranceFrameImpl::FrameEdit() {
    EntityCheckOpen(this);
    if (!g_services.fontFileFind || !g_services.fontFileFind(kFrameSymbolFontName, kFrameSymbolFontKind, 0)) {
        return 0;
    }
    FrameDialogValues values;
    FrameDialogFill(&values);
    char* text = nullptr;
    if (g_services.dialogStart && g_services.dialogRun) {
        if (void* dialog = tolerance_frame_detail::WindowDialogRun(FrameToleranceDialogDefinition(), values))
            text = tolerance_frame_detail::WindowDialogText(dialog);
    } else if (g_services.readLine) {
        if (!FrameDialogConsoleRun(FrameToleranceDialogDefinition(), &values)) return 0;
        text = FrameDialogCompose(values);
    }
    int stored = 0;
    if (text && std::strcmp(text, kFrameUnchangedDialogText) != 0) stored = SetFrameText(text) == kStatusOk;
    MemFreeAndNull(&text);
    return stored;
}

// ---- The public interface ------------------------------------------------------------------------------

void EntityToleranceFrameImpl::ToleranceFrameReset() {
    AssertWriteWhole();
    MemFreeAndNull(&frameText_);
    location_ = Point3();
    normal_ = Vector3(0.0, 0.0, 1.0);
    direction_ = Vector3(1.0, 0.0, 0.0);
}
int EntityToleranceFrameImpl::ToleranceFrameSetText(const char* text) {
    return SetFrameText(text);
}
int EntityToleranceFrameImpl::ToleranceFrameSetLocation(const Point3& location) {
    return SetLocation(location);
}
Point3* EntityToleranceFrameImpl::ToleranceFrameGetLocation(Point3* outLocation) {
    *outLocation = Location();
    return outLocation;
}
int EntityToleranceFrameImpl::ToleranceFrameSetOrientation(const Vector3& normal, const Vector3& direction) {
    return SetOrientation(normal, direction);
}
Vector3* EntityToleranceFrameImpl::ToleranceFrameGetNormal(Vector3* outNormal) {
    *outNormal = Normal();
    return outNormal;
}
Vector3* EntityToleranceFrameImpl::ToleranceFrameGetDirection(Vector3* outDirection) {
    *outDirection = Direction();
    return outDirection;
}
int EntityToleranceFrameImpl::ToleranceFrameGetBoundary(Point3Array* outPoints) {
    EntityCheckOpen(this);
    Point3 corners[4];
    FrameBoxCorners(corners);
    for (const Point3& corner : corners) Point3ArrayAppend(outPoints, corner);
    return kStatusOk;
}
int EntityToleranceFrameImpl::ToleranceFrameAction() {
    return FrameEdit();
}

// ---- Entity operations ---------------------------------------------------------------------------------

int EntityToleranceFrameImpl::DrawInto(void* drawContext) {
    EntityCheckOpen(this);
    FrameUpdateFromStyle();
    FrameDraw(drawContext);
    return 1;
}

int EntityToleranceFrameImpl::GetSnapPoints(int snapMode, std::uintptr_t, const void*, const void*,
                                            const void*, std::uintptr_t, Point3Array* outPoints) {
    EntityCheckOpen(this);
    if (snapMode != kFrameSnapInsertion) return tolerance_frame_detail::kFrameStatusNoSnap;
    Point3ArrayAppend(outPoints, location_);
    return kStatusOk;
}

int EntityToleranceFrameImpl::GetEditPoints(Point3Array* outPoints, IntArray*, IntArray*) {
    EntityCheckOpen(this);
    Point3ArrayAppend(outPoints, location_);
    const Vector3 up = UpAxis();
    char* row = nullptr;
    for (int k = 0; (row = FrameRowText(k)) != nullptr; ++k) {
        MemFreeAndNull(&row);
        const Point3 top = RowTopLeft(k);
        const Point3 right = Point3Add(top, Vector3Scaled(direction_, FrameRowWidth(k)));
        const Vector3 down = Vector3Scaled(up, -FrameRowHeight(k));
        Point3ArrayAppend(outPoints, top);
        Point3ArrayAppend(outPoints, right);
        Point3ArrayAppend(outPoints, Point3Add(right, down));
        Point3ArrayAppend(outPoints, Point3Add(top, down));
    }
    return kStatusOk;
}

int EntityToleranceFrameImpl::MoveEditPoints(const IntArray*, const Vector3& offset) {
    AssertWriteWhole();
    location_ = Point3Add(location_, offset);
    return kStatusOk;
}

int EntityToleranceFrameImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    Point3 corners[4];
    FrameBoxCorners(corners);
    EntityBoxSetEmpty(outPair);
    for (const Point3& corner : corners) EntityBoxGrow(corner, outPair);
    return kStatusOk;
}

int EntityToleranceFrameImpl::IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints,
                                            std::uintptr_t wordA, std::uintptr_t wordB) {
    return IntersectWithPlane(other, kind, nullptr, outPoints, wordA, wordB);
}

int EntityToleranceFrameImpl::IntersectWithPlane(const ApiEntity* other, int kind, const void* plane,
                                                 Point3Array* outPoints, std::uintptr_t wordA,
                                                 std::uintptr_t wordB) {
    EntityCheckOpen(this);
    if (!ObjectFactoryMaker(ApiClass::kLine)) return kStatusValueOutOfRange;
    Point3 corners[4];
    FrameBoxCorners(corners);
    bool answered = false;
    for (int i = 0; i < 4; ++i) {
        auto* side = new ApiLine();
        if (!side) return kStatusOutOfMemory;
        ApiLineSetStart(side, corners[i]);
        ApiLineSetEnd(side, corners[(i + 1) % 4]);
        Point3Array found;
        const int status = plane ? ApiEntityIntersectWith(side, other, kind, plane, &found, wordA, wordB)
                                 : ApiEntityIntersectWith(side, other, kind, &found, wordA, wordB);
        delete side;
        if (status != kStatusOk) continue;
        answered = true;
        for (std::int32_t j = 0; j < Point3ArrayCount(&found); ++j) {
            Point3ArrayAppend(outPoints, Point3ArrayGet(&found, j));
        }
    }
    return answered ? kStatusOk : kStatusValueOutOfRange;
}

int EntityToleranceFrameImpl::TransformBy(const Matrix44& matrix) {
    using namespace tolerance_frame_detail;
    AssertWriteWhole();
    Scale3 scale;
    Matrix44ScaleFactors(&scale, &matrix);
    Point3TransformBy(&location_, &matrix);
    Vector3 normal = normal_;
    Vector3TransformBy(&normal, &matrix);
    normal_ = UnitOrKept(normal, normal_);
    Vector3 direction = direction_;
    Vector3TransformBy(&direction, &matrix);
    direction_ = UnitOrKept(direction, direction_);
    if (scale.sz < 0.0 && g_services.mirrorText && g_services.mirrorText() != 0) {
        normal_ = Vector3Scaled(normal_, kFrameMirrorFactor);
    }
    if (std::fabs(scale.sx - 1.0) <= kFrameUnitScaleTolerance * std::max(1.0, std::fabs(scale.sx))) {
        return kStatusOk;
    }
    // The record keeps its sizes; the scaled ones become the frame's overrides.
    const DimensionServices& services = DimensionServicesGet();
    if (!services.overridesLoad || !services.currentDimVarsForChange) return kStatusOk;
    int loaded = 0;
    void* state = StyleMakeCurrent(&loaded);
    if (DimVars* vars = loaded ? services.currentDimVarsForChange() : nullptr) {
        const int height = DimVarIndex(kDimVarTextHeight);
        const int gap = DimVarIndex(kDimVarGap);
        if (height >= 0) vars->reals[height] *= scale.sx;
        if (gap >= 0) vars->reals[gap] *= scale.sx;
        StoreCurrentOverrides(StyleIndex());
    }
    StyleRestore(state);
    return kStatusOk;
}

int EntityToleranceFrameImpl::Explode(LinkedList*) {
    EntityCheckOpen(this);
    return tolerance_frame_detail::kFrameStatusNoExplode;
}

int EntityToleranceFrameImpl::List() {
    EntityCheckOpen(this);
    const Point3 p = g_services.pointWorldToUcs ? g_services.pointWorldToUcs(location_) : location_;
    ErrorLogf("%16s X=%.4f  Y=%.4f  Z=%.4f\n",
              MsgTextOr(kFrameMessageGroup, kFrameMsgListLocation, "at point"), p.x, p.y, p.z);
    ErrorLogf("%16s %s\n", MsgTextOr(kFrameMessageGroup, kFrameMsgListText, "text"),
              frameText_ ? frameText_ : "");
    const DimensionServices& services = DimensionServicesGet();
    if (services.overridesLoad && services.variablesList) {
        void* state = StyleMakeCurrent(nullptr);
        services.variablesList();
        StyleRestore(state);
    }
    ErrorLogf("%s", kFrameListClose);
    return kStatusOk;
}

// ---- Filing ------------------------------------------------------------------------------------------

int EntityToleranceFrameImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    filer->ReadInt16(&textStyleIndex_);
    ObjectId style = DimStyleIdField();
    if (filer->ReadHardPointerId(&style) == kStatusOk) StoreDimStyleIdField(style);
    filer->ReadDouble(&textHeight_);
    filer->ReadDouble(&gap_);
    filer->ReadPoint3(&location_);
    Point3 direction(direction_.x, direction_.y, direction_.z);
    if (filer->ReadPoint3(&direction) == kStatusOk)
        direction_ = Vector3(direction.x, direction.y, direction.z);
    Point3 normal(normal_.x, normal_.y, normal_.z);
    if (filer->ReadPoint3(&normal) == kStatusOk) normal_ = Vector3(normal.x, normal.y, normal.z);
    filer->ReadString(&frameText_);
    return filer->Status();
}

int EntityToleranceFrameImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WriteInt16(textStyleIndex_);
    filer->WriteHardPointerId(DimStyleIdField());
    filer->WriteDouble(textHeight_);
    filer->WriteDouble(gap_);
    filer->WritePoint3(location_);
    filer->WritePoint3(Point3(direction_.x, direction_.y, direction_.z));
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    filer->WriteString(frameText_ ? frameText_ : "");
    return filer->Status();
}

int EntityToleranceFrameImpl::WriteGroupCodes(FilerStub* filer) {
    if (EntityImplWriteTagged(this, filer) != kStatusOk) return filer->Status();
    filer->WriteGroupText(kGroupCodeSubclass, kFrameSubclassMarker);
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, DimStyleIdField(), kOpenForRead, 0); status != kStatusOk) {
        return status;
    }
    TableRecordImpl* impl = TableRecordImplOf(record);
    char* name = nullptr;
    const int named = impl ? TableRecordGetName(impl, &name) : kStatusWrongClass;
    tolerance_frame_detail::CloseOwnOpen(record);
    if (named != kStatusOk) {
        MemFreeAndNull(&name);
        return named;
    }
    filer->WriteGroupText(kFrameCodeStyleName, name ? name : "");
    MemFreeAndNull(&name);
    filer->WriteGroupPoint(kFrameCodeLocation, location_.Data(), -1);
    filer->WriteGroupText(kFrameCodeText, frameText_ ? frameText_ : "");
    const int variant = filer->Variant();
    if (variant || Vector3Differs(normal_, Vector3(0.0, 0.0, 1.0))) {
        filer->WriteGroupPoint(kFrameCodeNormal, normal_.Data(), -1);
    }
    if (variant || Vector3Differs(direction_, Vector3(1.0, 0.0, 0.0))) {
        filer->WriteGroupPoint(kFrameCodeDirection, direction_.Data(), -1);
    }
    return filer->Status();
}

int EntityToleranceFrameImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    if (!GroupCodeSubclassAccept(filer, kFrameSubclassMarker)) return filer->Status();
    int result = kStatusOk;
    for (;;) {
        TypedValueNode node{};
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        const double* v = node.item.value.point;
        switch (node.item.code) {
            case kFrameCodeText: {
                const char* text = node.item.value.text ? node.item.value.text : "";
                const std::size_t n = std::strlen(text);
                auto* copy = static_cast<char*>(MemAlloc(n + 1));
                if (!copy) {
                    result = kStatusOutOfMemory;
                    break;
                }
                std::memcpy(copy, text, n + 1);
                MemFreeAndNull(&frameText_);
                frameText_ = copy;
                break;
            }
            case kFrameCodeStyleName:
                StoreDimStyleIdField(
                    tolerance_frame_detail::StyleIdByName(node.item.value.text ? node.item.value.text : ""));
                break;
            case kFrameCodeLocation:
                location_ = Point3(v[0], v[1], v[2]);
                break;
            case kFrameCodeDirection:
                direction_ = Vector3(v[0], v[1], v[2]);
                break;
            case kFrameCodeNormal:
                normal_ = Vector3(v[0], v[1], v[2]);
                break;
            default:
                if (result == kStatusOk) result = kStatusUnexpectedGroupCode;
                break;
        }
    }
    const int status = filer->Status();
    if (status != kStatusOk && status != kStatusEndOfData) return status;
    return result;
}

// ---- Makers and creation --------------------------------------------------------------------------------

EntityToleranceFrameImpl* EntityToleranceFrameImplOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    return static_cast<EntityToleranceFrameImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityToleranceFrameImplClassDesc()));
}

DbObjectImpl* EntityToleranceFrameImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityToleranceFrameImpl>(object);
}

// ---- The dialogs: definitions, actions and the console form ---------------------------------------------

const FrameDialogDefinition& FrameToleranceDialogDefinition() {
    return tolerance_frame_detail::kToleranceDialog;
}

const FrameDialogDefinition& FrameSymbolDialogDefinition() {
    static const tolerance_frame_detail::SymbolTiles tiles;
    static const FrameDialogDefinition definition = {kFrameSymbolDialog, kFrameMsgSymbolTitle, tiles.tiles,
                                                     kFrameSymbolCount + 1};
    return definition;
}

const FrameDialogActions& FrameDialogActionRoutines() {
    static const FrameDialogActions actions = {&FrameDialogTileAction, &FrameDialogCompose};
    return actions;
}

void FrameDialogTileAction(FrameDialogValues* values, const char* key) {
    using namespace tolerance_frame_detail;
    if (!values || !key) return;
    if (IsSymbolButton(key)) {
        (*values)[kFrameSymbolDialog] = std::strcmp(key, kFrameTileNoSymbol) == 0 ? "" : key;
        return;
    }
    std::string& value = (*values)[key];
    switch (ToleranceTileKind(key)) {
        case kFrameTileToggle:
            value = value == kFrameTileTicked ? "" : kFrameTileTicked;
            break;
        case kFrameTileMaterialImage: {
            // None, then each condition in turn, then none again.
            int next = 0;
            for (int i = 0; i < kFrameMaterialCount; ++i) {
                if (value == ImageName(kFrameMaterialCodes[i])) next = i + 1;
            }
            value = next < kFrameMaterialCount ? ImageName(kFrameMaterialCodes[next]) : "";
            break;
        }
        default:
            break;
    }
}

char* FrameDialogCompose(const FrameDialogValues& values) {
    using namespace tolerance_frame_detail;
    std::vector<std::string> rows;
    for (int t = 0; t < 2; ++t) {
        const char* symbol =
            CodeOfImage(ValueOf(values, kFrameTileSymbol[t]), kFrameSymbolCodes, kFrameSymbolCount);
        if (!symbol) continue;
        std::vector<std::string> parts = {symbol};
        for (int j = 0; j < 2; ++j) {
            const bool diameter = ValueOf(values, kFrameTileDiameter[t][j]) == kFrameTileTicked;
            parts.push_back((diameter ? std::string(kFrameDiameterCode) : std::string()) +
                            WithMaterial(values, kFrameTileValue[t][j], kFrameTileMaterial[t][j]));
        }
        for (int d = 0; d < 3; ++d)
            parts.push_back(WithMaterial(values, kFrameTileDatum[t][d], kFrameTileDatumMaterial[t][d]));
        while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
        std::string row;
        for (std::size_t i = 0; i < parts.size(); ++i) row += (i ? kFramePartSeparator : "") + parts[i];
        rows.push_back(row);
    }
    if (const std::string height = ValueOf(values, kFrameTileHeight); !height.empty())
        rows.push_back(height + kFrameProjectedZoneCode);
    if (const std::string datum = ValueOf(values, kFrameTileDatumId); !datum.empty()) rows.push_back(datum);
    std::string text = rows.empty() ? std::string(kFrameUnchangedDialogText) : std::string();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) text += kFrameRowSeparators[0];
        text += rows[i];
    }
    char* copy = static_cast<char*>(MemAlloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool FrameTileAccepts(int kind, const char* value) {
    using namespace tolerance_frame_detail;
    if (!value) return false;
    switch (kind) {
        case kFrameTileSymbolImage:
            return CodeOfImage(value, kFrameSymbolCodes, kFrameSymbolCount) != nullptr;
        case kFrameTileMaterialImage:
            return CodeOfImage(value, kFrameMaterialCodes, kFrameMaterialCount) != nullptr;
        case kFrameTileToggle:
            return std::strcmp(value, kFrameTileTicked) == 0 || std::strcmp(value, "0") == 0;
        case kFrameTileButton:
            return IsSymbolButton(value);
        default:
            // A text: no row or part separator inside it.
            return !std::strpbrk(value, kFrameRowSeparators) && !std::strstr(value, kFramePartSeparator);
    }
}

int FrameDialogConsoleRun(const FrameDialogDefinition& definition, FrameDialogValues* values) {
    using namespace tolerance_frame_detail;
    if (!g_services.readLine || !values) return 0;
    ConsolePrint("%s\n", MsgTextOr(kFrameMessageGroup, definition.titleItem, definition.name));
    bool buttonsAsked = false;
    for (int i = 0; i < definition.count; ++i) {
        const FrameDialogTile& tile = definition.tiles[i];
        if (tile.kind == kFrameTileButton) {
            // The buttons are one question: which one is chosen.
            if (buttonsAsked) continue;
            buttonsAsked = true;
            std::string choice = ValueOf(*values, definition.name);
            const FrameDialogTile question = {definition.name, kFrameTileButton, kFrameMsgSymbol};
            if (!ConsoleAsk(question, kFrameTileButton, &choice)) return 0;
            if (!choice.empty()) FrameDialogTileAction(values, choice.c_str());
            continue;
        }
        std::string value = ValueOf(*values, tile.key);
        if (!ConsoleAsk(tile, tile.kind, &value)) return 0;
        // "0" unticks a toggle.
        if (tile.kind == kFrameTileToggle && value == "0") value.clear();
        if (!value.empty() || values->count(tile.key)) (*values)[tile.key] = value;
    }
    return 1;
}

// ---- Commands on the current object ------------------------------------------------------------------

namespace tolerance_frame_detail {

// Runs the operation on the current object when it is a tolerance frame, open for write for the call; 0
// when there is none, it is no frame or it cannot be written.
template <typename Operation>
int WithCurrentFrame(Operation operation) {
    ApiObject* current = LegacyCurrentObject();
    if (!current) return 0;
    EntityToleranceFrameImpl* frame = EntityToleranceFrameImplOf(ObjectImpl(current));
    if (!frame) return 0;
    const bool wasRead = !DbObjectIsWriteOpen(current);
    if (wasRead && DbObjectUpgradeOpen(current) != kStatusOk) return 0;
    operation(frame);
    if (wasRead) DbObjectDowngradeOpen(current);
    return 1;
}

}  // namespace tolerance_frame_detail

int ToleranceFrameApplyStyle() {
    return tolerance_frame_detail::WithCurrentFrame([](EntityToleranceFrameImpl* frame) {
        const DimensionServices& services = DimensionServicesGet();
        if (!services.currentStyleIndex) return;
        const int current = services.currentStyleIndex();
        frame->SetDimensionStyle(services.styleIdOfIndex ? services.styleIdOfIndex(current) : kNullObjectId);
        frame->StoreCurrentOverrides(current);
    });
}

int ToleranceFrameOverrides(void* overrideList, int keep) {
    return tolerance_frame_detail::WithCurrentFrame([overrideList, keep](EntityToleranceFrameImpl* frame) {
        const DimensionServices& services = DimensionServicesGet();
        auto* entity = static_cast<ApiEntity*>(frame->PublicObject());
        if (services.overridesLoad) {
            void* state = frame->StyleMakeCurrent(nullptr);
            if (g_services.overridesApply) g_services.overridesApply(overrideList);
            if (keep) {
                frame->StoreCurrentOverrides(frame->StyleIndex());
            } else if (services.overridesStore) {
                services.overridesStore(overrideList, entity);
            }
            frame->StyleRestore(state);
        }
        if (g_services.redraw) g_services.redraw(entity);
    });
}

int ToleranceFrameEdit() {
    return tolerance_frame_detail::WithCurrentFrame(
        [](EntityToleranceFrameImpl* frame) { frame->FrameEdit(); });
}

// ---- Creation ------------------------------------------------------------------------------------------

ApiToleranceFrame* ToleranceFrameCreateAt(const Point3& location) {
    if (!g_services.fontFileFind || !g_services.fontFileFind(kFrameSymbolFontName, kFrameSymbolFontKind, 0)) {
        return nullptr;
    }
    char* text = nullptr;
    if (g_services.dialogStart && g_services.dialogRun) {
        // The window form: the symbol dialog passes its choice on to the tolerance dialog itself.
        if (!tolerance_frame_detail::WindowDialogRun(FrameSymbolDialogDefinition(), {})) return nullptr;
        void* dialog = tolerance_frame_detail::WindowDialogRun(FrameToleranceDialogDefinition(), {});
        if (!dialog) return nullptr;
        text = tolerance_frame_detail::WindowDialogText(dialog);
    } else if (g_services.readLine) {
        FrameDialogValues symbol;
        if (!FrameDialogConsoleRun(FrameSymbolDialogDefinition(), &symbol)) return nullptr;
        FrameDialogValues values;
        values[kFrameTileSymbol[0]] = symbol[kFrameSymbolDialog];
        if (!FrameDialogConsoleRun(FrameToleranceDialogDefinition(), &values)) return nullptr;
        text = FrameDialogCompose(values);
    }
    ApiToleranceFrame* frame = nullptr;
    if (text && *text && ObjectFactoryMaker(ApiClass::kToleranceFrame)) {
        const Vector3 normal = g_services.ucsZAxis ? g_services.ucsZAxis() : Vector3(0.0, 0.0, 1.0);
        const Vector3 direction = g_services.ucsXAxis ? g_services.ucsXAxis() : Vector3(1.0, 0.0, 0.0);
        frame = new ApiToleranceFrame(text, location, normal, direction);
    }
    MemFreeAndNull(&text);
    return frame;
}

}  // namespace drafter
