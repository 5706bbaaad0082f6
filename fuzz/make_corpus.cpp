// Writes the fuzz targets' seed corpora from the project's own writers: fuzz_make_corpus DIR writes
// DIR/NAME/seed-* for the targets whose seeds come from the engine (a saved drawing with every table and a
// few entities of each kind built so far, its object map and object records, packed extended data, the
// pages of the page files, object images paged out, older-format table records and extended data, lock
// files, the external editor's export, filer buffers, packed entity records, older-format drawings). The text
// seeds (message sources, profiles, name maps, group-code items, module lists) are kept in the corpus as
// written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/exchange/exchange_streams.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/object_map.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/filing/stream_filer.h"
#include "database/tables/symbol_table.h"
#include "display/list_request.h"
#include "display/fonts/shape_font_file.h"
#include "display/fonts/type1_reader.h"
#include "database/filing/display_list_segment.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"
#include "display/graphics/graphics_record.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/proxy.h"
#include "database/core/class_map.h"
#include "drawingfile/table_file.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/legacy_ids.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_open.h"
#include "editing/older_format/older_format_sinks.h"
#include "editing/packed_codec.h"
#include "entities/block_reference.h"
#include "entities/container_items.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "entities/formatted_text/formatted_text_editor.h"
#include "entities/packed_object_filer.h"
#include "database/filing/memory_filer.h"
#include "foundation/lock_file.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "foundation/tree_store.h"
#include "fuzz/dialog_template_seeds.h"
#include "fuzz/fuzz_world.h"
#include "app/menus/menu_compiler.h"
#include "app/menus/menu_files.h"
#include "modelling/display/body_cache.h"
#include "modelling/entities/body_records.h"
#include "modelling/entities/model_body.h"
#include "modelling/kernel/primitives.h"
#include "fuzz/model_records.h"
#include "modelling/kernel/body_transfer.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/spline_ops.h"
#include "fuzz/group_codes.h"
#include "fuzz/object_list.h"
#include "fuzz/object_image_world.h"
#include "fuzz/page_file_world.h"
#include "geometry/point_vector.h"
#include "input/request_channel.h"
#include "input/typed_values.h"
#include "tests/database/group_filers.h"
#include "tests/editing/record_clean.h"

namespace make_corpus {

using namespace drafter;
using Bytes = std::vector<std::uint8_t>;

// The seeds of the dimension override target, named (make_corpus_dim.cpp: the legacy tables' header and
// the table files' header name the same constants, so they are kept apart).
std::vector<std::pair<std::string, Bytes>> DimOverrideSeedBytes();
std::vector<std::pair<std::string, Bytes>> ViewportXdataSeedBytes();
std::vector<std::pair<std::string, Bytes>> HatchAssocSeedBytes();
// The seeds of the device configuration target (make_corpus_devices.cpp).
void DeviceConfigSeeds(const std::string& root);
// The seeds of the binary exchange import target (make_corpus_exchange_binary.cpp).
void ExchangeBinarySeeds();
// The seeds of the slide target (make_corpus_slide.cpp).
void SlideSeeds();
// The seeds of the list-language reader and of the application link (make_corpus_interp.cpp).
void ListReaderSeeds();
void AppLinkSeeds();
// The seeds of the user dictionary target (make_corpus_spell.cpp).
void UserDictionarySeeds();
// The seeds of the bitmap and profile value targets (make_corpus_window.cpp).
std::vector<std::pair<std::string, Bytes>> BmpSeedBytes();
std::vector<std::pair<std::string, Bytes>> ProfileValueSeedBytes();

std::string g_root;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = g_root + "/" + target;
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

Bytes All(PagedFile* stream) {
    StreamSeek(stream, 0, 2);
    Bytes bytes(static_cast<std::size_t>(StreamTell(stream)));
    StreamSeek(stream, 0, 0);
    if (!bytes.empty()) StreamRead(bytes.data(), 1, bytes.size(), stream);
    return bytes;
}

void Check(int status, const char* what) {
    if (status != 0) {
        std::fprintf(stderr, "%s: status %d\n", what, status);
        std::exit(1);
    }
}

template <typename Record>
ObjectId AddRecord(DatabaseImpl* db, int kind, const char* name) {
    ApiObject* table = nullptr;
    Check(ObjectOpen(&table, db->TableId(kind), kOpenForWrite, 0), "open table");
    auto* record = new Record();
    Check(TableRecordImplOf(record)->StoreName(name), "name");
    ObjectId id = kNullObjectId;
    Check(SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0), "add record");
    ObjectClose(record);
    ObjectClose(table);
    return id;
}

// The extended data of the seeds: one application with an item of every kind but references.
void SetItems(ApiObject* object) {
    static char app[] = "SEED_APP";
    static char text[] = "a note";
    static std::uint8_t chunk[] = {1, 2, 3, 0xFF};
    TypedValueNode nodes[7] = {};
    nodes[0].item.code = 1001;
    nodes[0].item.value.text = app;
    nodes[1].item.code = 1000;
    nodes[1].item.value.text = text;
    nodes[2].item.code = 1070;
    nodes[2].item.value.int16 = 7;
    nodes[3].item.code = 1040;
    nodes[3].item.value.real = 2.5;
    nodes[4].item.code = 1010;
    nodes[4].item.value.point[0] = 1;
    nodes[4].item.value.point[1] = 2;
    nodes[4].item.value.point[2] = 3;
    nodes[5].item.code = 1004;
    nodes[5].item.value.chunk.count = sizeof chunk;
    nodes[5].item.value.chunk.bytes = chunk;
    nodes[6].item.code = 1071;
    nodes[6].item.value.int32 = 70000;
    for (int i = 0; i < 6; ++i) nodes[i].next = &nodes[i + 1];
    Check(DbObjectSetExtDataItems(ObjectImpl(object), nodes), "extended data");
}

void SetItemsOf(ObjectId id) {
    ApiObject* object = nullptr;
    Check(ObjectOpen(&object, id, kOpenForWrite, 0), "open for the extended data");
    SetItems(object);
    ObjectClose(object);
}

ObjectId Append(ApiDatabase* database, ApiEntity* entity) {
    ApiObject* model = nullptr;
    Check(ObjectOpen(&model, DatabaseSpaceBlockRecordId(database, 0), kOpenForWrite, 0), "open model space");
    ObjectId id = kNullObjectId;
    Check(ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, entity), "append");
    ObjectClose(entity);
    ObjectClose(model);
    return id;
}

// A line from (x, 0, 0) to (x, 5, 1) on the layer appended to model space → its id.
ObjectId AppendLine(ApiDatabase* database, ObjectId layer, int x) {
    auto* line = new ApiLine();
    ApiLineSetStart(line, Point3(x, 0, 0));
    ApiLineSetEnd(line, Point3(x, 5, 1));
    static_cast<EntityImpl*>(ObjectImpl(line))->SetLayerField(layer);
    return Append(database, line);
}

// A new drawing with a record added to the tables and entities of several kinds, one with extended data.
ApiDatabase* BuildDrawing(bool withEntities) {
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) Check(6, "new drawing");
    DatabaseImpl* db = DatabaseImplOf(database);
    // The viewport-number table cannot be made again from its class number by a read yet.
    db->SetTableId(kRecordKindViewportNumber, kNullObjectId);
    if (!withEntities) return database;
    const ObjectId layer = AddRecord<ApiLayerRecord>(db, kRecordKindLayer, "SEED_WALLS");
    AddRecord<ApiLinetypeRecord>(db, kRecordKindLinetype, "SEED_DASHED");
    AddRecord<ApiTextStyleRecord>(db, kRecordKindTextStyle, "SEED_NOTES");
    AddRecord<ApiAppIdRecord>(db, kRecordKindAppId, "SEED_APP");
    AddRecord<ApiDimStyleRecord>(db, kRecordKindDimStyle, "SEED_PLAIN");
    for (int i = 0; i < 3; ++i) {
        const ObjectId id = AppendLine(database, layer, i);
        if (i == 1) SetItemsOf(id);
    }
    Append(database, new ApiCircle());
    Append(database, new ApiArc());
    Append(database, new ApiPoint());
    Append(database, new ApiText());
    Append(database, new ApiFace());
    // Ellipses: a full one, an elliptical arc and a circular arc (ratio 1).
    const double turn = 6.28318530717958647692;
    for (const auto& e : {std::make_tuple(Point3(1, 2, 0), Vector3(3, 0, 0), 0.5, 0.0, turn),
                          std::make_tuple(Point3(-4, 0, 1), Vector3(0, 2, 0), 0.25, 0.5, 2.5),
                          std::make_tuple(Point3(0, 0, 0), Vector3(2, 0, 0), 1.0, 5.0, 1.0)}) {
        ApiEllipse* ellipse = ApiEllipseCreate(std::get<0>(e), Vector3(0, 0, 1), std::get<1>(e), std::get<2>(e),
                                               std::get<3>(e), std::get<4>(e));
        if (!ellipse || ApiEllipseStatus(ellipse) != 0) Check(150, "ellipse");
        Append(database, ellipse);
    }
    // Splines: one through fit points with tangents (filed as fit data) and a closed rational one from
    // control data.
    Point3Array fit, ring;
    for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0), Point3(4, 3, 1)})
        fit.Append(p);
    for (const Point3& p : {Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 1), Point3(-1, 1, 0),
                            Point3(-1, 0, 0), Point3(0, -1, 0), Point3(1, 0, 0)})
        ring.Append(p);
    DoubleArray knots, weights;
    for (double k : {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}) knots.Append(k);
    for (double w : {1.0, 0.5, 2.0, 1.0, 0.75, 1.5, 1.0}) weights.Append(w);
    for (ApiSpline* spline : {ApiSplineFromFitDataTangents(fit, Vector3(1, 0, 0), Vector3(0, 1, 0), 4, 0.0),
                              ApiSplineFromControlData(2, 1, 1, 0, ring, knots, weights, 0.0, 0.0)}) {
        if (!spline || ApiSplineStatus(spline) != 0) Check(150, "spline");
        Append(database, spline);
    }
    return database;
}

Bytes Save(ApiDatabase* database) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    DrawingFileFiler filer;
    filer.Attach(stream);
    Check(DrawingFileWrite(DatabaseImplOf(database), &filer, 0), "save");
    Bytes bytes = All(stream);
    filer.Attach(nullptr);
    StreamClose(stream);
    return bytes;
}

