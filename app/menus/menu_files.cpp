// Menu files: the choice between sources and compiled file, the compiled file and image file, the companion
// program and the opening of a document into the menu set.
#include "app/menus/menu_files.h"

#include "app/menus/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "app/engine_startup.h"
#include "app/menus/menu_compiler.h"
#include "database/core/def_load.h"
#include "database/core/fixed_names.h"
#include "foundation/console.h"
#include "foundation/format.h"
#include "foundation/stream_helpers.h"

namespace drafter {

// Turns a menu name into a loaded document by comparing file times: a source newer than the
// compiled file is compiled and its results written back, otherwise the compiled file is read.
// MenuDocumentOpen drives this through MenuFilesChoose, adds the document to the set and then has
// its tool bars built from the image file. The window side and the interpreter are reached through
// one shared hook record, which has to be installed before a menu is opened if its tool bars are
// to appear. Two shared status strings carry the file name to the progress callbacks, which
// receive just a percentage.
const char* MenuResourceDefault(int id);

namespace {

// One record for the whole program. Its members start as null, and each is tested before it is
// called.
MenuWindowHooks g_hooks;

bool FileExists(const std::string& path) {
    struct stat st;
    // Folders and devices do not count, so a folder that happens to bear a menu's name is passed
    // over.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path with its extension (from the last '.' after the last separator) cut.
std::string CutExtension(const std::string& path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.find_last_of("/\\");
    // A dot inside a folder name is no extension: "menus.d/main" stays whole and
    // "menus.d/main.dfm" gives "menus.d/main". A name that is only an extension, such as ".dfm",
    // becomes empty.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot);
    return path;
}

std::string DirectoryPart(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    // The closing '/' is kept, so this part and NamePart joined give the path again. A bare name
    // gives an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    unsigned char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
    // fread answers 0 at the end of the file and on an error alike; ferror tells them apart. On
    // failure bytes may hold the part already read.
    bool good = !std::ferror(file);
    std::fclose(file);
    return good;
}

std::string ResText(int id) {
    char text[128];
    ResStringLoad(id, MenuResourceDefault(id), text, sizeof text);
    return text;
}

std::string g_loadStatus;  // the status text of the load in progress

// The callback has no room for a text, so g_loadStatus must be filled before the reading starts.
void LoadProgress(int percent) {
    ConsoleProgressShow(g_loadStatus.c_str(), percent);
}

}  // namespace

MenuWindowHooks MenuWindowHooksSet(const MenuWindowHooks& hooks) {
    MenuWindowHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

int SearchPathProbe(const char* name, int /*kind*/, const char* extension, std::string* out) {
    if (!name || !*name) return -1;
    // The extension is appended, never exchanged, so callers pass names whose own extension is
    // already cut.
    std::string file = std::string(name) + (extension ? extension : "");
    auto found = [&](const std::string& candidate) {
        if (!FileExists(candidate)) return false;
        if (out) {
            // The path as tried serves when no canonical name can be had.
            const char* full = PathCanonicalName(candidate.c_str());
            *out = full ? full : candidate;
        }
        return true;
    };
    // A name with a folder is tried just once, as given; the search path is for bare names.
    if (file.find('/') != std::string::npos) return found(file) ? 0 : -1;
    if (found(file)) return 0;
    StartupState& state = ProgramStartupState();
    // The list ends at its first null entry or at kSearchPathMax, whichever comes first.
    for (int i = 0; i < kSearchPathMax && state.searchPath[i]; ++i) {
        std::string dir = state.searchPath[i];
        if (!dir.empty() && dir.back() != '/') dir += '/';
        if (found(dir + file)) return 0;
    }
    // Joined without adding a separator, unlike the search path entries, so supportDirectory must
    // end in '/'.
    if (state.supportDirectory[0] && found(std::string(state.supportDirectory) + file)) return 0;
    return -1;
}

std::string MenuFallbackDirectory() {
    StartupState& state = ProgramStartupState();
    // Callers append a file name directly, so the result has to end in '/'. The configured
    // directory is passed on as it stands and must bring its own.
    if (state.configDirectory[0]) return state.configDirectory;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/" : std::string("/tmp/");
}

int MenuFileCreateBeside(const std::string& path, std::string* temp) {
    if (path.empty() || !temp) return -1;
    const std::string suffix = kTempFileExtension;
    std::string name = CutExtension(path) + "-XXXXXX" + suffix;
    // mkstemps needs the six X's right before a suffix of the stated length and overwrites them in
    // the string itself, hence the writable name.data(). It creates the file readable by its owner
    // alone, so the mode is widened afterwards for the finished file.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));  // created with O_EXCL
    if (fd < 0) return -1;
    ::fchmod(fd, 0644);
    *temp = name;
    return fd;
}

int MenuFileFinish(int fd, const std::string& temp, const std::string& path, bool good) {
    // A write error may surface only at the close, so its result is taken before the rename can
    // replace the old file.
    if (::close(fd) != 0) good = false;
    if (good && ::rename(temp.c_str(), path.c_str()) != 0) good = false;
    // Reached after a failed rename as well, so no temporary is left behind and the earlier file
    // at path stays as it was.
    if (!good) ::unlink(temp.c_str());
    return good ? 1 : 0;
}

int MenuFileWriteWhole(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string temp;
    const int fd = MenuFileCreateBeside(path, &temp);
    if (fd < 0) return 0;
    std::size_t done = 0;
    // One write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // error leaves done short of the size, which makes MenuFileFinish discard the file. Empty
    // bytes skip the loop and give an empty file.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return MenuFileFinish(fd, temp, path, done == bytes.size());
}

// ---- The compiled file ------------------------------------------------------------------------------------

int MenuArchiveLoad(MenuDocument* document, const char* path, bool headerOnly) {
    if (!document || !path) return 0;
    std::string compiled = CutExtension(path) + kMenuCompiledExtension;
    FileReader reader;
    if (!FileReaderOpen(&reader, compiled.c_str(), kMappedFileRead)) return 0;
    g_loadStatus = ResText(kMenuResReading) + compiled;
    ConsoleProgressShow(g_loadStatus.c_str(), 0);
    MenuArchive ar(reader.Data(), reader.Size());
    // The magic, the stamp and the body must be read in the order in which MenuCompiledWrite puts
    // them.
    ar.Header(kMenuCompiledMagic);
    std::uint32_t stamp = 0;
    ar.Value32(stamp);
    // The stamp is taken over even for a header-only read, which otherwise leaves the document's
    // lists alone when it succeeds.
    if (ar.Ok()) document->sourceStamp = stamp;
    if (!headerOnly && ar.Ok()) {
        // The body is read into fresh lists, so nothing the document held before mixes with it.
        MenuDocumentListsFree(document);
        MenuDocumentListsCreate(document);
        document->tagTexts.clear();
        document->Serialize(ar, &LoadProgress);
        if (ar.Left() != 0) ar.Fail();  // bytes after the body: not our file
    }
    if (ar.Ok()) ConsoleProgressShow(g_loadStatus.c_str(), 100);
    ConsoleProgressEnd();
    // A read that failed midway may have filled some lists, so they are emptied again and the
    // caller can compile into the same document.
    if (!ar.Ok()) {
        MenuDocumentListsFree(document);
        MenuDocumentListsCreate(document);
        document->tagTexts.clear();
        return 0;
    }
    return 1;
}

namespace {

std::string g_saveStatus;  // the status text of the compiled file being written

void SaveProgress(int percent) {
    ConsoleProgressShow(g_saveStatus.c_str(), percent);
}

}  // namespace

// The compiled file (the source stamp, then the body) made beside its place and renamed into it, then the
// image file afresh. The status shows each file's name with its progress; the idle text follows. (No layer
// offers a wait cursor yet: there is none to show.)
int MenuCompiledWrite(MenuDocument* document, const char* basePath) {
    if (!document || !basePath) return 0;
    const std::string base = basePath;
    const std::string compiled = base + kMenuCompiledExtension;
    g_saveStatus = ResText(kMenuResWriting) + compiled;
    SaveProgress(0);
    // An archive made without data collects bytes for writing. Serialize is the same method that
    // reads the body, so a change to it affects both directions.
    MenuArchive ar;
    ar.Header(kMenuCompiledMagic);
    ar.Value32(document->sourceStamp);
    document->Serialize(ar, &SaveProgress);
    // Nothing reaches the disk unless the whole body was serialized; an existing compiled file
    // survives a failure.
    const int written = ar.Ok() && MenuFileWriteWhole(compiled, ar.Bytes());
    ConsoleProgressEnd();
    const int result = written ? ImageCacheWriteTo(document, base + kMenuImagesExtension) : 0;
    StatusBarIdleText();
    return result;
}

int MenuTextWriteAll(MenuSet* set) {
    if (!set) return 0;
    int all = 1;
    // A document without a path counts as a failure but does not stop the loop. An empty set gives
    // 1.
    for (auto& [name, document] : set->documents)
        if (document->path.empty() || !MenuTextWrite(document.get(), CutExtension(document->path).c_str())) all = 0;
    return all;
}

// ---- Images and tool bars ---------------------------------------------------------------------------------

int MenuImagesLoad(MenuDocument* document, std::uint32_t* idCounter) {
    if (!document || document->path.empty()) return 0;
    std::vector<unsigned char> bytes;
    // Up to here the document's index is untouched, so a missing or too short image file leaves
    // the old one in place; later failures leave it empty.
    if (!ReadWhole(CutExtension(document->path) + kMenuImagesExtension, bytes) || bytes.size() < 4) return 0;
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> index;
    MenuImageIndexClear(document);
    if (!ImageIndexRead(bytes, &index)) return 0;
    for (const auto& [name, offsets] : index)
        if (!ImageIndexAdd(document, name.c_str(), offsets.first, offsets.second)) {
            // An index filled halfway is dropped rather than kept.
            MenuImageIndexClear(document);
            return 0;
        }
    std::vector<ToolBarSection*> bars;
    for (const auto& entry : document->toolBarSections) {
        auto* section = static_cast<ToolBarSection*>(entry->section.get());
        // The bytes belong to this call and are gone when it returns, so a hook must copy what it
        // wants to keep. Its answer is not used: the tool bar is still placed and shown.
        if (g_hooks.toolBarBuild) g_hooks.toolBarBuild(document, section, bytes, idCounter);
        bars.push_back(section);
    }
    if (g_hooks.toolBarPlacement) {
        struct Placed {
            ToolBarSection* section;
            int code, second, first;
        };
        std::vector<Placed> placed;
        // Placements are asked for only after every tool bar has been through the build hook. The
        // zeros stand for values the hook leaves unset.
        for (ToolBarSection* section : bars) {
            Placed p{section, 0, 0, 0};
            g_hooks.toolBarPlacement(section, &p.code, &p.second, &p.first);
            placed.push_back(p);
        }
        // A strict order; equal ones keep their order.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            // Ordered by code, then second, then first: (2,0,5), (1,9,0), (2,0,1) become (1,9,0),
            // (2,0,1), (2,0,5).
            if (a.code != b.code) return a.code < b.code;
            if (a.second != b.second) return a.second < b.second;
            return a.first < b.first;
        });
        for (std::size_t i = 0; i < placed.size(); ++i) bars[i] = placed[i].section;
    }
    if (g_hooks.toolBarShow) {
        // Shown in placement order, or in the order of the sections when there is no placement
        // hook.
        for (ToolBarSection* section : bars) g_hooks.toolBarShow(section);
    }
    return 1;
}

int MenuToolBarsSave(MenuDocument* document) {
    // The window states belong to the tool-bar windows of the window side; without them there is nothing to
    // write.
    if (!document) return 0;
    return g_hooks.toolBarsSave ? g_hooks.toolBarsSave(document) : 1;
}

int MenuCompanionLoad(MenuDocument* document) {
    if (!document || document->path.empty()) return 0;
    std::string base = CutExtension(document->path);
    std::string found;
    // Looks beside the menu first; with a folder in base, that probe tries only this one place.
    // The bare name is then sought along the search path.
    if (SearchPathProbe(base.c_str(), 0, kMenuCompanionExtension, &found) != 0 &&
        SearchPathProbe(NamePart(base).c_str(), 0, kMenuCompanionExtension, &found) != 0)
        return 1;
    if (g_hooks.programLoad) g_hooks.programLoad(found.c_str());
    return 1;
}

// ---- The choice -------------------------------------------------------------------------------------------

namespace {

// Compiles the source of base with extension; then writes the generated source (after a template) and the
// compiled file, in the source's folder or, when that cannot be written, in the fallback folder.
int CompileAndWrite(MenuDocument* document, const std::string& base, const char* extension, bool writeGenerated) {
    // A source that does not compile ends here, before any file is written.
    if (!MenuSourceCompile(document, base.c_str(), extension)) return 0;
    std::string outBase = base;
    std::string directory = DirectoryPart(base);
    // A bare name has an empty folder part, so "." is tested in its place.
    if (::access(directory.empty() ? "." : directory.c_str(), W_OK) != 0) {
        outBase = MenuFallbackDirectory() + NamePart(base);
        // The document's path moves along with the output, because MenuImagesLoad and
        // MenuCompanionLoad derive their file names from it.
        MenuDocumentSetPath(document, (outBase + extension).c_str());
    }
    // The generated source is written before the compiled file; the other way round it could look
    // newer and cause a needless compile at the next opening. Neither write decides the result: a
    // compiled document counts as success even if its files could not be saved.
    if (writeGenerated) MenuTextWrite(document, outBase.c_str());
    MenuCompiledWrite(document, outBase.c_str());
    return 1;
}

}  // namespace

int MenuFilesChoose(MenuDocument* document, const char* name) {
    if (!document || !name) return 0;
    std::string given = name;
    // For a name of blanks alone the search gives npos, the whole string is erased and the empty
    // test below refuses it.
    given.erase(0, given.find_first_not_of(" \t"));
    given = CutExtension(given);
    if (given.empty()) return 0;
    std::string pathA, pathB;
    bool hasA = SearchPathProbe(given.c_str(), 2, kMenuGeneratedExtension, &pathA) == 0;
    bool hasB = SearchPathProbe(given.c_str(), 2, kMenuSourceExtension, &pathB) == 0;
    if (!hasA && !hasB) {
        std::string compiled;
        if (SearchPathProbe(given.c_str(), 2, kMenuCompiledExtension, &compiled) != 0) return 0;
        MenuDocumentSetPath(document, compiled.c_str());
        if (!MenuArchiveLoad(document, compiled.c_str(), false)) return 0;
        MenuDocumentSetPath(document, compiled.c_str());
        // Here the write does decide: the call gives 0 if the generated source cannot be written,
        // although the document was loaded.
        return MenuTextWrite(document, CutExtension(compiled).c_str());
    }
    std::uint32_t stampA = hasA ? FileStampSeconds(pathA.c_str()) : 0;
    std::uint32_t stampB = hasB ? FileStampSeconds(pathB.c_str()) : 0;
    // The compiled file is looked for beside the generated source when there is one, even if the
    // template was found in another folder.
    std::string base = CutExtension(hasA ? pathA : pathB);
    std::string compiled = base + kMenuCompiledExtension;
    enum { kCompileA, kCompileB, kLoadCompiled } choice;
    // Reading just the header shows whether the file is usable before its time is compared with
    // the sources.
    if (MenuArchiveLoad(document, compiled.c_str(), true)) {
        std::uint32_t stampCompiled = FileStampSeconds(compiled.c_str());
        choice = kLoadCompiled;
        // Equal times count as up to date, since the stamps are whole seconds.
        if (hasA && stampCompiled < stampA) {
            choice = kCompileA;
            MenuDocumentSetPath(document, pathA.c_str());
        }
        // Tested last, so a newer template wins over a newer generated source: with compiled 100,
        // generated 120 and template 110, the template is compiled.
        if (hasB && stampCompiled < stampB) {
            choice = kCompileB;
            MenuDocumentSetPath(document, pathB.c_str());
        }
    } else {
        MenuDocumentSetPath(document, (hasA ? pathA : pathB).c_str());
        // Without a usable compiled file no times are compared, and the generated source is
        // preferred over the template.
        choice = hasA ? kCompileA : kCompileB;
    }
    switch (choice) {
    case kCompileA:
        return CompileAndWrite(document, CutExtension(pathA), kMenuGeneratedExtension, false);
    case kCompileB:
        return CompileAndWrite(document, CutExtension(pathB), kMenuSourceExtension, true);
    case kLoadCompiled:
        break;
    }
    if (!MenuArchiveLoad(document, compiled.c_str(), false)) {
        // A compiled file whose header reads but whose body does not is rebuilt like any unreadable one.
        MenuDocumentSetPath(document, (hasA ? pathA : pathB).c_str());
        if (hasA) return CompileAndWrite(document, CutExtension(pathA), kMenuGeneratedExtension, false);
        return CompileAndWrite(document, CutExtension(pathB), kMenuSourceExtension, true);
    }
    MenuDocumentSetPath(document, compiled.c_str());
    // Only the template was found, so the missing generated source is made from the loaded
    // document; failing to write it fails the call.
    if (!hasA && !MenuTextWrite(document, base.c_str())) return 0;
    return 1;
}

MenuDocument* MenuDocumentOpen(MenuSet* set, const char* name) {
    if (!set) return nullptr;
    // Owned locally until the set takes it, so every early return frees the document.
    auto document = std::make_unique<MenuDocument>();
    document->name = name ? name : "";
    if (!MenuFilesChoose(document.get(), name)) return nullptr;
    // Uses the document's name as it stands after its files were read, not the argument.
    if (MenuSetFind(set, document->name.c_str())) {
        char format[128];
        ResStringLoad(kMenuResDuplicateDocument, MenuResourceDefault(kMenuResDuplicateDocument), format,
                      sizeof format);
        std::string text = format;
        std::size_t mark = text.find("%s");
        if (mark != std::string::npos) text.replace(mark, 2, document->name);
        // The finished text goes through "%s", so a '%' in the menu's name is not read as a
        // format.
        ConsolePrint("%s\n", text.c_str());
        return nullptr;
    }
    // The plain pointer is taken first, because the set takes over ownership in the next call.
    MenuDocument* raw = document.get();
    if (!MenuSetAddDocument(set, document)) return nullptr;
    // The result is ignored, so a menu without an image file still opens. The counter belongs to
    // the set and is shared by all its documents.
    MenuImagesLoad(raw, &set->nextCommandId);
    return raw;
}

}  // namespace drafter
