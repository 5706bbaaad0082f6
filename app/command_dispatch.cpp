// The command table, lookup, stack and dispatcher in their least forms (command_dispatch.h).
#include "app/command_dispatch.h"
#include "app/window_helpers.h"
#include "app/drawing_names.h"
#include "app/information_box.h"
#include "app/frame_commands.h"
#include "commands/draw/attrib_dialogs.h"
#include "commands/session/session_names.h"
#include "commands/session/sysvar_command.h"
#include "commands/view/named_views.h"
#include "commands/view/ucs_dialogs.h"
#include "commands/draw/arc_circle.h"
#include "commands/draw/entity_create.h"
#include "commands/view/settings_dialogs.h"
#include "commands/draw/polyline_commands.h"
#include "commands/draw/attribute_definition.h"
#include "commands/draw/ellipse_ring_polygon.h"
#include "commands/view/ucs_commands.h"
#include "commands/view/view_point.h"
#include "commands/display/entity_index.h"
#include "commands/view/status_report.h"
#include "commands/session/batch_output.h"
#include "commands/draw/typed_text.h"
#include "commands/draw/mtext_command.h"
#include "commands/draw/mtext_properties.h"
#include "commands/modify/spell_checker.h"
#include "commands/dimensions/leader_command.h"
#include "commands/session/pool_report.h"
#include "input/keywords.h"
#include "foundation/path.h"
#include "commands/modify/text_edit.h"
#include "commands/view/dynamic_view.h"
#include "commands/view/view_changes.h"
#include "app/plot_device_services.h"
#include "app/session_command_services.h"
#include "app/menus/frame_menus.h"
#include "commands/exchange/exchange_binary.h"
#include "commands/exchange/exchange_export.h"
#include "commands/exchange/exchange_import_command.h"
#include "commands/dimensions/dim_linear.h"
#include "commands/dimensions/dim_radial.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_style_commands.h"
#include "commands/dimensions/dim_text_edit.h"
#include "commands/modify/array_command.h"
#include "commands/session/area_command.h"
#include "commands/modify/break_command.h"
#include "commands/modify/curve_length.h"
#include "commands/modify/extend_boundary.h"
#include "commands/modify/offset_command.h"
#include "commands/modify/trim_command.h"
#include "commands/modify/insert_support.h"
#include "commands/modify/transform_commands.h"
#include "commands/modify/change_command.h"
#include "commands/modify/polyline_edit.h"
#include "commands/modify/mesh_smooth.h"
#include "commands/modify/stretch_command.h"
#include "commands/display/grid_services.h"
#include "commands/draw/mesh_commands.h"
#include "commands/modify/fillet_chamfer.h"
#include "commands/hatch/hatch_assoc.h"
#include "commands/hatch/hatch_command.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/session/audit.h"
#include "commands/session/groups_command.h"
#include "commands/modify/external_refs.h"
#include "commands/session/linetype_commands.h"
#include "commands/draw/surfaces.h"
#include "commands/view/viewport_settings.h"
#include "commands/view/slides.h"
#include "commands/session/small_modules.h"
#include "commands/session/style_frame_time.h"
#include "commands/draw/sketch_command.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "modelling/commands/body_files.h"
#include "modelling/commands/mass_props.h"
#include "modelling/commands/solid_create.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/commands/spline_command.h"
#include "modelling/commands/spline_edit.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editing/limits.h"
#include "editing/purge.h"
#include "editing/rename.h"
#include "editing/undo_log.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "input/line_input.h"
#include "app/command_entry.h"
#include "app/session_loop.h"
#include "app/settings.h"
#include "display/draw_state.h"
#include "display/regen.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "input/input_services.h"
#include "input/object_snap.h"
#include "input/point_input.h"
#include "input/request_channel.h"

