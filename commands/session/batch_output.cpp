// The batch entity command (batch_output.h).
#include "commands/session/batch_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/plot/plot_loop.h"
#include "commands/view/view_regen.h"
#include "database/tables/legacy_table.h"
#include "devices/plot_image.h"
#include "display/entity_redraw.h"
#include "display/viewport.h"
#include "display/screen_output.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "foundation/text_match.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "platform/file_fault.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace {

// Tallies of the latest run. BatchEntityCommand resets them before its first question, so a run
// cancelled at the prompts leaves zeros, while a finished run keeps its figures until the next one
// starts.
BatchCounts g_counts;

// Several results are passed on as printf formats, so a text in the message file must keep the
// same conversions, in the same order, as the fallback given here.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kBatchGroup, item, fallback);
}

int PromptsShown() {
    return InputShouldEchoPrompts();
}

// The state of one run.
struct BatchState {
    // A Yes to the first question sets both this and wholeDrawing. Only after a No is wholeDrawing
    // asked separately, so confirmation can be combined with either search area.
    int allAtOnce = 1;     // first answer
    int wholeDrawing = 1;  // second answer
    std::string find, replacement, layers;
    // Temporary file of fixed-size records, filled by Consider and read back by BatchNext.
    // BatchEntityCommand opens it after the last prompt and has to close and delete it on each
    // later way out.
    PagedFile* candidates = nullptr;
    // Set once a replacement has been committed; without it the command neither regenerates the
    // view nor writes the undo group mark.
    int changed = 0;
};

// Reads one text: with flag 1 blanks belong to it and it is kept as typed; with flag 0 it is a name pattern
// (upper-cased, blanks end it). → 0, or -4 on a cancel (CommandErrorFlag set).
int BatchTextRead(const char* prompt, int flag, std::string* out) {
    // The line kind decides whether blanks survive: "NEW TEXT" can be a find text, but a layer
    // pattern stops at the first blank.
    if (PromptedLineRead(prompt, flag ? kLineKindText : kLineKindWord) != 0) return kInputCancel;
    out->assign(InputStateGet().line);
    if (!flag) {
        // The unsigned char cast keeps characters above 127 from reaching CharToUpper as negative
        // numbers.
        for (char& c : *out) c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
        // An empty layer answer means all layers, matching the <*> shown in the prompt. Empty find
        // and replacement texts stay empty; the command itself refuses an empty find text.
        if (out->empty()) *out = "*";
    }
    return 0;
}

// The text an entity of these kinds carries: texts, attribute definitions (their default value) and
// attributes.
bool CarriesText(int type) {
    return type == kTypeCodeText || type == kTypeCodeAttributeDef || type == kTypeCodeAttribute;
}

// Answers an empty name when the layer table is absent or the index cannot be fetched, so such an
// entity is still tested against the pattern rather than skipped here.
std::string LayerName(int index) {
    LegacyTableEntry entry{};
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (layers && LegacyTableFetch(layers, index, &entry) == 0) return entry.name;
    return std::string();
}

// Counts matches that don't overlap, because each search resumes after the previous match: "aa" in
// "aaaa" is found at 0 and 2, giving 2. BatchReplaceAll advances the same way, so both arrive at
// the same number. find must not be empty: the position would never move on and the loop would not
// end.
int Occurrences(const std::string& text, const std::string& find) {
    int n = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + find.size()))
        ++n;
    return n;
}

// Writes six bytes, low byte first: four for the id, two for the count. A count of 300 is stored
// as 44, 1 (44 + 1 * 256). BatchNext must read the same layout, so change the two together.
void PutCandidate(PagedFile* file, ObjectId id, int matches) {
    const std::uint32_t v = id;
    const std::uint8_t bytes[kBatchCandidateBytes] = {
        static_cast<std::uint8_t>(v),       static_cast<std::uint8_t>(v >> 8),
        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24),
        static_cast<std::uint8_t>(matches), static_cast<std::uint8_t>(matches >> 8)};
    StreamWrite(bytes, 1, sizeof bytes, file);
}

