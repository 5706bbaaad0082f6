/*
 * Keeps other drawings as reference blocks in the current one: attaches, reloads, repaths, binds,
 * lists and detaches them. A load reads the file into a database apart, renames its symbols to
 * dependents, clones it in under the reference's name and ties the dependents to the new block.
 * Because the clone is found by name, that name must be free first, which the attach checks and
 * the reload arranges by renaming the old block. Decisions are made on Record copies with the
 * object closed again, and changes go through Change. The drawing path, set from outside, serves
 * the file search, the self-reference check and the log.
 */
#include "commands/modify/external_refs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/modify/block_explode.h"
#include "commands/modify/insert_support.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/filing/stream_filer.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/deep_clone.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

const char* T(int item, const char* fallback) {
    return MsgTextOr(kExternalRefGroup, item, fallback);
}
const char* L(int item, const char* fallback) {
    return MsgTextOr(kExternalRefLoadGroup, item, fallback);
}

// The five dependent tables, in the option order of XBIND.
constexpr int kDependentKinds[5] = {kRecordKindBlock, kRecordKindLayer, kRecordKindLinetype,
                                    kRecordKindTextStyle, kRecordKindDimStyle};
// Runs parallel to kDependentKinds, so both lists must keep the same order. The unresolved report
// adds a plain "s" to these words for its log headings.
const char* const kKindNames[5] = {"block", "layer", "linetype", "text style", "dimension style"};

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // letters outside ASCII can be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Gives the ids in table order, or an empty list when there is no database or the table cannot be
// opened. The table is closed again before the return, so callers can change records while they go
// through the list. They test for erased records themselves.
std::vector<ObjectId> RecordsOf(DatabaseImpl* db, int kind) {
    std::vector<ObjectId> ids;
    ApiSymbolTable* table = nullptr;
    if (!db || DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead) != kStatusOk) return ids;
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    // A table with special records has its count lowered by two, so the loop does not ask for the
    // last two positions counted.
    const int count = impl->SymbolTableCount() - (impl->HasSpecialRecords() ? 2 : 0);
    for (int position = 0; position < count; ++position) {
        ObjectId id = kNullObjectId;
        if (impl->SymbolTableIdAtPosition(position, &id) == kStatusOk && id) ids.push_back(id);
    }
    IgnoreResult(ObjectClose(table));
    return ids;
}

// Empty until ExternalRefDrawingPathSet is called; without it there is no search in the drawing's
// folder and no log.
std::string g_drawingPath;

DatabaseImpl* CurrentDb() {
    return DatabaseImplOf(CurrentDatabaseWrapper());
}

// What the commands need of a table record.
struct Record {
    // A copy taken at one moment: later changes to the table record do not show in it. The reload
    // relies on this, using the old name and path after the block has been renamed.
    ObjectId id = kNullObjectId;
    std::string name;
    bool erased = false;
    bool dependent = false;
    ObjectId dependency = kNullObjectId;
    bool reference = false;  // a block with 0x04
    bool overlay = false;    // a block with 0x08
    bool resolved = false;
    std::string path;
};

bool ReadRecord(ObjectId id, Record* out) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 1) != kStatusOk) return false;
    TableRecordImpl* record = TableRecordImplOf(object);
    if (!record) {
        IgnoreResult(ObjectClose(object));
        return false;
    }
    *out = Record{};
    out->id = id;
    out->name = record->NameField() ? record->NameField() : "";
    // An erased record is not a failure of the read; the caller sees it in this field and decides.
    out->erased = DbObjectIsErased(object) != 0;
    out->dependent = record->dependent != 0;
    out->dependency = record->dependencyBlockId;
    out->resolved = record->IsResolved() != 0;
    // Only block records may be cast to BlockRecordImpl; for other kinds the reference marks and
    // the path keep the defaults set by the reset above.
    if (record->Kind() == kRecordKindBlock) {
        auto* block = static_cast<BlockRecordImpl*>(record);
        out->reference = block->flags[2] != 0;
        out->overlay = block->flags[3] != 0;
        out->path = block->text ? block->text : "";
    }
    IgnoreResult(ObjectClose(object));
    return true;
}