// Seeds of regen_drawing: the drawings of drawing_open, and one with the annotation classes besides (an
// attribute definition, a shape, a paper-space viewport entity, a dimension without a picture block and a
// reference to no block), each as a new object of its class.
void RegenSeeds(const Bytes& emptyFile, const Bytes& fullFile) {
    Write("regen_drawing", "seed-new-drawing", emptyFile);
    Write("regen_drawing", "seed-entities", fullFile);
    ApiDatabase* database = BuildDrawing(true);
    Append(database, new ApiAttributeDef());
    Append(database, new ApiShape());
    Append(database, new ApiViewport());
    Append(database, new ApiDimRotated());
    Append(database, new ApiBlockReference());
    Write("regen_drawing", "seed-annotations", Save(database));
    FuzzDrawingDelete(database);
}

void Little(Bytes* out, std::uint64_t value, int n) {
    for (int i = 0; i < n; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The object map section and every object record of a saved drawing.
void Pieces(ApiDatabase* database, const Bytes& file, const std::string& tag) {
    const FileSectionTable* sections = DatabaseImplOf(database)->Sections();
    const FileSectionEntry& map = sections->fixed[kFileSectionObjectMap];
    for (std::uint8_t options : {0, 1}) {
        Bytes seed{options};
        seed.insert(seed.end(), file.begin() + map.offset, file.begin() + map.offset + map.size);
        Write("object_map", tag + "-map-" + std::to_string(options), seed);
    }
    // The records of the objects a new drawing does not have (the fuzz target reads into one).
    ApiDatabase* fresh = FuzzDrawingNew(true);
    HandleTable* handles = DatabaseImplOf(database)->Handles();
    IdSetIterator* it = nullptr;
    Check(IdSetIterCreate(handles, &it), "iterate");
    int count = 0;
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        const Handle64 handle = HandleNodeHandle(IdSetIterCurrent(it));
        if (HandleTableLookup(DatabaseImplOf(fresh)->Handles(), handle)) continue;
        // Find the record through the map of the saved file.
        ApiDatabase* mapped = FuzzDrawingNew(false);
        PagedFile* stream = FuzzStreamOf(file.data(), file.size());
        DrawingFileFiler filer;
        filer.Attach(stream);
        filer.Seek(map.offset, kSeekFromStart);
        Check(ObjectMapRead(DatabaseImplOf(mapped)->Handles(), &filer, 0), "map");
        HandleNode* node = HandleTableLookup(DatabaseImplOf(mapped)->Handles(), handle);
        filer.Attach(nullptr);
        StreamClose(stream);
        if (node) {
            const std::size_t at = HandleNodeResolve(node)->word0;
            std::size_t size = file[at] | (file[at + 1] << 8);
            std::size_t head = 2;
            if (size & 0x8000) {
                size = (size & 0x7FFF) | ((file[at + 2] | (file[at + 3] << 8)) << 15);
                head = 4;
            }
            Bytes seed;
            Little(&seed, (static_cast<std::uint64_t>(handle.high) << 32) | handle.low, 8);
            seed.insert(seed.end(), file.begin() + at, file.begin() + at + head + size + 2);
            Write("object_record", tag + "-record-" + std::to_string(++count), seed);
        }
        FuzzDrawingDelete(mapped);
    }
    IdSetIterDestroy(it);
    FuzzDrawingDelete(fresh);
}

// A line with the seeds' extended data in a drawing of its own, open for read.
ApiObject* LineWithItems(ApiDatabase** database) {
    *database = BuildDrawing(true);
    const ObjectId id = Append(*database, new ApiLine());
    SetItemsOf(id);
    ApiObject* object = nullptr;
    Check(ObjectOpen(&object, id, kOpenForRead, 0), "open line");
    return object;
}

// Packed extended data as an object record carries it.
void ExtData() {
    ApiDatabase* database = nullptr;
    ApiObject* object = LineWithItems(&database);
    ObjectReader writer;
    // As the object reader's extended-data write files it inside a record.
    Check(ObjectReaderGetHooks().extDataWrite(&writer, DbObjectGetExtData(ObjectImpl(object))),
          "write extended data");
    ObjectClose(object);
    PagedFile* stream = StreamOpen(nullptr, "t");
    DrawingFileFiler filer;
    filer.Attach(stream);
    writer.CopyTo(&filer);
    Write("ext_data_packed", "seed-items", All(stream));
    Write("ext_data_audit", "seed-items", All(stream));
    filer.Attach(nullptr);
    StreamClose(stream);
    FuzzDrawingDelete(database);
}

// The group items every class of the group-code targets writes, in both forms of those targets.
std::uint64_t HandleOf(ObjectId id) {
    if (id == kNullObjectId) return 0;
    const Handle64 handle = HandleNodeHandle(ObjectIdToNode(id));
    return (static_cast<std::uint64_t>(handle.high) << 32) | handle.low;
}

void GroupCodes() {
    using group_filers_test::GroupItem;
    using group_filers_test::GroupRecorder;
    for (std::size_t i = 0; i < group_codes_fuzz::kMakerCount; ++i) {
        ApiDatabase* database = FuzzDrawingNew(true);
        DatabaseImpl* db = DatabaseImplOf(database);
        // Table records write what a new drawing's own records hold; a bare record has fields (its
        // linetype) that a write requires.
        static const int kRecordKinds[] = {kRecordKindLayer,  kRecordKindTextStyle, kRecordKindLinetype,
                                           kRecordKindAppId,  kRecordKindDimStyle,  kRecordKindViewport,
                                           kRecordKindBlock};
        ApiObject* object = nullptr;
        if (i >= 20 && i < 27) {
            ObjectId tableId = db->TableId(kRecordKinds[i - 20]);
            ApiObject* table = nullptr;
            ObjectId recordId = kNullObjectId;
            int found = -1;
            if (tableId != kNullObjectId && ObjectOpen(&table, tableId, kOpenForRead, 0) == 0) {
                found = SymbolTableImplOf(table)->TableRecordAt(0, &recordId);
                ObjectClose(table);
            }
            if (found != 0 || ObjectOpen(&object, recordId, kOpenForRead, 0) != 0) {
                FuzzDrawingDelete(database);
                continue;
            }
        } else if (i >= 27 && i < 29) {
            FuzzDrawingDelete(database);  // the root dictionary and the multiline style: see the drawing seeds
            continue;
        } else {
            object = group_codes_fuzz::kMakers[i]();
            ObjectId id = kNullObjectId;
            Check(db->AddObject(&id, object), "add object");
        }
        GroupRecorder recorder;
        ApiObjectWriteGroupCodes(object, &recorder, 0, nullptr);
        ObjectClose(object);
        std::string text;
        Bytes binary{static_cast<std::uint8_t>(i)};
        text.push_back(static_cast<char>(i));
        for (const GroupItem& item : recorder.items) {
            const int kind = GroupCodeValueKind(item.code);
            text += std::to_string(item.code) + "\n";
            Little(&binary, static_cast<std::uint16_t>(item.code), 2);
            char line[128];
            auto real = [&](double value) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &value, 8);
                Little(&binary, bits, 8);
            };
            switch (kind) {
                case kGroupKindNone:
                case kGroupKindUnknown:
                    continue;
                case kGroupKindText: {
                    const std::string value = item.write == group_filers_test::GroupWrite::kHandle ? "1" : item.text;
                    text += value + "\n";
                    binary.insert(binary.end(), value.begin(), value.end());
                    binary.push_back(0);
                    continue;
                }
                case kGroupKindReal:
                    std::snprintf(line, sizeof line, "%.17g\n", item.real);
                    text += line;
                    real(item.real);
                    continue;
                case kGroupKindInt16:
                case kGroupKindInt16Small:
                    text += std::to_string(item.value) + "\n";
                    Little(&binary, static_cast<std::uint16_t>(item.value), 2);
                    continue;
                case kGroupKindInt32:
                    text += std::to_string(item.value) + "\n";
                    Little(&binary, static_cast<std::uint32_t>(item.value), 4);
                    continue;
                case kGroupKindPoint:
                    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", item.point.x, item.point.y, item.point.z);
                    text += line;
                    // The binary form's three groups: x under the code, y under code + 10, z under code + 20.
                    real(item.point.x);
                    Little(&binary, static_cast<std::uint16_t>(item.code + 10), 2);
                    real(item.point.y);
                    Little(&binary, static_cast<std::uint16_t>(item.code + 20), 2);
                    real(item.point.z);
                    continue;
                case kGroupKindChunk: {
                    const std::size_t count = item.bytes.size() > 255 ? 255 : item.bytes.size();
                    binary.push_back(static_cast<std::uint8_t>(count));
                    binary.insert(binary.end(), item.bytes.begin(), item.bytes.begin() + static_cast<std::ptrdiff_t>(count));
                    for (std::size_t k = 0; k < count; ++k) {
                        std::snprintf(line, sizeof line, "%02X", item.bytes[k]);
                        text += line;
                    }
                    text += "\n";
                    continue;
                }
                default: {
                    const std::uint64_t handle = HandleOf(item.id);
                    std::snprintf(line, sizeof line, "%llX\n", static_cast<unsigned long long>(handle));
                    text += line;
                    Little(&binary, handle, 8);
                    continue;
                }
            }
        }
        text += "0\nNEXT\n";
        Little(&binary, 0, 2);
        const char* end = "NEXT";
        binary.insert(binary.end(), end, end + 5);
        const std::string name = "seed-class-" + std::to_string(i);
        Write("group_codes_text", name, Bytes(text.begin(), text.end()));
        Write("group_codes_binary", name, binary);
        FuzzDrawingDelete(database);
    }
}

// The recovering open's seeds besides the two drawings: a run of 60 bytes from offset 200 overwritten
// with 0xFF, the file behind 100 zero bytes (the sentinel scan must find the header), and the file cut at
// two thirds of its length.
void RecoverSeeds(const Bytes& file) {
    Write("drawing_recover", "seed-entities", file);
    Bytes damaged = file;
    for (std::size_t i = 200; i < 260 && i < damaged.size(); ++i) damaged[i] = 0xFF;
    Write("drawing_recover", "seed-damaged", damaged);
    Bytes shifted(100, 0);
    shifted.insert(shifted.end(), file.begin(), file.end());
    Write("drawing_recover", "seed-shifted", shifted);
    Write("drawing_recover", "seed-truncated", Bytes(file.begin(), file.begin() + file.size() * 2 / 3));
}