// The next candidate of the file → false at its end.
bool BatchNext(PagedFile* file, ObjectId* id, int* matches) {
    std::uint8_t b[kBatchCandidateBytes];
    // A record shorter than the full size counts as the end of the file, so a partial one is never
    // decoded. In the decoding, the top id byte is widened to unsigned before its shift, because
    // shifting it as an int could run into the sign bit.
    if (StreamRead(b, 1, sizeof b, file) != sizeof b) return false;
    *id = static_cast<ObjectId>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
    *matches = b[4] | (b[5] << 8);
    return true;
}

// The entity just read, as a candidate when it matches.
void Consider(BatchState* s, ObjectId id) {
    // Works on the record the caller has just loaded; id is only what gets written to the file.
    // Cheap tests come first, and the layer name is looked up only for entities that contain the
    // text. That is why filtered counts matching entities on other layers, not all entities on
    // them.
    const LegacyEntityRecord& r = EntityRecord();
    if (!CarriesText(r.TypeCode) || !r.TextString) return;
    const int matches = Occurrences(r.TextString, s->find);
    if (matches == 0) return;
    if (!WildcardMatchList(LayerName(r.LayerIndex).c_str(), s->layers.c_str())) {
        ++g_counts.filtered;
        return;
    }
    PutCandidate(s->candidates, id, matches);
    ++g_counts.candidates;
}

// Every entity of both spaces.
void BatchCollectAll(BatchState* s) {
    // Model space is read first, then paper space. This pass only notes ids; replacing starts
    // after both walks are over, so no commit or load by id disturbs the reader's position.
    for (int space = 0; space < 2; ++space) {
        if (space == 0)
            EntityReaderRewind();
        else
            EntityReaderToPaper();
        while (EntityReadNext() == 0) Consider(s, CurrentEntityId());
    }
}

// The entities the user selects.
void BatchCollectSelected(BatchState* s) {
    if (SelectObjects(1, nullptr) <= 0) return;
    SelectionSet* set = SelectionPreviousSet();
    SelectionMember member;
    std::vector<ObjectId> ids;
    // The ids are copied out before any entity is loaded, so the set is not being walked while
    // Consider works. Slot -1 starts the walk, and a missing set yields no ids.
    for (std::int32_t slot = -1; set && SelSetNext(set, &slot, &member) == 0;) ids.push_back(member.entity);
    for (ObjectId id : ids) {
        if (EntityLoadById(id) == 0) Consider(s, id);
    }
}

// Replaces the matches of the current entity and writes it back → 1 when it changed.
int ReplaceCurrent(BatchState* s, ObjectId id) {
    // Requires the entity id to be the current one. The new text is built in a separate string
    // before StrDupInto replaces the record's own, so the source stays intact while it is being
    // searched.
    LegacyEntityRecord& r = EntityRecord();
    std::string text = r.TextString ? r.TextString : "";
    const int n = BatchReplaceAll(&text, s->find, s->replacement);
    if (n == 0) return 0;
    StrDupInto(text.c_str(), &r.TextString);
    // The counters and the changed flag move only after a successful commit, so the closing
    // message reports only replacements that were written back.
    if (CurrentEntityCommit() != 0) return 0;
    EntityRedraw(id);
    g_counts.replaced += n;
    ++g_counts.changed;
    s->changed = 1;
    return 1;
}

// The question for one candidate: 1 yes, 0 no, -1 stop (a cancel or Stop).
int BatchAsk() {
    char prompt[600];
    std::snprintf(prompt, sizeof prompt, Text(11, "Replace in \"%s\""),
                  EntityRecord().TextString ? EntityRecord().TextString : "");
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = Text(12, "Yes No Stop");
    const std::string shown = std::string(prompt) + " [" + Text(13, "Yes/No/Stop") + "]";
    r.prompt = PromptTextFormat(shown.c_str(), "Yes");
    // The answer is the keyword's position in the list, counted from 1, so translated keywords
    // must keep the order Yes, No, Stop. Enter takes the default Yes; anything that is neither
    // Yes, No nor Enter ends the run.
    const int option = InputGetOption(&r);
    if (option == 1 || option == kInputEmpty) return 1;
    if (option == 2) return 0;
    return -1;
}

}  // namespace