namespace drafter {

namespace {

// The item number, within the message group kCommandGroup, of the one text that holds every
// command name; CommandTableLoad splits that text.
constexpr int kTableItem = 1;

// The 538 tokens of (65, 1): local names, then internal names.
const char* g_table[2 * kCommandCount] = {};
// Owns the characters of the command names. The pointers in g_table and the string views in
// g_index point into this buffer, so refilling it invalidates all of them until CommandTableLoad
// has rebuilt both.
std::vector<char> g_tableText;
// Set as the last step of a successful CommandTableLoad. The name lookups test it first and find
// nothing while it is false, so a half-filled g_table is not read by them.
bool g_tableLoaded = false;
// The exact pass's index of each half: the name without its leading lower-case letters (as the keyword
// matcher compares it) → the first number that has it.
std::unordered_map<std::string_view, int> g_index[2];

// The answer travels back through CommandDispatch to its caller. A cancelled question returns
// kCommandDone, as a finished command would, and so the session is not asked to quit.
int QuitHandler(const char*) {
    // An embedded drawing first asks whether its client is to be updated; Cancel keeps the drawing.
    if (ServerSaveQuestion() == 0) return kCommandDone;
    return kCommandQuit;
}
// Does no work of its own: the save and the ending are left to whoever receives kCommandSaveEnd
// from CommandDispatch.
int EndHandler(const char*) {
    return kCommandSaveEnd;
}
// New and open share one command, told apart by the argument: 0 here, 1 in OpenHandler. Its answer
// is passed on instead of being replaced by kCommandDone, so the caller of CommandDispatch sees
// what the command decided.
int NewHandler(const char*) {
    return DrawingNewOpenCommand(0);
}
int OpenHandler(const char*) {
    return DrawingNewOpenCommand(1);
}
// The pattern for a command whose outcome does not matter to the caller: run it, then answer
// kCommandDone. The unnamed parameter is there because every table row must have the
// CommandHandler signature.
int ShapeLoadHandler(const char*) {
    ShapeFileLoadCommand();
    return kCommandDone;
}
int AboutHandler(const char*) {
    InformationBox(0);
    return kCommandDone;
}
int UndoHandler(const char*) {
    UndoCommand();
    return kCommandDone;
}
int LimitsHandler(const char*) {
    LimitsCommand();
    return kCommandDone;
}
int RenameHandler(const char*) {
    // A non-zero answer is turned into the command error flag, the same flag CommandDispatch
    // raises for a command without a handler. The return value remains kCommandDone, so the flag
    // is the one trace of the failure here.
    if (RenameTableEntryCommand() != 0) CommandErrorFlag() = 1;
    return kCommandDone;
}
int PurgeHandler(const char*) {
    PurgeCommand();
    return kCommandDone;
}
int PolylineHandler(const char*) {
    // IgnoreResult marks the answer as dropped on purpose. In the handlers that use it, a failing
    // command still returns kCommandDone and looks the same to the dispatcher's caller as a
    // successful one.
    IgnoreResult(PolylineCommand(0));
    return kCommandDone;
}
int Polyline3dHandler(const char*) {
    IgnoreResult(Polyline3dCommand());
    return kCommandDone;
}
// ATTDEF runs through the entity-creation dispatch as type 15.
int AttdefHandler(const char*) {
    // The type code must be set before the call, because EntityCommandDispatch takes no argument
    // and chooses the command by reading this field.
    EntityRecord().TypeCode = kTypeCodeAttributeDef;
    EntityCommandDispatch();
    return kCommandDone;
}

// The drawing-aids and linetype dialogs.
int DrawingAidsHandler(const char*) {
    DrawingAidsDialog();
    return kCommandDone;
}
int LinetypeDialogHandler(const char*) {
    LinetypeDialogCommand();
    return kCommandDone;
}

// FACE3D runs through the entity-creation dispatch as type 22.
int Face3dHandler(const char*) {
    // Set first for the same reason as in AttdefHandler. This type is none of the three that
    // EntityCommandDispatch runs itself, so it goes on to EntityCreateDispatch.
    EntityRecord().TypeCode = kTypeCodeFace;
    EntityCommandDispatch();
    return kCommandDone;
}

// The ellipse, ring and polygon commands; the user coordinate system commands.
int EllipseHandler(const char*) {
    IgnoreResult(EllipseCommand());
    return kCommandDone;
}
int SplineHandler(const char*) {
    SplineCommand();
    return kCommandDone;
}
int RingHandler(const char*) {
    IgnoreResult(RingCommand());
    return kCommandDone;
}
int PolygonHandler(const char*) {
    IgnoreResult(PolygonCommand());
    return kCommandDone;
}
int UcsHandler(const char*) {
    IgnoreResult(UcsCommand());
    return kCommandDone;
}
int UcsDialogHandler(const char*) {
    IgnoreResult(UcsByDialogCommand());
    return kCommandDone;
}
int UcsMarkerHandler(const char*) {
    IgnoreResult(ViewportMarkerCommand());
    return kCommandDone;
}
// VIEWPOINT, HIDE and SHADE: the view direction, the hidden-line and the shaded display.
int ViewpointHandler(const char*) {
    IgnoreResult(ViewPointCommand());
    return kCommandDone;
}
int HideHandler(const char*) {
    IgnoreResult(HideCommand());
    return kCommandDone;
}
int ShadeHandler(const char*) {
    IgnoreResult(ShadeCommand());
    return kCommandDone;
}

int PlanHandler(const char*) {
    IgnoreResult(PlanViewCommand());
    return kCommandDone;
}

// MENU asks for a menu file and loads it.
int MenuHandler(const char*) {
    IgnoreResult(MenuLoadCommand());
    return kCommandDone;
}

// HELP opens the program's help.
int HelpHandler(const char*) {
    IgnoreResult(HelpCommand());
    return kCommandDone;
}

// The tagged interchange file's export and import.
int ExportTaggedHandler(const char*) {
    IgnoreResult(ExchangeTaggedExportCommand());
    return kCommandDone;
}
int ImportTaggedHandler(const char*) {
    IgnoreResult(ExchangeTaggedImportCommand(nullptr));
    return kCommandDone;
}
// SURFRULED, SURFTAB, SURFREV and SURFEDGE: surfaces from picked curves.
int SurfRuledHandler(const char*) {
    IgnoreResult(MeshRuledSurface(nullptr, 0));
    return kCommandDone;
}
int SurfTabHandler(const char*) {
    IgnoreResult(MeshTabulatedSurface(nullptr));
    return kCommandDone;
}
int SurfRevHandler(const char*) {
    IgnoreResult(MeshRevolvedSurface(nullptr, nullptr));
    return kCommandDone;
}
int SurfEdgeHandler(const char*) {
    IgnoreResult(MeshEdgeSurface(nullptr));
    return kCommandDone;
}
// IMPORTBINARY: the binary exchange file import.
int ImportBinaryHandler(const char*) {
    IgnoreResult(ExchangeBinaryImportCommand());
    return kCommandDone;
}

// The dimensioning mode, DIMSTYLE and DIMOVERRIDE.
int DimModeHandler(const char*) {
    IgnoreResult(DimModeCommand(0));
    return kCommandDone;
}
int DimStyleHandler(const char*) {
    IgnoreResult(DimStyleCommand());
    return kCommandDone;
}
int DimOverrideHandler(const char*) {
    DimStyleOverride();
    return kCommandDone;
}
// The dimension creation and text-editing commands: one run of their sub-command outside the mode.
template <int (*Run)()>
int DimSubHandler(const char*) {
    IgnoreResult(Run());
    return kCommandDone;
}
int RedrawHandler(const char*) {
    RedrawAllViewports();
    return kCommandDone;
}
// ARRAY: rectangular and polar copies of a selection.
int ArrayHandler(const char*) {
    IgnoreResult(ArrayCommand());
    return kCommandDone;
}
// CHANGE, BREAK, MESH, POLYFACE and AREA.
int ChangeHandler(const char*) {
    IgnoreResult(EntityChangeCommand());
    return kCommandDone;
}
int BreakHandler(const char*) {
    IgnoreResult(BreakCommand());
    return kCommandDone;
}
// INSERT and EXPLODE: the block insertion support's two kinds.
int InsertHandler(const char*) {
    IgnoreResult(InsertKindDispatch(kInsertKindInsert));
    return kCommandDone;
}
int ExplodeHandler(const char*) {
    IgnoreResult(InsertKindDispatch(kInsertKindExplode));
    return kCommandDone;
}
// MOVE, COPY, ROTATE, SCALE and MIRROR.
int MoveHandler(const char*) {
    // Move and copy are one command: the first argument is 1 to move and 0 to copy. The second is
    // null in both handlers.
    IgnoreResult(MoveCopyCommand(1, nullptr));
    return kCommandDone;
}
int CopyHandler(const char*) {
    IgnoreResult(MoveCopyCommand(0, nullptr));
    return kCommandDone;
}
int RotateHandler(const char*) {
    IgnoreResult(RotateCommand());
    return kCommandDone;
}
int ScaleHandler(const char*) {
    IgnoreResult(ScaleCommand());
    return kCommandDone;
}
int MirrorHandler(const char*) {
    IgnoreResult(MirrorCommand());
    return kCommandDone;
}
int OffsetHandler(const char*) {
    IgnoreResult(OffsetCommand());
    return kCommandDone;
}
int TrimHandler(const char*) {
    IgnoreResult(TrimCommand());
    return kCommandDone;
}
int ExtendHandler(const char*) {
    IgnoreResult(ExtendCommand());
    return kCommandDone;
}
int FilletHandler(const char*) {
    IgnoreResult(FilletCommand());
    return kCommandDone;
}
int ChamferHandler(const char*) {
    IgnoreResult(ChamferCommand());
    return kCommandDone;
}
int MeshHandler(const char*) {
    IgnoreResult(MeshCommand());
    return kCommandDone;
}
// POLYEDIT and MESHEDIT (one entry), MESHSMOOTH, STRETCH and ORTHO.
int PolyeditHandler(const char*) {
    IgnoreResult(PolylineEditCommand());
    return kCommandDone;
}
int MeshSmoothHandler(const char*) {
    IgnoreResult(MeshSmoothPickCommand());
    return kCommandDone;
}
int StretchHandler(const char*) {
    IgnoreResult(StretchCommand());
    return kCommandDone;
}
int OrthoHandler(const char*) {
    IgnoreResult(OrthoCommand());
    return kCommandDone;
}
int PolyfaceHandler(const char*) {
    IgnoreResult(PolyfaceCommand());
    return kCommandDone;
}
int AreaHandler(const char*) {
    IgnoreResult(AreaCommand());
    return kCommandDone;
}
// HATCH, BOUNDARY and HATCHEDIT ask for their dialogs when the session is interactive (a script still
// gives the command line).
int HatchHandler(const char*) {
    // The interactive state is asked at the moment of the run and not kept, so the same command
    // can open its dialog in one run and use the command line in the next.
    IgnoreResult(HatchCommand(SessionIsInteractive()));
    return kCommandDone;
}
int BoundaryHandler(const char*) {
    IgnoreResult(BoundaryCommand(SessionIsInteractive()));
    return kCommandDone;
}
int HatchEditHandler(const char*) {
    IgnoreResult(HatchEditCommand(SessionIsInteractive()));
    return kCommandDone;
}
// The drawing audit (its report file beside the current drawing), the groups and the linetypes.
int AuditHandler(const char*) {
    // The path is handed over before every run, so the command works with the path of the drawing
    // that is open now and not with one set by an earlier run.
    AuditDrawingPathSet(DrawingOperation().path);
    IgnoreResult(AuditCommand());
    return kCommandDone;
}
int XrefHandler(const char*) {
    // As with the audit, the current drawing's path goes over first. The attach, overlay and bind
    // handlers each do this themselves, so none depends on another having run before it.
    ExternalRefDrawingPathSet(DrawingOperation().path);
    IgnoreResult(ExternalRefCommand(0));
    return kCommandDone;
}
int XoverlayHandler(const char*) {
    ExternalRefDrawingPathSet(DrawingOperation().path);
    // The argument 1 selects the overlay form; XrefHandler passes 0 to the same command.
    IgnoreResult(ExternalRefCommand(1));
    return kCommandDone;
}
int XbindHandler(const char*) {
    ExternalRefDrawingPathSet(DrawingOperation().path);
    IgnoreResult(DependentSymbolsBindCommand());
    return kCommandDone;
}
int GroupHandler(const char*) {
    IgnoreResult(GroupDialogCommand());
    return kCommandDone;
}
int LinetypeHandler(const char*) {
    IgnoreResult(LinetypeCommand());
    return kCommandDone;
}
int LinetypeScaleHandler(const char*) {
    IgnoreResult(LinetypeScaleCommand());
    return kCommandDone;
}
// The body-file import and export.
int BodyImportHandler(const char*) {
    BodyFileImport();
    return kCommandDone;
}
int BodyExportHandler(const char*) {
    BodyFileExport();
    return kCommandDone;
}
// The solid commands: creation, combining, interference, slice, section, export and mass properties.
template <void (*Command)()>
int SolidHandler(const char*) {
    Command();
    return kCommandDone;
}
int SplineEditHandler(const char*) {
    IgnoreResult(SplineEdit());
    return kCommandDone;
}
// Binds the kind of combination, so that the call fits SolidHandler's parameter. IntersectCommand
// does the same with the other kind.
void UnionCommand() {
    CombineCommand(kSolidCombineUnion);
}
void IntersectCommand() {
    CombineCommand(kSolidCombineIntersect);
}
// Subtraction goes through a function of its own and not through CombineCommand; the wrapper
// supplies its two zero arguments.
void SubtractSolidsCommand() {
    SubtractCommand(0, 0);
}

// STATUS, VIEWRES, VPOPTIONS and DEVICEMODE.
int StatusHandler(const char*) {
    IgnoreResult(StatusReport(0));
    return kCommandDone;
}
int ViewresHandler(const char*) {
    IgnoreResult(ViewportResolutionSet());
    return kCommandDone;
}
int VpoptionsHandler(const char*) {
    IgnoreResult(ViewportModeCycle());
    return kCommandDone;
}
int DevicemodeHandler(const char*) {
    IgnoreResult(DeviceModeCommand());
    return kCommandDone;
}

// FINDREPLACE: the batch entity command.
int FindReplaceHandler(const char*) {
    BatchEntityCommand();
    return kCommandDone;
}

// OUTPUT: the drawing output command.
int OutputHandler(const char*) {
    IgnoreResult(DrawingOutputCommand());
    return kCommandDone;
}

// ATTEDIT: the attribute values of a block reference in one dialog.
int AttribEditHandler(const char*) {
    AttribEditCommand();
    return kCommandDone;
}

// CREATIONSETTINGS: the values new entities are created with, in one dialog.
int CreationSettingsHandler(const char*) {
    CreationSettingsDialog();
    return kCommandDone;
}

// TEXTTYPED: text typed on screen.
int TextTypedHandler(const char*) {
    IgnoreResult(TextTypedCommand());
    return kCommandDone;
}

// TEXTEDIT: the text edit command.
int TextEditHandler(const char*) {
    IgnoreResult(TextEditCommand());
    return kCommandDone;
}

// DYNVIEW: the dynamic three-dimensional view.
int DynviewHandler(const char*) {
    IgnoreResult(ViewDynamicCommand());
    return kCommandDone;
}

// ZOOM and PAN: the view changes of the current viewport.
// SETTING asks for a variable; ITEMRUN runs the variable whose name was typed at the command prompt.
char g_itemWord[kCommandNameMax + 1] = {};
int SettingHandler(const char*) {
    // With a null word and 0 the command has no variable name to start from. ItemRunHandler calls
    // the same function with a stored name and 1.
    IgnoreResult(SysVarCommand(nullptr, 0));
    return kCommandDone;
}
int ItemRunHandler(const char*) {
    // The handler has no other way to learn the typed word: CommandWordLookup copies it into
    // g_itemWord just before it returns kCmdItemrun. Running this number without that lookup would
    // use the word left from an earlier one, or an empty word.
    IgnoreResult(SysVarCommand(g_itemWord, 1));
    return kCommandDone;
}
int ViewHandler(const char*) {
    IgnoreResult(NamedViewCommand());
    return kCommandDone;
}
int ZoomHandler(const char*) {
    IgnoreResult(ZoomCommand());
    return kCommandDone;
}
int PanHandler(const char*) {
    IgnoreResult(PanCommand());
    return kCommandDone;
}

// MODELSPACE, PAPERSPACE and LAYOUTMODE: the spaces of the paper layout and the switch between tiled
// model viewports and the paper layout.
int ModelSpaceHandler(const char*) {
    IgnoreResult(ModelSpaceCommand());
    return kCommandDone;
}
int PaperSpaceHandler(const char*) {
    IgnoreResult(PaperSpaceCommand());
    return kCommandDone;
}
int LayoutModeHandler(const char*) {
    IgnoreResult(LayoutModeCommand());
    return kCommandDone;
}

// SLIDEMAKE and SLIDEVIEW: a slide of the current view, and a slide shown in it.
int SlideMakeHandler(const char*) {
    // Making and viewing share one function: 0 makes a slide and SlideViewHandler passes 1 to show
    // one.
    SlideMakeViewCommand(0);
    return kCommandDone;
}
int SlideViewHandler(const char*) {
    SlideMakeViewCommand(1);
    return kCommandDone;
}

// SELECT, ERASE, OOPS and APPLOAD.
int SelectHandler(const char*) {
    SelectCommand();
    return kCommandDone;
}
int EraseHandler(const char*) {
    EraseCommand();
    return kCommandDone;
}
int OopsHandler(const char*) {
    UneraseLastErased();
    return kCommandDone;
}
int ViewportsHandler(const char*) {
    TiledViewportsCommand();
    return kCommandDone;
}
int MviewHandler(const char*) {
    IgnoreResult(ViewportCreateCommand());
    return kCommandDone;
}
int ApploadHandler(const char*) {
    ApplicationCommand();
    return kCommandDone;
}

// STYLE, SAVEDFRAME, TIME and VPLAYER.
int StyleHandler(const char*) {
    IgnoreResult(CurrentStyleCommand(0));
    return kCommandDone;
}
int SavedFrameHandler(const char*) {
    SavedFrameCommand();
    return kCommandDone;
}
int TimeHandler(const char*) {
    TimeCommand();
    return kCommandDone;
}
int SketchHandler(const char*) {
    SketchCommand();
    return kCommandDone;
}
int VplayerHandler(const char*) {
    ViewportOptionsCommand();
    return kCommandDone;
}

int ArrangeHandler(const char*) {
    IgnoreResult(WindowsArrangeRun());
    return kCommandDone;
}

// COPYLINK: the current view on the clipboard as a link (or the host says there is no clipboard).
int CopyLinkHandler(const char*) {
    IgnoreResult(CopyLinkRun());
    return kCommandDone;
}

// FLIPWINDOW: the text window and the main frame change places (or the host says there is none).
int FlipWindowHandler(const char*) {
    IgnoreResult(AuxWindowFlipRun());
    return kCommandDone;
}

// MTEXT: the contents are edited in the text editor when the input is interactive and an editor is set.
int MTextHandler(const char*) {
    const char* editor = SettingLookup("MTextEditor");
    // Three conditions must hold for the argument 1: interactive input, a setting that exists and
    // a setting that is not empty. The null test stands before *editor, so a missing setting is
    // not dereferenced. Otherwise 0 is passed.
    IgnoreResult(MTextCommand(InputIsInteractive() && editor && *editor ? 1 : 0));
    return kCommandDone;
}

// A command whose entry takes no argument: one run, its answer not looked at.
template <int (*Run)()>
int RunHandler(const char*) {
    IgnoreResult(Run());
    return kCommandDone;
}

// MEMORYREPORT: the report of the memory pools.
int MemoryReportHandler(const char*) {
    PoolReportCommand();
    return kCommandDone;
}

// INDEXREPORT: the statistics of the drawing's entity index.
int IndexReportHandler(const char*) {
    IgnoreResult(IndexReportCommand());
    return kCommandDone;
}

// The handlers by command number. A command is added by one row here (and its row in command_numbers.h).
struct HandlerRow {
    // The command number as in the command table, counted from 1. It is used directly as an index
    // into g_handlers, so it must not exceed kCommandCount.
    int number;
    CommandHandler handler;
};
// The order of the rows has no effect, since each is stored by its number; if a number stood
// twice, the later row would win. A number above kEntityCommandLast without a row keeps a null
// handler and counts as switched off. Two numbers may share a handler, as kCmdPolyedit and
// kCmdMeshedit do.
constexpr HandlerRow kCommandHandlers[] = {
    {kCmdArrange, &ArrangeHandler},   {kCmdFlipwindow, &FlipWindowHandler},
    {kCmdCopylink, &CopyLinkHandler},
    {kCmdSlidemake, &SlideMakeHandler}, {kCmdSlideview, &SlideViewHandler},
    {kCmdSelect, &SelectHandler}, {kCmdErase, &EraseHandler}, {kCmdOops, &OopsHandler},
    {kCmdAppload, &ApploadHandler}, {kCmdMview, &MviewHandler}, {kCmdViewports, &ViewportsHandler},
    {kCmdStyle, &StyleHandler}, {kCmdSavedframe, &SavedFrameHandler}, {kCmdTime, &TimeHandler},
    {kCmdVplayer, &VplayerHandler}, {kCmdSketch, &SketchHandler},
    {kCmdZoom, &ZoomHandler},     {kCmdPan, &PanHandler},
    {kCmdSetting, &SettingHandler}, {kCmdItemrun, &ItemRunHandler}, {kCmdView, &ViewHandler},
    {kCmdQuit, &QuitHandler},     {kCmdEnd, &EndHandler},       {kCmdUndo, &UndoHandler},
    {kCmdNew, &NewHandler},       {kCmdOpen, &OpenHandler},     {kCmdShapeload, &ShapeLoadHandler},
    {kCmdAbout, &AboutHandler},
    {kCmdLimits, &LimitsHandler}, {kCmdRename, &RenameHandler}, {kCmdPurge, &PurgeHandler},
    {kCmdPolyline, &PolylineHandler}, {kCmdPolyline3d, &Polyline3dHandler},
    {kCmdAttdef, &AttdefHandler}, {kCmdFace3d, &Face3dHandler},
    {kCmdEllipse, &EllipseHandler}, {kCmdSpline, &SplineHandler}, {kCmdRing, &RingHandler}, {kCmdPolygon, &PolygonHandler},
    {kCmdUcs, &UcsHandler}, {kCmdUcsdialog, &UcsDialogHandler}, {kCmdUcsicon, &UcsMarkerHandler},
    {kCmdPlan, &PlanHandler}, {kCmdViewpoint, &ViewpointHandler}, {kCmdHide, &HideHandler},
    {kCmdShade, &ShadeHandler},
    {kCmdPlot, &PlotCommandHandler}, {kCmdConfig, &ReconfigureCommandHandler}, {kCmdPlotdialog, &PlotDialogCommandHandler},
    {kCmdDrawmodes, &DrawingAidsHandler}, {kCmdLtdialog, &LinetypeDialogHandler},
    {kCmdMenu, &MenuHandler},
    {kCmdHelp, &HelpHandler},
    {kCmdExporttagged, &ExportTaggedHandler}, {kCmdImporttagged, &ImportTaggedHandler},
    {kCmdDimmode, &DimModeHandler}, {kCmdDimstyle, &DimStyleHandler}, {kCmdDimoverride, &DimOverrideHandler},
    {kCmdDimlinear, &DimSubHandler<&DimLinearAuto>}, {kCmdDimaligned, &DimSubHandler<&DimLinearAligned>},
    {kCmdDimangular, &DimSubHandler<&DimAngularFromInput>}, {kCmdDimradius, &DimSubHandler<&DimRadCommand>},
    {kCmdDimdiameter, &DimSubHandler<&DimDiameterCommand>}, {kCmdDimcenter, &DimSubHandler<&DimCentreMarkCommand>},
    {kCmdDimordinate, &DimSubHandler<&DimOrdinateCreate>}, {kCmdDimbaseline, &DimSubHandler<&DimLinearBaseline>},
    {kCmdDimcontinue, &DimSubHandler<&DimLinearContinue>}, {kCmdDimtedit, &DimSubHandler<&DimTextMoveCommand>},
    {kCmdDimedit, &DimSubHandler<&DimTextEditCommand>}, {kCmdLeader, &RunHandler<&LeaderCommand>},
    {kCmdRedraw, &RedrawHandler},
    {kCmdArray, &ArrayHandler},
    {kCmdChange, &ChangeHandler}, {kCmdBreak, &BreakHandler}, {kCmdMesh, &MeshHandler},
    {kCmdPolyface, &PolyfaceHandler}, {kCmdArea, &AreaHandler},
    {kCmdExtend, &ExtendHandler}, {kCmdOffset, &OffsetHandler}, {kCmdTrim, &TrimHandler},
    {kCmdPolyedit, &PolyeditHandler}, {kCmdMeshedit, &PolyeditHandler}, {kCmdMeshsmooth, &MeshSmoothHandler},
    {kCmdStretch, &StretchHandler}, {kCmdOrtho, &OrthoHandler},
    {kCmdFillet, &FilletHandler}, {kCmdChamfer, &ChamferHandler},
    {kCmdInsert, &InsertHandler}, {kCmdExplode, &ExplodeHandler},
    {kCmdMove, &MoveHandler}, {kCmdCopy, &CopyHandler}, {kCmdRotate, &RotateHandler},
    {kCmdScale, &ScaleHandler}, {kCmdMirror, &MirrorHandler},
    {kCmdHatch, &HatchHandler}, {kCmdBoundary, &BoundaryHandler}, {kCmdHatchedit, &HatchEditHandler},
    {kCmdAudit, &AuditHandler}, {kCmdGroup, &GroupHandler},
    {kCmdXref, &XrefHandler}, {kCmdXoverlay, &XoverlayHandler}, {kCmdXbind, &XbindHandler},
    {kCmdLinetype, &LinetypeHandler}, {kCmdLtscale, &LinetypeScaleHandler},
    {kCmdBodyimport, &BodyImportHandler}, {kCmdBodyexport, &BodyExportHandler},
    {kCmdBox, &SolidHandler<&BoxCommand>}, {kCmdWedge, &SolidHandler<&WedgeCommand>},
    {kCmdCone, &SolidHandler<&ConeCommand>}, {kCmdCylinder, &SolidHandler<&CylinderCommand>},
    {kCmdSphere, &SolidHandler<&SphereCommand>}, {kCmdTorus, &SolidHandler<&TorusCommand>},
    {kCmdExtrude, &SolidHandler<&ExtrudeCommand>}, {kCmdRevolve, &SolidHandler<&RevolveCommand>},
    {kCmdRegion, &SolidHandler<&EntitiesToRegions>},
    {kCmdUnion, &SolidHandler<&UnionCommand>}, {kCmdIntersect, &SolidHandler<&IntersectCommand>},
    {kCmdSubtract, &SolidHandler<&SubtractSolidsCommand>},
    {kCmdInterfere, &SolidHandler<&InterferenceCheck>}, {kCmdSlice, &SolidHandler<&SliceCommand>},
    {kCmdSection, &SolidHandler<&SectionCommand>}, {kCmdExportsolid, &SolidHandler<&SolidExportCommand>},
    {kCmdMassprop, &SolidHandler<&MassPropertiesReport>}, {kCmdSplineedit, &SplineEditHandler},
    {kCmdStatus, &StatusHandler}, {kCmdViewres, &ViewresHandler}, {kCmdVpoptions, &VpoptionsHandler},
    {kCmdDevicemode, &DevicemodeHandler},
    {kCmdFindreplace, &FindReplaceHandler}, {kCmdOutput, &OutputHandler},
    {kCmdTexttyped, &TextTypedHandler},
    {kCmdAttedit, &AttribEditHandler}, {kCmdCreationsettings, &CreationSettingsHandler},
    {kCmdImportbinary, &ImportBinaryHandler},
    {kCmdSurfruled, &SurfRuledHandler}, {kCmdSurftab, &SurfTabHandler}, {kCmdSurfrev, &SurfRevHandler},
    {kCmdSurfedge, &SurfEdgeHandler},
    {kCmdTextedit, &TextEditHandler},
    {kCmdDynview, &DynviewHandler},
    {kCmdModelspace, &ModelSpaceHandler}, {kCmdPaperspace, &PaperSpaceHandler},
    {kCmdSave, &SaveCommandHandler}, {kCmdSaveas, &SaveAsCommandHandler}, {kCmdWblock, &BlockWriteCommandHandler},
    {kCmdMtext, &MTextHandler}, {kCmdMtextprop, &RunHandler<&MTextPropertiesCommand>},
    {kCmdSpell, &RunHandler<&SpellCheckCommand>}, {kCmdLengthen, &RunHandler<&CurveLengthCommand>}, {kCmdMemoryreport, &MemoryReportHandler},
    {kCmdIndexreport, &IndexReportHandler},
    {kCmdLayoutmode, &LayoutModeHandler},
};

// The handlers in force, by number (filled from kCommandHandlers on first use; tests may replace rows).
CommandHandler g_handlers[kCommandCount + 1] = {};
// Makes the filling happen once. A second filling would put back the built-in handlers over those
// set through CommandHandlerSet.
bool g_handlersFilled = false;

// Access to g_handlers should go through here, since before the first call the array holds null
// pointers and every command would seem switched off. The returned array is indexed by command
// number; element 0 stays unused.
CommandHandler* Handlers() {
    if (!g_handlersFilled) {
        for (const HandlerRow& row : kCommandHandlers) g_handlers[row.number] = row.handler;
        g_handlersFilled = true;
    }
    return g_handlers;
}

// One running command. The flag is a character shown before the name, such as the apostrophe of a
// transparent command, or 0 for none. The name is a copy, cut to kCommandNameMax characters, so it
// does not depend on the caller's text.
struct StackEntry {
    char flag;
    char name[kCommandNameMax + 1];
};
// The running commands, outermost first. Elements from g_stackCount upwards are free but may still
// hold the names of ended commands.
StackEntry g_stack[kCommandStackDepth] = {};
// The number of running commands and also the index of the next free entry. It stays between 0 and
// kCommandStackDepth because CommandBegin and CommandEnd test those bounds.
int g_stackCount = 0;

// The fixed part of a command: its built-in name and its flags. The names a user types are not
// taken from here but from the loaded g_table. A name that begins with "~" marks a spare number.
struct TableRow {
    const char* name;
    std::uint16_t flags;
};
// Element 0 is a filler, so that a command number is its own index. The macro drops the number and
// the id, so the rows of DRAFTER_COMMAND_TABLE must stand in number order from 1 without a gap. A
// missing row would shift the names after it and leave a null name at the end, which the tests for
// "~" would dereference.
constexpr TableRow kTableRows[kCommandCount + 1] = {
    {nullptr, 0},
#define DRAFTER_COMMAND_ROW(number, id, name, flags) {name, flags},
    DRAFTER_COMMAND_TABLE(DRAFTER_COMMAND_ROW)
#undef DRAFTER_COMMAND_ROW
};

}  // namespace

// Returns null outside 1 to kCommandCount. Callers in this file that read the first character
// without a null test do so after they have a valid number.
const char* CommandTableName(int number) {
    return number >= 1 && number <= kCommandCount ? kTableRows[number].name : nullptr;
}

// A number out of range has no flags, so it is also not transparent. Works without a loaded name
// table, as the flags are compiled in.
std::uint16_t CommandTableFlags(int number) {
    return number >= 1 && number <= kCommandCount ? kTableRows[number].flags : 0;
}

// Reads all names as one text, cuts it into tokens, and indexes them. Returns 0 on success and -1
// when the text is missing or holds too few names. It may be called again to replace the names;
// pointers got earlier from CommandTableEntry or CommandNameTranslate then no longer hold.
int CommandTableLoad() {
    // Cleared before anything is touched, so that each failing return below leaves the lookups
    // answering "not found" and not reading pointers into a replaced buffer.
    g_tableLoaded = false;
    // The names are split in a copy of their own: the message reader's cached block may be dropped or
    // already split in place by an earlier reader, and the table must outlive both.
    int length = 0;
    // The block's length comes back separately and bounds the copy, so NUL characters left by an
    // earlier split are copied too and do not end the text early.
    const char* text = MsgTableLoaded() ? MsgTableLookup(kCommandGroup, kTableItem, &length) : nullptr;
    if (!text || length <= 0) return -1;
    g_tableText.assign(text, text + length);
    // The final NUL ends the last token, so that every pointer in g_table is a complete C string.
    // It is added before any pointer is taken, because growing the vector later could move its
    // characters.
    g_tableText.push_back('\0');
    int count = 0;
    // Alternates between two steps: a separator is overwritten with NUL and skipped, and any other
    // character starts a token that runs to the next separator. With "AB,CD" and a comma as
    // separator, the tokens start at 0 and 3, and the comma at 2 becomes the end of "AB".
    // Separators in a row make no empty token, and tokens beyond 2 * kCommandCount are not read.
    for (std::size_t i = 0; i < g_tableText.size() && count < 2 * kCommandCount;) {
        char& c = g_tableText[i];
        if (c == '\0' || std::strchr(kMsgTokenSeparators, c)) {
            c = '\0';
            ++i;
            continue;
        }
        // Stores a pointer into the buffer, not a copy. The token gets its terminating NUL in the
        // next round, when the loop stands on the separator after it.
        g_table[count++] = &c;
        while (i < g_tableText.size() && g_tableText[i] != '\0' && !std::strchr(kMsgTokenSeparators, g_tableText[i])) ++i;
    }
    // With a name missing, the boundary between the local and internal halves would no longer lie
    // at kCommandCount and numbers would point to the wrong names, so a short table is refused as
    // a whole.
    if (count < 2 * kCommandCount) return -1;
    // Half 0 holds the local names and half 1 the internal ones. Command n lies at index n - 1 of
    // its half: with 538 tokens, 269 in each half, command 1 has its local name at 0 and its
    // internal name at 269.
    for (int half = 0; half < 2; ++half) {
        // The old keys point into the buffer's former contents and must go before new ones are
        // added.
        g_index[half].clear();
        g_index[half].reserve(2 * kCommandCount);
        for (int n = 1; n <= kCommandCount; ++n) {
            const char* name = g_table[half * kCommandCount + n - 1];
            while (*name >= 'a' && *name <= 'z') ++name;
            // emplace leaves an existing key alone, so when two commands have the same bare name
            // the lower number keeps it.
            g_index[half].emplace(std::string_view(name), n);
        }
    }
    g_tableLoaded = true;
    return 0;
}

namespace {

// The exact match of the keyword matcher, through the index: the number, or 0.
int ExactNumber(const char* word, int underscore) {
    // The comparison is exact and distinguishes upper and lower case, and the keys have lost their
    // leading lower-case letters. The word must therefore arrive without prefixes and in the case
    // of the table, as TransparentCommandRun ensures by upper-casing it.
    if (!g_tableLoaded || !word) return 0;
    const std::unordered_map<std::string_view, int>& index = g_index[underscore ? 1 : 0];
    const auto found = index.find(std::string_view(word));
    return found == index.end() ? 0 : found->second;
}

}  // namespace

// Gives the name as loaded, with any leading lower-case letters; NameBare removes those. A
// non-zero local picks the first half of g_table, 0 the internal names. The pointer is valid until
// the next CommandTableLoad.
const char* CommandTableEntry(int number, int local) {
    if (!g_tableLoaded || number < 1 || number > kCommandCount) return nullptr;
    return g_table[(local ? 0 : kCommandCount) + number - 1];
}

namespace {

// The fixed names of the prefix exceptions: ".A" and its name stays whole after a first "."; "_" before
// "P", "S" or "N" and that letter's name belongs to the word (they are setting names of their own).
constexpr const char* kDotFixedName = "UTORUN";
// A word that keeps its leading underscore: the letter after it and the remaining characters,
// split because CommandPrefixesStrip compares the letter first.
struct UnderscoreFixed {
    char letter;
    const char* rest;
};
constexpr UnderscoreFixed kUnderscoreFixed[] = {{'P', "ROGRAMVER"}, {'S', "ESSIONID"}, {'N', "ODENAME"}};

// True when the text begins with the prefix, whatever follows it. A text that is too short ends
// the loop at its NUL, which differs from the prefix character there, so nothing beyond its end is
// read. The casts to unsigned char are needed because toupper is undefined for other negative
// values.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// Message items of group 65.
constexpr int kMsgTransparentWord = 33;
constexpr int kMsgTransparentView = 35;
constexpr int kMsgTransparentLayout = 36;
constexpr int kMsgTransparentGraphics = 37;
constexpr int kMsgTransparentDrawing = 38;
constexpr int kMsgTransparentPerspective = 39;
constexpr int kMsgTransparentAnswering = 40;
constexpr int kMsgTransparentResume = 41;
constexpr int kMsgAlternate = 45;
constexpr int kMsgExactNames = 56;
constexpr int kMsgExactNamesHint = 57;
// Used as a print format with two strings, the setting's name and its value.
constexpr int kMsgSetting = 58;
constexpr int kMsgSwitchedOff = 59;
constexpr int kMsgProgramName = 64;

// Takes a message of the command group, with a built-in text to fall back on. Several of these
// texts serve as print formats, so a replacement must keep the same conversions in the same order
// as the fallback beside the call.
const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kCommandGroup, item, fallback);
}