// Every page written to the page files by the page_file target's scene, each behind the byte that selects
// it. Made first, so that the nodes have the ids the target's nodes get.
void PageFilePages() {
    page_file_fuzz::Scene scene;
    if (!page_file_fuzz::SceneStart(&scene)) Check(6, "page files");
    for (std::uint8_t kind : {0, 1}) {
        ObjectPageFile* file = kind ? PageFileCompanion() : PageFileImage();
        const std::int64_t pages = file->endOfFile / file->pageSize;
        for (std::int64_t slot = 0; slot < pages && slot < 100; ++slot) {
            Bytes seed{static_cast<std::uint8_t>(kind | (slot << 1))};
            Bytes page(file->pageSize);
            if (!PageFileRead(file, page.data(), slot * file->pageSize, kPageFileOnePage)) Check(53, "page read");
            seed.insert(seed.end(), page.begin(), page.end());
            Write("page_file", std::string("seed-") + (kind ? "companion-" : "image-") + std::to_string(slot), seed);
        }
    }
    page_file_fuzz::SceneStop(&scene);
}

// The images paging writes for objects of several kinds: each is paged out of the paging world and its
// image pieces (not the companion record) are read back as the target stores them.
void ObjectImages() {
    object_image_fuzz::World world;
    if (!object_image_fuzz::WorldStart(&world)) Check(6, "paging world");
    ApiDatabase* database = world.database;
    AddRecord<ApiAppIdRecord>(DatabaseImplOf(database), kRecordKindAppId, "SEED_APP");
    std::vector<ObjectId> ids;
    const ObjectId lineId = Append(database, new ApiLine());
    SetItemsOf(lineId);
    ids.push_back(lineId);
    ids.push_back(Append(database, new ApiCircle()));
    ids.push_back(Append(database, new ApiArc()));
    ids.push_back(Append(database, new ApiText()));
    ids.push_back(Append(database, new ApiFace()));
    ids.push_back(DatabaseImplOf(database)->TableId(kRecordKindLayer));
    int count = 0;
    for (ObjectId id : ids) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != 0) continue;
        DbObjectImpl* impl = ObjectImpl(object);
        const bool pageable = (impl->Flags() & kDbFlagPageable) != 0;
        ObjectClose(object);
        if (!pageable) continue;
        PagingListUnlink(PagingHeaderOf(impl));
        if (!ObjectPageOut(PagingHeaderOf(impl), 1)) continue;
        HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
        PagingHeader copy{};
        copy.node = node;
        copy.location = kPagingLocationNoWord;
        Bytes image;
        int more = 1;
        for (int piece = 0; more && piece < 16; ++piece) {
            std::uint32_t position = 0;
            int companion = 0;
            void* bytes = ImageBlockLoad(node, &copy, &more, &position, &companion);
            if (!bytes) break;
            auto* p = static_cast<const std::uint8_t*>(bytes);
            if (!companion) image.insert(image.end(), p, p + ImageBlockCapacity(bytes));
            ImageBlockFree(bytes);
        }
        ObjectImageForget(&copy);
        if (!image.empty()) Write("object_image", "seed-image-" + std::to_string(++count), image);
    }
    if (count == 0) Check(6, "no object image");
    object_image_fuzz::WorldStop(&world);
}

// Records of every table type in each text form of the older format, written by the table-file writer.
void TableFiles() {
    static const std::uint8_t kVersionIndex[] = {2, 5};  // versions 14 and 17 of the target's list
    for (std::uint8_t version : kVersionIndex) {
        for (int type = 1; type <= 11; ++type) {
            PagedFile* stream = StreamOpen(nullptr, "t");
            static const std::uint8_t kVersions[] = {11, 12, 14, 15, 16, 17};
            stream->formatVersion = kVersions[version];
            TableFileAccess access{};
            access.entrySize = 40;
            access.stream = stream;
            access.type = static_cast<std::int16_t>(type);
            access.stride = 1536;
            auto* entry = static_cast<LegacyTableEntry*>(MemAllocZeroed(sizeof(LegacyTableEntry)));
            entry->flags = 0x41;
            std::snprintf(entry->name, sizeof entry->name, "SEED_%d", type);
            std::snprintf(entry->description, sizeof entry->description, "seed description");
            entry->dashCount = 2;
            entry->dashLength[0] = 0.5;
            entry->dashLength[1] = -0.25;
            for (int n = 0; n < 2; ++n) {
                if (TableFileWriteRecord(&access, n, entry) != 1) Check(53, "table record");
            }
            MemFree(entry);
            Bytes seed{static_cast<std::uint8_t>(type - 1), version, 0x00, 0x06, 0};
            const Bytes records = All(stream);
            seed.insert(seed.end(), records.begin(), records.end());
            Write("table_file", "seed-type-" + std::to_string(type) + "-form-" + std::to_string(version), seed);
            StreamClose(stream);
        }
    }
}

// Extended data in the older form, written by the legacy writer.
void ExtDataLegacy() {
    ApiDatabase* database = nullptr;
    ApiObject* object = LineWithItems(&database);
    PagedFile* stream = StreamOpen(nullptr, "t");
    Check(ExtDataStoreWriteLegacy(KindCast<ExtDataStore>(DbObjectGetExtData(ObjectImpl(object))), stream),
          "legacy extended data");
    ObjectClose(object);
    Bytes seed{stream->codePage};
    const Bytes bytes = All(stream);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    Write("ext_data_legacy", "seed-items", seed);
    StreamClose(stream);
    FuzzDrawingDelete(database);
}

// Override groups of a dimension (make_corpus_dim.cpp).
void DimOverrideSeeds() {
    const std::vector<std::pair<std::string, Bytes>> seeds = DimOverrideSeedBytes();
    for (const auto& [name, bytes] : seeds) Write("dim_overrides", name, bytes);
}

void WindowSideSeeds() {
    for (const auto& [name, bytes] : BmpSeedBytes()) Write("bmp_file", name, bytes);
    for (const auto& [name, bytes] : ProfileValueSeedBytes()) Write("profile_values", name, bytes);
}

// Viewport settings sections of viewport entities (make_corpus_viewport.cpp).
void ViewportXdataSeeds() {
    const std::vector<std::pair<std::string, Bytes>> seeds = ViewportXdataSeedBytes();
    for (const auto& [name, bytes] : seeds) Write("viewport_xdata", name, bytes);
}

// Association data of hatches and boundary objects (make_corpus_hatch.cpp).
void HatchAssocSeeds() {
    for (const auto& [name, bytes] : HatchAssocSeedBytes()) Write("hatch_assoc", name, bytes);
}

// Runs of packed entity records in formats 11, 15, 16 and 19, written by the codec's stream writer: a
// line with extended data, a circle in paper space, a text, a polyline with a vertex and its end, a block
// reference, a dimension, an object entity and a special record. The first byte is the format, the second
// the modes (recovery in 15, the CRC option in 16).
void PackedEntities() {
    ApiDatabase* database = BuildDrawing(true);
    const ObjectId lineId = Append(database, new ApiLine());
    SetItemsOf(lineId);
    CurrentDatabaseWrapperSet(database);
    LegacyEntityRecord& r = EntityRecord();
    auto clean = [&r] {
        ObjectPairRelease(&r.ExtData);
        RecordClean(r);
    };
    for (const int format : {11, 15, 16, 19}) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        stream->formatVersion = static_cast<std::uint8_t>(format);
        const double context[3] = {kDefaultReal, kDefaultReal, kDefaultLinetypeScale};
        ContextRealsRestore(context);
        clean();
        r.TypeCode = 1, r.P1 = Point3(1, 2, 0), r.P2 = Point3(3, 4, 0), r.Color = 1, r.Handle[7] = 0x2A;
        r.ExtData.SourceId = lineId;  // loaded from the line on demand
        Check(EntityRecordWrite(stream), "line");
        clean();
        r.TypeCode = 3, r.Center = Point3(1, 1, 0), r.Radius = 2, r.Elevation = 1, r.PaperSpace = 1, r.LinetypeIndex = 2;
        Check(EntityRecordWrite(stream), "circle");
        clean();
        r.TypeCode = 7, r.TextPoint = Point3(1, 1, 0), r.TextHeight = 2.5, r.TextStyleIndex = 0x0102, r.TextGenFlags = 2;
        StrDupInto("seed text", &r.TextString);
        Check(EntityRecordWrite(stream), "text");
        clean();
        r.TypeCode = 19, r.EntitiesFollow = 1, r.PolylineFlags = 1, r.Elevation = 2, r.Thickness = 0.5;
        Check(EntityRecordWrite(stream), "polyline");
        clean();
        r.TypeCode = 20, r.P2 = Point3(1, 2, 0), r.Elevation = 2, r.Thickness = 0.5, r.Bulge = 0.25;
        Check(EntityRecordWrite(stream), "vertex");
        clean();
        r.TypeCode = 20, r.P2 = Point3(1, 2, 3), r.VertexFlags = 0x20;
        Check(EntityRecordWrite(stream), "3-D vertex");
        clean();
        r.TypeCode = 17, r.Elevation = 2, r.Thickness = 0.5;
        Check(EntityRecordWrite(stream), "sequence end");
        clean();
        r.TypeCode = 14, r.P1 = Point3(5, 5, 0), r.BlockIndex = 1, r.Scale[0] = 2, r.Columns = 2, r.SpanWidth = 3;
        Check(EntityRecordWrite(stream), "block reference");
        clean();
        r.TypeCode = 23, r.P1 = Point3(1, 1, 0), r.P5 = Point3(0, 0, 0), r.P6 = Point3(4, 0, 0), r.DimensionFlags = 1;
        StrDupInto("<>", &r.DimensionText);
        Check(EntityRecordWrite(stream), "dimension");
        clean();
        r.TypeCode = -26, r.TextPoint = Point3(1, 1, 0), r.Handle[6] = 1;
        Check(EntityRecordWrite(stream), "object entity");
        clean();
        r.TypeCode = 18, r.SpecialSkip = 0x100;
        Check(EntityRecordWrite(stream), "special");
        clean();
        Bytes seed{static_cast<std::uint8_t>(format),
                   static_cast<std::uint8_t>(format == 15 ? 1 : format == 16 ? 2 : 0)};
        const Bytes bytes = All(stream);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        Write("packed_entity", "seed-records-format-" + std::to_string(format), seed);
        StreamClose(stream);
    }
    CurrentDatabaseWrapperSet(nullptr);
    FuzzDrawingDelete(database);
}