// Refers to the live counters, not to a copy: the values a caller sees change when the command
// runs again.
const BatchCounts& BatchLastCounts() {
    return g_counts;
}

// Searches the original text and builds the result apart from it, so inserted text is never
// searched again. With "a-a", find "a" and replacement "ab", the first match adds "ab" and the
// second adds "-" and "ab": the result is "ab-ab" with 2 replacements, though each "ab" contains
// "a". With an empty find or no match, text is left untouched and the answer is 0.
int BatchReplaceAll(std::string* text, const std::string& find, const std::string& replacement) {
    if (find.empty()) return 0;
    int n = 0;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text->find(find); at != std::string::npos; at = text->find(find, from)) {
        out.append(*text, from, at - from);
        out += replacement;
        from = at + find.size();
        ++n;
    }
    if (n == 0) return 0;
    // Copies what follows the last match; without it the end of the text would be lost.
    out.append(*text, from, std::string::npos);
    *text = out;
    return n;
}

// Runs in two passes: it first collects matching entities into a temporary file, then loads each
// again by id and replaces its text, with or without a question. All prompts come before the file
// is opened, so a cancel there can simply return.
void BatchEntityCommand() {
    g_counts = BatchCounts{};
    BatchState s;
    const int first = AskYesNo(Text(1, "Replace every match without asking"), 1);
    if (CommandErrorFlag()) return;
    s.allAtOnce = s.wholeDrawing = first;
    if (!first) {
        if (PromptsShown()) ConsolePrint("%s", Text(2, "Each match will be shown for confirmation.\n"));
        s.wholeDrawing = AskYesNo(Text(3, "Search the whole drawing"), 1);
        if (CommandErrorFlag()) return;
        if (!s.wholeDrawing && PromptsShown()) {
            TextScreenClear();
            ConsolePrint("%s", Text(4, "Select the objects to search.\n"));
        }
    }
    if (BatchTextRead(Text(5, "Text to find: "), 1, &s.find) != 0) return;
    if (BatchTextRead(Text(6, "Replace with: "), 1, &s.replacement) != 0) return;
    if (BatchTextRead(Text(7, "Layers to search <*>: "), 0, &s.layers) != 0) return;
    // This check must stay ahead of the collecting step, since Occurrences would loop forever on
    // an empty find text.
    if (s.find.empty()) {
        ConsolePrint("%s", Text(16, "Nothing to find: the text to find is empty.\n"));
        return;
    }

    s.candidates = TempFileOpenNamed("batch");
    if (!s.candidates) return;
    if (s.wholeDrawing)
        BatchCollectAll(&s);
    else
        BatchCollectSelected(&s);
    if (PromptsShown()) {
        ConsolePrint(Text(8, "%d matching objects found.\n"), g_counts.candidates);
        if (g_counts.filtered)
            ConsolePrint(Text(9, "%d matching objects on other layers left out.\n"), g_counts.filtered);
        ConsolePrint("%s", Text(29, "\n"));
    }
    if (g_counts.candidates == 0) {
        StreamCloseAndDelete(s.candidates);
        return;
    }

    // Collecting left the position at the end of the file; reading has to start again from the
    // first record.
    StreamSeek(s.candidates, 0, SEEK_SET);
    ObjectId previous = 0;
    ObjectId id = 0;
    int matches = 0;
    int processed = 0;
    while (BatchNext(s.candidates, &id, &matches)) {
        // An entity that can no longer be loaded is passed over and not counted as processed.
        if (EntityLoadById(id) != 0) continue;
        // Each changed entity gets an undo record before and after. For candidates A and B the
        // order is: before A, replace A, load B, reload A for its after-record, reload B, before
        // B. The after-record of the last entity has no successor to trigger it and is written
        // below the loop.
        if (id != previous) {
            // The previous entity is current until the new one loads: its after-record goes first.
            if (previous) {
                const ObjectId keep = id;
                // UndoRecordEntity takes no id and records the current entity, so the previous one
                // has to be loaded again here and the new one restored afterwards.
                if (EntityLoadById(previous) == 0) UndoRecordEntity(kBatchUndoAfter);
                if (EntityLoadById(keep) != 0) continue;
            }
            UndoRecordEntity(kBatchUndoBefore);
            previous = id;
        }
        if (s.allAtOnce) {
            ReplaceCurrent(&s, id);
            ++processed;
            // Leaves by break, not return, so the last after-record, the messages and the removal
            // of the temporary file still take place.
            if (CommandErrorFlag()) break;
        } else {
            const int answer = BatchAsk();
            if (answer < 0) {
                ConsolePrint("%s", Text(10, "*Break*\n"));
                break;
            }
            // A No counts as processed too. Stopping at the third of five candidates, after two
            // answers, reports 5 - 2 = 3 left unchanged.
            ++processed;
            if (answer) ReplaceCurrent(&s, id);
        }
    }
    if (previous && EntityLoadById(previous) == 0) UndoRecordEntity(kBatchUndoAfter);
    // Candidates a stopped run left are reported, not changed.
    if (processed < g_counts.candidates && !s.allAtOnce && PromptsShown())
        ConsolePrint(Text(15, "%d matching objects left unchanged.\n"), g_counts.candidates - processed);
    if (PromptsShown())
        ConsolePrint(Text(14, "%d occurrences replaced in %d objects.\n"), g_counts.replaced,
                     g_counts.changed);
    StreamCloseAndDelete(s.candidates);
    // The group mark comes last, after all the entity records of this run have been written.
    if (s.changed) {
        RegenIfAllowed();
        UndoRecordMark(kBatchUndoGroupMark);
    }
}