// Changes a record open for write: f(record impl).
template <typename F>
bool Change(ObjectId id, F f) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 0) != kStatusOk) return false;
    TableRecordImpl* record = TableRecordImplOf(object);
    // f is called only when the object really is a table record, and its answer becomes the
    // result. The object is closed whatever f returns, so callers need no clean-up.
    const bool ok = record && f(record);
    IgnoreResult(ObjectClose(object));
    return ok;
}

// The live reference blocks (with 0x04 or 0x08) of the current drawing.
std::vector<Record> References() {
    // A list of copies, so callers can rename, erase and clone blocks while looping over it.
    std::vector<Record> out;
    for (const ObjectId id : RecordsOf(CurrentDb(), kRecordKindBlock)) {
        Record r;
        if (ReadRecord(id, &r) && !r.erased && (r.reference || r.overlay)) out.push_back(r);
    }
    return out;
}

bool FindReference(const std::string& name, Record* out) {
    for (const Record& r : References())
        if (Upper(r.name) == Upper(name)) {
            *out = r;
            return true;
        }
    return false;
}

// A record of the kind named name in the current drawing (live) → its id, or null.
ObjectId LiveRecordNamed(int kind, const std::string& name) {
    // Compares without regard to case and reads the table anew on each call, so a rename or erase
    // made just before is taken into account.
    for (const ObjectId id : RecordsOf(CurrentDb(), kind)) {
        Record r;
        if (ReadRecord(id, &r) && !r.erased && Upper(r.name) == Upper(name)) return id;
    }
    return kNullObjectId;
}

// The reference's file: as stored, else in the drawing's folder, else along the support path → the path
// found, or empty.
std::string FindFile(const std::string& stored) {
    // Three places are tried in turn and the first success wins. The file is opened only to prove
    // that it can be, and closed at once; the caller gets the path.
    if (stored.empty()) return "";
    char found[kPathMax] = {};
    PagedFile* stream = nullptr;
    if (PathResolve(kPathQuiet, nullptr, stored.c_str(), kDrawingExtension, "rb", &stream, found) ==
            kPathDone &&
        stream) {
        StreamClose(stream);
        return found;
    }
    const char* base = g_drawingPath.c_str();
    if (std::strchr(base, '/')) {
        // The folder keeps its closing slash: "/work/plan" gives "/work/".
        std::string folder(base, std::strrchr(base, '/') - base + 1);
        char name[kPathNameMax] = {};
        char dir[kPathMax] = {};
        // Only the file name of the stored path is used here, so a reference stored as "/old/part"
        // is also found next to the drawing after both files have moved.
        if (PathSplit(stored.c_str(), true, dir, name, true) >= 0 && name[0]) {
            stream = nullptr;
            if (PathResolve(kPathQuiet, folder.c_str(), name, kDrawingExtension, "rb", &stream, found) ==
                    kPathDone &&
                stream) {
                StreamClose(stream);
                return found;
            }
        }
    }
    stream = nullptr;
    if (PathSearch(kPathQuiet, stored.c_str(), kDrawingExtension, "rb", &stream, found, nullptr) ==
            kPathDone &&
        stream) {
        StreamClose(stream);
        return found;
    }
    return "";
}

// The drawing at path read by the normal open into a database of its own (the current drawing stays
// current) → the database, or null.
ApiDatabase* LoadDrawing(const std::string& path) {
    int damaged = 0;
    // The caller owns the returned database and has to delete it.
    return DrawingLoadApart(path, &damaged);
}