// Main lock files as the lock writer leaves them: one reader, two readers, one writer.
void LockFiles() {
    const std::string dir = FuzzWorldDirectory();
    char name[kPathMax];
    std::snprintf(name, sizeof name, "%s/seed.dfb", dir.c_str());
    if (FILE* file = std::fopen(name, "wb")) {
        std::fputs("d", file);
        std::fclose(file);
    }
    char mainName[kPathMax];
    char semaphoreName[kPathMax];
    char probe[kPathMax];
    std::snprintf(probe, sizeof probe, "%s", name);
    if (LockFileNames(probe, mainName, semaphoreName, kLockColumnFile) < 0) Check(3, "lock names");
    auto capture = [&](const char* what, std::uint8_t mode) {
        FILE* file = std::fopen(mainName, "rb");
        if (!file) Check(53, "lock file");
        Bytes seed{mode};
        std::uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) seed.insert(seed.end(), buffer, buffer + n);
        std::fclose(file);
        Write("lock_file", std::string("seed-") + what, seed);
    };
    PagedFile* first = StreamOpen(name, "rbl");
    if (!first) Check(53, "lock for reading");
    capture("one-reader", 0);
    PagedFile* second = StreamOpen(name, "rb");
    if (second && StreamLock(second, kLockAcquire | kLockQuiet | kLockLetterL) == 0) capture("two-readers", 2);
    if (second) StreamClose(second);
    StreamClose(first);
    PagedFile* writer = StreamOpen(name, "r+bl");
    if (!writer) Check(53, "lock for writing");
    capture("one-writer", 1);
    StreamClose(writer);
    unlink(mainName);
    unlink(name);
}

// Formatted contents as the external editor receives them (the export the round trip writes).
void FormattedTexts() {
    const char* contents[] = {"first line\\Psecond \\{braced\\} \\P\\Plast", "one\\Ptwo \\",
                              "\\fplain.dff;x\\P\\S1/2;"};
    int count = 0;
    for (const char* text : contents) {
        const std::string path = std::string(FuzzWorldDirectory()) + "/seed.txt";
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
        if (fd < 0 || !FormattedTextExport(text, fd)) Check(53, "export");
        ::close(fd);
        FILE* file = std::fopen(path.c_str(), "rb");
        Bytes seed;
        std::uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) seed.insert(seed.end(), buffer, buffer + n);
        std::fclose(file);
        unlink(path.c_str());
        Write("formatted_text_import", "seed-export-" + std::to_string(++count), seed);
        // The contents the import makes of the export, steered three ways (plain; wrapping with breaks;
        // replacements and breaks in turn).
        char* imported = FormattedTextImport(reinterpret_cast<const char*>(seed.data()), seed.size(), false);
        if (!imported) Check(53, "import");
        const std::uint8_t steers[3] = {0x00, 0x09, 0x4C};
        Bytes parse{steers[(count - 1) % 3]};
        parse.insert(parse.end(), imported, imported + std::strlen(imported));
        MemFree(imported);
        Write("formatted_text_parse", "seed-contents-" + std::to_string(count), parse);
    }
}

// Buffers of the memory and packed filers, written with their own operations in the order the target reads
// them (kinds 0, 1, 2, ... from the kind the first byte names), framed as a buffer load reads them.
void FilerBuffers() {
    for (std::uint8_t selector : {std::uint8_t{0}, std::uint8_t{3}}) {
        const bool packed = selector & 1;
        MemoryFiler* filer = packed ? new PackedObjectFiler() : new MemoryFiler();
        static std::uint8_t chunk[] = {1, 2, 3, 4, 5};
        for (int i = 0; i < 20; ++i) {
            switch ((selector / 2 + i) % 10) {
                case 0: filer->WriteString("SEED_TEXT"); break;
                case 1: {
                    CountedBlock block;
                    block.length = sizeof chunk;
                    block.bytes = chunk;
                    filer->WriteCountedBytes(block);
                    break;
                }
                case 2: FilerWriteHandleBytes(filer, Handle64{0x1A2B, 0}); break;
                case 3: filer->WriteHardPointerId(kNullObjectId); break;
                case 4: filer->WriteDouble(2.5); break;
                case 5: filer->WritePoint3(Point3(1, 2, 3)); break;
                case 6: filer->WriteCount(7); break;
                case 7:
                    filer->WriteByte(3);
                    filer->WriteBytes(chunk, 3);
                    break;
                case 8: filer->WriteLegacyTableRef(LegacyTableRef{2, 5}); break;
                default: filer->WriteInt16(-2); break;
            }
        }
        Check(filer->Status(), "filer writes");
        MemBuffer* buffer = filer->Buffer();
        Bytes seed{selector};
        Little(&seed, buffer->length, 4);
        seed.insert(seed.end(), buffer->start, buffer->start + buffer->length);
        Write("filer_load", packed ? "seed-packed" : "seed-memory", seed);
        delete filer;
    }
}

// Channel buffers written by ChannelPutValue: every plain kind, a text running over several records, a
// long-text header, and group-coded runs between plain values.
void ChannelValues() {
    RequestChannel channel{};
    auto node = [](int code) { return TypedValueNodeAlloc(code); };
    auto text = [](int code, const std::string& value) {
        TypedValueNode* n = TypedValueNodeAlloc(code);
        n->item.value.text = static_cast<char*>(MemAlloc(value.size() + 1));
        std::memcpy(n->item.value.text, value.c_str(), value.size() + 1);
        return n;
    };
    auto seed = [&](const char* name) {
        Write("channel_values", name, Bytes(channel.buffer, channel.buffer + kChannelBufferSize));
    };

    ChannelClear(channel);
    std::vector<TypedValueNode*> nodes;
    nodes.push_back(node(5001));
    nodes.back()->item.value.real = 2.5;
    nodes.push_back(node(5002));
    nodes.back()->item.value.point[0] = 1;
    nodes.push_back(node(5003));
    nodes.back()->item.value.int16 = 7;
    nodes.push_back(text(5005, "a text"));
    nodes.push_back(node(5006));
    nodes.back()->item.value.int32 = 12;
    nodes.push_back(node(5009));
    nodes.back()->item.value.point[2] = 3;
    nodes.push_back(node(5010));
    nodes.back()->item.value.int32 = -5;
    nodes.push_back(node(5016));
    nodes.push_back(text(5005, std::string(60, 't')));
    for (TypedValueNode* n : nodes) ChannelPutValue(channel, n);
    ChannelPutValue(channel, nullptr);
    seed("seed-plain-values");

    ChannelClear(channel);
    TypedValueNode* longText = text(5005, std::string(600, 'L'));
    ChannelPutValue(channel, longText);
    seed("seed-long-text");
    ChannelClear(channel);
    TypedValueNode* shortLong = text(5005, "short long text");
    ChannelPutValue(channel, shortLong);
    ChannelPut32(channel, ChannelValueOffset(0), 15);
    seed("seed-long-text-whole");

    // Group-coded records: the words a typed-value filer writes, then a plain value and the end.
    ChannelClear(channel);
    ChannelPutValue(channel, nodes[0]);
    const int words[] = {0x1000 | 0, 0x3000 | 10, 0x1000 | 40, 0x1000 | 62, 0x1000 | 90, 0x1000 | 330,
                         0x5000 | 4, 0x5000 | 71, 0x1802, 0x1803, 0x1804};
    for (int word : words) {
        const int index = channel.cursor;
        ChannelRecordTypeSet(channel, index, static_cast<std::int16_t>(word));
        const int code = ChannelGroupCode(word);
        if (TypedNodeShape(code) == kShapeText) std::memcpy(channel.buffer + ChannelValueOffset(index), "LINE", 5);
        if (TypedNodeShape(code) == kShapeChunk) ChannelPut16(channel, ChannelValueOffset(index), 3);
        channel.cursor = static_cast<std::int16_t>(index + 1);
    }
    ChannelPutValue(channel, nodes[2]);
    ChannelPutValue(channel, nullptr);
    seed("seed-group-run");

    for (TypedValueNode* n : nodes) TypedValueListFree(n);
    TypedValueListFree(longText);
    TypedValueListFree(shortLong);
    ChannelClear(channel);
}

// Buffer sequences of the request channel, made by the channel's own writers through a transport that
// keeps every buffer sent: a list continued in a second buffer, a long text in two pieces, and a run of
// requests for the service loop. Each seed is the buffers one after the other.
namespace channel_sequences {
std::vector<Bytes> g_sent;
int Keep(std::uint8_t* buffer) {
    g_sent.emplace_back(buffer, buffer + kChannelBufferSize);
    return 1;
}
}  // namespace channel_sequences

