// The command loop and the editor session loop (session_loop.h).
#include "app/session_loop.h"
#include "app/menus/frame_menus.h"
#include "commands/modify/external_refs.h"
#include "commands/session/audit.h"
#include "app/menus/screen_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "app/console_output.h"
#include "app/current_database.h"
#include "app/display_binding.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "app/session_command_services.h"
#include "commands/plot/session_commands.h"
#include "commands/view/viewport_settings.h"
#include "app/engine_startup.h"
#include "app/fatal_exit.h"
#include "app/font_files.h"
#include "app/input_session.h"
#include "app/program_interpreter.h"
#include "input/request_loop.h"
#include "app/session_standins.h"
#include "app/support/database_helpers.h"
#include "app/support/draw_state_stacks.h"
#include "entities/container_items.h"
#include "app/support/support_files.h"
#include "app/display_setup.h"
#include "app/drawing_names.h"
#include "commands/session/session_names.h"
#include "commands/common/unit_file.h"
#include "commands/draw/ellipse_ring_polygon.h"
#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/modify/array_command.h"
#include "commands/modify/insert_support.h"
#include "commands/modify/prompt_pick_edit.h"
#include "commands/view/view_regen.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "display/display_services.h"
#include "display/highlight_control.h"
#include "display/screen_output.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "geometry/view_services.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/drawing_extents.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/undo_log.h"
#include "editing/viewport_sets.h"
#include "editing/viewport_words.h"
#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "foundation/stream.h"
#include "input/erase_selection.h"
#include "input/input_services.h"
#include "input/pointer_request.h"
#include "input/keywords.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Message items of group 65.
constexpr int kMsgInterpreterClosed = 11;
constexpr int kMsgOverallPaper = 12;
constexpr int kMsgLayout = 13;
constexpr int kMsgGraphics = 14;
constexpr int kMsgPerspective = 15;
constexpr int kMsgTransparent = 17;
constexpr int kMsgUnknown = 18;
constexpr int kMsgHint = 19;
constexpr int kMsgUnexpected = 20;
constexpr int kMsgAlternate = 45;
constexpr int kMsgCancel = 52;
constexpr int kMsgEchoRepeat = 60;
constexpr int kMsgEchoEmpty = 61;
constexpr int kMsgDefaultCommand = 62;
constexpr int kMsgHintText = 63;
constexpr int kMsgProgramName = 64;
constexpr int kMsgNotSaved = 67;
constexpr int kMsgBadName = 68;
constexpr int kMsgCannotOpen = 66;
constexpr int kMsgDamaged = 69;
constexpr int kMsgDamagedAsk = 71;

// The request of the command word: a word (blank ends it), from the command line.
constexpr int kCommandRequestFlags = 0x12000020;
// The session markers: start (set for the first session), default (after every session), resume.
constexpr const char* kMarkerStart = "START";
constexpr const char* kMarkerDefault = "";
constexpr const char* kMarkerResume = "RESUME";
// The internal name of the command that takes an unknown word naming an item.
constexpr const char* kItemCommandName = "ITEMRUN";

SessionLoopState g_loop;
SessionModes g_modes;
SessionDocument g_document;
bool g_firstCommandLoop = true;
int g_exitStatus = kExitOk;
std::string g_commandLineDrawing;  // as given: a longer name than the session keeps is refused, not cut
bool g_commandRunning = false;

const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kCommandGroup, item, fallback);
}

bool Interactive() {
    if (g_modes.interactive < 0) return isatty(STDIN_FILENO) != 0;
    return g_modes.interactive != 0;
}

void MarkerPut(const char* value) {
    std::snprintf(g_loop.marker, sizeof g_loop.marker, "%s", value);
}
bool MarkerIs(const char* value) {
    return std::strcmp(g_loop.marker, value) == 0;
}

void CopyWord(char* out, const char* in) {
    std::snprintf(out, kCommandWordMax + 1, "%s", in);
}

// The drawing the session works on goes; the words that belong to it with it.
void DrawingRelease() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    ViewportSetDiscardAll();
    HighlightControlReset();
    AppDrawingDatabaseDestroy();
    LegacyIdCachesReset();
    g_loop.drawingReady = 0;
}

// Failed open (SessionBegin step 8): 2 when the file was damaged, else 1.
int SessionBeginFailed(int damaged) {
    DrawingStreamClose();
    g_loop.newDrawing = 0;
    g_loop.exitHookWord = 1;
    return damaged ? 2 : 1;
}