CommandLookupOptions g_options;
// The number of the last command that CommandWordLookup found by prefix or through its internal
// name. Each such lookup starts by setting it to 0, so 0 means that the last one noted nothing.
int g_noteLast = 0;
// Goes up by 2 for each transparent command that is running and down by 2 when it ends, so it is
// non-zero inside one unless other code changes it through TransparentDepth.
int g_transparentDepth = 0;
// The dispatcher number of the running command, that is its table number less kDispatcherOffset.
// TransparentCommandRun compares with it to refuse a command inside itself and certain
// combinations.
int g_runningDispatcher = 0;
int g_drawingInProgress = 0;
int g_sessionBeginning = 0;
// Raised, through CommandAnswered, when a transparent command has ended the request it
// interrupted. It chooses the closing notice in CommandEnd and is cleared by TransparentCommandRun
// before and after a run.
int g_answered = 0;
// Two borrowed text pointers of the running command, set through TransparentText. They are put
// aside during a transparent command and given back after it; the characters themselves are not
// copied.
const char* g_texts[2] = {};
int g_noticeLast = 0;
char g_noticeName[kCommandNameMax + 1] = {};

// Remembers the latest notice for CommandNoticeLast. The name is copied because it may point into
// a stack entry that the next command overwrites; a null name becomes an empty one.
void Notice(int kind, const char* name) {
    g_noticeLast = kind;
    std::snprintf(g_noticeName, sizeof g_noticeName, "%s", name ? name : "");
}