void ChannelSequences() {
    using channel_sequences::g_sent;
    ChannelTransportHooks hooks{};
    hooks.exchange = &channel_sequences::Keep;
    ChannelTransportHooksSet(hooks);
    RequestChannel channel{};
    auto seed = [&](const char* name) {
        Bytes bytes;
        for (const Bytes& buffer : g_sent) bytes.insert(bytes.end(), buffer.begin(), buffer.end());
        Write("channel_values", name, bytes);
        // The same buffers are what the list-language end reads.
        Write("channel_server", name, bytes);
        g_sent.clear();
        ChannelReset(channel);
    };
    // The last buffer written, as if it were sent.
    auto keepLast = [&] { channel_sequences::Keep(channel.buffer); };

    // 25 shorts: a full buffer, then the answer to the next-buffer request (op 1) with the other six.
    for (int i = 0; i < 25; ++i) ChannelPutShort(channel, i);
    ChannelPutValue(channel, nullptr);
    ChannelOpSet(channel, 1);
    keepLast();
    seed("seed-continued-list");

    // A 600-character long text arriving with op 19: the first piece, the second, then the end answer.
    std::string text(600, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    ChannelPutText(channel, text.c_str());
    for (Bytes& buffer : g_sent) buffer[0] = 19;
    ChannelClear(channel);
    ChannelOpSet(channel, 4);
    ChannelPutShort(channel, 7);
    ChannelPutValue(channel, nullptr);
    keepLast();
    seed("seed-long-text-pieces");

    // Requests: options with keywords, a keyword, a point from a base point, a count of characters, the
    // character table (answered batch by batch), a snap, and the end.
    auto request = [&](int op, void (*records)(RequestChannel&)) {
        ChannelClear(channel);
        ChannelOpSet(channel, static_cast<std::int16_t>(op));
        if (records) records(channel);
        ChannelPutValue(channel, nullptr);
        keepLast();
    };
    request(51, [](RequestChannel& c) {
        ChannelPutShort(c, 0x81);
        ChannelPutText(c, "Yes No_Yes No");
    });
    request(52, nullptr);
    request(8, [](RequestChannel& c) { ChannelPutPoint(c, 2, 1, 2, 0); });
    request(120, [](RequestChannel& c) { ChannelPutText(c, "ab\\U+0041\\M+18141"); });
    request(94, nullptr);
    for (int i = 0; i < 15; ++i) request(2, nullptr);
    request(21, [](RequestChannel& c) {
        ChannelPutPoint(c, 9, 1, 2, 3);
        ChannelPutText(c, "end");
    });
    request(1, nullptr);
    seed("seed-requests");
    ChannelTransportHooksSet({});
}

// Request records of every form (the fill of RequestRecordInit), and one with unterminated texts.
void RequestRecords() {
    const std::string longText(500, 'w');
    RequestRecordFields fields;
    fields.values[0] = 17;
    fields.values[1] = -3;
    for (int i = 0; i < 6; ++i) fields.shorts[i] = static_cast<std::int16_t>(i - 2);
    fields.text = "a request text";
    fields.secondText = "its second text";
    RequestRecord record;
    for (int form = 0; form <= static_cast<int>(RequestRecordForm::kSixShorts); ++form) {
        RequestRecordInit(&record, static_cast<RequestRecordForm>(form), static_cast<std::int16_t>(form + 1),
                          fields);
        Write("request_unpack", "seed-form-" + std::to_string(form),
              Bytes(record.bytes, record.bytes + sizeof record.bytes));
    }
    fields.text = longText.c_str();
    fields.secondText = longText.c_str();
    RequestRecordInit(&record, RequestRecordForm::kIntegerTwoTexts, 9, fields);
    Write("request_unpack", "seed-long-texts", Bytes(record.bytes, record.bytes + sizeof record.bytes));
    Bytes filled(kRequestRecordSize, 'x');
    Write("request_unpack", "seed-unterminated", filled);
    Write("request_unpack", "seed-short", Bytes(filled.begin(), filled.begin() + 20));
}

// Seeds of object_list: the lists of a new drawing's own objects (ObjectEntityToList) in the binary form,
// each naming its object.
void ObjectLists() {
    ApiDatabase* database = FuzzDrawingNew(true);
    DatabaseImpl* db = DatabaseImplOf(database);
    LegacyDatabaseBind(database, 0);
    for (int choice = 0; choice <= kRecordKindDimStyle; ++choice) {
        const ObjectId id = object_list_fuzz::TargetOf(db, choice);
        TypedValueNode* list = id ? ObjectEntityToList(id, 0, nullptr, 1) : nullptr;
        if (!list) continue;
        Bytes binary{static_cast<std::uint8_t>((choice << 1) | 1)};
        for (const TypedValueNode* node = list; node; node = node->next) {
            const int code = node->item.code;
            if (code == kGroupCodeEntityName) continue;
            Little(&binary, static_cast<std::uint16_t>(code), 2);
            const TypedValueData& v = node->item.value;
            switch (GroupCodeValueKind(code)) {
                case kGroupKindNone:
                case kGroupKindUnknown:
                    break;
                case kGroupKindText: {
                    const char* text = v.text ? v.text : "";
                    binary.insert(binary.end(), text, text + std::strlen(text) + 1);
                    break;
                }
                case kGroupKindHandle:
                    Little(&binary, std::strtoull(v.text ? v.text : "0", nullptr, 16), 8);
                    break;
                case kGroupKindReal: {
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &v.real, 8);
                    Little(&binary, bits, 8);
                    break;
                }
                case kGroupKindInt16:
                case kGroupKindInt16Small:
                    Little(&binary, static_cast<std::uint16_t>(v.int16), 2);
                    break;
                case kGroupKindInt32:
                    Little(&binary, static_cast<std::uint32_t>(v.int32), 4);
                    break;
                case kGroupKindPoint:
                    for (const double c : v.point) {
                        std::uint64_t bits = 0;
                        std::memcpy(&bits, &c, 8);
                        Little(&binary, bits, 8);
                    }
                    break;
                case kGroupKindChunk: {
                    const std::size_t count = v.chunk.count > 255 ? 255 : (v.chunk.count > 0 ? v.chunk.count : 0);
                    binary.push_back(static_cast<std::uint8_t>(count));
                    binary.insert(binary.end(), v.chunk.bytes, v.chunk.bytes + count);
                    break;
                }
                default: {
                    std::uint32_t ref = 0;
                    std::memcpy(&ref, v.bytes, 4);
                    Little(&binary, HandleOf(ref), 8);
                    break;
                }
            }
        }
        TypedValueFilerListFree(list);
        Write("object_list", "seed-object-" + std::to_string(choice), binary);
    }
    LegacyDatabaseForget();
    FuzzDrawingDelete(database);
}

// The interchange sections of a new drawing (classes, tables, objects) in both forms, behind the form byte.
void ExchangeSections() {
    ApiDatabase* database = FuzzDrawingNew(true);
    ApiDatabase* previous = CurrentDatabaseWrapperSet(database);
    for (const int binary : {0, 1}) {
        ExchangeStreamWriter out(binary, 16);
        Check(ExchangeWriteClassesSection(out.Interface()), "classes section");
        Check(ExchangeWriteTablesSection(out.Interface()), "tables section");
        Check(ExchangeWriteObjectsSection(out.Interface()), "objects section");
        Bytes bytes{static_cast<std::uint8_t>(binary)};
        bytes.insert(bytes.end(), out.Bytes().begin(), out.Bytes().end());
        Write("exchange_sections", binary ? "seed-drawing-binary" : "seed-drawing-text", bytes);
    }
    CurrentDatabaseWrapperSet(previous);
    FuzzDrawingDelete(database);
}

// Seeds of older_format: a small drawing written in formats 13 and 16 (a layer, lines on it, an erased line,
// a circle, a polyline of three vertices, a block of two lines with a reference to it, a line in paper
// space). Each seed is converted back through the checks before it is kept, so that it reaches every phase.
void OlderFormats() {
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) Check(6, "new drawing");
    DatabaseImpl* db = DatabaseImplOf(database);
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    const ObjectId layer = AddRecord<ApiLayerRecord>(db, kRecordKindLayer, "SEED_WALLS");
    for (int i = 0; i < 3; ++i) {
        const ObjectId id = AppendLine(database, layer, i);
        if (i == 2) {
            ApiObject* object = nullptr;
            Check(ObjectOpen(&object, id, kOpenForWrite, 0), "open the line");
            Check(DbObjectErase(object, 1), "erase");
            ObjectClose(object);
        }
    }
    // Entities made as objects name their layer (the older format has no record without one).
    auto* circle = new ApiCircle();
    static_cast<EntityImpl*>(ObjectImpl(circle))->SetLayerField(layer);
    Append(database, circle);
    LegacyEntityRecord& r = EntityRecord();
    auto fresh = [&r](EntityTypeCode code) -> LegacyEntityRecord& {
        IgnoreResult(CurrentObjectRelease());
        RecordClean(r);
        r.TypeCode = code;
        return r;
    };
    fresh(kTypeCodePolyline).EntitiesFollow = 1;
    Check(EntityAppendToSpace(), "polyline");
    for (const double x : {0.0, 1.0, 3.0}) {
        fresh(kTypeCodeVertex).P2 = Point3(x, 2, 0);
        Check(EntityAppendToSpace(), "vertex");
    }
    fresh(kTypeCodeSeqEnd);
    Check(EntityAppendToSpace(), "sequence end");
    fresh(kTypeCodeLine).PaperSpace = 1;
    r.P2 = Point3(4, 4, 0);
    Check(EntityAppendToSpace(), "paper-space line");
    const ObjectId block = AddRecord<ApiBlockRecord>(db, kRecordKindBlock, "SEED_DOOR");
    PendingBlockRecordSet(ObjectIdToNode(block));
    fresh(kTypeCodeBlockBegin);
    Check(EntityAppendToBlock(), "block begin");
    for (const double x : {5.0, 6.0}) {
        fresh(kTypeCodeLine).P1 = Point3(x, 0, 0);
        Check(EntityAppendToBlock(), "block line");
    }
    fresh(kTypeCodeBlockEnd);
    Check(EntityAppendToBlock(), "block end");
    IgnoreResult(CurrentObjectRelease());
    RecordClean(r);
    auto* reference = new ApiBlockReference();
    Check(static_cast<EntityBlockRefImpl*>(ObjectImpl(reference))->BlockRefSetBlockRecordId(block), "reference");
    static_cast<EntityImpl*>(ObjectImpl(reference))->SetLayerField(layer);
    Append(database, reference);
    // The header check and recovery take the drawings as they are (formats 13 to 18) and one whose section
    // table is overwritten, which only the recovery reads.
    for (const int format : {13, 14, 18}) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        Check(OlderFormatWrite(database, stream, format), "older format for the header check");
        Bytes bytes = All(stream);
        Write("older_header", "seed-header-format-" + std::to_string(format), bytes);
        if (OlderFormatIsChecked(format)) {
            const std::size_t list = kOlderSectionsStart + kOlderCheckSize;
            for (std::size_t i = list; i < list + 36 + 120 && i < bytes.size(); ++i) bytes[i] = 0x5A;
            Write("older_header", "seed-recover-format-" + std::to_string(format), bytes);
        }
        StreamClose(stream);
    }
    for (const int format : {13, 16}) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        Check(OlderFormatWrite(database, stream, format), "older format");
        ApiDatabase* converted = FuzzDrawingNew(true);
        CurrentDatabaseWrapperSet(database);
        KeepHandles = 1;
        StreamSeek(stream, 0, 0);
        Check(OlderFormatLoad(DatabaseImplOf(converted), stream, 1), "older format converted back");
        Write("older_format", "seed-drawing-format-" + std::to_string(format), All(stream));
        StreamClose(stream);
        FuzzDrawingDelete(converted);
    }
    EntityAppendReset();
    LegacyIdCachesReset();
    CurrentDatabaseWrapperSet(nullptr);
    FuzzDrawingDelete(database);
}