// The symbols of the reference's drawing become dependents "REF|NAME" (the layer 0, the linetypes at the
// fixed places and anonymous blocks keep theirs and map onto the drawing's).
void MakeDependents(ApiDatabase* source, const std::string& reference) {
    // Works on the source before it is cloned, so that its symbols cannot meet the drawing's own
    // of the same name: layer WALL of reference HOUSE arrives as HOUSE|WALL.
    DatabaseImpl* db = DatabaseImplOf(source);
    for (const int kind : kDependentKinds) {
        const std::vector<ObjectId> ids = RecordsOf(db, kind);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (kind == kRecordKindLinetype && static_cast<int>(i) == kLinetypePositionContinuous) continue;
            Record r;
            if (!ReadRecord(ids[i], &r) || r.erased || r.name.empty() || r.name[0] == '*') continue;
            if (kind == kRecordKindLayer && r.name == "0") continue;
            const std::string name = reference + kExchangeDependencySeparator + r.name;
            IgnoreResult(Change(ids[i], [&name](TableRecordImpl* record) {
                record->dependent = 1;
                // The code here writes three numbers into value: 1 for a loaded record, 2 for a
                // reference whose file was not found or read, and 0 for a bound one.
                record->value = 1;
                return record->StoreName(name.c_str()) == kStatusOk;
            }));
        }
    }
}

// The dependents the clone brought in name their reference block.
void LinkDependents(ObjectId block, const std::string& reference) {
    // Run after the clone, because the block's id in the current drawing is not known earlier. The
    // separator is part of the prefix, so that HOUSE does not claim the symbols of HOUSE2.
    const std::string prefix = Upper(reference) + kExchangeDependencySeparator;
    for (const int kind : kDependentKinds) {
        for (const ObjectId id : RecordsOf(CurrentDb(), kind)) {
            Record r;
            if (!ReadRecord(id, &r) || r.erased || Upper(r.name).compare(0, prefix.size(), prefix) != 0)
                continue;
            IgnoreResult(Change(id, [block](TableRecordImpl* record) {
                record->dependent = 1;
                record->value = 1;
                record->dependencyBlockId = block;
                return true;
            }));
        }
    }
}

// Block references naming from are turned to to → the count.
int RepointReferences(ObjectId from, ObjectId to) {
    // The repointing call takes table indices, not ids, so both blocks must still open here. The
    // old block may therefore be erased only afterwards.
    auto indexOf = [](ObjectId id) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return -1;
        const int index = TableRecordIndex(TableRecordImplOf(object));
        IgnoreResult(ObjectClose(object));
        return index;
    };
    const int fromIndex = indexOf(from);
    const int toIndex = indexOf(to);
    if (fromIndex < 0 || toIndex < 0) return 0;
    return BlockReferencesRepoint(fromIndex, toIndex);
}

bool EraseRecord(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 0) != kStatusOk) return false;
    const bool ok = DbObjectErase(object, 1) == kStatusOk;
    IgnoreResult(ObjectClose(object));
    return ok;
}

// The reference's drawing copied in as block name with its kind and path → the block, or null after a
// message (nothing appended).
ObjectId CloneIn(const std::string& found, const std::string& stored, const std::string& name, int overlay) {
    ApiDatabase* source = LoadDrawing(found);
    if (!source) {
        ConsolePrint(L(kXrefLoadMsgUnreadable, "%s: the file %s cannot be read.\n"), name.c_str(),
                     found.c_str());
        return kNullObjectId;
    }
    // Must come before the clone, which carries the names over as they are at that moment.
    MakeDependents(source, name);
    const int status = DatabaseDeepClone(source, 0, name.c_str(), nullptr, CurrentDatabaseWrapper());
    // Deleted on success and failure alike; from here on only ids of the current drawing are used.
    delete source;
    // The new block is looked up by its name, so the caller has to make sure that no other live
    // block bears it.
    const ObjectId block = LiveRecordNamed(kRecordKindBlock, name);
    if (status != kStatusOk || block == kNullObjectId) {
        ConsolePrint(L(kXrefLoadMsgUnreadable, "%s: the file %s cannot be read.\n"), name.c_str(),
                     found.c_str());
        return kNullObjectId;
    }
    IgnoreResult(Change(block, [overlay, &stored](TableRecordImpl* record) {
        auto* b = static_cast<BlockRecordImpl*>(record);
        // Exactly one of the two marks is set, and References lists a block by either. The path is
        // stored as the user gave it, not as it was found, so later loads repeat the whole search.
        b->flags[2] = overlay ? 0 : 1;
        b->flags[3] = overlay ? 1 : 0;
        b->value = 1;
        return b->BlockSetText(stored.c_str()) == kStatusOk;
    }));
    LinkDependents(block, name);
    ConsolePrint(L(kXrefLoadMsgLoaded, "%s loaded.\n"), name.c_str());
    return block;
}