// The half the underscore picks.
const void* Half(int underscore) {
    // MatchKeyword gets the start of the array, the number of entries and the distance between
    // them. The internal half begins kCommandCount pointers after the local one, so the same call
    // serves both.
    return underscore ? static_cast<const void*>(&g_table[kCommandCount]) : static_cast<const void*>(&g_table[0]);
}

// The command note: the command was found by prefix or through its internal name.
void CommandNote(int number, int /*transparent*/, int /*dot*/) {
    g_noteLast = number;
}

// Starts with no functions set. Each member is tested before it is called, so an absent hook means
// that no alias is found or no word is taken.
CommandDefinitionHooks g_definitionHooks{};

// Null until WordHandlingHookSet installs one. It comes before the wordTake hook and can keep a
// word from reaching it.
WordHandlingHook g_wordHandlingHook = nullptr;

// A word that names no command: the word-handling hook (not in the alternate mode: the programs' commands)
// first, then the word handler (the command definitions' external commands and autoloaded programs).
int WordHandlerTakes(const char* word, int alternateMode = 0) {
    // A non-zero answer ends the search and the word counts as dealt with. In the alternate mode
    // the hook is passed over, while wordTake is still asked.
    if (g_wordHandlingHook && !alternateMode && g_wordHandlingHook(word)) return 1;
    return g_definitionHooks.wordTake ? g_definitionHooks.wordTake(word) : 0;
}