// ---- The drawing output command
// ----------------------------------------------------------------------------

namespace {

// Null until OutputClipboardSet installs a writer; clipboard output then fails with a message. The
// writer receives the SVG text and answers 0 on success.
OutputClipboardFn g_clipboard = nullptr;
// The last file name typed that fits here, offered as the default of the next output. Empty until
// then, when "output" is used instead.
char g_defaultName[kOutputDefaultMax + 1] = {};

const char* OutText(int item, const char* fallback) {
    return MsgTextOr(kOutputGroup, item, fallback);
}

// The SVG writer: the plot loop's items as SVG elements on the output stream (y turned downward).
struct SvgState {
    // Stays filled after the pass, and callers take the result from here. The next SVG pass clears
    // it, so it must be used or copied before then.
    std::string text;  // the SVG as it is written
    int height = 0;
    std::uint32_t colour = kPlotInkRgb;
    std::string polygon;
    int items = 0;
} g_svg;

// One call adds at most 255 characters, the buffer less its terminator; longer output must be
// split over several calls.
void SvgPut(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    g_svg.text += buffer;
}

// Receives the plot loop's items one at a time. Kind 1 is a line, kinds 2, 3 and 4 start, extend
// and close a polygon, and kind 30 sets the colour for the items after it. Other kinds are
// ignored. Plot y grows upward and SVG y downward, hence h - y: with a height of 1000, y 200
// becomes 800.
int SvgOutput(int kind, int x1, int y1, int x2, int y2) {
    const int h = g_svg.height;
    switch (kind) {
        case 1:
            SvgPut("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#%06X\"/>\n", x1, h - y1, x2,
                   h - y2, static_cast<unsigned>(g_svg.colour));
            ++g_svg.items;
            break;
        case 2:
            g_svg.polygon.clear();
            break;
        case 3: {
            char point[48];
            std::snprintf(point, sizeof point, "%d,%d ", x1, h - y1);
            g_svg.polygon += point;
            break;
        }
        case 4:
            SvgPut("<polygon points=\"%.200s\" fill=\"#%06X\"/>\n", g_svg.polygon.c_str(),
                   static_cast<unsigned>(g_svg.colour));
            g_svg.polygon.clear();
            ++g_svg.items;
            break;
        case 30:
            // The colour holds until the next kind 30, so the order in which items arrive matters.
            g_svg.colour = PlotColourRgb(x1);
            break;
        default:
            break;
    }
    (void)x2;
    (void)y2;
    return 0;
}

// The output file's name: asked until given (empty takes the default); -4 cancelled.
int OutputFileName(int kind, std::string* name, bool* typed) {
    const char* extension = kind == kOutputKindPng ? ".png" : ".svg";
    std::string def = g_defaultName[0] ? g_defaultName : "output";
    const std::size_t dot = def.find_last_of('.');
    // Swaps the old extension for the one of this kind, so "plans/house.svg" is offered as
    // "plans/house.png". A dot followed by a slash belongs to a folder: "v1.2/plan" is not cut and
    // becomes "v1.2/plan.png".
    if (dot != std::string::npos && def.find('/', dot) == std::string::npos) def.resize(dot);
    def += extension;
    for (;;) {
        char path[4096] = {};
        int flags = 0;
        int chosen =
            InputFileNamePrompt(OutText(6, "Output file"), def.c_str(), extension, path, sizeof path, &flags);
        // Without a file dialog the name is read from the command line. An empty line leaves path
        // empty, which selects the default below.
        if (chosen == kFileNameDialogNone) {
            char prompt[256];
            FormatToBufferN(prompt, sizeof prompt, OutText(11, "Output file <%s>: "), def.c_str());
            PromptShow(prompt, 0);
            chosen = InputReadLineStatus(kLineKindText);
            InputStateGet().inputPending = 0;
            if (chosen == 0) std::snprintf(path, sizeof path, "%s", InputStateGet().line);
        }
        if (chosen == kInputCancel) return kInputCancel;
        *typed = chosen == 0 && path[0];
        // Names keep their case; a name longer than the field is refused rather than cut.
        *name = *typed ? std::string(path) : def;
        if (name->size() > static_cast<std::size_t>(kOutputNameMax)) {
            ConsolePrint("%s", OutText(12, "The file name is longer than 80 characters.\n"));
            continue;
        }
        return 0;
    }
}

// Writes text to a temporary file beside name and renames it over name → 0; -1 when a write or the close
// fails (the temporary file is removed, the name left as it was).
int FileReplaceWith(const std::string& name, const std::string& text) {
    // mkstemp overwrites the six X characters in place, so temp holds the real file name from then
    // on. Being in the target's folder keeps the rename within one file system.
    std::string temp = name + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    bool ok = FileWriteAll(fd, text.data(), text.size()) == 0;
    // A failed close counts as a failed write, since delayed write errors can surface only there.
    if (::close(fd) != 0) {
        ConsolePrint("%s", OutText(7, "The output file could not be closed.\n"));
        ok = false;
    }
    // mkstemp creates the file readable by its owner alone, so the mode is widened before the
    // rename. The chain stops at the first failure, and the name is replaced only when each step
    // before it succeeded.
    ok = ok && ::chmod(temp.c_str(), 0644) == 0 && std::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok ? 0 : -1;
}

// The plot set-up of an output: the paper, and the window when one is given.
PlotSetup OutputSetup(const double window[4]) {
    PlotSetup setup{};
    setup.paperWidth = kOutputPaperWidth;
    setup.paperHeight = kOutputPaperHeight;
    setup.plotted = setup.drawing = 1.0;
    if (window)
        for (int i = 0; i < 4; ++i) setup.window[i] = window[i];
    return setup;
}

// Both writers of one plot pass: the image's and the SVG's.
int BothOutput(int kind, int x1, int y1, int x2, int y2) {
    (void)PlotImageOutput(kind, x1, y1, x2, y2);
    // The answer is SvgOutput's, which is 0 for each kind.
    return SvgOutput(kind, x1, y1, x2, y2);
}

// One plot pass of the area into the SVG text (g_svg.text, with svg) and the PNG written to pngPath (when
// given) → 0, or -1.
int OutputPlot(bool svg, const char* pngPath, char area, const double window[4], int* outWidth, int* outHeight) {
    // The size is computed once from the setup, so SVG and PNG describe the same area. At least
    // one kind must be requested: with neither, the image writer would be chosen with no image in
    // use.
    const PlotSetup setup = OutputSetup(window);
    int width = 0, height = 0;
    PlotImageSize(setup, &width, &height);
    PlotSetupUse(setup);
    std::unique_ptr<PlotImage> image;
    if (pngPath) {
        image = std::make_unique<PlotImage>(setup);
        image->Use();
    }
    if (svg) {
        // Starts from a fresh state so that text, colour or polygon points of an earlier pass
        // don't carry over. The height must be set before the first item, because SvgOutput needs
        // it to turn y.
        g_svg = SvgState{};
        g_svg.height = height;
        SvgPut("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        SvgPut("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
               width, height, width, height);
        SvgPut("<rect width=\"%d\" height=\"%d\" fill=\"#FFFFFF\"/>\n", width, height);
    }
    PlotOutputFn sink = svg && pngPath ? &BothOutput : svg ? &SvgOutput : &PlotImageOutput;
    int result = -1;
    if (PlotOutputBeginFor(sink, 0, nullptr, 0) == 1) {
        PlotOutputRun(area, nullptr, 0);
        // A plot the user or the loop stopped counts as failed even though it began properly; the
        // PNG is then not written.
        result = PlotLoopStateGet().stopped ? -1 : 0;
        PlotOutputClose();
    }
    if (svg) SvgPut("</svg>\n");
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
    if (result == 0 && image) result = image->Write(pngPath);
    return result;
}

// The PNG of the area written to name → 0, or -1.
int OutputPng(const std::string& name, char area, const double window[4]) {
    return OutputPlot(false, name.c_str(), area, window, nullptr, nullptr);
}

// The SVG text of the area (in g_svg.text) → 0, or -1.
int OutputSvg(char area, const double window[4], int* outWidth, int* outHeight) {
    return OutputPlot(true, nullptr, area, window, outWidth, outHeight);
}

// Writes one kind → 0, or -1 (nothing left in place of the name).
int OutputWrite(int kind, const std::string& name, char area, const double window[4]) {
    // The PNG is written by the plot pass itself. For the other kinds the whole SVG text exists
    // before the clipboard or the file is touched, so a failed plot changes neither.
    if (kind == kOutputKindPng) return OutputPng(name, area, window);
    if (OutputSvg(area, window, nullptr, nullptr) != 0) return -1;
    if (kind == kOutputKindClipboard) {
        if (!g_clipboard || g_clipboard(g_svg.text.c_str()) != 0) {
            ConsolePrint("%s", OutText(15, "There is no clipboard here.\n"));
            return -1;
        }
        return 0;
    }
    return FileReplaceWith(name, g_svg.text);
}

// Grows the x-y window by the entity's points (false when it cannot be read).
bool WindowGrow(ObjectId entity, double window[4], bool* any) {
    if (EntityLoadById(entity) != 0) return false;
    const LegacyEntityRecord& r = EntityRecord();
    const Point3 points[] = {r.P1, r.P2, r.P3, r.P4, r.Center};
    for (const Point3& p : points) {
        // The window is minimum x, minimum y, maximum x, maximum y. The first point sets all four,
        // since starting from zeros would pull the origin into the box; any is shared over the
        // calls for one selection.
        if (!*any) {
            window[0] = window[2] = p.x;
            window[1] = window[3] = p.y;
            *any = true;
        }
        window[0] = std::fmin(window[0], p.x);
        window[1] = std::fmin(window[1], p.y);
        window[2] = std::fmax(window[2], p.x);
        window[3] = std::fmax(window[3], p.y);
    }
    // Arcs are given the box of their full circle, which may be larger than the arc itself. A
    // centre of (10, 5) with radius 3 widens the box to at least 7..13 in x and 2..8 in y.
    if (r.TypeCode == kTypeCodeCircle || r.TypeCode == kTypeCodeArc) {
        window[0] = std::fmin(window[0], r.Center.x - r.Radius);
        window[1] = std::fmin(window[1], r.Center.y - r.Radius);
        window[2] = std::fmax(window[2], r.Center.x + r.Radius);
        window[3] = std::fmax(window[3], r.Center.y + r.Radius);
    }
    return true;
}

// The box of the selected entities in world x-y → false when none gives one.
bool SelectionWindow(double window[4]) {
    SelectionSet* set = SelectionPreviousSet();
    SelectionMember member;
    bool any = false;
    for (std::int32_t slot = -1; set && SelSetNext(set, &slot, &member) == 0;) (void)WindowGrow(member.entity, window, &any);
    IgnoreResult(CurrentObjectRelease());
    // Both sides must have a positive length. A single horizontal line has no height and gives no
    // window.
    return any && window[2] > window[0] && window[3] > window[1];
}

// Writes the flag on success as well, which clears an error left from an earlier step.
int OutputFinish(int failed) {
    CommandErrorFlag() = static_cast<std::int16_t>(failed ? 1 : 0);
    return failed ? 1 : 0;
}

}  // namespace