// The refusal checks of a found command (or of a word not found): the message item, or 0.
int RefusalOf(int number, const char* typed, int transparent) {
    if (number == 0) {
        return !g_modes.interpreterLinked && (typed[0] == '(' || typed[0] == '!') ? kMsgInterpreterClosed : 0;
    }
    const std::uint16_t flags = CommandTableFlags(number);
    if (!g_modes.layout && g_modes.overallPaper && !(flags & kCommandFlagOverallPaper))
        return kMsgOverallPaper;
    if (!(flags & kCommandFlagLayout) && g_modes.layout) return kMsgLayout;
    if ((flags & kCommandFlagGraphics) && !g_modes.graphicsReady) return kMsgGraphics;
    if (g_modes.perspective && !(flags & kCommandFlagPerspective)) return kMsgPerspective;
    if (g_modes.alternateMode && !(flags & kCommandFlagAlternateMode)) return kMsgAlternate;
    if (transparent && !(flags & kCommandFlagTransparent)) return kMsgTransparent;
    return 0;
}

void RefusalPrint(int item) {
    char text[256];
    switch (item) {
        case kMsgPerspective:
        case kMsgTransparent:
            // Through the input's report, which also beeps.
            InputPrintMessage(Msg(item, ""), 0);
            return;
        case kMsgAlternate:
            std::snprintf(text, sizeof text,
                          Msg(item, "This command cannot run in the alternate mode of %s.\n"),
                          Msg(kMsgProgramName, "Drafter"));
            InputPrintMessage(text, 0);
            return;
        default:
            MessagePrint(Msg(item, ""));
            BeepIfEnabled();
            return;
    }
}

// Results 1 and 2: another drawing → the session's result, kCommandDone when the old drawing goes on, or
// kOpenEndsSession.
constexpr int kOpenEndsSession = -101;
int OpenAnotherDrawing(int firstType) {
    char* name = nullptr;
    const int type = firstType;
    const int result = DrawingFileOperation(type, &name, 0);
    DrawingOperation().nameHolder = nullptr;  // NEW and OPEN leave their name for this operation only
    g_loop.scriptOpenWord = 0;
    DrawingOperation().chooser = 0;
    if (result == kDrawingOpEndSession) {
        // The display could not be started: the session ends.
        delete[] name;
        SessionEnd(0);
        return kOpenEndsSession;
    }
    if (result >= 0) {
        delete[] name;
        // The end of this session closes its drawing stream: the next drawing's, just read, is kept aside.
        PagedFile* next = DrawingOperation().stream;
        DrawingOperation().stream = nullptr;
        SessionEnd(0);
        DrawingOperation().stream = next;
        return result;
    }
    if (result != kDrawingOpRefused) DrawingOpenFailureReport(name ? name : "", result, type);
    delete[] name;
    return kCommandDone;
}

// Reads the command word into the command-line buffer → 1, 0 when the input has ended at the prompt, or
// kReadPicked when a pick of the view answered the prompt (the prompt pick ran: the prompt comes again).
constexpr int kReadPicked = 2;
int ReadCommandWord() {
    InputState& input = InputStateGet();
    if (g_loop.inputSource == kInputSourceWaiting) {
        InputReadLine(0);
    } else if (g_loop.inputSource == kInputSourceRepeat && !input.interpreterCommandMode) {
        input.line[0] = '\0';
    } else {
        StatusItemsRefresh(0);
        if (g_loop.firstPrompt && RegenModeQuery()) g_loop.firstPrompt = 0;
        // Between commands: the automatic save, when its interval has passed on a modified drawing.
        (void)DrawingAutoSaveCheck();
        CommandPromptShow();
        EntryRequest request;
        request.flags = kCommandRequestFlags;
        // A pick of the view answers the prompt too (only the window host gives picks).
        InputPointerRequest().prompt = 1;
        IgnoreResult(CommandEntry(&request));
        InputPointerRequest().prompt = 0;
        if (InputLineEndedByPick()) {
            g_loop.inputSource = kInputSourceNormal;
            Point3 point;
            int modifiers = 0;
            if (InputPointerEvent(&point, &modifiers)) IgnoreResult(PromptPickAt(point));
            IgnoreResult(CurrentObjectRelease());
            return kReadPicked;
        }
    }
    g_loop.inputSource = kInputSourceNormal;
    if (InputWasCancelled()) {
        if (input.inputAtEnd) return 0;
        if (InputIsInteractive()) {
            MessagePrint(Msg(kMsgCancel, "*Cancel*\n"));
            HighlightControl('W', nullptr, nullptr);
        }
        input.line[0] = '\0';
        input.terminator = kCancelChar;
    }
    return 1;
}

}  // namespace

SessionModes& SessionModesGet() {
    return g_modes;
}

int SessionIsInteractive() {
    return Interactive() ? 1 : 0;
}

SessionLoopState& SessionLoopStateGet() {
    return g_loop;
}

int SessionExitStatus() {
    return g_exitStatus;
}

void SessionExitStatusRaise(int status) {
    if (status > g_exitStatus) g_exitStatus = status;
}