// The command an alias stands for (one level), exact in the half the underscore picks → its number, or 0.
int AliasNumber(const char* word, int underscore) {
    // The alias target goes straight to the exact match and is not looked up as an alias again, so
    // an alias of an alias gives 0 and a circle of aliases cannot loop. The target must be spelled
    // in the half that the underscore chooses.
    const char* target = g_definitionHooks.aliasTarget ? g_definitionHooks.aliasTarget(word) : nullptr;
    return target && *target ? ExactNumber(target, underscore) : 0;
}

// The named-item test: the word names a system variable (SysVarCommand (word, 0)).
int NamedItemAccepts(const char* word) {
    return NamedItemTest(word, 0);
}

// The name without its leading lower-case letters.
const char* NameBare(const char* name) {
    while (name && *name >= 'a' && *name <= 'z') ++name;
    // A null name comes back as null, so the answer of CommandTableEntry can be passed in
    // directly.
    return name;
}

}  // namespace

// Walks over the leading apostrophes, dots and underscores of the input line, in any order and
// number, and records which ones it met. For "'_.ABC" all three outputs become 1 and the result
// points at "ABC". The result points into the input line itself, so it must be copied before the
// line changes.
char* CommandPrefixesStrip(int* underscore, int* transparent, int* dot) {
    *underscore = *transparent = *dot = 0;
    char* p = InputStateGet().line;
    for (;; ++p) {
        if (*p == '\'') {
            *transparent = 1;
        } else if (*p == '.') {
            // Applies from the second dot on: "..AUTORUN" gives ".AUTORUN" with dot set to 1,
            // while ".AUTORUN" loses its single dot. Testing p[1] first keeps the read at p + 2
            // within the line, since a NUL at p[1] ends the condition.
            if (*dot && (p[1] == 'a' || p[1] == 'A') && StartsWithNoCase(p + 2, kDotFixedName)) return p;
            *dot = 1;
        } else if (*p == '_') {
            // The letter after the underscore, in upper case. At the end of the line it is NUL,
            // which matches no fixed name, so p + 2 is not read there.
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
            for (const UnderscoreFixed& fixed : kUnderscoreFixed) {
                // Returns with the underscore still in the word and without setting the output for
                // this one. "_SESSIONID" thus comes back whole, with underscore at 0 if no other
                // stood before it.
                if (letter == fixed.letter && StartsWithNoCase(p + 2, fixed.rest)) return p;
            }
            *underscore = 1;
        } else {
            return p;
        }
    }
}