// Answers 1 on success and 0 on failure. Given entities, it plots the window around them ('W') and
// ignores viewportId; otherwise it plots area 'D' through the chosen viewport, or 'E' for the
// whole drawing. kinds is a set of bits, so both pictures may be requested at once.
int OutputPictureRender(int kinds, const ObjectId* entities, std::size_t count, int viewportId,
                        DrawingPicture* out) {
    char area = 'E';
    double window[4] = {};
    if (entities && count) {
        bool any = false;
        for (std::size_t i = 0; i < count; ++i) (void)WindowGrow(entities[i], window, &any);
        IgnoreResult(CurrentObjectRelease());
        // Written as a negated greater-than so that a NaN bound is refused along with an empty or
        // flat box. This return comes before the current viewport is changed, so nothing needs
        // restoring.
        if (!any || !(window[2] > window[0]) || !(window[3] > window[1])) return 0;
        area = 'W';
    }
    // One viewport's view: that viewport is the current one while it is plotted.
    Viewport* saved = CurrentViewport;
    if (area == 'E' && viewportId != kPictureWholeDrawing) {
        for (Viewport* v = ViewportListHead; v; v = v->next)
            if (v->number == viewportId) CurrentViewport = v;
        area = 'D';
    }
    // Both kinds come from one plot pass; the PNG passes through an exclusive file of the private
    // temporary folder.
    const bool svg = (kinds & kPictureKindMetafile) != 0;
    const bool png = (kinds & kPictureKindBitmap) != 0;
    char path[4096] = {};
    int ok = 1;
    if (png) {
        const char* dir = TempDirPrivate(nullptr);
        const int fd = dir ? TempFileCreate(dir, "picture.png", path, sizeof path) : -1;
        if (fd < 0) ok = 0;
        // Only the path is needed from here on, because the image is written by name.
        if (fd >= 0) ::close(fd);
    }
    if (ok && (svg || png)) {
        ok = OutputPlot(svg, png ? path : nullptr, area, area == 'W' ? window : nullptr, &out->width,
                        &out->height) == 0;
        if (ok && svg) out->picture.assign(g_svg.text.begin(), g_svg.text.end());
        if (ok && png) {
            std::ifstream in(path, std::ios::binary);
            out->bitmap.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ok = !out->bitmap.empty();
        }
    }
    // path stays empty when no PNG was requested. The viewport is put back on the next line
    // whether the plot succeeded or not, so code added in between must not return early.
    if (path[0]) ::unlink(path);
    CurrentViewport = saved;
    return ok;
}