const char* SessionRunningCommandWord() {
    return g_commandRunning ? g_loop.commandWord : "";
}

int SessionCommandLineSet(const char* drawing, const char* script) {
    g_commandLineDrawing = drawing ? drawing : "";
    if (!script || !*script) return 0;
    return ScriptFileStartFromCommandLine(script) == 0 ? 0 : -1;
}

void SessionLoopReset() {
    g_loop = SessionLoopState{};
    g_document = SessionDocument{};
    g_firstCommandLoop = true;
    g_exitStatus = kExitOk;
    g_commandLineDrawing.clear();
    g_commandRunning = false;
    DrawingStreamClose();
    DrawingLockRelease();
    DrawingOperation() = DrawingOperationState{};
    CommandStackReset();
    ScriptInterruptedClear();
}

int CommandLoop(SessionDocument* document, int startupFlags) {
    SessionDocument* doc = document ? document : &g_document;
    if (g_firstCommandLoop) {
        g_firstCommandLoop = false;
        doc->nextSessionCode = SessionOpenFromCommandLine(startupFlags);
    }
    while (doc->nextSessionCode >= 0) {
        SessionScratchReset(0);
        doc->nextSessionCode = EditorSessionLoop(doc->nextSessionCode);
        MarkerPut(kMarkerDefault);
    }
    // A script cut short by an error fails the run.
    if (ScriptWasInterrupted()) SessionExitStatusRaise(kExitScriptFailed);
    // The last drawing has closed: its lock goes with it.
    DrawingLockRelease();
    return 0;
}

int SessionOpenFromCommandLine(int /*startupFlags*/) {
    DrawingOperationState& op = DrawingOperation();
    char name[kDrawingPathMax];
    g_loop.startItem[0] = '\0';
    bool refused = false;
    bool forceNew = false;  // the prototype form always begins a new drawing
    if (g_commandLineDrawing.size() > kCommandLineNameMax) {
        // Cut short, the name would name another file: it is refused whole.
        ConsolePrint(Msg(kMsgBadName, "%s is not a valid drawing name.\n"), g_commandLineDrawing.c_str());
        name[0] = '\0';
        refused = true;
    } else {
        std::snprintf(name, sizeof name, "%s", g_commandLineDrawing.c_str());
    }
    if (name[0]) {
        // "name,ITEM" (the item cut at its first '.') for a drawing, "name=prototype" for a new one.
        char base[kDrawingPathMax];
        std::snprintf(base, sizeof base, "%s", name);
        char* comma = std::strchr(base, ',');
        char* equals = std::strchr(base, '=');
        if (comma && equals && equals > comma) equals = nullptr;
        if (comma) *comma = '\0';
        if (equals) *equals = '\0';
        char path[kDrawingPathMax];
        DrawingPathOf(base, path, sizeof path);
        const int existing = !equals && access(path, F_OK) == 0 ? 1 : 0;
        DrawingNames().startText[0] = '\0';
        DrawingNames().writeAccess[0] = DrawingNames().writeAccess[1] = 0;
        // A new drawing named with an item: the item is kept, the name checked alone.
        const char* checked = existing || equals ? name : base;
        if (!existing && comma) {
            char* item = comma + 1;
            if (char* point = std::strchr(item, '.')) *point = '\0';
            std::snprintf(DrawingNames().startText, sizeof DrawingNames().startText, "%s", item);
            StrUpperInPlace(DrawingNames().startText);
        }
        if (DrawingNameCheck(nullptr, checked, existing) != 0) {
            ConsolePrint(Msg(kMsgBadName, "%s is not a valid drawing name.\n"), name);
            name[0] = '\0';
            refused = true;
        } else {
            std::snprintf(g_loop.startItem, sizeof g_loop.startItem, "%.*s",
                          static_cast<int>(sizeof g_loop.startItem - 1), DrawingNames().startText);
            std::snprintf(name, sizeof name, "%s", DrawingNames().name);
            if (equals) forceNew = true;
        }
    }
    // Headless, a batch job must not go on with another drawing than the one it named.
    if (refused && !Interactive()) {
        SessionExitStatusRaise(kExitDrawingFailed);
        return -1;
    }
    static char held[kDrawingPathMax];
    int type = kDrawingOpSaveEnd;
    if (name[0]) {
        std::snprintf(held, sizeof held, "%s", name);
        op.nameHolder = held;
        op.unnamed = 0;
        const int next = ScriptPeekChar();
        if (next == '1' || next == '2') {
            // The script answers the start question: that line, then the drawing's name.
            char line[kDrawingPathMax];
            IgnoreResult(ScriptReadLine(line, sizeof line));
            char answer[kDrawingPathMax];
            IgnoreResult(ScriptReadLine(answer, sizeof answer));
            const int existing = next == '2';
            const bool accepted = answer[0] && DrawingFileChoose(answer, existing);
            if (accepted) std::snprintf(held, sizeof held, "%s", answer);
            if (!existing) {
                type = kDrawingOpNew;
            } else if (accepted) {
                type = kDrawingOpOpen;
            } else {
                char path[kDrawingPathMax];
                DrawingPathOf(held, path, sizeof path);
                type = access(path, F_OK) == 0 ? kDrawingOpOpen : kDrawingOpNew;
            }
        } else if (forceNew) {
            type = kDrawingOpNew;
        } else {
            char path[kDrawingPathMax];
            DrawingPathOf(held, path, sizeof path);
            type = access(path, F_OK) == 0 ? kDrawingOpOpen : kDrawingOpNew;
        }
    } else {
        op.nameHolder = nullptr;
        op.unnamed = 1;
    }
    SessionDisplayStart();
    MarkerPut(kMarkerStart);
    g_loop.sessionStarted = 0;
    const bool hadName = op.nameHolder != nullptr;
    g_loop.commandLineRun = hadName ? 1 : 0;
    int result = DrawingFileOperation(type, nullptr, 0);
    op.nameHolder = nullptr;
    if (hadName && result == kDrawingOpRefused) {
        // Headless, a batch job must not go on with another drawing than the one it named.
        if (!Interactive()) {
            SessionExitStatusRaise(kExitDrawingFailed);
            g_loop.sessionStarted = 1;
            return -1;
        }
        op.unnamed = 1;
        result = DrawingFileOperation(kDrawingOpSaveEnd, nullptr, 0);
    }
    op.chooser = 0;
    g_loop.sessionStarted = 1;
    return result;
}