// Compiled fonts of the three kinds and a glyph-table file from the font writers; the first byte is the
// target's choice (0: a font file for every use, 1: a glyph-table file).
void ShapeFonts() {
    auto record = [](int number, const char* name, const Bytes& codes) {
        ShapeRecord r;
        r.number = number;
        r.bytes.assign(name, name + std::strlen(name));
        r.bytes.push_back(0);
        r.bytes.insert(r.bytes.end(), codes.begin(), codes.end());
        return r;
    };
    const std::vector<ShapeRecord> ordinary = {
        record(0, "seed", {6, 2, 0, 0, 0}), record('?', "QUESTION", {2, 0x14, 1, 0x24, 0}),
        record('A', "LETTER_A", {1, 0x64, 0x6C, 2, 8, 0xFE, 3, 1, 0x40, 0}),
        record('B', "LETTER_B", {5, 10, 2, 0x12, 6, 11, 0, 64, 0, 3, 0x12, 0}),
        record('C', "LETTER_C", {14, 3, 2, 9, 1, 1, 0, 0, 12, 2, 2, 60, 13, 1, 1, 20, 0, 0, 7, 'A', 0}),
        record(256, "DEGREE", {10, 1, 0x00, 0})};
    const std::vector<ShapeRecord> big = {record(0, "seed", {8, 0, 0, 0, 8, 0}),
                                          record(0x8140, "SQUARE", {1, 0x80, 0x84, 0x88, 0x8C, 0}),
                                          record(0x8141, "SUB", {7, 0, 0x81, 0x40, 0, 0, 4, 4, 0}),
                                          record('A', "BIG_A", {1, 0x44, 0})};
    const std::vector<ShapeRecord> glyphs = {record(0, "seed", {6, 2, 0, 1, 0}),
                                             record(0x8364, "EURO", {1, 0x44, 7, 0, 'A', 0}),
                                             record('A', "A", {1, 0x44, 0})};
    const BigFontRange ranges[] = {{0x81, 0x9F}};
    struct Seed {
        const char* name;
        std::uint8_t choice;
        int kind;
        const std::vector<ShapeRecord>* records;
    };
    const Seed seeds[] = {{"seed-ordinary", 0, kFontFileShape, &ordinary},
                          {"seed-ordinary-as-text", 2, kFontFileShape, &ordinary},
                          {"seed-big", 8, kFontFileBig, &big},
                          {"seed-glyphs", 0, kFontFileGlyph, &glyphs}};
    for (const Seed& seed : seeds) {
        Bytes image;
        if (!ShapeFontImage(seed.kind, *seed.records, ranges, 1, &image)) Check(1, seed.name);
        image.insert(image.begin(), seed.choice);
        Write("shape_font", seed.name, image);
    }
    Bytes table;
    if (!GlyphTableImage(glyphs, &table)) Check(1, "glyph table");
    table.insert(table.begin(), 1);
    Write("shape_font", "seed-glyph-table", table);
}


// Type 1 fonts of our writer in both layouts: lines, curves, a subroutine, flex and an accented character.
void Type1Fonts() {
    auto cs = [](std::initializer_list<int> items) {
        Bytes out;
        for (const int v : items) {
            if (v >= 2000) Type1CharStringEscape(out, v - 2000);
            else if (v >= 1000) Type1CharStringOp(out, v - 1000);
            else Type1CharStringNumber(out, v);
        }
        return out;
    };
    Type1FontSpec spec;
    spec.subrs = {cs({3, 0, 2016, 2017, 2017, 2033, 1011}), cs({0, 1, 2016, 1011}), cs({0, 2, 2016, 1011}),
                  cs({3, 1, 3, 2016, 2017, 1010, 1011}), cs({300, 0, 1005, 1011})};
    spec.glyphs = {{".notdef", cs({0, 500, 1013, 1014})},
                   {"A", cs({20, 600, 1013, 0, 1004, 560, 700, 1005, -560, -700, 1005, 1009, 1014})},
                   {"B", cs({0, 600, 1013, 0, 1004, 4, 1010, 0, 300, 100, 100, -300, 0, 1008, 1009, 1014})},
                   {"C", cs({0, 500, 1013, 0, 1004, 1, 1010, 50, 0, 1021, 2, 1010, 0, 0, 1021, 2, 1010, 50, 10,
                             1021, 2, 1010, 50, 0, 1021, 2, 1010, 50, -10, 1021, 2, 1010, 50, 0, 1021, 2, 1010,
                             50, 0, 1021, 2, 1010, 50, 300, 0, 3, 0, 1010, 0, 100, 1005, 1009, 1014})},
                   {"grave", cs({10, 300, 1013, 0, 1004, 50, 50, 1005, 1009, 1014})},
                   {"Agrave", cs({20, 600, 1013, 10, 100, 300, 65, 193, 2006})}};
    spec.encoding = {{65, "A"}, {66, "B"}, {67, "C"}, {96, "grave"}, {192, "Agrave"}};
    Write("type1_font", "seed-text", Type1FontWrite(spec));
    spec.binaryLayout = true;
    spec.encoding.clear();
    Write("type1_font", "seed-segments", Type1FontWrite(spec));
    // The same fonts opened by name (first byte 0: Type 1).
    for (const bool binary : {false, true}) {
        spec.binaryLayout = binary;
        Bytes named{0};
        const Bytes font = Type1FontWrite(spec);
        named.insert(named.end(), font.begin(), font.end());
        Write("outline_font_name", binary ? "seed-type1-segments" : "seed-type1-text", named);
    }
}

// Stored graphics blocks from the recorders: every call once, with mesh and shell data, and a short block.
Bytes RecordedBlock(bool everything) {
    DisplayListSegment segment;
    GraphicsContext context;
    GeometryRecorder geometry(&context);
    AttributeRecorder attributes;
    geometry.SetSegment(&segment);
    attributes.SetSegment(&segment);
    const Point3 p0{1, 2, 3}, p1{4, -5, 0}, p2{-6, 7, 8};
    const Vector3 z{0, 0, 1}, x{1, 0, 0};
    attributes.SetColour(3);
    attributes.SetLayerName("walls");
    const Point3 line[3] = {p0, p1, p2};
    geometry.Polyline(3, line);
    if (everything) {
        attributes.SetLayerIndex(2);
        attributes.SetLinetypeName("dashed");
        attributes.SetLinetypeIndex(1);
        attributes.SetMarker(7);
        attributes.SetFillType(2);
        geometry.ExtentsBox(p0, p1);
        geometry.Circle(p0, 2, z);
        geometry.CircleThrough3(p0, p1, p2);
        geometry.Arc(p1, 1, z, x, 2, 1);
        geometry.ArcThrough3(p0, p1, p2, 2);
        geometry.Polygon(3, line);
        const Point3 grid[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
        std::int16_t colours[4] = {1, 2, 3, 4};
        const char* names[4] = {"a", "bb", "", "dddd"};
        std::int32_t visible[4] = {1, 0, 1, 1};
        EdgeAttributesHandle edges;
        edges.SetColours(colours);
        edges.SetLinetypeNames(names);
        edges.SetVisibility(visible);
        FaceAttributesHandle faces;
        faces.SetLayerIndices(colours);
        faces.SetLayerNames(names);
        geometry.Mesh(2, 2, grid, &edges, &faces, nullptr);
        const std::int32_t list[] = {3, 0, 1, 2, -3, 1, 2, 3};
        // One face (the hole joins it), six edges.
        std::int16_t shellColours[6] = {1, 2, 3, 4, 5, 6};
        EdgeAttributesHandle shellEdges;
        shellEdges.SetColours(shellColours);
        geometry.Shell(4, grid, 8, list, &shellEdges, nullptr, nullptr);
        geometry.Text(p2, z, x, 2.5, 1, 0, "Text");
        TextStyleParamsHandle style;
        style.SetFontName("plain.dff");
        style.SetBigFontName("big.dff");
        geometry.StyledText(p1, z, x, "Styled", -1, 0, &style);
        geometry.ConstructionLine(p0, p2);
        geometry.Ray(p1, p2);
    }
    const std::uint8_t* block = segment.SegmentCompile();
    return Bytes(block, block + segment.SegmentTotalSize());
}

void GraphicsSegmentSeeds() {
    Write("graphics_segment", "seed-every-call", RecordedBlock(true));
    Write("graphics_segment", "seed-short", RecordedBlock(false));
    Write("graphics_segment", "seed-empty", Bytes{8, 0, 0, 0, 0, 0, 0, 0});
}

// Proxies: the memory copy the proxy writer makes of a holder (both class numbers, data, references of
// every kind), then recorded graphics for the proxy entity.
void ProxySeeds() {
    auto put = [](Bytes* out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const Bytes data = {0x11, 0x22, 0x33, 0x44, 0x55};
    Bytes image;
    put(&image, 512);
    put(&image, 499);
    put(&image, static_cast<std::uint32_t>(data.size()));
    image.insert(image.end(), data.begin(), data.end());
    put(&image, 4 * 5);
    for (const std::uint8_t kind : {kProxyRefSoftOwner, kProxyRefHardOwner, kProxyRefSoftPointer, kProxyRefHardPointer}) {
        image.push_back(kind);
        put(&image, 0);
    }
    MemoryFiler in;
    Check(in.WriteBytes(image.data(), image.size()), "proxy image");
    Check(in.Rewind(), "proxy rewind");
    ProxyData* holder = nullptr;
    Check(ProxyDataRead(&holder, nullptr, kClassNumberProxyObject, &in), "proxy read");
    MemoryFiler out;
    Check(ProxyDataWrite(holder, &out), "proxy write");
    delete holder;
    Bytes written(out.Data(), out.Data() + out.Size());
    Write("proxy_object", "seed-streams", written);
    const Bytes graphics = RecordedBlock(true);
    written.insert(written.end(), graphics.begin(), graphics.end());
    Write("proxy_object", "seed-streams-graphics", written);
}

// Embedded-object items as the item writer serialises them: an empty item, one of each kind with names,
// a preview and a blob of every byte (one in the paper layout), and a record of the first form.
void ContainerItems() {
    Bytes blob(256);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i);
    const Point3 first{1.5, -2.0, 0.0}, second{40.0, 30.25, 0.0};
    for (int kind = 0; kind <= kOleItemStatic; ++kind) {
        ContainerItem* item = ContainerItemCreate(0x10, blob.data(), kind ? blob.size() : 0, first, second);
        if (kind) {
            item->kind = kind;
            item->autoSize = kind & 1;
            item->viewportId = kind == kOleItemLinked ? 1 : 2;
            item->layoutMode = kind == kOleItemLinked ? 0 : 1;
            item->mimeType = "image/png";
            item->className = "Picture";
            item->documentName = "picture.png";
            item->itemName = "page 1";
            item->sizeWidth = 5000;
            item->sizeHeight = 2500;
            item->preview.assign(blob.begin(), blob.begin() + 16);
        }
        std::uint8_t* bytes = nullptr;
        std::uint32_t count = 0;
        if (!OleItemSaveToBytes(item, 0x10, &bytes, &count)) Check(53, "container item");
        Write("container_items", "seed-kind-" + std::to_string(kind), Bytes(bytes, bytes + count));
        MemFree(bytes);
        OleItemDelete(item);
    }
    // The first form: tag, version 1, two corners, blob length, blob.
    Bytes old;
    auto word = [&old](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) old.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto real = [&old](double d) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) old.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    };
    word(kContainerItemTag);
    word(kContainerItemVersion);
    for (double d : {first.x, first.y, first.z, second.x, second.y, second.z}) real(d);
    word(8);
    old.insert(old.end(), blob.begin(), blob.begin() + 8);
    Write("container_items", "seed-first-form", old);
}

