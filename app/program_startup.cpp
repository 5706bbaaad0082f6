#include "app/colour_chooser.h"
#include "app/plot_device_services.h"
#include "app/session_command_services.h"
#include "app/program_startup.h"
#include "app/change_marks.h"
#include "commands/modify/stretch_command.h"

#include "database/core/database_impl.h"
#include "database/tables/header_vars.h"
#include "commands/view/ucs_commands.h"
#include "commands/common/symbol_names.h"
#include "commands/view/view_point.h"
#include "commands/display/entity_index.h"
#include "modelling/commands/curve_cut.h"
#include "modelling/commands/drafting_hooks.h"
#include "modelling/commands/ellipse_create.h"
#include "modelling/commands/spline_edit.h"
#include "input/input_services.h"
#include "app/ucs_transforms.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_files.h"
#include "app/drawing_operations.h"
#include "app/display_binding.h"
#include "app/console_output.h"
#include "app/engine_startup.h"
#include "app/current_database.h"
#include "app/editing_services.h"
#include "app/fatal_exit.h"
#include "app/services/system_helpers.h"
#include "app/font_files.h"
#include "app/input_session.h"
#include "app/older_format_services.h"
#include "app/paging_startup.h"
#include "app/session_loop.h"
#include "app/settings.h"
#include "app/support/config_blocks.h"
#include "app/support/draw_state_stacks.h"
#include "app/support/input_state.h"
#include "app/support/support_files.h"
#include "commands/draw/mtext_properties.h"
#include "app/services/file_name_prompt.h"
#include "app/table_command_services.h"
#include "app/undo_services.h"
#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "commands/view/view_regen.h"
#include "commands/session/audit.h"
#include "commands/session/batch_output.h"
#include "commands/modify/insert_support.h"
#include "commands/session/groups_command.h"
#include "commands/hatch/hatch_assoc.h"
#include "commands/session/linetype_commands.h"
#include "commands/dimensions/dim_vars.h"
#include "display/regen.h"
#include "commands/display/arc_display.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/dialogs/alerts.h"
#include "commands/common/unit_file.h"
#include "app/services/message_boxes.h"
#include "display/display_list.h"
#include "input/request_loop.h"
#include "commands/display/entity_chain_services.h"
#include "commands/display/entity_index_box_query.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/face_display.h"
#include "commands/display/grid_services.h"
#include "commands/exchange/exchange_export.h"
#include "commands/exchange/import_handle_map.h"
#include "commands/session/older_header.h"
#include "commands/modify/marker_index.h"
#include "commands/modify/prompt_pick_edit.h"
#include "commands/dimensions/dim_picture.h"
#include "commands/dimensions/dim_style_commands.h"
#include "commands/dimensions/dim_text_edit.h"
#include "commands/dimensions/dim_var_commands.h"
#include "app/dim_mode_services.h"
#include "app/status_report_services.h"
#include "commands/display/screen_clip.h"
#include "commands/display/segment_output.h"
#include "commands/display/segment_services.h"
#include "commands/view/viewport_settings.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "database/core/object_model.h"
#include "database/core/object_record.h"
#include "database/filing/object_reader.h"
#include "database/tables/legacy_table.h"
#include "devices/console_input.h"
#include "devices/pool_error_handler.h"
#include "display/annotation_primitives.h"
#include "display/entity_draw.h"
#include "display/entity_primitives.h"
#include "display/entity_redraw.h"
#include "display/fonts/font_context.h"
#include "display/fonts/text_draw.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"
#include "display/graphics/graphics_seams.h"
#include "display/pick_list.h"
#include "display/selection_services.h"
#include "display/snap_services.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "drawingfile/copy_to_new.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/id_mapping.h"
#include "drawingfile/new_drawing.h"
#include "drawingfile/proxy.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_services.h"
#include "editing/exchange_import.h"
#include "editing/drawing_extents.h"
#include "editing/groups.h"
#include "editing/legacy_table_services.h"
#include "editing/legacy_tables.h"
#include "editing/limits.h"
#include "editing/object_entity_ops.h"
#include "editing/older_format/older_format_open.h"
#include "editing/purge.h"
#include "entities/ext_data_audit.h"
#include "entities/ext_data_filing.h"
#include "entities/geometry_helpers.h"
#include "entities/multiline.h"
#include "entities/ray.h"
#include "entities/viewport_entity.h"
#include "foundation/class_families.h"
#include "foundation/component_lookup.h"
#include "foundation/deferred_update.h"
#include "foundation/lock_file.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/module_table.h"
#include "foundation/path.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/stream.h"
#include "foundation/tree_store.h"
#include "foundation/unique_file.h"
#include "foundation/unit_format.h"
#include "geometry/matrix.h"
#include "geometry/scalar_math.h"
#include "input/active_space.h"
#include "devices/device_list.h"
#include "devices/driver_modules.h"
#include "database/filing/filer.h"
#include "foundation/code_page_tables.h"
#include "input/channel_filer.h"
#include "input/drag_input.h"
#include "input/object_snap.h"
#include "input/request_channel.h"
#include "modelling/entities/model_services.h"
#include "modelling/model_classes.h"
#include "modelling/topology/topo_service.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace {

// The fatal exit's release of the output devices: every device's driver is unloaded (nothing reported).
void OutputDevicesReleaseAll() {
    DeviceDriversUnload();
}

// The text styles of the drawing contexts look their fonts up through the font files, which load the font
// found and make it current: loaded (under its name or another) answers 1, none -1 (the style then takes
// the fallback name); the style's own name is not rewritten here.
int StyleFontFileFind(const char* name, int kind) {
    char buffer[kTextStateNameMax];
    std::snprintf(buffer, sizeof buffer, "%s", name ? name : "");
    return FontFileFind(buffer, sizeof buffer, kind, 0) != 0 ? 1 : -1;
}

// The drag of reference objects runs the interactive drag (no selection set).
int ObjectOpsDragInput(int flags, int (*callback)(DragPointBlock*), void* selectionSet,
                       void (*draw)(const DragPointBlock*), int option) {
    return DragInput(flags, callback, static_cast<SelectionSet*>(selectionSet), draw, option);
}

// The swap reports of the stream system and the out-of-memory report take their texts from the message
// file; an item the file lacks keeps the built-in text.
const char* MessageFileText(int group, int item) {
    return MsgTextOr(group, item, nullptr);
}

// The shape element of a complex linetype: the dash's shape of its style, at the element's point moved by
// the dash's offset (turned with the element), rotated by the element's angle and the dash's rotation, the
// dash's scale high. Text elements carry no text in the pattern state and draw nothing.
void LinetypeShapeElementDraw(const Point3* at, double angle, const LinetypeState* state, int dash) {
    if (!at || !state || dash < 0 || dash >= state->dashCount || state->dashShape[dash] <= 0) return;
    if ((state->dashFlags[dash] & kDashFlagText) != 0) return;
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = state->dashOffsetX[dash], dy = state->dashOffsetY[dash];
    const Point3 origin(at->x + c * dx - s * dy, at->y + s * dx + c * dy, at->z);
    const double size = state->dashScale[dash] != 0.0 ? state->dashScale[dash] : 1.0;
    IgnoreResult(ShapeDrawPlaced(state->dashStyle[dash], state->dashShape[dash], origin,
                                 angle + state->dashRotation[dash], size));
}

// The model entities ask whether a drag shows its image and map world points and vectors into the user
// coordinate system through the display's coordinate maps.
int ModelDragActive() {
    return DragInputActiveWord() != 0 ? 1 : 0;
}
Point3 ModelPointToUcs(const Point3& p) {
    Point3 out;
    PointWorldToUcs(&p, &out);
    return out;
}
Vector3 ModelVectorToUcs(const Vector3& v) {
    Vector3 out;
    VectorWorldToUcs(&v, &out);
    return out;
}
// The two solid-model settings of the current drawing's header (0 without a drawing).
int ModelHeaderShort(int position) {
    const DatabaseImpl* database = DatabaseImplOf(CurrentDatabaseWrapper());
    std::int32_t value = 0;
    if (!database || HeaderVarsGetInt(database->HeaderVariables(), position, &value) != 0) return 0;
    return value;
}
int ModelCacheFilingSetting() {
    return ModelHeaderShort(kHeaderPosCacheFiling);
}
int ModelSilhouettesSetting() {
    return ModelHeaderShort(kHeaderPosSilhouettes);
}
int SplineControlFrameSetting() {
    return ModelHeaderShort(kHeaderPosControlFrame);
}