// A name not in use for a block, from base.
std::string SpareName(const std::string& base) {
    // Tries HOUSE$1, HOUSE$2 and so on until no live block has the name.
    for (int n = 1;; ++n) {
        const std::string name = base + "$" + std::to_string(n);
        if (LiveRecordNamed(kRecordKindBlock, name) == kNullObjectId) return name;
    }
}

// A record becomes an ordinary symbol: "REF|NAME" → "REF$NAME" (a number added while taken).
bool BindRecord(int kind, ObjectId id) {
    Record r;
    // A record that is not dependent counts as a failure, so callers filter these out before.
    if (!ReadRecord(id, &r) || !r.dependent) return false;
    std::string name = r.name;
    const std::size_t bar = name.find(kExchangeDependencySeparator);
    if (bar != std::string::npos) name[bar] = '$';
    // HOUSE|WALL becomes HOUSE$WALL, or HOUSE$WALL1 if that is taken. The second condition of the
    // loop lets a record without a separator keep its name, as it would otherwise collide with
    // itself.
    std::string fresh = name;
    for (int n = 1; LiveRecordNamed(kind, fresh) != kNullObjectId && Upper(fresh) != Upper(r.name); ++n)
        fresh = name + std::to_string(n);
    return Change(id, [&fresh](TableRecordImpl* record) {
        record->dependent = 0;
        record->value = 0;
        record->dependencyBlockId = kNullObjectId;
        return record->StoreName(fresh.c_str()) == kStatusOk;
    });
}

int ReadText(const char* prompt, std::string* text) {
    PromptShow(PromptTextFormat(prompt, nullptr), 0);
    IgnoreResult(LineRead(kLineKindText, 0));
    // The two ways of giving no text have different results, -4 for a cancel and -1 for an empty
    // line. OptionReload depends on the difference; the other callers leave on both.
    if (InputWasCancelled()) return -4;
    if (InputStateGet().line[0] == '\0') return -1;
    *text = InputStateGet().line;
    return 0;
}

// Names separated by commas, blanks trimmed; "*" stands for every reference.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // The comparison includes the end of the text, so a closing comma yields one more, empty
    // piece, which is dropped like other empty ones: "A, ,B," gives A and B.
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return names;
}

// The references the names choose (all for "*").
std::vector<Record> Chosen(const std::vector<std::string>& names) {
    std::vector<Record> out;
    for (const std::string& name : names) {
        // A star anywhere in the list replaces what was gathered so far with all references.
        if (name == "*") return References();
        Record r;
        if (FindReference(name, &r)) {
            out.push_back(r);
        } else {
            // An unknown name is reported and the remaining names are still handled.
            ConsolePrint(T(kXrefMsgNoMatch, "There is no reference %s.\n"), name.c_str());
        }
    }
    return out;
}

// A failed option: the command fails, and a script that ran it stops there.
int Failed() {
    // Always returns -1, so that an option can end with return Failed().
    CommandErrorFlag() = 1;
    if (InputScriptIsRunning()) InputScriptFileControl(kScriptStop);
    return -1;
}

// The log (NAME.dfxl beside the drawing) when the log setting is on: one line per event.
void Log(const std::string& line) {
    const char* setting = SettingLookup("XrefLog");
    // Logging needs the setting to be exactly "1" and a known drawing path. Each line must bring
    // its own line break.
    if (!setting || std::strcmp(setting, "1") != 0 || g_drawingPath.empty()) return;
    std::string path = g_drawingPath;
    const std::size_t dot = path.rfind('.');
    // A dot counts as the start of an extension only if no slash follows it: "/a/plan.x" is cut to
    // "/a/plan", while "/a.b/plan" stays whole.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) path.erase(dot);
    path += kExternalRefLogExtension;
    // Opened for appending and closed again for each entry, so earlier entries stay and no file is
    // held open between commands.
    if (std::FILE* file = std::fopen(path.c_str(), "a")) {
        std::fputs(line.c_str(), file);
        std::fclose(file);
    } else {
        ConsolePrint(T(kXrefMsgLogOpen, "The reference log %s cannot be opened.\n"), path.c_str());
    }
}