// Tells whether a command can run, not whether a name exists. Numbers up to kEntityCommandLast are
// judged by the list of spares because they have no row in the handler table; the others need a
// handler.
int CommandIsAvailable(int number) {
    if (number < 1 || number > kCommandCount) return 0;
    // Every entity-creation command but the spare numbers 5, 6 and 10 is built.
    if (number <= kEntityCommandLast)
        return number == kCmdSpare5 || number == kCmdSpare6 || number == kCmdSpare10 ? 0 : 1;
    // Asks the handlers in force, so a handler set or removed with CommandHandlerSet changes the
    // answer at once.
    return Handlers()[number] != nullptr ? 1 : 0;
}

// The strict lookup: exact names in one half, without aliases, abbreviations or hooks. Returns the
// number, or 0 for an empty word or an unloaded table too.
int CommandLookup(const char* word, int underscore, int dot) {
    if (!g_tableLoaded || !word || !*word) return 0;
    const int number = ExactNumber(word, underscore);
    if (number <= 0) return 0;
    // A spare is never a command; a switched-off one is found only with the dot prefix.
    if (CommandTableName(number)[0] == '~') return 0;
    // With the dot, a command without a handler is still returned. CommandDispatch then prints
    // that it is not available, so the user gets a clearer answer than "unknown".
    return dot || CommandIsAvailable(number) ? number : 0;
}

CommandLookupOptions& CommandLookupOptionsGet() {
    return g_options;
}

int CommandAbbreviationAllowed(const char* word) {
    // One letter is too easily typed by mistake to stand for a command.
    return word && std::strlen(word) >= 2 ? 1 : 0;
}

// Shows the value of a setting whose name was typed as a command. Returns 1 when the word was such
// a name and its value has been printed, and 0 when the search should go on. It changes no
// setting.
int SettingNameTake(const char* word) {
    if (!word || !*word) return 0;
    // A variable the system variable command knows is its own: the item command shows and asks it.
    if (NamedItemAccepts(word)) return 0;
    SysVarResult value;
    int index = -1;
    IgnoreResult(SysVarGet(word, &index, &value, 0));
    // Either sign, no type or no index, means that the word names no setting, so nothing is
    // printed.
    if (value.type == 0 || index < 0) return 0;
    // The extra 64 characters leave room for the quotes around a text of the greatest length and
    // for up to three numbers.
    char text[kSysVarTextMax + 64];
    // The type tells which member of the value is filled, so each case reads just that member. A
    // type without a case prints an empty value after the name, and the word still counts as
    // taken.
    switch (value.type) {
        case kSysVarShort:
            std::snprintf(text, sizeof text, "%d", value.value.shortValue);
            break;
        case kSysVarLong:
            // The cast makes the argument fit %ld whatever integer type the member has on the
            // platform.
            std::snprintf(text, sizeof text, "%ld", static_cast<long>(value.value.longValue));
            break;
        case kSysVarReal:
        case kSysVarRealAngle:
        case kSysVarRealDistance:
            // Six significant digits: 1234.5678 is shown as 1234.57. Angles and distances are
            // printed as plain numbers here, like other reals.
            std::snprintf(text, sizeof text, "%.6g", value.value.real);
            break;
        case kSysVarPoint2:
        case kSysVarPoint2Pair:
            std::snprintf(text, sizeof text, "%.6g,%.6g", value.value.point[0], value.value.point[1]);
            break;
        case kSysVarPoint3:
        case kSysVarPoint3Other:
            std::snprintf(text, sizeof text, "%.6g,%.6g,%.6g", value.value.point[0], value.value.point[1],
                          value.value.point[2]);
            break;
        case kSysVarText:
            std::snprintf(text, sizeof text, "\"%s\"", value.value.text);
            break;
        default:
            text[0] = '\0';
            break;
    }
    ConsolePrint(Msg(kMsgSetting, "%s = %s\n"), word, text);
    return 1;
}

int CommandWordLookup(const char* word, int underscore, int /*transparent*/, int dot,
                      const CommandLookupSource& source) {
    g_noteLast = 0;
    if (!g_tableLoaded || !word || !*word) return kLookupNotFound;
    const void* half = Half(underscore);
    // Abbreviations are for typed input. In a script or from the interpreter they are not tried,
    // since a short form could come to mean another command once names are added.
    const bool prefixAllowed =
        !source.scriptReading && !source.fromInterpreter && CommandAbbreviationAllowed(word);
    // Names come before aliases, so an alias cannot hide a real command. A spare number counts as
    // no match, both here and after the alias lookup.
    int number = ExactNumber(word, underscore);
    if (number > 0 && CommandTableName(number)[0] == '~') number = 0;
    if (number <= 0) {
        number = AliasNumber(word, underscore);
        if (number > 0 && CommandTableName(number)[0] == '~') number = 0;
    }
    // With the exact-names option, input that is not interactive must use internal names. Words
    // with an underscore, repeated commands and script words that begin with a digit are let
    // through. Any other local name or alias is refused with a hint, even though its command
    // exists.
    if (number > 0 && g_options.exactNames && !source.interactive && !underscore && !source.repeat &&
        !(source.scriptReading && std::isdigit(static_cast<unsigned char>(word[0])))) {
        ConsolePrint(Msg(kMsgExactNames, "\"%s\" is a local command name.\n"), word);
        // The hint gives the internal name when the word is itself a local name. An alias has no
        // translation, so the word is shown as it was typed.
        ConsolePrint(Msg(kMsgExactNamesHint, "Scripts name commands by their internal names: _%s.\n"),
                     CommandNameTranslate(word, 1, 0) ? CommandNameTranslate(word, 1, 0) : word);
        return kLookupNotFound;
    }
    bool byPrefix = false;
    // The first pass judges the exact or alias match, the second a match by prefix. Because other
    // meanings of the word are tried at the end of the first pass, a setting or an external
    // command with exactly this name wins over an abbreviated command.
    for (int pass = 0; pass < 2; ++pass) {
        if (number > 0) {
            // Noted before the availability test, so CommandNoteLast may name a command that this
            // lookup then rejects as switched off.
            if (byPrefix || underscore) CommandNote(number, 0, dot);
            if (!dot && !CommandIsAvailable(number)) number = 0;
        }
        if (number > 0) {
            // After an abbreviation the full name is shown, in the same half the user typed in, so
            // that it is clear which command was chosen.
            if (byPrefix && InputShouldEchoPrompts()) ConsolePrint("%s\n", CommandTableEntry(number, underscore ? 0 : 1));
            return number;
        }
        // Not found: the word handler, a setting name, the item command.
        if (WordHandlerTakes(word, source.alternateMode)) return kLookupHandled;
        // These need no second try, because the word is the same in both passes. The word handler
        // above, in contrast, is asked again when the prefix match has failed too.
        if (pass == 0) {
            if (!source.fromInterpreter && SettingNameTake(word)) return kLookupReadAgain;
            if (!source.alternateMode && NamedItemAccepts(word)) {
                // The number kCmdItemrun cannot carry the word, so it is left here for
                // ItemRunHandler. A later lookup of another variable overwrites it.
                std::snprintf(g_itemWord, sizeof g_itemWord, "%s", word);
                return kCmdItemrun;
            }
        }
        // Without permission to abbreviate, the search ends after one pass.
        if (pass == 1 || !prefixAllowed) break;
        // Second pass: a unique prefix; an ambiguous one is not found.
        number = MatchKeyword(word, half, kCommandCount, sizeof g_table[0], 1);
        if (number > 0 && CommandTableName(number)[0] == '~') number = 0;
        // A negative answer stands for several possible commands. Making it 0 sends the word down
        // the same path as one that was not found.
        if (number < 0) number = 0;
        byPrefix = true;
    }
    return kLookupNotFound;
}

int CommandNoteLast() {
    return g_noteLast;
}

// Returns 1 when the word names no command that can run, and 0 when it does. It takes at most one
// leading underscore as the prefix; a word that is null, empty or just "_" is unknown. Aliases,
// abbreviations and the dot are not considered.
int CommandWordUnknown(const char* word) {
    if (!word) return 1;
    const int underscore = word[0] == '_' ? 1 : 0;
    const char* bare = word + underscore;
    if (!g_tableLoaded || !*bare) return 1;
    const int number = ExactNumber(bare, underscore);
    if (number <= 0 || CommandTableName(number)[0] == '~') return 1;
    return CommandIsAvailable(number) ? 0 : 1;
}

// Finds the word in one half and returns the name with the same number from the other. A non-zero
// local means that the word is a local name and the internal one is wanted; 0 goes the opposite
// way. The answer has no leading lower-case letters and is null when there is no single match.
const char* CommandNameTranslate(const char* word, int local, int prefixMatch) {
    if (!g_tableLoaded || !word || !*word) return nullptr;
    const int number = MatchKeyword(word, Half(local ? 0 : 1), kCommandCount, sizeof g_table[0], prefixMatch ? 1 : 0);
    if (number <= 0) return nullptr;
    return NameBare(CommandTableEntry(number, local ? 0 : 1));
}