namespace {
SessionBegunHook g_sessionBegun = nullptr;
SessionCommandRefresh g_commandRefresh = nullptr;
}  // namespace

SessionCommandRefresh SessionCommandRefreshSet(SessionCommandRefresh hook) {
    const SessionCommandRefresh old = g_commandRefresh;
    g_commandRefresh = hook;
    return old;
}

SessionBegunHook SessionBegunHookSet(SessionBegunHook hook) {
    const SessionBegunHook old = g_sessionBegun;
    g_sessionBegun = hook;
    return old;
}

void SessionViewportsPrepare(int opened) {
    // The drawing's first viewport is the overall record; files it still holds from before are given up.
    if (!ViewportListHead) {
        SessionViewportsRelease();
        ViewportListHead = ActiveChainHead = CurrentViewport = &OverallPaperView;
        ViewportInitRecord();
        ViewportGeometryInit(&OverallPaperView.geometry);
    }
    CurrentViewport = ViewportListHead;
    // The view the drawing was saved with, if it keeps one.
    const bool tiled = LayoutModeWord() != 0;
    // The display follows the drawing's layout, whatever the drawing before it showed.
    TiledLayout = static_cast<std::int16_t>(tiled ? 1 : 0);
    const bool stored = opened && ViewportTableHasName(kViewportActiveName);
    if (tiled) {
        // Tiled: the viewports the drawing was saved with, else one over the whole drawing area.
        IgnoreResult(LayoutRefresh());
    } else {
        // A drawing saved in the paper layout shows its viewports again, rebuilt from its viewport entities.
        IgnoreResult(ViewportsRebuildFromEntities(0));
    }
    Viewport* const head = ViewportListHead;
    for (Viewport* v = head; v; v = v->next) {
        CurrentViewport = v;
        // Tiled: a new drawing, one saved without a view, or a stored view with no height shows the
        // drawing's limits at the area's aspect (the paper layout's viewports keep their entities' views).
        const double height = v->viewHeight();
        if (tiled && (!stored || !(height > 0.0) || !std::isfinite(height)))
            IgnoreResult(ViewportAdaptToScreen(0));
        ViewportStateRequire();
    }
    CurrentViewport = head;
}

void SessionViewportsRelease() {
    // Every viewport but the overall paper view goes with the session; the overall one keeps its record and
    // settings but gives up the files it held for this drawing.
    if (ViewportListHead) ViewportsDeleteAll();
    CurrentViewport = &OverallPaperView;
    if (OverallPaperView.wordFile) ViewportWordsClose();
    if (OverallPaperView.displayList.listStream) DisplayListFileClose();
    ViewportFreeData();
    ViewportHistoryRelease();
    ViewportListHead = ActiveChainHead = SecondaryChainHead = CurrentViewport = nullptr;
    OverallPaperView.next = OverallPaperView.chainNext = nullptr;
}