int OptionList() {
    ConsolePrint("%s", T(kXrefMsgListHead, "References:\n"));
    for (const Record& r : References()) {
        const char* kind = r.overlay ? "Overlay" : "Attach";
        ConsolePrint(T(kXrefMsgListLine, "%-20s %-8s %s\n"), r.name.c_str(), kind, r.path.c_str());
    }
    return 0;
}

int OptionDetach() {
    std::string text;
    // Both a cancel and an empty answer end the option without an error.
    if (ReadText(T(kXrefMsgNamesPrompt, "References to detach"), &text) != 0) return 0;
    int done = 0;
    for (const Record& r : Chosen(SplitNames(text))) {
        IgnoreResult(DependentSymbolsErase(r.id));
        if (EraseRecord(r.id)) {
            ++done;
            ConsolePrint(T(kXrefMsgDetached, "%s detached.\n"), r.name.c_str());
            Log("detached " + r.name + "\n");
        }
    }
    return 0;
}

int OptionBind() {
    std::string text;
    if (ReadText(T(kXrefMsgNamesPrompt, "References to bind"), &text) != 0) return 0;
    int bound = 0;
    for (const Record& r : Chosen(SplitNames(text))) {
        // Overlays are passed over without a message, also when chosen by a star.
        if (r.overlay) continue;
        // The first failure ends the option; references bound before it stay bound.
        if (ExternalRefBind(r.id) != 0) return Failed();
        ++bound;
        Log("bound " + r.name + "\n");
    }
    if (bound) ConsolePrint(T(kXrefMsgBoundRefs, "%d references bound.\n"), bound);
    return 0;
}

int OptionPath() {
    std::string name;
    if (ReadText(T(kXrefMsgNamesPrompt, "Reference to repath"), &name) != 0) return 0;
    Record r;
    // The whole answer is taken as a single name here; commas and a star have no special meaning.
    if (!FindReference(name, &r)) {
        ConsolePrint(T(kXrefMsgNoMatch, "There is no reference %s.\n"), name.c_str());
        return Failed();
    }
    std::string path;
    char prompt[512];
    std::snprintf(prompt, sizeof prompt, T(kXrefMsgPathPrompt, "New path for %s"), r.name.c_str());
    if (ReadText(prompt, &path) != 0) return 0;
    IgnoreResult(Change(r.id, [&path](TableRecordImpl* record) {
        // The cast holds because FindReference returns only block records.
        return static_cast<BlockRecordImpl*>(record)->BlockSetText(path.c_str()) == kStatusOk;
    }));
    Log("path of " + r.name + ": " + path + "\n");
    // The driver reads the record again by name, so this reload already uses the new path.
    return ExternalRefLoadDriver(kXrefModeReload, {r.name});
}

int OptionAttach(int variant) {
    std::string path;
    if (ReadText(T(kXrefMsgFilePrompt, "Drawing file to attach"), &path) != 0) return 0;
    // The empty name makes the attach use the file's stem.
    return ExternalRefAttach(path, "", variant);
}

int OptionReload(int variant) {
    std::string text;
    // Only a cancel leaves here. An empty answer goes on with no names, which means all
    // references.
    if (ReadText(T(kXrefMsgNamesPrompt, "References to reload <*>"), &text) == -4) return 0;
    std::vector<std::string> names = SplitNames(text);
    // A lone star is turned into the empty list, which is the driver's own way of saying all.
    if (names.empty() || (names.size() == 1 && names[0] == "*")) names.clear();
    return ExternalRefLoadDriver(variant ? kXrefModeReloadOverlay : kXrefModeReload, names);
}

}  // namespace

void ExternalRefDrawingPathSet(const char* path) {
    g_drawingPath = path ? path : "";
}