// Script files and console lines: commands with points, numbers, words and a cancel.
void InputLines() {
    const char* texts[] = {"line 0,0 10,10 \nline\r\n@5<45\n\ncircle 2,2 3.5\n",
                           "text\n1,1\n2.5e0\n0\nhello world\n\x1b\x03\n",
                           "setvar\nunits\n2\n-7\n1'6\"\n3/4\nyes\n"};
    int count = 0;
    for (const char* text : texts) {
        ++count;
        for (const std::uint8_t first : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{4}}) {
            Bytes seed{first};
            seed.insert(seed.end(), text, text + std::strlen(text));
            Write("input_lines", std::string(first & 1 ? "seed-script-" : "seed-console-") +
                                     std::to_string(count) + "-" + std::to_string(first), seed);
        }
    }
}

// Root files of the named tree store from its writer: a configuration file with blocks of every range kind,
// a tree with every value type and the names the format escapes, and that file with damaged lines.
void TreeRoots() {
    TreeStoreStop();
    TreeNode* memory = nullptr;
    if (TreeRootOpen(nullptr, &memory) != kTreeOk) return;
    auto compose = [](TreeNode* node) {
        char* text = nullptr;
        std::size_t size = 0;
        if (!TreeFileCompose(node, &text, &size)) return Bytes();
        Bytes bytes(text, text + size);
        MemFree(text);
        return bytes;
    };
    TreeNode* config = nullptr;
    TreeChildCreate(memory, "config", 0, &config, 0);
    const char* blocks[] = {"StartUp", "DeviceConfig", "Settings", "Plotter#3", "DeviceSlot#0", "Channel#43"};
    Bytes record(64);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 37);
    for (const char* name : blocks) {
        TreeNode* block = nullptr;
        TreeChildCreate(config, name, 0, &block, 0);
        TreeValueAdd(block, "record", kTreeBytes, record.data(), static_cast<int>(record.size()), 0, nullptr, 0);
        TreeNodeRelease(block);
    }
    Write("tree_root", "seed-configuration", compose(config));

    TreeNode* all = nullptr;
    TreeChildCreate(memory, "all", 0, &all, 0);
    const std::int32_t number = -42;
    const double real = 0.1;
    TreeValueAdd(all, nullptr, kTreeText, "default", -1, 0, nullptr, 0);
    TreeValueAdd(all, "tab\tand\nline", kTreeText, "back\\slash \xE9\x01/", -1, 0, nullptr, 0);
    TreeValueAdd(all, "#hash", kTreeInteger, &number, 4, 0, nullptr, 0);
    TreeValueAdd(all, "[bracket", kTreeReal, &real, 8, 0, nullptr, 0);
    TreeValueAdd(all, "empty", kTreeEmpty, nullptr, 0, 0, nullptr, 0);
    TreeNode* deep = nullptr;
    TreeChildCreate(all, "a/b]c", 0, &deep, 0);
    TreeChildCreate(deep, nullptr, 0, nullptr, 0);
    TreeNodeRelease(deep);
    const Bytes every = compose(all);
    Write("tree_root", "seed-every-type", every);
    std::string damaged(every.begin(), every.end());
    damaged += "x\ti\tnot a number\n[no slash]\nbad\tt\t\\q\n[/a/b]\r\nv\tr\t1e999\r";
    Write("tree_root", "seed-damaged", Bytes(damaged.begin(), damaged.end()));
    TreeStoreStop();
}

// ---- Body display caches: a sphere's isolines and the outlines of two views, filed with and without
// the cache.
struct SeedDraw : BodyDrawContext {
    int Poll() override { return 0; }
    int DisplayMode() override { return 1; }
    double Tolerance(int, const Point3&) override { return 0.05; }
    int IsolineDensity() override { return 2; }
};
struct SeedView : BodyViewContext {
    std::int32_t id = 1;
    int perspective = 0;
    int Poll() override { return 0; }
    int DisplayMode() override { return 1; }
    double Tolerance(int, const Point3&) override { return 0.05; }
    int ViewExists(std::int32_t) override { return 1; }
    std::int32_t ViewId() override { return id; }
    Point3 ViewPosition() override { return Point3(10, -12, 8); }
    Point3 ViewTarget() override { return Point3(0, 0, 0); }
    Vector3 ViewUp() override { return Vector3(0, 0, 1); }
    int ViewPerspective() override { return perspective; }
};
void BodyCacheSeeds() {
    KernelStartup();
    KernelBody* sphere = nullptr;
    Check(KernelMakeSphere(2.0, &sphere), "sphere");
    BodyCache cache;
    SeedDraw draw;
    BodyCacheUpdate(&cache, sphere, &draw, 3);
    SeedView view;
    BodyCacheViewUpdate(&cache, sphere, &view, 3);
    view.id = 2;
    view.perspective = 1;
    BodyCacheViewUpdate(&cache, sphere, &view, 3);
    for (int include : {1, 0}) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        DrawingFileFiler filer;
        filer.Attach(stream);
        Check(BodyCacheWrite(&cache, &filer, include), "body cache");
        Write("body_cache", include ? "seed-cache" : "seed-not-included", All(stream));
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    BodyCacheFree(&cache);
    KernelDeleteEntity(KernelBodyEntity(sphere));
}


// Body records as the drawing file carries them: none, a box, two bodies with a spline's fit data; and a
// model entity's body data (its record, then its cache with kept edges).
void BodyRecordSeeds() {
    KernelStartup();
    KernelBody* box = nullptr;
    KernelBody* sphere = nullptr;
    Check(KernelMakeBox(1, 2, 3, &box), "box");
    Check(KernelMakeSphere(2.0, &sphere), "sphere");
    auto seed = [](const char* target, const char* name, auto&& write) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        DrawingFileFiler filer;
        filer.Attach(stream);
        write(&filer);
        Write(target, name, All(stream));
        filer.Attach(nullptr);
        StreamClose(stream);
    };
    seed("body_record", "seed-none", [&](FilerBase* f) { Check(BodyWrite(f, nullptr), "no body"); });
    seed("body_record", "seed-box", [&](FilerBase* f) { Check(BodyWrite(f, box), "box record"); });
    seed("body_record", "seed-two", [&](FilerBase* f) {
        PtrArray two;
        PtrArrayPush(&two, box);
        PtrArrayPush(&two, sphere);
        Check(BodiesWrite(f, &two), "two bodies");
    });
    BodyCache cache;
    SeedDraw draw;
    BodyCacheUpdate(&cache, sphere, &draw, 3);
    SeedView view;
    BodyCacheViewUpdate(&cache, sphere, &view, 3);
    seed("model_body", "seed-sphere", [&](FilerBase* f) {
        Check(BodyWrite(f, sphere), "sphere record");
        Check(BodyCacheWrite(&cache, f, 1), "sphere cache");
    });
    seed("model_body", "seed-none", [&](FilerBase* f) {
        Check(BodyWrite(f, nullptr), "no body");
        Check(BodyCacheWrite(&cache, f, 0), "no cache");
    });
    BodyCacheFree(&cache);
    KernelDeleteEntity(KernelBodyEntity(box));
    KernelDeleteEntity(KernelBodyEntity(sphere));
}