// Hands back the previous writer so that a caller can restore it later; null switches clipboard
// output off.
OutputClipboardFn OutputClipboardSet(OutputClipboardFn writer) {
    const OutputClipboardFn old = g_clipboard;
    g_clipboard = writer;
    return old;
}

// Points at the static buffer itself, so its text changes when a later command accepts another
// typed name.
const char* OutputDefaultName() {
    return g_defaultName;
}

// Asks for the kind, optionally an area from selected objects, then a file name, and writes the
// output. Selecting nothing, or objects without a usable box, ends the command quietly without an
// error.
int DrawingOutputCommand() {
    if (InputShouldEchoPrompts()) ConsolePrint("%s", OutText(1, "Output of the drawing.\n"));
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = OutText(2, "Png Svg Clipboard Objects Select");
    r.prompt = PromptTextFormat(OutText(9, "Kind of output [Png/Svg/Clipboard/Objects/Select]"), "Png");
    int option = InputGetOption(&r);
    char area = 'E';
    double window[4] = {};
    // Objects and Select take the same path: the box of the selection becomes the plot window, and
    // the kind is asked again from a list without these two.
    if (option == 4 || option == 5) {
        if (SelectObjectsEx(1, nullptr, kOutputSelectMask) <= 0) return OutputFinish(0);
        if (!SelectionWindow(window)) return OutputFinish(0);
        area = 'W';
        ConsolePrint("%s", OutText(3, "Output of the selected objects' area.\n"));
        r.keywords = OutText(4, "Png Svg Clipboard");
        r.prompt = PromptTextFormat(OutText(10, "Kind of output [Png/Svg/Clipboard]"), "Png");
        option = InputGetOption(&r);
    }
    // Enter means Png. A cancel sets the error flag; any other result goes back to the caller
    // unchanged, with the flag left alone.
    int kind;
    if (option == 1 || option == kInputEmpty)
        kind = kOutputKindPng;
    else if (option == 2)
        kind = kOutputKindSvg;
    else if (option == 3)
        kind = kOutputKindClipboard;
    else
        return option == kInputCancel ? OutputFinish(1) : option;

    // Stays empty for the clipboard, which later suppresses the "Written to" message. With created
    // still false, a failure then removes no file either.
    std::string name;
    bool created = false;
    if (kind != kOutputKindClipboard) {
        bool typed = false;
        for (;;) {
            if (OutputFileName(kind, &name, &typed) != 0) return OutputFinish(1);
            // The file must open for writing before anything is drawn; asked again while it does not. A file
            // that was there already is not truncated: a failed output leaves it as it was.
            created = ::access(name.c_str(), F_OK) != 0;
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            ConsolePrint(OutText(13, "The file %s cannot be opened.\n"), name.c_str());
        }
        // Remembered before the output is written, so a typed name is offered again even after a
        // failure. Accepting the default leaves the stored name as it was.
        if (typed && name.size() <= static_cast<std::size_t>(kOutputDefaultMax))
            std::snprintf(g_defaultName, sizeof g_defaultName, "%s", name.c_str());
    }
    // Without a selection the window is passed as null, and OutputSetup leaves the setup's window
    // at zero.
    const int result = OutputWrite(kind, name, area, area == 'W' ? window : nullptr);
    if (result != 0) {
        // The file this command made goes; one that was there before stays as it was.
        if (created) std::remove(name.c_str());
        ConsolePrint("%s", OutText(8, "The output was not written.\n"));
        return OutputFinish(1);
    }
    if (!name.empty() && InputShouldEchoPrompts())
        ConsolePrint(OutText(14, "Written to %s.\n"), name.c_str());
    return OutputFinish(0);
}

}  // namespace drafter