int ExternalRefAttach(const std::string& path, const std::string& givenName, int overlay) {
    // The drawing's own file would contain itself.
    char real[kPathMax] = {};
    char own[kPathMax] = {};
    // Comparing resolved paths catches the drawing's own file behind a relative path or a symbolic
    // link as well. If either path does not resolve, the check is passed over and FindFile
    // decides.
    if (!g_drawingPath.empty() && realpath(path.c_str(), real) && realpath(g_drawingPath.c_str(), own) &&
        std::strcmp(real, own) == 0) {
        ConsolePrint(L(kXrefLoadMsgCircular, "%s refers to the drawing itself.\n"), path.c_str());
        return Failed();
    }
    const std::string found = FindFile(path);
    char dir[kPathMax] = {};
    char file[kPathNameMax] = {};
    char stem[kPathNameMax] = {};
    // The stem is the default block name, so "parts/door" gives DOOR. A path that cannot be split
    // leaves it empty, and without a given name the attach then ends in the not-found message.
    if (PathSplit(path.c_str(), true, dir, file, true) < 0 || PathSplitExt(file, stem, nullptr, true) < 0)
        stem[0] = '\0';
    const std::string name = Upper(givenName.empty() ? std::string(stem) : givenName);
    if (found.empty() || name.empty()) {
        ConsolePrint(L(kXrefLoadMsgNotFound, "%s: the file %s cannot be found.\n"), name.c_str(),
                     path.c_str());
        return Failed();
    }
    // Any live block counts, not just references, since CloneIn finds its result by this name.
    if (LiveRecordNamed(kRecordKindBlock, name) != kNullObjectId) {
        ConsolePrint(T(kXrefMsgExists, "A block %s is in the drawing already.\n"), name.c_str());
        return Failed();
    }
    if (CloneIn(found, path, name, overlay) == kNullObjectId) return Failed();
    Log("attached " + name + " " + path + "\n");
    return 0;
}

// Loads the named references again, or all for an empty list. Each goes through trial read,
// clearing of the old symbols, clone, repointing and erasing of the old block, in this order. The
// kind, attached or overlaid, comes from each record; mode only decides at the end how a failure
// is treated.
int ExternalRefLoadDriver(int mode, const std::vector<std::string>& names) {
    std::vector<Record> chosen;
    if (names.empty()) {
        chosen = References();
    } else {
        for (const std::string& name : names) {
            Record r;
            if (FindReference(name, &r)) {
                chosen.push_back(r);
            } else {
                ConsolePrint(T(kXrefMsgNoMatch, "There is no reference %s.\n"), name.c_str());
            }
        }
    }
    int result = 0;
    for (const Record& r : chosen) {
        const std::string found = FindFile(r.path);
        // The reference that would contain itself: the drawing's own file.
        if (!found.empty() && found == g_drawingPath) {
            ConsolePrint(L(kXrefLoadMsgCircular, "%s refers to the drawing itself.\n"), r.name.c_str());
            // A failure marks the whole run, but the other references are still loaded.
            result = -1;
            continue;
        }
        // A trial read, thrown away again: it proves that the file can be loaded before any old
        // symbol is erased. CloneIn then reads the file a second time.
        ApiDatabase* probe = found.empty() ? nullptr : LoadDrawing(found);
        if (!probe) {
            ConsolePrint(L(kXrefLoadMsgNotFound, "%s: the file %s cannot be found.\n"), r.name.c_str(),
                         r.path.c_str());
            // Left as it was, unresolved.
            IgnoreResult(Change(r.id, [](TableRecordImpl* record) {
                record->value = 2;
                return true;
            }));
            result = -1;
            continue;
        }
        delete probe;
        // The old dependents go before the load; the old block gives way to the new one.
        IgnoreResult(DependentSymbolsErase(r.id));
        // The old block HOUSE becomes HOUSE$1 for the time being, so the clone can take the name
        // while the inserted references still point to the old block.
        const std::string kept = SpareName(r.name);
        IgnoreResult(Change(
            r.id, [&kept](TableRecordImpl* record) { return record->StoreName(kept.c_str()) == kStatusOk; }));
        const ObjectId block = CloneIn(found, r.path, r.name, r.overlay ? 1 : 0);
        if (block == kNullObjectId) {
            // CloneIn has already given its message; the old block gets its name back and stays in
            // the drawing.
            IgnoreResult(Change(r.id, [&r](TableRecordImpl* record) {
                return record->StoreName(r.name.c_str()) == kStatusOk;
            }));
            result = -1;
            continue;
        }
        // The references must be turned to the new block before the old one is erased, as the
        // repointing opens both.
        IgnoreResult(RepointReferences(r.id, block));
        IgnoreResult(EraseRecord(r.id));
        Log("reloaded " + r.name + "\n");
    }
    IgnoreResult(UnresolvedDependentsReport());
    // After an open, failures are only returned: no command error is raised and a running script
    // goes on.
    if (result != 0 && mode != kXrefModeAfterOpen) IgnoreResult(Failed());
    return result;
}