// Enters a command on the stack and announces it. On a full stack it returns 0 and sends neither
// notice nor event. An entry made here is taken off by one CommandEnd.
int CommandBegin(char flag, const char* name) {
    if (g_stackCount >= kCommandStackDepth) return 0;
    // Both announcements are made before the command is pushed, so a receiver that asks for the
    // stack depth during the event sees the commands that were already running.
    Notice(kNoticeBegin, name);
    EditorEventNotify(kEditorEventCommandBegin, name);
    StackEntry& entry = g_stack[g_stackCount++];
    entry.flag = flag;
    std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
    return 1;
}

void CommandEnd() {
    if (g_stackCount <= 0) return;
    // The entry is off the stack now, but its characters stay readable until another CommandBegin
    // uses the place again; the event and the notice below rely on that.
    const StackEntry& entry = g_stack[--g_stackCount];
    EditorEventNotify(kEditorEventCommandEnd, entry.name);
    // Cancelling takes precedence: a command that was cancelled after it had answered the request
    // is reported as cancelled. The answered flag is read here and not cleared, as
    // TransparentCommandRun still needs it.
    if (InputWasCancelled())
        Notice(kNoticeCancelled, entry.name);
    else if (g_answered)
        Notice(kNoticeEndedAnswering, entry.name);
    else
        Notice(kNoticeEnd, entry.name);
}

// The name points to a buffer that the next notice overwrites, so a caller that wants to keep it
// must copy it. A null argument asks for the kind alone.
int CommandNoticeLast(const char** name) {
    if (name) *name = g_noticeName;
    return g_noticeLast;
}

// Writes the running commands one after another, outermost first, each with its flag character if
// it has one. A command AB with a transparent CD inside it gives "AB'CD".
void CommandStackText(char* buffer, std::size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    std::size_t at = 0;
    for (int i = 0; i < g_stackCount; ++i) {
        const int n = g_stack[i].flag ? std::snprintf(buffer + at, size - at, "%c%s", g_stack[i].flag, g_stack[i].name)
                                      : std::snprintf(buffer + at, size - at, "%s", g_stack[i].name);
        // snprintf returns the length it would have needed, so a value that reaches the remaining
        // space means the text was cut. The buffer is still terminated: with 5 bytes, "AB'CD"
        // leaves "AB'C". No further names are added.
        if (n < 0 || static_cast<std::size_t>(n) >= size - at) return;
        at += static_cast<std::size_t>(n);
    }
}

int CommandStackDepth() {
    return g_stackCount;
}

void CommandStackReset() {
    // Forgets the running commands without end events or notices, so it is no substitute for
    // CommandEnd in the normal course.
    g_stackCount = 0;
}

// ---- Transparent commands ----------------------------------------------------------------------------

int& TransparentDepth() {
    // This accessor and the ones after it return references, so other code reads and also sets the
    // state through them. Their effect shows in TransparentCommandRun and TransparentAllowed.
    return g_transparentDepth;
}
int& RunningDispatcherNumber() {
    return g_runningDispatcher;
}
int& DrawingInProgress() {
    return g_drawingInProgress;
}
int& SessionBeginning() {
    return g_sessionBeginning;
}
int& CommandAnswered() {
    return g_answered;
}
const char*& TransparentText(int which) {
    // The mask keeps the index within the two elements for any argument: 0 and 2 give the first
    // text, 1 and 3 the second.
    return g_texts[which & 1];
}

// Reads the input state that a transparent command may disturb, without changing it. A field added
// here also needs its line in TransparentStateRestore, otherwise it is saved but not given back.
TransparentSavedState TransparentStateCapture() {
    TransparentSavedState state{};
    state.texts[0] = g_texts[0];
    state.texts[1] = g_texts[1];
    const SpaceSettingsRecord* settings = InputSpaceSettings();
    // The last point is copied by value, since the transparent command may itself take points and
    // move it.
    std::memcpy(state.lastPoint, settings->lastPoint, sizeof state.lastPoint);
    const PointInputState& point = PointInputStateGet();
    state.inputWords[0] = point.level;
    // The unsigned state word is kept in an int and converted back on restoring.
    state.inputWords[1] = static_cast<int>(point.stateWord);
    state.inputWords[2] = point.boxFeedback;
    state.inputWords[3] = point.boxOption;
    state.inputWords[4] = point.dragMode;
    state.inputKind = CommandEntryStateGet().entryKind;
    state.snapActive = ObjectSnapStateGet().active;
    state.dragMode = point.dragMode;
    return state;
}

namespace {

// Writes back each value that TransparentStateCapture read. The drag mode is held in the record
// twice with the same value, so the second assignment agrees with the first.
void TransparentStateRestore(const TransparentSavedState& state) {
    PointInputState& point = PointInputStateGet();
    point.dragMode = state.dragMode;
    ObjectSnapStateGet().active = state.snapActive;
    CommandEntryStateGet().entryKind = state.inputKind;
    point.level = state.inputWords[0];
    point.stateWord = static_cast<std::uint32_t>(state.inputWords[1]);
    point.boxFeedback = state.inputWords[2];
    point.boxOption = state.inputWords[3];
    point.dragMode = state.inputWords[4];
    std::memcpy(InputSpaceSettings()->lastPoint, state.lastPoint, sizeof state.lastPoint);
    g_texts[0] = state.texts[0];
    g_texts[1] = state.texts[1];
}

// Takes a dispatcher number, not a table number; the two differ by kDispatcherOffset.
bool IsViewChange(int dispatcher) {
    for (int n : kDispatchViewChanges)
        if (dispatcher == n) return true;
    return false;
}

// Checks the found command against the mode → 1 to run it, 0 refused (after its message, if any).
int TransparentAllowed(int number, std::uint16_t flags) {
    const SessionModes& modes = SessionModesGet();
    const int dispatcher = number - kDispatcherOffset;
    if (IsViewChange(dispatcher)) {
        // The overall paper viewport takes no transparent view change outside layout mode, and the
        // user is told so.
        if (modes.overallPaper && !modes.layout) {
            MessagePrint(Msg(kMsgTransparentView, "A view change cannot run transparently in the overall paper viewport.\n"));
            return 0;
        }
        // A view change inside another one, or inside the dynamic view, is refused without a
        // message.
        if (IsViewChange(g_runningDispatcher) || g_runningDispatcher == kDispatchDynamicView) return 0;
    }
    // While the dimensioning mode runs, just the commands listed in kDispatchInsideDimMode may
    // interrupt it; any other is refused silently.
    if (g_runningDispatcher == kDispatchDimMode) {
        bool allowed = false;
        for (int n : kDispatchInsideDimMode)
            if (dispatcher == n) allowed = true;
        if (!allowed) return 0;
    }
    const char* refusal = nullptr;
    // Declared outside the branches because refusal may point to it until the message has been
    // printed.
    char text[256];
    // The tests form one chain, so at most one message appears, for the first condition that
    // applies. The layout, perspective and alternate-mode tests need a flag that permits the
    // command, whereas the graphics flag states a need and so refuses it.
    if (modes.layout && !(flags & kCommandFlagLayout)) {
        refusal = Msg(kMsgTransparentLayout, "This command cannot run transparently in layout mode.\n");
    } else if ((flags & kCommandFlagGraphics) && !modes.graphicsReady) {
        refusal = Msg(kMsgTransparentGraphics, "This command needs the graphics screen.\n");
    } else if ((flags & kCommandFlagGraphics) && g_drawingInProgress) {
        refusal = Msg(kMsgTransparentDrawing, "This command cannot run while the drawing is being drawn.\n");
    } else if (modes.perspective && !(flags & kCommandFlagPerspective)) {
        refusal = Msg(kMsgTransparentPerspective, "This command cannot run transparently in a perspective view.\n");
    } else if (modes.alternateMode && !(flags & kCommandFlagAlternateMode)) {
        std::snprintf(text, sizeof text, Msg(kMsgAlternate, "This command cannot run in the alternate mode of %s.\n"),
                      Msg(kMsgProgramName, "Drafter"));
        refusal = text;
    }
    if (refusal) {
        MessagePrint(refusal);
        return 0;
    }
    return 1;
}

}  // namespace