// The exchange import loads the fonts of every text style and needs a current viewport.
void ImportTextStyleFontsLoad() {
    IgnoreResult(TextStyleFontsLoadAll(0));
}
// A drawing the interchange import made (or the drawing a failed import puts back) becomes current and
// goes through the session's set-up check: a file without a dimension style gets the default one.
void ImportedDrawingMakeCurrent(ApiDatabase* database) {
    DatabaseMakeCurrent(database);
    DimStyleTableCheck();
}

void ImportViewportRequire() {
    IgnoreResult(ViewportEnsureCurrent());
}

// The interchange commands' default file name: the drawing's file without its extension (the commands add
// the interchange file's own).
const char* ExchangeDefaultName() {
    static char name[kDrawingPathMax];
    std::snprintf(name, sizeof name, "%s", DrawingOperation().path);
    char* slash = std::strrchr(name, '/');
    char* dot = std::strrchr(slash ? slash : name, '.');
    if (dot && dot != (slash ? slash + 1 : name)) *dot = '\0';
    return name;
}

// The operations on object entities reach the drag, object snap, the highlight, the UCS plane and the
// stretch window.
void ObjectEntityOpsServicesInstall() {
    ObjectEntityOpsHooks hooks;
    hooks.dragInput = &ObjectOpsDragInput;
    hooks.snapCandidateOffer = &SnapCandidateOffer;
    hooks.currentEntityUnhighlight = &CurrentEntityUnhighlight;
    hooks.vectorWorldToUcsPlane = &VectorWorldToUcsPlane;
    hooks.stretchWindowContains = &StretchPointInside;
    ObjectEntityOpsHooksInstall(hooks);
}

// The audit's report file is the user's setting: the settings file's key [Audit] ReportFile, a number
// (non-zero: write the report beside the drawing). Read when an audit starts, so a changed setting counts.
int AuditReportSettingRead() {
    const char* value = SettingsFileValue(kSettingsAuditSection, kSettingAuditReportFile);
    return value && std::atoi(value) != 0 ? 1 : 0;
}

// Alerts through the program's message boxes and configuration blocks.
void AlertsInstall() {
    AlertServices alerts;
    alerts.messageBoxAsk = &MessageBoxAsk;
    alerts.configBlockLoad = &ConfigBlockLoad;
    alerts.configFlush = &ConfigFlush;
    AlertServicesInstall(alerts);
    AlertBoxHookSet(&ShowAlert);
    RequestLoopServices requests = RequestLoopServicesSet({});
    requests.showAlert = [](const char* text) { (void)ShowAlert(text); };
    RequestLoopServicesSet(requests);
}

void AlertsRemove() {
    RequestLoopServices requests = RequestLoopServicesSet({});
    requests.showAlert = nullptr;
    RequestLoopServicesSet(requests);
    AlertBoxHookSet(nullptr);
    AlertServicesInstall(AlertServices{});
}

}  // namespace