int SessionBegin(int code) {
    g_loop.newDrawing = code == 0 || code == 2;
    g_loop.exitHookWord = 0;
    g_loop.sessionRunning = 1;
    g_loop.firstPrompt = 1;
    // The notice the programs get once the session has started: 22 on a resume, 15 for a drawing opened.
    int notice = MarkerIs(kMarkerResume) ? kInputGetSessionBegin : 0;
    if (!MarkerIs(kMarkerResume)) {
        DrawingOperationState& op = DrawingOperation();
        const int opened = op.stream != nullptr ? 1 : 0;
        if (opened) notice = kInputGetFileOpen;
        if (op.stream) {
            ApiDatabase* database = nullptr;
            int damaged = 0;
            PagedFile* stream = op.stream;
            op.stream = nullptr;  // the load takes the stream
            // The drawing before goes first: the recovering read makes the drawing it reads current.
            DrawingRelease();
            if (!DrawingStreamLoad(&database, stream, code == 2 ? 1 : 0, 0, nullptr, &damaged)) {
                StreamClose(stream);
                return SessionBeginFailed(damaged);
            }
            DatabaseMakeCurrent(database);
            // A recovered drawing whose reader is left in error is not taken.
            if (code == 2 && !ObjectHasNoReader(database)) {
                DrawingRelease();
                return SessionBeginFailed(1);
            }
        } else if (!SessionDatabaseNew()) {
            return -1;
        } else {
            DatabaseMakeCurrent(CurrentDatabaseWrapper());
        }
        LegacyIdCachesReset();
        EntityReaderReset();
        EntityAppendReset();
        // The extents the drawing's header kept (a new drawing's are empty).
        DrawingExtentsSessionBegin(opened);
        // Setting the viewports up is no change to the drawing and nothing to undo; nor is the default
        // dimension style a drawing without one is given here.
        const std::int32_t changes = ChangeWord();
        DimStyleTableCheck();
        if (!DisplayOffFlag)
            SessionViewportsPrepare(opened);
        else if (LayoutModeWord() == 0)
            // Without a display a drawing saved in the paper layout still gets its viewports again, rebuilt
            // from its viewport entities (the commands of that layout work on them).
            IgnoreResult(ViewportsRebuildFromEntities(0));
        // The references of an opened drawing are read again from their files (the saved contents stay
        // when a file cannot be read); nothing of it is a change to undo.
        if (opened) {
            ExternalRefDrawingPathSet(DrawingOperation().path);
            IgnoreResult(ExternalRefsLoadAfterOpen());
        }
        UndoLogDiscard();
        IgnoreResult(TextStyleFontsLoadAll(0));
        BlockEntriesRefresh();
        if (!DisplayOffFlag) {
            // What the commands draw from here on goes into the viewports' display lists and onto the screen.
            OutputCallbacksWriterInstall();
            // The drawing's viewports placed in their windows, their views recomputed and regenerated.
            ViewportsReinitialize(0);
        }
        ChangeWordRestore(changes);
        g_loop.drawingReady = 1;
        // The screen's re-initialisation (a resized view) lays this drawing's viewports out again.
        ScreenSettingsGet().drawingOpen = DisplayOffFlag ? 0 : 1;
    } else {
        WorkingExtentsUpdate();
    }
    // The list-language side starts the session afresh: it resets and loads the start-up programs.
    ProgramSessionStart();
    if (notice) ProgramNoticeSend(notice);
    if (g_sessionBegun) g_sessionBegun();
    return 0;
}

void SessionEnd(int full) {
    ProgramNoticeSend(kInputGetSessionEnd);
    // The teardown releases the session in its order through the installed services; without them (a
    // test world without the program's start-up) the release steps run here in the same order.
    const SessionCommandServices installed = SessionCommandServicesSet(SessionCommandServices{});
    SessionCommandServicesSet(installed);
    if (installed.release) {
        IgnoreResult(SessionEndTeardown(full));
    } else {
        for (int step = kReleaseSettingsList; step <= kReleaseViewportSets; ++step) SessionReleaseStep(step);
    }
    g_loop.sessionRunning = 0;
    ScreenSettingsGet().drawingOpen = 0;
}

void SessionReleaseStep(int step) {
    switch (step) {
        case kReleaseSettingsList:
            // The autoload entries that the drawing's programs registered end with it.
            AutoloadTableFree();
            break;
        case kReleaseSpaceSettingsCache:
            DrawingRememberedValuesReset();
            break;
        case kReleaseViewportStates:
            SessionViewportsRelease();
            break;
        case kReleaseExtDataHolder:
            // The current record's extended-data list belongs to the drawing's objects.
            ObjectPairRelease(&EntityRecord().ExtData);
            break;
        case kReleaseDrawing:
            DrawingRelease();
            break;
        case kReleaseViewportSets:
            DrawingStreamClose();
            break;
        default:
            break;
    }
}