// Tries the input line as a command to run inside the current one. Returns 1 when the line was
// dealt with, even by a beep or a word handler, and 0 when nothing was run, which includes a
// refusal after its message. The running command's state is put aside for the run and restored
// after it.
int TransparentCommandRun() {
    const SessionModes& modes = SessionModesGet();
    // Nothing interrupts in the alternate mode or while the session is beginning. This is also why
    // the word handler further down can be called without the mode.
    if (modes.alternateMode || g_sessionBeginning) return 0;
    InputState& input = InputStateGet();
    // The line and the source word are given back on every return.
    char kept[kCommandLineSize];
    // The copy back in the destructor uses the size of input.line, so that array and kept must
    // both have kCommandLineSize bytes.
    std::memcpy(kept, input.line, sizeof kept);
    const unsigned keptSource = input.inputSource;
    // A destructor does the restoring because the function has many returns. It holds a pointer to
    // kept, which is declared earlier and so still exists when the destructor runs.
    struct Restore {
        InputState& input;
        const char* kept;
        unsigned source;
        bool active = true;
        ~Restore() {
            if (!active) return;
            std::memcpy(input.line, kept, sizeof input.line);
            input.inputSource = source;
        }
    } restore{input, kept, keptSource};

    int underscore = 0, transparent = 0, dot = 0;
    const char* bare = CommandPrefixesStrip(&underscore, &transparent, &dot);
    char word[kCommandNameMax + 1];
    // The word is copied because bare points into the input line, which a command run below will
    // overwrite. Anything longer than kCommandNameMax is cut.
    std::snprintf(word, sizeof word, "%s", bare);
    // The exact lookup distinguishes case, so the typed word is brought to the upper case of the
    // bare table names.
    StrUpperInPlace(word);
    int number = CommandLookup(word, underscore, dot);
    if (number == 0) {
        number = AliasNumber(word, underscore);
        // An alias result needs the same tests that CommandLookup has already made for a direct
        // name: no spare, and no command without a handler unless the dot was typed.
        if (number > 0 && (CommandTableName(number)[0] == '~' || (!dot && !CommandIsAvailable(number)))) number = 0;
    }
    if (number == 0) {
        if (WordHandlerTakes(word)) {
            // The handler has finished its work, so the user is reminded which command is waiting.
            // The top of the stack is that command, as nothing was pushed for the handler.
            if (g_stackCount > 0 && InputShouldEchoPrompts())
                ConsolePrint(Msg(kMsgTransparentWord, "Resuming %s.\n"), g_stack[g_stackCount - 1].name);
            return 1;
        }
        // The first round tries settings and variables, then a prefix match. If the prefix finds
        // nothing, the second round asks for settings and variables once more and then ends, since
        // attempt is no longer 0.
        for (int attempt = 0; attempt < 2 && number == 0; ++attempt) {
            if (CommandEntryStateGet().interpreterMode != kInterpreterDrives && SettingNameTake(word)) {
                // Switches the destructor off for this return alone, so here the input line and
                // the source word stay as they are.
                restore.active = false;
                return 1;
            }
            if (NamedItemAccepts(word)) {
                // Shown and asked transparently, with the running command's line given back after.
                IgnoreResult(SysVarCommand(word, 1));
                return 1;
            }
            if (attempt == 0 && CommandAbbreviationAllowed(word)) {
                // The prefix match is made in the half the underscore picked. An ambiguous prefix,
                // a spare number and a switched-off command typed without the dot all end as 0.
                number = MatchKeyword(word, Half(underscore), kCommandCount, sizeof g_table[0], 1);
                if (number > 0 && (CommandTableName(number)[0] == '~' || (!dot && !CommandIsAvailable(number))))
                    number = 0;
                if (number < 0) number = 0;
            }
        }
        if (number == 0) return 0;
    }
    const std::uint16_t flags = CommandTableFlags(number);
    // A command must be marked as transparent in the command table. Returning 0 lets the caller
    // treat the line in some other way.
    if (!(flags & kCommandFlagTransparent)) return 0;
    const int dispatcher = number - kDispatcherOffset;
    // A command cannot interrupt itself. The comparison is with the innermost running command,
    // because g_runningDispatcher is replaced for each nested run.
    if (dispatcher == g_runningDispatcher) return 0;
    if (!TransparentAllowed(number, flags)) return 0;
    // The numbers in this range are answered with a beep and count as handled, without being
    // dispatched.
    if (dispatcher >= kDispatchBeepOnlyFirst && dispatcher <= kDispatchBeepOnlyLast) {
        InputBeep();
        return 1;
    }

    // Runs it with the running command's state kept aside.
    g_transparentDepth += 2;
    // Cleared so that the test after the run sees an answer given by this command and not one left
    // from before.
    g_answered = 0;
    // The capture must come before the next lines, which clear the texts and switch object snap
    // off; otherwise those cleared values would be restored at the end.
    const TransparentSavedState saved = TransparentStateCapture();
    g_texts[0] = g_texts[1] = nullptr;
    EditStateSnapshot* edit = EditStateCreate();
    ObjectSnapStateGet().active = 0;
    DrawStatePush();
    const int outerDispatcher = g_runningDispatcher;
    // Set before the dispatch, so that a transparent command started from within this one is
    // checked against it. The outer number is put back right after the run.
    g_runningDispatcher = dispatcher;
    // The stack gets the internal name, whatever name was typed, with an apostrophe as the flag
    // that CommandStackText shows.
    IgnoreResult(CommandBegin('\'', NameBare(CommandTableEntry(number, 0))));
    // The handler's answer is dropped, so a transparent command cannot pass a code such as
    // kCommandQuit up from here.
    IgnoreResult(CommandDispatch(dispatcher, nullptr));
    CommandEnd();
    g_runningDispatcher = outerDispatcher;
    if (g_answered) {
        if (!InputWasCancelled()) {
            MessagePrint(Msg(kMsgTransparentAnswering, "The transparent command ended the request.\n"));
            InputBeep();
        }
        // Input typed ahead was meant for the request that has just been ended, so it is discarded
        // and does not reach the next one. This happens after a cancel as well, though without
        // message and beep.
        InputFlushTypeahead();
        g_answered = 0;
    }
    g_transparentDepth -= 2;
    // The depth is tested after the subtraction, so the message appears when control returns to
    // another transparent command. From a depth of 0 the count goes 0, 2, 0 and nothing is
    // printed; from 2 it goes 2, 4, 2 and the outer command is named.
    if (g_transparentDepth != 0 && g_stackCount > 0 && InputShouldEchoPrompts())
        ConsolePrint(Msg(kMsgTransparentResume, "Resuming %s command.\n"), g_stack[g_stackCount - 1].name);
    // The steps undo the preparation in reverse: the drawing state was pushed last and is popped
    // first, then the edit snapshot is released, and the input state captured first is restored
    // last.
    DrawStatePop();
    EditStateRelease(edit);
    TransparentStateRestore(saved);
    IgnoreResult(PointSnapNormalise());
    return 1;
}

// ---- Dispatch ----------------------------------------------------------------------------------------

void EntityCommandDispatch() {
    // The circle and arc commands run here; the second stage answers for every other type.
    const int type = EntityRecord().TypeCode;
    // The type code of a circle or an arc is compared with its command number, so for these two
    // the code and the number are the same value. The attribute definition has a type constant of
    // its own.
    if (type == kCmdCircle) return CircleCommand();
    if (type == kCmdArc) return ArcCommand();
    if (type == kTypeCodeAttributeDef) return AttributeDefinitionCommand();
    // The second stage: lines, points, shapes, text, traces, solids and faces; others answer (160, 4).
    EntityCreateDispatch();
}

// Runs a command by its dispatcher number and returns the handler's answer. The offset turns it
// into the table number that indexes the handlers; the argument is passed on unchanged and may be
// null, as in TransparentCommandRun.
int CommandDispatch(int dispatcherNumber, const char* argument) {
    const int number = dispatcherNumber + kDispatcherOffset;
    // Entity-creation commands have no handler row and are not run from here: their numbers, like
    // those beyond the table, end quietly with kCommandDone and no message.
    if (number <= kEntityCommandLast || number > kCommandCount) return kCommandDone;
    const CommandHandler handler = Handlers()[number];
    if (!handler) {
        // Found through the "." prefix: the command is not built into this version.
        ConsolePrint(Msg(kMsgSwitchedOff, "The command %s is not available in this version.\n"),
                     CommandTableName(number));
        // The flag reports the failure, since the return value kCommandDone is the same as after a
        // normal run.
        CommandErrorFlag() = 1;
        return kCommandDone;
    }
    return handler(argument);
}

int DeviceConfigResultStub(DeviceResultRecord* record) {
    // Fills the record with a fixed result when the caller supplies one; a null record is accepted
    // and the answer is 0 either way.
    if (record) *record = DeviceResultRecord{{0, 0, 1, 0, 0}};
    return 0;
}
int DeviceConfigStubA() {
    return 0;
}
int DeviceConfigStubB() {
    return 0;
}

// Replaces one handler and returns the one it had, so a caller can put it back later. A null
// handler switches the command off. The answer is null both for a number outside the permitted
// range and for a command that had no handler.
CommandHandler CommandHandlerSet(int number, CommandHandler handler) {
    if (number <= kEntityCommandLast || number > kCommandCount) return nullptr;
    // Asking through Handlers makes sure that the built-in rows are filled in first. Otherwise the
    // previous handler would read as null, and the later first filling would overwrite the one set
    // here.
    CommandHandler* handlers = Handlers();
    const CommandHandler previous = handlers[number];
    handlers[number] = handler;
    return previous;
}

// Null removes the hook. The old one is returned so that a temporary hook can be taken off again;
// the hooks are not chained.
WordHandlingHook WordHandlingHookSet(WordHandlingHook hook) {
    const WordHandlingHook old = g_wordHandlingHook;
    g_wordHandlingHook = hook;
    return old;
}

// Replaces the whole set at once, so a member left null in the new set turns that function off and
// does not keep the old one. The returned copy allows the former set to be restored.
CommandDefinitionHooks CommandDefinitionHooksSet(const CommandDefinitionHooks& hooks) {
    const CommandDefinitionHooks old = g_definitionHooks;
    g_definitionHooks = hooks;
    return old;
}

}  // namespace drafter