void ProgramStart() {
    // Private temporary directories of this user's processes that were killed go first.
    TempDirRemoveStale(nullptr);
    PoolAllocatorStart();
    AppPoolErrorHandlerInstall();
    // The program's own file names reach the lock files and the files made under unique names.
    LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
    UniqueFileExtensionsInstall(kUniqueNameGuardExtension, kUniqueNameFileExtension);
    // The stream system's swap reports and the out-of-memory report read the message file.
    StreamMessageLookupSet(&MessageFileText);
    MemSetMessageLookup(&MessageFileText);
    // Distances and angles in %q go through the drawing's units, angles reduced by the geometry library.
    UnitFormatInstall();
    UnitFormatNormalizeAngleSet(NormalizeAngle);
    // The component group's identity entries set 4 x 4 matrices through the geometry library.
    ComponentMatrixIdentityHookSet(&Matrix44SetIdentity);
    // Settings read once at start-up.
    EntityGraphicsSettingLoad();
    PagingSettingsLoad();
    // Every database made starts paging through the application's start-up.
    PagingStartupInstall();
    // Entity access data reaches the display's viewport list.
    ViewportListInstall();
    // The user coordinate system transforms, after the viewports (their point hooks replace the display's).
    UcsTransformsInstall();
    // The display's output front end clips segments through the command layer.
    ScreenClipServicesInstall();
    // Entities draw their segments, and regeneration finds the entities to draw, through the command layer.
    SegmentDrawInstall();
    EntityPrimitivesInstall();
    ArcDisplayInstall();
    FaceDisplayInstall();
    // Temporary entity chains draw, redraw and select through the display, input and command layers.
    EntityChainServicesInstall();
    AnnotationPrimitivesInstall();
    // The shape elements of complex linetypes draw through the shape seam of the annotation primitives.
    LinetypeElementSeamSet(&LinetypeShapeElementDraw);
    // Texts and shapes draw and measure through the shape-font interpreters: their segments in world
    // coordinates and the arcs of glyphs as the current entity through the command layer.
    TextDrawInstall();
    FontVectorOutputSet(&WorldSegmentToViewports);
    FontCurrentEntityDrawSet(&ArcDrawVisible);
    EntityIndexQueryInstall();
    // Every open drawing's entity index follows the write-back and erase of the current entity.
    EntityIndexInstall();
    // Picks find their candidates through the command layer and test them on the display lists.
    EntityIndexBoxQueryInstall();
    PickListInstall();
    // Object selection reaches the highlighted selection, the previous set and the pixel sizes.
    SelectionServicesInstall();
    // The marker points of selected entities live in the command layer's marker index.
    MarkerIndexInstall();
    // The selection walker draws each copy and redraws the view after a run through the display.
    SelectionWalkerInstall();
    // Prompt pick editing runs each editing mode as a command of its own.
    {
        PromptPickHooks pick;
        pick.commandBegin = [](const char* name) { IgnoreResult(CommandBegin(0, name)); };
        pick.commandEnd = &CommandEnd;
        PromptPickHooksSet(pick);
    }
    // Dialogs run on the console, reading their tiles' values through the input layer, until the window side
    // or the interpreter installs its own host.
    DialogConsoleRunnerInstall();
    // A dialog's Help shows its topic through the support-file loader; the property dialog's module state
    // starts without recorded styles.
    DialogHelpShowSet([](const char* topic) { return SupportFileLoad(nullptr, topic, 0); });
    MTextPropertiesReset();
    ColourDialogsSessionInstall();
    // Objects that draw themselves reach the screen through the drawing contexts; the contexts read the
    // view-dependent drawing switch of the solid-model entities.
    GraphicsSeamsInstall();
    GraphicsContextServices graphics;
    graphics.headerSetting = &ModelSilhouetteSetting;
    GraphicsContextServicesSet(graphics);
    // Object snap saves the drawing attributes and reaches the paper layout's model viewports through the
    // display.
    ObjectSnapDisplayInstall();
    // The grid rotates into the snap frame and the cursor takes its ortho step through the command layer.
    GridCommandServicesInstall();
    TimeCommandServicesInstall();
    // Object records are written by the bit-packed object filer.
    ObjectRecordWriterMakerSet(&ObjectReaderMakeWriter);
    // Class registration and services, in start-up order.
    RegistryInit();
    ServicesRegister();
    // The layers above the object model reach it through the hooks they install.
    ModellingHooksInstall();
    IdMapMakersInstall();
    CopyToNewServicesInstall();
    CopyToNewViewportNumberSetHookSet(&ViewportEntitySetNumber);
    ExtDataHooksInstall();
    // Lines, circles and arcs are made by the entity classes; their intersections use the command
    // layer's segment services.
    EntityMakersInstall();
    SegmentServicesInstall();
    // Rays and construction lines likewise; audits report through the entity layer's audit information.
    RayMakersInstall();
    AuditInfoInstall();
    ObjectEntityOpsServicesInstall();
    // Object snap and the entity drawing's move reach object entities through the object-entity operations.
    SnapObjectEntityHookSet(&ObjectEntitySnapOffer);
    ObjectEntityTranslateSet(&CurrentObjectTranslate);
    ProxyHooksInstall();
    // A new drawing gets its tables, default records and styles; a read makes the fourth-kind table.
    NewDrawingHooksInstall();
    // The drawing file's header, extra sections and class records are read through the file layout;
    // then the recovering read, whose CRC checking follows the start-up option word.
    FileLayoutHooksInstall();
    DrawingOperationsInstall();
    DrawingLoadHooksInstall();
    // A drawing of the older format is converted into a new drawing as it opens.
    OlderFormatHooksInstall();
    OlderHeaderRecoveryInstall();
    OlderFormatServicesInstall();
    // Multiline styles and block markers reach the editing layer's table services.
    LegacyTableServicesInstall();
    // Linetypes a drawing lacks load from our linetype file; the audit reports the objects' own audits;
    // object selection's named-group option selects the members of groups.
    LinetypeCommandsInstall();
    AuditInstall();
    AuditReportSettingHookSet(&AuditReportSettingRead);
    GroupCommandInstall();
    // The entity base reaches the editing layer's layer and index services and the active space; the
    // object layer fetches, looks up and converts table entries through the legacy tables.
    LegacyTablesInstall();
    ActiveSpaceHooksInstall();
    // A block record given its begin and end markers gets them from the editing layer's append.
    BlockMarkerMakeHookSet(&BlockMarkerMake);
    // Programs' object lists go straight into the request channel through the editing layer's writer.
    ChannelFilerHooksInstall();
    // The object layer works on the editing layer's current-entity record; the editing layer reaches the
    // application through its hook record.
    CurrentEntityHooksInstall();
    EditingServicesInstall();
    // Text drawing, shapes and tolerance frames find and load their fonts through the font files; the
    // editing layer resizes the per-style font tables through them.
    FontFilesInstall();
    TextStyleServices styles = TextStyleServicesSet(TextStyleServices{});
    styles.fontFileFind = &StyleFontFileFind;
    TextStyleServicesSet(styles);
    // The exchange import loads the style fonts, requires a current viewport and records its handle
    // translations in the command layer's table.
    ExchangeImportHooks import = ExchangeImportHooksInstall(ExchangeImportHooks{});
    import.loadTextStyleFonts = &ImportTextStyleFontsLoad;
    import.requireViewportDisplay = &ImportViewportRequire;
    ExchangeImportHooksInstall(import);
    HandleTranslationInstall();
    // A block read from an exchange file loads the fonts of every text style.
    InsertFontsLoadSet(&TextStyleFontsLoadAll);
    // The interchange export and import commands: the drawing's name as the file prompts' default, the
    // prompt echo, and a new drawing made current with its spaces and checked as a session checks it.
    ExchangeCommandHooks exchange{};
    exchange.drawingName = &ExchangeDefaultName;
    exchange.echoPrompts = &ShouldEchoPrompts;
    exchange.makeCurrent = &ImportedDrawingMakeCurrent;
    exchange.detachCurrent = &AppDrawingDatabaseDetach;
    ExchangeCommandHooksInstall(exchange);
    // The display device binding: the headless driver, the regeneration of all viewports, the guarded engine
    // service of the request channel and the drawing operations' display start.
    DisplayBindingInstall();
    // The current drawing is made, destroyed and answered by the application; the drawing load makes
    // the drawings it reads current through it.
    CurrentDatabaseServicesInstall();
    // The input reads standard input and scripts, asks the session for lines and file names and the
    // commands for the space switches.
    ConsoleInputInstall();
    InputSessionServicesInstall();
    ViewportSettingsInstall();
    // Requests served for programs save and restore the input state around them.
    InputStateSaveInstall();
    // The core's state block; a drawing-state push resets the vector output.
    DrawStateStacksInstall();
    // The table of editor events programs subscribe to (the programming side sets the delivery).
    EditorEventTableSetUp(nullptr);
    // Associative hatches: the pending set and the module's notifiers on editor events 11, 13, 9, 8, 4, 1.
    HatchAssocStart();
    // Undo reaches the application's input-source flags, script state and the running command's name.
    UndoServicesInstall();
    // The session loop answers the display's session state, command activity and input mode.
    SessionLoopServicesInstall();
    // The application's run loop reaches the sessions, unless the host put a loop of its own in place.
    const AppCommandLoopFn heldLoop = AppCommandLoopSet(nullptr);
    AppCommandLoopSet(heldLoop ? heldLoop : &ProgramCommandLoop);
    // The rename, purge and limits commands read through the command line and reach the display; the
    // geometry library's space bounds read the limits.
    TableCommandServicesInstall();
    LimitsInstall();
    PurgeInstall();
    // The ellipse command makes its entity through the modelling layer; the display reads the user
    // coordinate system of the current space from the drawing's settings, and undo of a frame reruns the
    // transforms.
    EllipseCreateInstall();
    // EXPLODE breaks regions, solids and bodies into their pieces through the modelling layer.
    CurveCutInstall();
    // FILLET and CHAMFER hand a picked solid's edges to the modelling layer.
    DraftingHooksInstall();
    // SPLINEEDIT echoes its refusals as prompts are echoed and shows the control frame by the drawing.
    SplineEditHooks splineEdit;
    splineEdit.echoPrompts = &InputShouldEchoPrompts;
    splineEdit.controlFrame = &SplineControlFrameSetting;
    SplineEditHooksSet(splineEdit);
    UcsCommandsInstall();
    // SHADE renders into the current view through the banded renderer.
    ViewPointInstall();
    // Groups reach the group dictionary, the selection sets and the entity load of the editing layer;
    // changed entities are collected for the command end's redraw.
    GroupsInstall();
    // The drawing's extents grow as entities are added, changed and unerased, and go stale on an erase.
    DrawingExtentsInstall();
    // Leaders follow their annotations through the deferred-update service the command loop runs.
    DeferredUpdateServiceInstall();
    ObjectModelFamilyInstall();
    ObjectModelFamilyRun();
    // The public classes' notices (erase, cancel, hand-over, filing) reach the public objects.
    ApiObjectClassesRegister();
    // The ellipse and spline makers are keyed by the class descriptors the family run registered.
    ModelEntityMakersInstall();
    ModelEntityServices model;
    model.dragActive = &ModelDragActive;
    model.pointWorldToUcs = &ModelPointToUcs;
    model.vectorWorldToUcs = &ModelVectorToUcs;
    model.cacheSetting = &ModelCacheFilingSetting;
    model.silhouetteSetting = &ModelSilhouettesSetting;
    ModelEntityServicesSet(model);
    SupportClassesRegister();
    LateClassRegister();
    // The graphics classes, the two drawing contexts and the registered graphics factory.
    GraphicsStartup();
    ModuleTableLoadAtStartup();
    // The named tree store with its in-memory root (environment values), the saver of its roots, and the
    // configuration blocks' hooks in their least forms: no descriptor tables yet, a file check that passes,
    // no device configuration step, errors on the console.
    TreeStoreStart();
    TreeRootSaverSet(&TreeRootWrite);
    ConfigBlockHooksSet(ConfigBlockHooksLeast());
    // The fatal-error exit's report, console output with paging behind ConsolePutChar, and the named
    // settings.
    FatalExitInstall();
    // The fatal exit releases the 32 device-channel slots and the output devices' drivers (the device
    // link's last release comes with the link).
    FatalSideCleanups sides = FatalSideCleanupsGet();
    sides.slotsRelease = &SlotRelease;
    sides.outputDevicesReleaseAll = &OutputDevicesReleaseAll;
    FatalSideCleanupsSet(sides);
    // Filed texts and new drawings take the session's code page (its index in the message file's list).
    FilerSetCurrentCodePageHook(&CodePageByte);
    ConsoleOutputInstall();
    SettingsInstall();
    // The view-change regeneration reads the session's command depth and script state; the regeneration's
    // entity passes leave out the viewports in which an entity's layer is frozen.
    ViewRegenSources viewRegen;
    viewRegen.commandDepth = [] { return CommandStackDepth(); };
    viewRegen.scriptState = [] { return static_cast<int>(ScriptState()); };
    ViewRegenSourcesSet(viewRegen);
    RegenLayerCallbackSet(&RegenViewportsForLayer);
    // The current dimension variables: undo region, the dimension services of leaders, tolerance frames and
    // new dimensions, and the header copy's fill before a save and load when a drawing becomes current
    // (after CurrentDatabaseServicesInstall, whose hooks it chains).
    DimVarsServicesInstall();
    // The dimension picture: the rebuild of picture blocks (dimension services and the append step's hooks),
    // child styles, the effective scale, the angular picture's pieces and the linear layout's helpers.
    DimPictureServicesInstall();
    // Symbol names: the name test of every table, and the texts' conversion to the drawing's code page.
    SymbolNamesInstall();
    // The drawing's pictures for other programs come from the output writers (SVG and PNG).
    DrawingPictureRenderSet(&OutputPictureRender);
    // The dimensioning mode's session services, the variable listing of leaders and frames, and the frames'
    // override apply.
    DimModeSessionInstall();
    // The dimension creation and text-editing sub-commands of the dimensioning mode.
    DimCreateCommandsInstall();
    // The status report's session services (script flags, drawing path, report file, prompt echo).
    StatusReportSessionInstall();
    DimVarCommandsInstall();
    DimStyleCommandsInstall();
    // The command lookup takes aliases, external commands and autoloaded programs from the support files.
    SupportFilesInstall();
    // Output devices and plotting: the configuration file and start-up state for the device configuration,
    // the driver search, and the plot loop for the plot command.
    PlotDeviceServicesInstall();
    // Alerts show in the program's message boxes; the stream run loads and flushes the configuration blocks;
    // the display's, the support files' and the programs' alerts reach them.
    AlertsInstall();
    // Typed distances with a unit suffix go through the unit conversion file (found on first use).
    UnitFileInstall();
    SessionCommandServicesInstall();
    // The menu files build their tool bars' models through the frame menus.
    MenuWindowHooks menuWindow = MenuWindowHooksSet(MenuWindowHooks{});
    menuWindow.toolBarBuild = &ToolBarBuildHook;
    MenuWindowHooksSet(menuWindow);
}