void DrawingRememberedValuesReset() {
    // The space settings: last point, last text, polyline end, previous-UCS history, elevation.
    SpaceSettingsReset();
    // The commands' remembered drawing settings take a new drawing's values again.
    ErpSettingsGet() = ErpSettings{};
    ArraySettingsGet() = ArraySettings{};
    HatchSettingsReset();
    InsertLastNameClear();
    // The last erase, which OOPS would bring back, and the boundary commands' selection of what the view
    // shows name this drawing's entities.
    LastEraseSetRelease();
    BoundaryEdgesReset();
    // The embedded objects are the drawing's: the next drawing's frames must never re-bind them.
    ContainerDocumentReset();
}

int SessionAbandon() {
    if (g_modes.alternateMode || !CurrentDatabaseWrapper()) return 0;
    if (MarkerIs(kMarkerResume)) return CurrentDatabaseWrapper() ? 1 : 0;
    SessionReleaseStep(kReleaseSpaceSettingsCache);
    SessionReleaseStep(kReleaseExtDataHolder);
    DrawingRelease();
    DrawingStreamClose();
    return 0;
}

namespace {

// Steps 2 to 7 of a session: the drawing begins → 0 to run commands, else the session's result (-1 or 1).
int SessionStartSteps(int code) {
    SessionBeginning() = 1;
    struct BeginningEnd {
        ~BeginningEnd() { SessionBeginning() = 0; }
    } beginningEnd;
    int begun = SessionBegin(code);
    if (begun == -1) return -1;
    // The -r switch of the command line answers the question below: what can be recovered is opened.
    const bool recoverSwitch = g_loop.commandLineRun && (ProgramStartupState().flags & kStartupSwitchR) != 0;
    if (begun != 0 && !Interactive() && g_loop.commandLineRun && !(begun == 2 && recoverSwitch)) {
        // Off a terminal, a batch job's drawing that cannot be opened ends the run before its script,
        // whatever the script holds: the job never goes on with another drawing than the one it named.
        if (begun == 2)
            ConsolePrint(Msg(kMsgDamaged, "The drawing %s is damaged and was not opened.\n"),
                         DrawingOperation().path);
        else
            ConsolePrint(Msg(kMsgCannotOpen, "The drawing %s cannot be opened.\n"), DrawingOperation().path);
        DrawingStreamClose();
        SessionExitStatusRaise(kExitDrawingFailed);
        return -1;
    }
    if (begun == 2) {
        // The question names the damage: going on opens what can be recovered of the drawing.
        ConsolePrint(
            Msg(kMsgDamagedAsk, "The drawing %s is damaged; going on opens what can be recovered of it.\n"),
            DrawingOperation().path);
        if (recoverSwitch || ConfirmAfterWarning()) {
            (void)UnitNotAvailable();
            if (DrawingStreamReopen() == 0) {
                begun = SessionBegin(2);
                if (begun != 0) begun = 1;
                // A drawing opened by recovery is audited in fix mode before its commands run.
                if (begun == 0) {
                    AuditDrawingPathSet(DrawingOperation().path);
                    IgnoreResult(AuditRecoveryReport());
                }
            } else {
                begun = 1;
            }
        } else {
            DrawingStreamClose();
            begun = 1;
        }
    }
    g_loop.commandLineRun = 0;
    if (CommandTableLoad() != 0)
        FatalReport("%s(%d): %s", __FILE__, __LINE__, "the message file holds no command table");
    DimVarNamesLoad();
    if (g_loop.lastCommand[0] == '\0') CopyWord(g_loop.lastCommand, Msg(kMsgDefaultCommand, "HELP"));
    g_loop.itemCommand = 0;
    for (int n = 1; n <= kCommandCount; ++n) {
        const char* internal = CommandTableEntry(n, 0);
        if (internal && std::strcmp(internal, kItemCommandName) == 0) g_loop.itemCommand = n;
    }
    if (begun == 0 && !MarkerIs(kMarkerResume)) {
        DrawingMarkModified(0);
        AppCurrentEditFlag() = 1;
    } else if (begun == 1) {
        IgnoreResult(DrawingFileOperation(kDrawingOpSaveEnd, nullptr, 1));
        SessionEnd(0);
        return 1;
    }
    const std::int64_t now = DateTimeNow();
    const DayMs start = DayMsFromClock(now);
    g_loop.startMs = now;
    g_loop.startDay = start.day;
    g_loop.startDayMs = start.ms;
    // The drawing's time values are its own from here; its editing time runs from the session's start.
    if (begun == 0 && !MarkerIs(kMarkerResume)) DrawingTimesFromDatabase(CurrentDatabaseWrapper(), start);
    // The drawing's menu (else the configured or the last one) comes with it.
    if (begun == 0) IgnoreResult(MenuDrawingMenuLoad());
    CommandStackReset();
    return 0;
}

// The restart of a session from the command cycle (dispatcher result 3).
constexpr int kCycleRestart = -100;

// Step 8: commands until one ends the session → the session's result, or kCycleRestart.
int CommandCycle() {
    InputState& input = InputStateGet();
    for (;;) {
        // 8.1 - 8.3: per-command reset.
        CommandErrorFlag() = 0;
        ScriptKeyCheck();
        ScriptInputPoll();
        if (!g_loop.keepHighlight) IgnoreResult(HighlightControl('H', nullptr, nullptr));
        g_loop.commandNumber = 0;
        g_loop.dispatcherNumber = 0;
        IgnoreResult(CurrentObjectRelease());
        g_commandRunning = false;
        UndoCommandMark(0, nullptr);
        // The object server takes the state of the drawing now current before the next command.
        if (g_commandRefresh) g_commandRefresh();

        int number = 0;
        int underscore = 0, transparent = 0, dot = 0;
        char typed[kCommandWordMax + 1];
        for (;;) {
            // 8.4
            if (g_loop.restoreWord) {
                g_loop.restoreWord = 0;
                CopyWord(g_loop.lastCommand, g_loop.savedLast);
                CopyWord(g_loop.commandWord, g_loop.savedWord);
            }
            // 8.5: the read; the end of the input at the prompt ends the session unsaved.
            const std::int16_t source = g_loop.inputSource;
            const int read = ReadCommandWord();
            if (!read) {
                SessionEnd(0);
                return -1;
            }
            if (read == kReadPicked) {
                number = -3;  // the prompt again
                break;
            }
            if (input.terminator == kCancelChar) {
                number = -3;  // a cancelled line: the prompt again
                break;
            }
            // 8.6: an empty line repeats the last command.
            if (input.line[0] == '\0') {
                std::snprintf(input.line, sizeof input.line, "%s", g_loop.lastCommand);
                if (InputShouldEchoPrompts()) {
                    const int item = source == kInputSourceRepeat ? kMsgEchoRepeat : kMsgEchoEmpty;
                    ConsolePrint(Msg(item, "%s\n"), g_loop.lastCommand);
                }
                g_loop.repeatWord = !g_loop.answeringEnded && source != kInputSourceRepeat ? 1 : 0;
            } else {
                g_loop.repeatWord = 0;
            }
            // 8.7, 8.8
            StrUpperInPlace(input.line);
            CopyWord(g_loop.commandWord, input.line);
            CopyWord(typed, input.line);
            if (g_loop.restoreWord) {
                CopyWord(g_loop.savedWord, g_loop.commandWord);
                CopyWord(g_loop.savedLast, g_loop.lastCommand);
            }
            char* bare = CommandPrefixesStrip(&underscore, &transparent, &dot);
            std::memmove(input.line, bare, std::strlen(bare) + 1);
            // 8.9, 8.10
            CommandLookupSource lookup;
            lookup.scriptReading = ScriptIsRunning() || (input.inputSource & kSourceScript) ? 1 : 0;
            lookup.fromInterpreter = CommandEntryStateGet().entryKind & 1;
            lookup.interactive = Interactive() && !lookup.scriptReading ? 1 : 0;
            lookup.repeat = g_loop.repeatWord;
            lookup.alternateMode = g_modes.alternateMode;
            number = CommandWordLookup(input.line, underscore, transparent, dot, lookup);
            g_loop.firstWordMark = 0;
            if (number == kLookupReadAgain) continue;
            break;
        }
        if (number == -3 || number == -1) continue;

        // 8.12, 8.13: refusals and unknown words.
        const int refusal = RefusalOf(number, typed, transparent);
        if (refusal != 0 || number == 0) {
            if (refusal != 0) {
                RefusalPrint(refusal);
            } else {
                ConsolePrint(Msg(kMsgUnknown, "Unknown command \"%s\".  "), typed);
                // The hint names the command that lists the others only while there is one.
                const char* help = Msg(kMsgHintText, "HELP");
                if (CommandLookup(help, 0, 0) > 0)
                    ConsolePrint(Msg(kMsgHint, "Type %s for the list of commands.\n"), help);
                else
                    ConsolePrint("\n");
                BeepIfEnabled();
            }
            if (ScriptIsRunning()) ScriptFileControl(kScriptSuspend);
            if (g_loop.inputSource == kInputSourceWaiting) g_loop.inputSource = kInputSourceNormal;
            continue;
        }

        // 8.14: the highlight around the command.
        const std::uint16_t flags = CommandTableFlags(number);
        if (!(flags & kCommandFlagKeepHighlight)) {
            g_loop.keepHighlight = 0;
            if ((flags & kCommandFlagClearHighlight) || number == kCmdSelect) {
                IgnoreResult(HighlightControl('D', nullptr, nullptr));
                IgnoreResult(HighlightControl('w', nullptr, nullptr));
            } else {
                IgnoreResult(HighlightControl('P', nullptr, nullptr));
            }
        } else {
            g_loop.keepHighlight = 1;
        }
        // The repeated text is this command's name from now on.
        CopyWord(g_loop.lastCommand, g_loop.commandWord);
        // Markers shown by picks at the prompt go: the command may change or remove their entities.
        PromptPickMarkersClear();

        // 8.15 - 8.17: begin and dispatch.
        g_commandRunning = true;
        FatalNoticeClear();
        UndoCommandMark(1, g_loop.commandWord);
        // The screen menu shows the page named after the command, when there is one.
        CommandMenuPageSwitch(g_loop.commandWord);
        const char* internal = CommandTableEntry(number, 0);
        while (internal && *internal >= 'a' && *internal <= 'z') ++internal;
        IgnoreResult(CommandBegin(0, internal));
        g_loop.commandNumber = static_cast<std::int16_t>(number);
        int result = kCommandDone;
        // Inside the command: its readers may run transparent commands.
        TransparentDepth() = 1;
        CommandEntryStateGet().inputDepth = 1;
        if (number <= kEntityCommandLast) {
            EntityRecord().TypeCode = static_cast<EntityTypeCode>(number);
            EntityCommandDispatch();
        } else {
            g_loop.dispatcherNumber = static_cast<std::int16_t>(number - kDispatcherOffset);
            RunningDispatcherNumber() = g_loop.dispatcherNumber;
            result = CommandDispatch(g_loop.dispatcherNumber, nullptr);
        }
        TransparentDepth() = 0;
        RunningDispatcherNumber() = 0;
        CommandEntryStateGet().inputDepth = 0;
        // A command this version does not have (found through ".") fails a script as an unknown one does.
        if (!CommandIsAvailable(number) && ScriptIsRunning()) ScriptFileControl(kScriptSuspend);
        switch (result) {
            case kCommandDone:
                break;
            case kCommandQuit:
                CommandEnd();
                SessionEnd(0);
                g_commandRunning = false;
                return -1;
            case kCommandOpen:
            case kCommandOpenChosen: {
                const int next = OpenAnotherDrawing(result == kCommandOpen ? kDrawingOpNew : kDrawingOpOpen);
                if (next >= 0 || next == kOpenEndsSession) {
                    CommandEnd();
                    g_commandRunning = false;
                    return next >= 0 ? next : -1;
                }
                break;
            }
            case kCommandRestart:
                SessionScratchReset(0);
                CommandEnd();
                g_commandRunning = false;
                return kCycleRestart;
            case kCommandSaveEnd:
                IgnoreResult(DrawingFileOperation(kDrawingOpSaveEnd, nullptr, 1));
                if (DrawingOperation().saveFailed) {
                    // The drawing was not written: it stays open rather than being lost.
                    ConsolePrint(Msg(kMsgNotSaved, "The drawing %s was not saved; the session goes on.\n"),
                                 DrawingOperation().path);
                    SessionExitStatusRaise(kExitScriptFailed);
                    break;
                }
                SessionEnd(0);
                CommandEnd();
                g_commandRunning = false;
                return 1;
            default:
                ConsolePrint(Msg(kMsgUnexpected, "The command ended with the unexpected result %d.\n"),
                             result);
                break;
        }
        // 8.18
        CommandEnd();
        if ((flags & kCommandFlagClearHighlight) && !(flags & kCommandFlagKeepHighlight))
            IgnoreResult(HighlightControl('Z', nullptr, nullptr));
        g_loop.answeringEnded = 0;
        InputReportInvalid();
    }
}

}  // namespace

int EditorSessionLoop(int code) {
    g_loop.sessionState = kSessionRunning;
    for (;;) {
        int result = SessionStartSteps(code);
        if (result == 0) result = CommandCycle();
        if (result != kCycleRestart) {
            return result;
        }
        // A restart begins the session again with code 0, inside this loop.
        code = 0;
    }
}

int ProgramCommandLoop(SessionDocument* document, int startupFlags) {
    const StartupState& state = ProgramStartupState();
    const char* script = state.scriptState == 7 ? state.scriptPath : nullptr;
    if (SessionCommandLineSet(state.drawingName, script) != 0) SessionExitStatusRaise(kExitScriptFailed);
    CommandLoop(document, startupFlags);
    SessionAbandon();
    AppExitStatusRaise(SessionExitStatus());
    return 0;
}

void SessionLoopServicesInstall() {
    DisplayServices services = DisplayServicesSet(DisplayServices{});
    services.sessionState = [] { return static_cast<int>(g_loop.sessionState); };
    services.commandActivityLevel = [] { return g_commandRunning ? 1 : 0; };
    services.inputMode = [] { return 0; };
    DisplayServicesSet(services);
}

}  // namespace drafter