int DependentSymbolsErase(ObjectId referenceBlock) {
    int count = 0;
    for (const int kind : kDependentKinds) {
        for (const ObjectId id : RecordsOf(CurrentDb(), kind)) {
            Record r;
            // Matched by the id of the owning block and not by the name prefix, so only symbols
            // tied to this very block are taken.
            if (!ReadRecord(id, &r) || r.erased || !r.dependent || r.dependency != referenceBlock) continue;
            // The erased record gives its name up, so that the next load brings the name in anew.
            const std::string gone = r.name + "$" + std::to_string(id);
            IgnoreResult(Change(id, [&gone](TableRecordImpl* record) {
                return record->StoreName(gone.c_str()) == kStatusOk;
            }));
            if (EraseRecord(id)) ++count;
        }
    }
    return count;
}

std::vector<ObjectId> ExternalRefsSelectAll() {
    std::vector<ObjectId> ids;
    for (const Record& r : References()) ids.push_back(r.id);
    return ids;
}

int ExternalRefsDetachAll() {
    int count = 0;
    // Overlays are included. Unlike the Detach option this neither prints nor logs, and it counts
    // only the blocks that were really erased.
    for (const Record& r : References()) {
        IgnoreResult(DependentSymbolsErase(r.id));
        count += EraseRecord(r.id) ? 1 : 0;
    }
    return count;
}

int ExternalRefBind(ObjectId referenceBlock) {
    // The dependents are bound first and the block last, so after a failure the block is still
    // marked as a reference. Symbols bound before the failure stay bound.
    for (std::size_t k = 0; k < std::size(kDependentKinds); ++k) {
        for (const ObjectId id : RecordsOf(CurrentDb(), kDependentKinds[k])) {
            Record r;
            if (!ReadRecord(id, &r) || r.erased || !r.dependent || r.dependency != referenceBlock) continue;
            if (!BindRecord(kDependentKinds[k], id)) return -1;
        }
    }
    return Change(referenceBlock,
                  [](TableRecordImpl* record) {
                      auto* b = static_cast<BlockRecordImpl*>(record);
                      // With both marks cleared, References no longer lists the block, although
                      // its name and stored path are left in place.
                      b->flags[2] = 0;
                      b->flags[3] = 0;
                      b->value = 0;
                      b->dependencyBlockId = kNullObjectId;
                      return true;
                  })
               ? 0
               : -1;
}

std::string BlockNameByIndex(ObjectId block) {
    Record r;
    // The argument is an object id, not a table index; a record that cannot be read gives an empty
    // name.
    return ReadRecord(block, &r) ? r.name : std::string();
}

int UnresolvedDependentsReport() {
    int total = 0;
    for (std::size_t k = 0; k < std::size(kDependentKinds); ++k) {
        int count = 0;
        for (const ObjectId id : RecordsOf(CurrentDb(), kDependentKinds[k])) {
            Record r;
            if (!ReadRecord(id, &r) || r.erased || !r.dependent || r.resolved) continue;
            Record owner;
            // A dependent whose reference block is still live is left out, so only symbols without
            // a live owner are counted.
            if (r.dependency != kNullObjectId && ReadRecord(r.dependency, &owner) && !owner.erased) continue;
            // The heading is written just before the first name, so kinds with nothing to report
            // leave no trace in the log.
            if (!count) Log(std::string("unresolved ") + kKindNames[k] + "s:\n");
            Log("  " + r.name + "\n");
            ++count;
        }
        if (count)
            ConsolePrint(L(kXrefLoadMsgUnresolvedCount, "%d unresolved %s symbols.\n"), count, kKindNames[k]);
        total += count;
    }
    return total;
}