void ProgramStop() {
    TimeCommandServicesRemove();
    FilerSetCurrentCodePageHook(nullptr);
    ObjectAuditHookSet(nullptr);
    HatchAssocStop();
    SymbolNamesRemove();
    AlertsRemove();
    UnitExprParseHookSet(nullptr);
    UnitFileClose();
    // The drivers go while their close is still installed.
    DeviceDriversUnload();
    PlotDeviceServicesRemove();
    // The support files' lists and hooks go first.
    SupportFilesEnd();
    MenuWindowHooksSet(MenuWindowHooks{});
    CommandDefinitionHooksSet(CommandDefinitionHooks{});
    SupportDirectoriesUse(nullptr);
    FileNamePromptReset();
    RegenLayerCallbackSet(nullptr);
    ViewRegenSourcesSet(ViewRegenSources{});
    SettingLookupSet(nullptr);
    AuditReportSettingHookSet(nullptr);
    ConsoleOutputRemove();
    FatalExitRemove();
    ConfigFileClose();
    TreeStoreStop();
    // What ProgramStart installed here goes in reverse order; the services' own removals follow.
    ModelEntityServicesSet(ModelEntityServices{});
    ExchangeImportHooksInstall(ExchangeImportHooks{});
    DisplayBindingRemove();
    BlockMarkerMakeHookSet(nullptr);
    ObjectEntityTranslateSet(nullptr);
    SnapObjectEntityHookSet(nullptr);
    MarkerIndexServicesSet(MarkerIndexServices{});
    MarkerIndexClear();
    LinetypeElementSeamSet(nullptr);
    GroupsRemove();
    DrawingExtentsRemove();
    ModuleManagerCall(ModuleCall::kUnloadAll);
    ObjectRecordWriterMakerSet(nullptr);
    MlineHeldPieceRelease();
    ProgramChannelShutdown();
    ObjectModelShutdown();
    GraphicsShutdown();
    PagingShutdown();
    LateServiceDelete();
    WindowServicesDelete();
    DeferredUpdateServiceRemove();
    TopoServiceRemove();
    ServicesShutdown();
    RegistryShutdown();
    DefaultPoolDestroy();
    PoolAllocatorStop();
    MemSetMessageLookup(nullptr);
    StreamMessageLookupSet(nullptr);
}

}  // namespace drafter