// Kernel data in binary form (the body_binary target frames it as a body set): a box, a sphere, a spline
// and its offset as our writer writes them, and a small body made by hand whose edge has a location and a
// polygon on its face's mesh, in the current form and in version 3 (whose vertices are laid out apart).
struct KernelBytes {
    std::string s;
    KernelBytes& B(int v) {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    KernelBytes& I(std::int32_t v) { return Raw(&v, 4); }
    KernelBytes& R(std::initializer_list<double> values) {
        for (double v : values) Raw(&v, 8);
        return *this;
    }
    KernelBytes& T(const std::string& text) {
        s += text;
        return *this;
    }
    KernelBytes& Raw(const void* p, std::size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};
std::string HandMadeKernelData(const char* header) {
    const std::string flags = KernelBytes().B(0).B(1).B(0).B(1).B(1).B(0).B(1).s;
    KernelBytes k;
    k.T("\n").T(header).T("\nLocations 2\n").B(1).R({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5}).B(2).I(1).I(2).I(0);
    k.T("Curve2ds 0\nCurves 1\n").B(1).R({0, 0, 0, 1, 0, 0});
    k.T("Polygon3D 0\nPolygonOnTriangulations 1\n").I(2).I(1).I(2).R({0.5}).B(0);
    k.T("Surfaces 1\n").B(1).R({0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0});
    k.T("Triangulations 1\n").I(3).I(1).B(0);
    if (std::strstr(header, "V4")) k.B(0);
    k.R({0, 0, 0, 0, 1, 0, 0, 0, 1, 0}).I(1).I(2).I(3);
    k.T("\nTShapes 5\n");
    for (double x : {0.0, 1.0}) k.B(7).R({1e-7, x, 0, 0}).B(0).T(flags).B('*');
    k.B(6).R({1e-7}).B(1).B(1).B(0).B(1).I(1).I(2).R({0, 1}).B(6).I(1).I(1).I(0).B(0);
    k.T(flags).B(0).I(5).I(0).B(1).I(4).I(0).B('*');
    k.B(4).B(0).R({1e-7}).I(1).I(0).B(2).I(1).T(flags).B('*');
    k.B(0).T(flags).B(0).I(3).I(0).B(0).I(2).I(1).B('*');
    k.B(0).I(1).I(0);
    return k.s;
}
void BodyBinarySeeds() {
    KernelStartup();
    KernelBody* box = nullptr;
    KernelBody* sphere = nullptr;
    Check(KernelMakeBox(1, 2, 3, &box), "box");
    Check(KernelMakeSphere(2.0, &sphere), "sphere");
    Point3Array fit;
    for (const Point3& p : {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0), Point3(3, 1, 0)})
        Point3ArrayAppend(&fit, p);
    KernelBody* spline = KernelSplineFit(fit, 4, 0, Vector3(), Vector3());
    KernelBody* offset = nullptr;
    Check(spline ? KernelOffsetCurve(KernelBodyEntity(spline), 0.5, Vector3(0, 0, 1), &offset) : 150, "offset");
    const std::pair<const char*, KernelBody*> bodies[] = {
        {"seed-box", box}, {"seed-sphere", sphere}, {"seed-spline", spline}, {"seed-offset", offset}};
    for (const auto& [name, body] : bodies) {
        PtrArray one;
        PtrArrayPush(&one, body);
        std::string set;
        Check(KernelBodiesToBytes(&one, 0, &set), name);
        // The set: its header line, the data's length on a line, the data, then the attribute count.
        const std::size_t first = set.find('\n');
        const std::size_t second = set.find('\n', first + 1);
        const std::size_t length = std::strtoul(set.c_str() + first + 1, nullptr, 10);
        const std::string data = set.substr(second + 1, length);
        Write("body_binary", name, Bytes(data.begin(), data.end()));
        KernelDeleteEntity(KernelBodyEntity(body));
    }
    for (const auto& [name, header] : {std::pair<const char*, const char*>{"seed-mesh", "Open CASCADE Topology V4, (c) Open Cascade"},
                                       {"seed-mesh-v3", "Open CASCADE Topology V3 (c)"}}) {
        const std::string data = HandMadeKernelData(header);
        Write("body_binary", name, Bytes(data.begin(), data.end()));
    }
}

// Menu sources, compiled menu files and image files: a source with every kind of section, compiled by the
// menu compiler, and what the compiled-file and image writers make of it.
void MenuSeeds() {
    const std::string source =
        "group = SEED\n:: strings S\none\n-\ntwo +\n more\n:: lists L\nnamed as M\nthree\n"
        ":: pulldown FILE\n^T^ [File]\n{key=N} ^ID_NEW^ [New] ^C^CNEW\n{popup} [Recent]\n{end} [One] OPEN one;\n"
        "{gray check} [Locked] LOCK\n{bitmap=BMP} [Save] SAVE\n{separator} [-]\n:: pairs P\nPT\nw [W:] [w] W\n"
        ":: screen MAIN\n[Line] LINE\n---\nCIRCLE\n*SECOND 3\n[Arc] ARC\n:: buttons B\n^C\n-\n:: keys\n"
        "ctrl+\"S\" SAVE\n^ID_NEW^ ctrl+shift+\"F2\"\n:: toolbars\nbar ^Caption^ [Draw Tools] 2 1 1 10 20 30\n"
        "button ^ID_LINE^ [Line] [Draws] [line] LINE\ncontrol [Layer] [a] [b] [c] 1\nbuiltin 7\nspace\n"
        ":: tags\n^ID_NEW^ New drawing\n";
    Write("menu_source", "seed-every-section", Bytes(source.begin(), source.end()));
    const std::string base = std::string(FuzzWorldDirectory()) + "/seed_menu";
    FILE* file = std::fopen((base + ".dfm").c_str(), "wb");
    if (!file) std::exit(1);
    std::fwrite(source.data(), 1, source.size(), file);
    std::fclose(file);
    MenuDocument doc;
    Check(MenuSourceCompile(&doc, base.c_str(), ".dfm") == 1 ? 0 : 1, "menu compile");
    Check(MenuCompiledWrite(&doc, base.c_str()) == 1 ? 0 : 1, "menu compiled write");
    auto read = [](const std::string& path) {
        Bytes bytes;
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) std::exit(1);
        int c;
        while ((c = std::fgetc(in)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(in);
        return bytes;
    };
    Write("menu_compiled", "seed-every-section", read(base + ".dfn"));
    Write("menu_images", "seed-one-bar", read(base + ".dfy"));
}

// The tagged records of the model entities, from the entity's subclass marker on, in the text form of the
// group-code fuzz filer: one seed per kind (and a fit-point and a rational spline), behind its class byte.
void ModelRecordSeeds() {
    using group_filers_test::GroupItem;
    using group_filers_test::GroupRecorder;
    ApiDatabase* database = FuzzDrawingNew(true);
    DatabaseImpl* db = DatabaseImplOf(database);
    auto seed = [&](const char* name, int maker, ApiObject* object) {
        ObjectId id = kNullObjectId;
        Check(db->AddObject(&id, object), "add model entity");
        Check(ApiEntitySetDatabaseDefaults(static_cast<ApiEntity*>(object), database), "model entity defaults");
        GroupRecorder recorder;
        Check(ApiObjectWriteGroupCodes(object, &recorder, 0, nullptr), name);
        ObjectClose(object);
        std::string text(1, static_cast<char>(maker));
        for (const GroupItem& item : recorder.Own()) {
            char line[160];
            text += std::to_string(item.code) + "\n";
            switch (GroupCodeValueKind(static_cast<std::int16_t>(item.code))) {
                case kGroupKindText:
                    text += item.text + "\n";
                    break;
                case kGroupKindReal:
                    std::snprintf(line, sizeof line, "%.17g\n", item.real);
                    text += line;
                    break;
                case kGroupKindPoint:
                    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", item.point.x, item.point.y, item.point.z);
                    text += line;
                    break;
                default:
                    text += std::to_string(item.value) + "\n";
                    break;
            }
        }
        Write("model_records", name, Bytes(text.begin(), text.end()));
    };
    seed("seed-ellipse", 0, ApiEllipseCreate(Point3(1, 2, 3), Vector3(0, 0, 1), Vector3(4, 0, 0), 0.5, 0.25, 2.5));
    Point3Array fit;
    for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0), Point3(5, 3, 0)}) fit.Append(p);
    seed("seed-spline-fit", 1, ApiSplineFromFitDataTangents(fit, Vector3(1, 0, 0), Vector3(0, 1, 0), 4, 0.0));
    DoubleArray knots, weights;
    for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) knots.Append(k);
    for (double w : {1.0, 0.5, 2.0, 1.0}) weights.Append(w);
    seed("seed-spline-rational", 1, ApiSplineFromControlData(3, 1, 0, 0, fit, knots, weights, 0.0, 0.0));
    KernelBody* disc = nullptr;
    Check(KernelCircleWire(Vector3(0, 0, 1), Point3(0, 0, 0), 2, 0, 0, &disc), "disc");
    Check(KernelCoverWires(disc, 0), "cover disc");
    ApiRegion* region = ApiRegionCreate();
    Check(ApiRegionAttachBody(region, disc), "region");
    seed("seed-region", 2, region);
    ApiSolid* solid = ApiSolidCreate();
    Check(ApiSolidMakeBox(solid, 1, 2, 3), "box");
    seed("seed-solid", 3, solid);
    const Point3 points[3] = {Point3(0, 0, 0), Point3(3, 0, 0), Point3(3, 4, 1)};
    KernelBody* wire = nullptr;
    Check(KernelPolylineWire(3, points, &wire), "wire");
    ApiBody* body = ApiBodyEntityCreate();
    Check(ModelBodyEntityOf(body)->BodyEntityAttachBody(wire), "body");
    seed("seed-body", 4, body);
    FuzzDrawingDelete(database);
}


}  // namespace make_corpus

int main(int argc, char** argv) {
    using namespace make_corpus;
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus DIR\n");
        return 2;
    }
    g_root = argv[1];
    mkdir(g_root.c_str(), 0755);
    for (const auto& [name, bytes] : DialogTemplateSeeds()) Write("dialog_template", name, bytes);
    FuzzWorldStart();
    PageFilePages();  // first: see there
    ObjectImages();
    ApiDatabase* empty = BuildDrawing(false);
    const Bytes emptyFile = Save(empty);
    Write("drawing_open", "seed-new-drawing", emptyFile);
    Write("drawing_recover", "seed-new-drawing", emptyFile);
    FuzzDrawingDelete(empty);
    ApiDatabase* full = BuildDrawing(true);
    const Bytes fullFile = Save(full);
    Write("drawing_open", "seed-entities", fullFile);
    RecoverSeeds(fullFile);
    RegenSeeds(emptyFile, fullFile);
    Pieces(full, fullFile, "seed");
    FuzzDrawingDelete(full);
    ExtData();
    GroupCodes();
    TableFiles();
    ExtDataLegacy();
    LockFiles();
    FormattedTexts();
    FilerBuffers();
    ChannelValues();
    DeviceConfigSeeds(g_root);
    ChannelSequences();
    PackedEntities();
    DimOverrideSeeds();
    WindowSideSeeds();
    ViewportXdataSeeds();
    HatchAssocSeeds();
    RequestRecords();
    ObjectLists();
    ExchangeSections();
    OlderFormats();
    ShapeFonts();
    MenuSeeds();
    Type1Fonts();
    GraphicsSegmentSeeds();
    ProxySeeds();
    InputLines();
    ContainerItems();
    TreeRoots();
    BodyCacheSeeds();
    BodyRecordSeeds();
    BodyBinarySeeds();
    ModelRecordSeeds();
    ExchangeBinarySeeds();
    SlideSeeds();
    ListReaderSeeds();
    AppLinkSeeds();
    UserDictionarySeeds();
    std::printf("corpora written to %s\n", g_root.c_str());
    return 0;
}