int ExternalRefsLoadAfterOpen() {
    // A drawing without references returns here and also skips the report of unresolved symbols
    // that ends each driver run.
    return References().empty() ? 0 : ExternalRefLoadDriver(kXrefModeAfterOpen, {});
}

int ExternalRefCommand(int variant) {
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = T(kXrefMsgKeywords, "? Detach Bind Path Attach Reload");
    char prompt[256];
    std::snprintf(prompt, sizeof prompt,
                  T(kXrefMsgPrompt, "%s option [?/Detach/Bind/Path/Attach/Reload] <Reload>"),
                  variant ? T(kXrefMsgKindOverlay, "Overlay") : T(kXrefMsgKindReference, "Reference"));
    r.prompt = PromptTextFormat(prompt, nullptr);
    const int option = InputGetOption(&r);
    // The numbers follow the order of the keyword list, so a changed or translated list must keep
    // that order. An empty answer falls to the default, the reload named in the prompt.
    switch (option) {
        case kInputCancel:
            return 0;
        case 1:
            return OptionList();
        case 2:
            return OptionDetach();
        case 3:
            // Only the overlay form of the command refuses at once; in the other form OptionBind
            // passes over overlays one by one.
            if (variant) {
                ConsolePrint("%s", T(kXrefMsgNoBindOverlay, "An overlay cannot be bound.\n"));
                return Failed();
            }
            return OptionBind();
        case 4:
            return OptionPath();
        case 5:
            return OptionAttach(variant);
        default:
            return OptionReload(variant);
    }
}

int DependentSymbolsBindCommand() {
    InputRequest r{};
    r.flags = kInputKeywords | kInputCallerPrompt;
    r.keywords = T(kXrefMsgBindKeywords, "Block Layer LType Style Dimstyle");
    r.prompt = PromptTextFormat(T(kXrefMsgBindPrompt, "Bind symbols of [Block/Layer/LType/Style/Dimstyle]"),
                                nullptr);
    const int option = InputGetOption(&r);
    // Anything but the five keywords, a cancel included, leaves without an error; this also keeps
    // the index below within the two tables.
    if (option < 1 || option > 5) return 0;
    const int kind = kDependentKinds[option - 1];
    std::string text;
    if (ReadText(T(kXrefMsgBindNames, "Dependent names"), &text) != 0) return 0;
    int bound = 0;
    int references = 0;
    for (const std::string& name : SplitNames(text)) {
        const ObjectId id = LiveRecordNamed(kind, name);
        Record rec;
        // A name that matches no live record of the chosen kind is skipped without a message.
        if (id == kNullObjectId || !ReadRecord(id, &rec)) continue;
        // Naming the reference block itself binds the whole reference with all its dependents;
        // these are counted apart from single symbols.
        if (kind == kRecordKindBlock && rec.reference) {
            if (ExternalRefBind(id) != 0) return Failed();
            ++references;
            continue;
        }
        if (!rec.dependent) {
            ConsolePrint(T(kXrefMsgNotDependent, "%s %s is not a dependent symbol.\n"),
                         kKindNames[option - 1], rec.name.c_str());
            continue;
        }
        // Stops at the first failure; names handled before it stay bound, but the closing counts
        // are not printed.
        if (!BindRecord(kind, id)) return Failed();
        ++bound;
        Log("bound " + rec.name + "\n");
    }
    if (bound) ConsolePrint(T(kXrefMsgBound, "%d %s symbols bound.\n"), bound, kKindNames[option - 1]);
    if (references) ConsolePrint(T(kXrefMsgBoundRefs, "%d references bound.\n"), references);
    return 0;
}

}  // namespace drafter
