// The seam census (seam_census.h): one row per hook setter and per hook-record member whose state differs
// from its record's. The probes read a seam back without changing it: a setter that answers the previous
// hook is given an empty one and then its previous one again.
#include "app/seam_census.h"
#include "app/command_dispatch.h"
#include "app/program_interpreter.h"
#include "programming/interp/app_hosting.h"
#include "programming/interp/request_loop.h"

#include <cstring>
#include <type_traits>

#include "app/application.h"
#include "app/colour_chooser.h"
#include "app/frame_commands.h"
#include "app/work_budget.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "commands/session/pool_report.h"
#include "editing/older_format/older_format_open.h"
#include "app/display_binding.h"
#include "display/later_parts.h"
#include "drawingfile/file_version.h"
#include "app/engine_startup.h"
#include "app/fatal_exit.h"
#include "programming/api/app_connection.h"
#include "programming/channel/server.h"
#include "app/window_helpers.h"
#include "app/menus/screen_menu.h"
#include "app/command_entry.h"
#include "database/api/api_geometry.h"
#include "database/core/object_open.h"
#include "database/filing/filer.h"
#include "foundation/pool.h"
#include "geometry/transform34.h"
#include "app/support/config_blocks.h"
#include "app/plot_device_services.h"
#include "commands/dialogs/colour_dialogs.h"
#include "commands/common/command_utils.h"
#include "commands/plot/device_config.h"
#include "commands/plot/plot_loop.h"
#include "devices/device_list.h"
#include "devices/key_queue.h"
#include "devices/plot_image.h"
#include "app/support/draw_state_stacks.h"
#include "app/support/support_files.h"
#include "app/services/file_name_prompt.h"
#include "app/menus/menu_files.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/modify/prompt_pick_edit.h"
#include "commands/dialogs/alerts.h"
#include "commands/session/audit.h"
#include "commands/display/tablet_menu.h"
#include "commands/common/unit_file.h"
#include "commands/dimensions/dim_angular.h"
#include "commands/common/distance_angle_text.h"
#include "commands/display/segment_output.h"
#include "commands/plot/session_commands.h"
#include "commands/plot/plot_dialog.h"
#include "commands/view/settings_dialogs.h"
#include "app/session_command_services.h"
#include "commands/view/view_regen.h"
#include "commands/view/view_point.h"
#include "commands/view/capture_callbacks.h"
#include "commands/session/style_frame_time.h"
#include "commands/view/slides.h"
#include "app/change_marks.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/def_load.h"
#include "commands/modify/fillet_chamfer.h"
#include "database/core/group_membership.h"
#include "database/core/object_model.h"
#include "database/core/object_record.h"
#include "database/core/object_services.h"
#include "database/core/open_helpers.h"
#include "database/entity/entity_access.h"
#include "database/entity/entity_access_data.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/entity/model_measures.h"
#include "database/filing/callback_part.h"
#include "database/filing/display_list_segment.h"
#include "database/filing/memory_filer.h"
#include "database/filing/sorted_pages.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "display/annotation_primitives.h"
#include "display/capture/banded_raster.h"
#include "display/capture/scan_engine.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/entity_draw.h"
#include "display/entity_primitives.h"
#include "display/fonts/font_context.h"
#include "display/fonts/shape_font_file.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"
#include "display/highlight_control.h"
#include "display/list_request.h"
#include "display/regen.h"
#include "display/window_hooks.h"
#include "drawingfile/callback_part_write.h"
#include "drawingfile/copy_to_new.h"
#include "drawingfile/drawing_load.h"
#include "editing/database_session.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_chain.h"
#include "editing/exchange_import.h"
#include "editing/face_output.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/object_entity_draw.h"
#include "editing/object_entity_ops.h"
#include "editing/object_lists.h"
#include "editing/older_format/older_format_command.h"
#include "editing/pick_info.h"
#include "editing/selection_set.h"
#include "editing/typed_value_filers.h"
#include "editing/undo_log.h"
#include "editing/viewport_sets.h"
#include "editing/viewport_words.h"
#include "devices/picture_render.h"
#include "entities/container_items.h"
#include "entities/dimension.h"
#include "entities/ext_data_audit.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/formatted_text_editor.h"
#include "entities/formatted_text/formatted_text_parser.h"
#include "entities/formatted_text/run_metrics.h"
#include "entities/geometry_helpers.h"
#include "entities/leader.h"
#include "entities/multiline.h"
#include "entities/ole_frame.h"
#include "entities/ray.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "database/tables/table_record_filing.h"
#include "commands/common/symbol_names.h"
#include "commands/session/sysvar_command.h"
#include "entities/tolerance_frame.h"
#include "entities/viewport_entity.h"
#include "foundation/class_families.h"
#include "commands/exchange/exchange_export.h"
#include "commands/modify/insert_support.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/view/status_report.h"
#include "foundation/format.h"
#include "foundation/lock_file.h"
#include "foundation/memory.h"
#include "foundation/module_table.h"
#include "foundation/service_hub.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/small_services.h"
#include "foundation/tree_store.h"
#include "foundation/unit_format.h"
#include "geometry/view_services.h"
#include "input/object_select.h"
#include "input/object_snap.h"
#include "input/pick_query.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "modelling/entities/model_services.h"

namespace drafter {

namespace {

// Answers 1 when the record differs from a freshly made one of its type and 0 when it matches, so
// one template serves the records of many subsystems without naming their members. HeldRecord
// hands it the record its setter gave back, and HeldGetRecord hands it what the getter answers.
// The parameter is a const reference, so a named record and a temporary both bind. The answer is
// for the record as a whole: 1 says that something in it is set, not which member, and for that
// the census has the member probes further down.
template <typename Record>
int NonEmpty(const Record& record) {
    // The braces value-initialise the record, so plain pointer members start null, and a member
    // with an initialiser of its own starts at that default. A record still at its defaults
    // therefore counts as empty. The setter probes empty a seam with the same expression,
    // Record{}, so what they leave in place between their two calls is what this comparison calls
    // empty.
    const Record empty{};
    // The whole object is compared by its bytes, so a member added to a record later is covered
    // without a change here, and a number or a data pointer counts as much as a function pointer.
    // With two hooks, the first null and the second set, the bytes differ and the answer is 1;
    // with both null they match and it is 0. The comparison looks at the pointers' values and does
    // not follow them, so Record has to be a plain type whose bytes are its state.
    return std::memcmp(&record, &empty, sizeof record) != 0 ? 1 : 0;
}
// A setter of a pointer that answers the previous one.
template <auto Set>
int HeldExchange() {
    // The setter is the way to read such a seam: giving it null makes it answer what it held. From
    // here until the next call the seam is empty, so nothing may run through the hook in between,
    // from another thread or otherwise. The setter is a template argument, which gives each seam a
    // probe function of its own that takes no arguments and can sit in the table as a plain
    // address. Because the argument is deduced, the setter must not be overloaded, and its
    // parameter must accept null.
    const auto old = Set(nullptr);
    // Puts the previous hook back. Without this call, asking about a seam would uninstall it, and
    // the program would go on with the hook's null behaviour. An empty seam goes the same road:
    // the first call answers null and this one stores null again. The value that this second call
    // answers is the null stored a moment ago, so it is dropped.
    Set(old);
    // The answer rests on the value kept from the first call. For a seam that holds hook H, the
    // first call answers H, the second stores H again and the result is 1; for an empty seam, old
    // is null and the result is 0. It tells that some hook was held, not which one, so a hook put
    // in by an installer other than the one the row names still gives 1.
    return old != nullptr ? 1 : 0;
}
// A setter of a record that answers the previous one: some member set.
template <auto Set>
int HeldRecord() {
    using Record = std::remove_cvref_t<decltype(Set({}))>;
    // The setter swaps the record as a whole, so all its hooks are out of place until the next
    // line. Record is the setter's return type with const and reference removed, which makes old a
    // copy of its own that the emptied seam cannot change. The setter must therefore take and
    // answer the same record type, and the record must be one that can be made from empty braces
    // and copied.
    const Record old = Set(Record{});
    // The record goes back whole, because its members may come from several installers: the rows
    // of EntityAppendHooksSet name ViewportListInstall, DimVarsServicesInstall and
    // DimPictureServicesInstall for one record. Giving back a part of it would silently drop the
    // hooks of the others. It is done before the comparison, which keeps the time the seam stands
    // empty down to the two calls.
    Set(old);
    // One member set is enough for 1. A record can thus answer 1 here while a row for one of its
    // members answers 0: EntityAppendHooksSet is listed as installed, while
    // EntityAppendHooks.appended, a member of the same record, is listed as waiting. Where such a
    // difference matters, the member needs a row and a probe of its own.
    return NonEmpty(old);
}
// The probe for a seam that has a getter for its pointer. It calls the getter once and writes
// nothing, so unlike HeldExchange it never leaves the seam empty, and it needs no second call to
// put anything back. DeviceLinkEntryGet and FrameFileDialogRunnerGet are read this way. The getter
// must be callable without arguments, and its result must be comparable with null.
template <auto Get>
int HeldGetPointer() {
    // The pointer is compared and not called or followed, so asking does not run the hook. The
    // result is turned into 1 or 0 because the probes share one signature, a function without
    // arguments that answers an int, and so fit the same column of the table.
    return Get() != nullptr ? 1 : 0;
}
// The probe for a record that a getter hands out. It is the better choice where both a getter and
// a setter exist, because the hooks stay in place while it looks: DimensionServicesSet, for
// example, is probed through DimensionServicesGet. In its row the census name is the setter's and
// the probe's argument is the getter, so the two names differ on purpose. As with HeldRecord, one
// member set is enough for 1.
template <auto Get>
int HeldGetRecord() {
    // NonEmpty deduces the record type from the call, so the getter may answer a value or a
    // reference, and no type has to be worked out here as the setter probes do. A record answered
    // by value lives until the end of this statement, which is long enough for the comparison.
    return NonEmpty(Get());
}
// One member of a record.
template <auto Set, auto Member>
int HeldMember() {
    using Record = std::remove_cvref_t<decltype(Set({}))>;
    // Reading one member this way still empties the whole record, since the setter takes nothing
    // smaller. The other hooks of the record are out of place too until the next line, so the rule
    // of HeldExchange holds for all of them: nothing may run through the record between the two
    // calls. Rows for several members of one record repeat this exchange once per row.
    const Record old = Set(Record{});
    // All members go back, not just the one asked about. For EntityAppendHooks.highlightControl,
    // putting back that member alone would lose dimOverridesWrite, which another installer placed
    // in the same record.
    Set(old);
    // Picks the member out of the saved copy, after the seam has been restored. This is what lets
    // one record hold both finished and waiting parts: for EntityAppendHooks the answer for
    // highlightControl does not depend on whether appended is set. Member is a pointer to a member
    // of Record, given at compile time, so a renamed or removed member stops the build at its row
    // instead of leaving a stale text. The member must be comparable with null, which leaves out
    // members that are plain numbers.
    return old.*Member != nullptr ? 1 : 0;
}
// The member probe for records with a getter, such as DimensionServicesGet, HeaderLegacyHooksGet
// and FatalSideCleanupsGet. It changes nothing, so it can be asked again and again without taking
// the record's other hooks out of place. In a row's name the part before the dot is a label for
// the reader; the code follows the two template arguments, so a wrong member there would give the
// answer for another hook under this name.
template <auto Get, auto Member>
int HeldGetMember() {
    // The call binds more tightly than the member access, so the getter runs first and the member
    // is taken from its result, without further parentheses. If the getter answers by value, the
    // temporary lives until the comparison is done. The hook itself is not called.
    return Get().*Member != nullptr ? 1 : 0;
}

// The later issues by title (see SeamCensusLaterIssues).
const char* const kLaterIssues[] = {
    "Opening, importing, regenerating and selecting at the speed they had or were asked for",
    "Menu entry texts, item states and menu swaps",
    "Menu file loading, help, menu export and compile driver",
    "Drawing names and file prompts, configuration items, display set-up, task checks",
    "Small-caption tool window, tool panel layout, dock bars",
    "Control-bar docking, tool-window dragging, panel creation and tips",
    "Tool-bar windows, tool-bar settings, snap sizing",
    "Text window, docked console bar, frame menu handlers",
    "Layer, colour and linetype controls",
    "Plotting and display colours",
    "Typed-value interface frame and input entries",
    "Dialog definition store and language",
    "Programmable dialogs: tiles, requests, stack and entries",
    "Command text queue, bitmap files, picture previews",
    "Entities, symbol tables and entity lists for programs",
    "Selection sets, conversions and display for programs",
    "Device link, shared mailbox, system-value entries",
    "Plug-in modules, dictionary methods, application entries, listings",
    "Curve fillets and tangents, curve cutting, spline command",
    "Construction line and ray commands, fillet and chamfer of object curves",
    "Multiline style dialog, style library and drawing command",
    "Multiline style sub-dialogs with preview, multiline edit tools",
    "Toolbar objects and items of menu documents",
    "Toolbar data records, buttons, registry and the toolbar command",
    "Bilevel bitmaps, TIFF and Encapsulated PostScript export",
    "Custom tab control, small-caption frames, tool tips",
    "Preferences dialog and choosers",
    "Console panes, window and profile helpers",
    "File-name dialog, preview browser, directory walker, template controls",
    "Drag tracker, Toolbars dialog, Customize dialog",
    "Toolbar pointer handling, rearranging, export",
    "Embedded object item and server data formats",
    "Embedded objects in the view, paste, import and export by type",
    "Image renderer, bitmap and metafile targets, image export, metafile import",
    "Surface view window, cursor and pick",
    "Surface frame, small window classes, font and multi-line text dialogs",
    "Button image editor and toolbar properties window",
    "Menu-group dialog, multi-line text editor dialog, start-up services, view box",
    "The test build within 20 minutes on two cores again, and kept there as the last Parts land",
};

// A row holds the seam's name, its state, a text and a probe or null. For kInstalled the text
// names the installer, for kValue it says what null or the value means, and for kWaiting it begins
// with a title from kLaterIssues. One title, that of the programmable dialogs, holds a colon
// itself, so the title does not end at the first colon. A null probe means the state rests on the
// row's word. When a waiting hook gets its installer, change state and text together. A dotted
// name stands for one member and needs its own row when its state differs from its record's.
const SeamRow kSeamCensus[] = {
    // ---- Installed by the program ------------------------------------------------------------
    {"ActiveSpaceHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"AnnotationPrimitivesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ApiObjectNoticesSet", SeamState::kInstalled, "ApiObjectClassesRegister (InstallPublicNotices)",
     &HeldGetRecord<&ApiObjectNoticesGet>},
    {"AppPoolErrorHandlerInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"FatalSideCleanupsSet.slotsRelease", SeamState::kInstalled,
     "ProgramStart: SlotRelease (the 32 device-channel slots)",
     &HeldGetMember<&FatalSideCleanupsGet, &FatalSideCleanups::slotsRelease>},
    {"FatalSideCleanupsSet.outputDevicesReleaseAll", SeamState::kInstalled,
     "ProgramStart: OutputDevicesReleaseAll (DeviceDriversUnload: every device's driver unloaded)",
     &HeldGetMember<&FatalSideCleanupsGet, &FatalSideCleanups::outputDevicesReleaseAll>},
    // Filed texts and new drawings: the session's code page.
    {"FilerSetCurrentCodePageHook", SeamState::kInstalled, "ProgramStart (CodePageByte: the session's code page)",
     &HeldExchange<&FilerSetCurrentCodePageHook>},
    {"BandedRasterServicesSet", SeamState::kInstalled, "ViewPointInstall (the current view as the raster device)",
     &HeldGetRecord<&BandedRasterServicesGet>},
    {"ViewPointInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ArcDisplayInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"AuditInfoInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"AuditInfoMakerInstall", SeamState::kInstalled, "AuditInfoInstall",
     &HeldExchange<&AuditInfoMakerInstall>},
    {"AuditCommandServicesSet", SeamState::kInstalled, "AuditInstall", &HeldRecord<&AuditCommandServicesSet>},
    {"AuditInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"AuditReportSettingHookSet", SeamState::kInstalled, "ProgramStart",
     &HeldExchange<&AuditReportSettingHookSet>},
    {"BlockMarkerMakeHookSet", SeamState::kInstalled, "ProgramStart", &HeldExchange<&BlockMarkerMakeHookSet>},
    {"BodyClassesRegisterHookSet", SeamState::kInstalled, "ModellingHooksInstall",
     &HeldExchange<&BodyClassesRegisterHookSet>},
    {"ChannelFilerHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ClassMapEnsureHookSet", SeamState::kInstalled,
     "DatabaseImplHooksInstall, when the first drawing is made", nullptr},
    {"ClassRecordsReadHookSet", SeamState::kInstalled, "FileLayoutHooksInstall",
     &HeldExchange<&ClassRecordsReadHookSet>},
    {"ComponentMatrixIdentityHookSet", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ConfigBlockHooksSet", SeamState::kInstalled,
     "ProgramStart (least forms: no descriptor tables yet, a file check that passes, no device step)",
     nullptr},
    {"ConsoleInputInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    // The fatal exit, console output and settings of the session.
    {"ConsoleOutputInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    // Symbol names: the tables' name test and the texts' conversion to the drawing's code page.
    {"SymbolNamesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"SysVarCommandServicesSet", SeamState::kInstalled,
     "SessionCommandServicesInstall (the variable table, the guarded engine call, status items, UCS points)",
     &HeldGetRecord<&SysVarCommandServicesGet>},
    {"NameIsValidHookSet", SeamState::kInstalled, "SymbolNamesInstall (SymbolNameIsValid)",
     &HeldExchange<&NameIsValidHookSet>},
    {"ConvertTextInPlaceHookSet", SeamState::kInstalled,
     "SymbolNamesInstall (ConvertTextToDrawingPage: the current code page to the drawing's)",
     &HeldExchange<&ConvertTextInPlaceHookSet>},
    {"DimensionServices.convertTextInPlace", SeamState::kInstalled, "SymbolNamesInstall (ConvertTextToDrawingPage)",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::convertTextInPlace>},
    {"ConsolePagingHooksSet", SeamState::kInstalled, "ConsoleOutputInstall", nullptr},
    {"ConsoleWriterSet", SeamState::kInstalled,
     "ConsoleOutputInstall (paging over the writer in place; the window side may install its echo first)",
     nullptr},
    {"FatalExitInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"FatalReporterSet", SeamState::kInstalled, "FatalExitInstall", nullptr},
    {"SettingLookupSet", SeamState::kInstalled, "SettingsInstall", nullptr},
    {"SettingsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"CopyToNewServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"CopyToNewViewportNumberSetHookSet", SeamState::kInstalled, "ProgramStart",
     &HeldExchange<&CopyToNewViewportNumberSetHookSet>},
    {"CsgKernelInstall", SeamState::kInstalled, "KernelStartup, run by ObjectModelFamilyRun", nullptr},
    {"CurrentDatabaseHookSet", SeamState::kInstalled, "CurrentDatabaseServicesInstall",
     &HeldExchange<&CurrentDatabaseHookSet>},
    {"CurrentDatabaseServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"CurrentDatabaseSetHookSet", SeamState::kInstalled, "CurrentDatabaseServicesInstall",
     &HeldExchange<&CurrentDatabaseSetHookSet>},
    {"CurrentEntityHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"CurrentObjectNotifyHookSet", SeamState::kInstalled, "CurrentEntityHooksInstall",
     &HeldExchange<&CurrentObjectNotifyHookSet>},
    {"DatabaseFileServicesSet", SeamState::kInstalled, "CopyToNewServicesInstall",
     &HeldRecord<&DatabaseFileServicesSet>},
    {"DatabaseImplHooksInstall", SeamState::kInstalled, "the first drawing made (the database constructor)",
     nullptr},
    {"DeferredUpdateServiceInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DialogConsoleRunnerInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DialogHelpShowSet", SeamState::kInstalled, "ProgramStart (the support-file loader shows the topic)", nullptr},
    {"ColourDialogsSessionInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"MenuChoiceServicesSet", SeamState::kInstalled, "ColourDialogsSessionInstall (the session's menu set)",
     &HeldRecord<&MenuChoiceServicesSet>},
    {"DialogServicesSet", SeamState::kInstalled, "DialogConsoleRunnerInstall (the window side and the interpreter "
     "replace it)", &HeldRecord<&DialogServicesSet>},
    {"DimensionMakersInstall", SeamState::kInstalled, "EntityMakersInstall", nullptr},
    {"DimensionServicesSet", SeamState::kInstalled, "DimVarsServicesInstall (the style and override services)",
     &HeldGetRecord<&DimensionServicesGet>},
    {"DimVarsServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DimPictureServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DrawingPictureRenderSet", SeamState::kInstalled, "ProgramStart (the output writers' OutputPictureRender)",
     &HeldExchange<&DrawingPictureRenderSet>},
    {"DimModeSessionInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DimModeServicesSet", SeamState::kInstalled, "DimModeSessionInstall", &HeldRecord<&DimModeServicesSet>},
    {"StatusReportSessionInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"StatusReportServicesSet", SeamState::kInstalled, "StatusReportSessionInstall",
     &HeldRecord<&StatusReportServicesSet>},
    {"OutputClipboardSet", SeamState::kValue,
     "the window host's input layer installs the window's clipboard (CommandTextQtInstall: the picture's SVG "
     "text as the clipboard's text); the console host has none (null: OUTPUT's third kind says so)",
     nullptr},
    {"DimCreateCommandsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DimSubCommandHandlerSet", SeamState::kInstalled,
     "DimCreateCommandsInstall (the creation and text-editing handlers)", nullptr},
    {"DimVarCommandsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DimStyleCommandsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DisplayListInstall", SeamState::kInstalled, "ViewportListInstall", nullptr},
    {"DisplayListStateHooksSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&DisplayListStateHooksSet>},
    {"DisplayServicesSet", SeamState::kInstalled, "ScreenClipServicesInstall",
     &HeldRecord<&DisplayServicesSet>},
    {"DisplayServicesSet.ucsRecordSelect", SeamState::kInstalled,
     "UcsCommandsInstall (UcsRecordSelect: the paper grid reads the paper frame)",
     &HeldGetMember<&DisplayServicesGet, &DisplayServices::ucsRecordSelect>},
    {"DrawStateResetSet", SeamState::kInstalled, "DrawStateStacksInstall", &HeldExchange<&DrawStateResetSet>},
    {"DrawStateStacksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"StateBlockSeamsSet", SeamState::kInstalled, "DrawStateStacksInstall", nullptr},
    {"DrawingDatabaseDestroyHookSet", SeamState::kInstalled, "CurrentDatabaseServicesInstall",
     &HeldExchange<&DrawingDatabaseDestroyHookSet>},
    {"DrawingExtentsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DrawingLoadHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DrawingLoadServicesSet", SeamState::kInstalled, "CurrentDatabaseServicesInstall",
     &HeldRecord<&DrawingLoadServicesSet>},
    {"EditingAppHooksInstall", SeamState::kInstalled, "EditingServicesInstall",
     &HeldRecord<&EditingAppHooksInstall>},
    {"EditingDisplayHooksInstall", SeamState::kInstalled, "TableCommandServicesInstall",
     &HeldRecord<&EditingDisplayHooksInstall>},
    {"EditingInputHooksInstall", SeamState::kInstalled, "TableCommandServicesInstall",
     &HeldRecord<&EditingInputHooksInstall>},
    {"EditingServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    // The ellipse command's entity creation and the user coordinate system's display record and undo replay.
    {"EllipseCreateInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DraftingHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EllipseEntityCreateHookSet", SeamState::kInstalled, "EllipseCreateInstall", nullptr},
    {"CurveCutInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"UcsCommandsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EntityAppendHooks.highlightControl", SeamState::kInstalled,
     "HighlightControlInstall (ViewportListInstall)",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::highlightControl>},
    {"EntityAppendHooks.dimOverridesWrite", SeamState::kInstalled, "DimVarsServicesInstall",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::dimOverridesWrite>},
    {"EntityAppendHooksSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&EntityAppendHooksSet>},
    {"EntityBridgeInstall", SeamState::kInstalled, "CurrentEntityHooksInstall", nullptr},
    {"EntityChainHooksInstall", SeamState::kInstalled, "EntityChainServicesInstall",
     &HeldRecord<&EntityChainHooksInstall>},
    {"EntityChainServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EntityChangedHookSet", SeamState::kInstalled, "GroupsInstall", &HeldExchange<&EntityChangedHookSet>},
    {"EntityContainerHooks.displayRemove", SeamState::kInstalled,
     "HighlightControlInstall (ViewportListInstall)",
     &HeldMember<&EntityContainerHooksSet, &EntityContainerHooks::displayRemove>},
    {"EntityContainerHooksSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&EntityContainerHooksSet>},
    {"EntityExtentsHookSet", SeamState::kInstalled, "DrawingExtentsInstall",
     &HeldExchange<&EntityExtentsHookSet>},
    {"EntityCurveHooksSet", SeamState::kInstalled, "ArcDisplayInstall", &HeldRecord<&EntityCurveHooksSet>},
    {"EntityGroupInstall", SeamState::kInstalled, "EntityMakersInstall", nullptr},
    {"EntityGroupSeamsSet", SeamState::kInstalled, "CurrentEntityHooksInstall", nullptr},
    {"EntityIndexBoxQueryHooksSet", SeamState::kInstalled, "EntityIndexBoxQueryInstall",
     &HeldRecord<&EntityIndexBoxQueryHooksSet>},
    {"EntityIndexBoxQueryInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EntityIndexQueryHooksSet", SeamState::kInstalled, "EntityIndexQueryInstall",
     &HeldRecord<&EntityIndexQueryHooksSet>},
    {"EntityIndexQueryInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EntityIndexHooksSet", SeamState::kInstalled, "EntityIndexInstall", &HeldRecord<&EntityIndexHooksSet>},
    {"EntityIndexInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EntityLinetypedSegmentDrawSet", SeamState::kInstalled, "SegmentDrawInstall",
     &HeldExchange<&EntityLinetypedSegmentDrawSet>},
    {"EntityMakersInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EntityPrimitiveSet", SeamState::kInstalled, "EntityPrimitivesInstall", nullptr},
    {"EntityPrimitivesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"EntityPublicDrawSet", SeamState::kInstalled, "ProxyHooksInstall", &HeldExchange<&EntityPublicDrawSet>},
    {"EntityRecordBridgeHookSet", SeamState::kInstalled, "CurrentEntityHooksInstall",
     &HeldRecord<&EntityRecordBridgeHookSet>},
    {"EntitySegmentDrawSet", SeamState::kInstalled, "SegmentDrawInstall",
     &HeldExchange<&EntitySegmentDrawSet>},
    {"EntitySegmentServicesSet", SeamState::kInstalled, "SegmentServicesInstall", nullptr},
    {"EntityServicesInstall", SeamState::kInstalled, "LegacyTablesInstall", nullptr},
    {"ExchangeImportHooks.handleTranslationAdd", SeamState::kInstalled, "HandleTranslationInstall",
     &HeldMember<&ExchangeImportHooksInstall, &ExchangeImportHooks::handleTranslationAdd>},
    {"ExchangeImportHooks.loadTextStyleFonts", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ExchangeImportHooksInstall, &ExchangeImportHooks::loadTextStyleFonts>},
    {"InsertFontsLoadSet", SeamState::kInstalled, "ProgramStart", &HeldExchange<&InsertFontsLoadSet>},
    {"InsertObjectExplodeSet", SeamState::kInstalled, "CurveCutInstall", &HeldExchange<&InsertObjectExplodeSet>},
    {"ExchangeImportHooks.requireViewportDisplay", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ExchangeImportHooksInstall, &ExchangeImportHooks::requireViewportDisplay>},
    {"ExchangeCommandHooksInstall", SeamState::kInstalled, "ProgramStart",
     &HeldRecord<&ExchangeCommandHooksInstall>},
    {"ExchangeCommandHooks.drawingName", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ExchangeCommandHooksInstall, &ExchangeCommandHooks::drawingName>},
    {"ExchangeCommandHooks.echoPrompts", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ExchangeCommandHooksInstall, &ExchangeCommandHooks::echoPrompts>},
    {"ExchangeCommandHooks.makeCurrent", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ExchangeCommandHooksInstall, &ExchangeCommandHooks::makeCurrent>},
    {"ExchangeCommandHooks.detachCurrent", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ExchangeCommandHooksInstall, &ExchangeCommandHooks::detachCurrent>},
    {"ExchangeImportHooksInstall", SeamState::kInstalled, "ProgramStart",
     &HeldRecord<&ExchangeImportHooksInstall>},
    {"ExtDataFilingHooksSet", SeamState::kInstalled, "ExtDataHooksInstall", nullptr},
    {"ExtDataHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ExtDataListHooksInstall", SeamState::kInstalled, "CurrentEntityHooksInstall", nullptr},
    {"ExtDataStreamHooksSet", SeamState::kInstalled, "CurrentEntityHooksInstall", nullptr},
    {"ExtraSectionReadHookSet", SeamState::kInstalled, "FileLayoutHooksInstall",
     &HeldExchange<&ExtraSectionReadHookSet>},
    {"FaceDisplayInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"FaceOutputHooksInstall", SeamState::kInstalled, "FaceDisplayInstall",
     &HeldRecord<&FaceOutputHooksInstall>},
    {"FileHeaderReadHookSet", SeamState::kInstalled, "FileLayoutHooksInstall",
     &HeldExchange<&FileHeaderReadHookSet>},
    {"FileLayoutHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    // Drawing open, save and end: the older header read of the version detection.
    {"DrawingOperationsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"OlderHeaderReadHookSet", SeamState::kInstalled, "DrawingOperationsInstall",
     &HeldExchange<&OlderHeaderReadHookSet>},
    // The display device binding: the headless driver entry, the viewports' regeneration, the guarded engine
    // service of the request channel and the drawing operations' display start.
    {"DisplayBindingInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DisplayDriverEntrySet", SeamState::kInstalled, "DisplayBindingInstall",
     &HeldExchange<&DisplayDriverEntrySet>},
    {"DrawingOperationSeam.displayStart", SeamState::kInstalled, "DisplayBindingInstall",
     &HeldMember<&DrawingOperationSeamSet, &DrawingOperationSeam::displayStart>},
    {"RequestLoopServices.guardedEngineService", SeamState::kInstalled, "DisplayBindingInstall",
     &HeldMember<&RequestLoopServicesSet, &RequestLoopServices::guardedEngineService>},
    {"ViewportsRegenAllHookSet", SeamState::kInstalled, "DisplayBindingInstall",
     &HeldExchange<&ViewportsRegenAllHookSet>},
    {"FontCurrentEntityDrawSet", SeamState::kInstalled, "ProgramStart",
     &HeldExchange<&FontCurrentEntityDrawSet>},
    {"FontFilesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"FontLoaderServicesSet", SeamState::kInstalled, "FontFilesInstall", &HeldRecord<&FontLoaderServicesSet>},
    {"NameMapApplyHookSet", SeamState::kInstalled, "FontFilesInstall", nullptr},
    {"FontVectorOutputSet", SeamState::kInstalled, "ProgramStart", &HeldExchange<&FontVectorOutputSet>},
    {"ForgetCurrentDatabaseHookSet", SeamState::kInstalled, "CurrentEntityHooksInstall",
     &HeldExchange<&ForgetCurrentDatabaseHookSet>},
    {"FormatRealHookSet", SeamState::kInstalled, "UnitFormatInstall", &HeldExchange<&FormatRealHookSet>},
    {"FormattedTextDrawServicesSet", SeamState::kInstalled, "GraphicsSeamsInstall",
     &HeldRecord<&FormattedTextDrawServicesSet>},
    {"FourthTableCreateHookSet", SeamState::kInstalled, "NewDrawingHooksInstall",
     &HeldExchange<&FourthTableCreateHookSet>},
    {"GlyphContextMakerSet", SeamState::kInstalled, "TextDrawInstall", &HeldRecord<&GlyphContextMakerSet>},
    {"GraphicsContextServicesSet", SeamState::kInstalled, "ProgramStart",
     &HeldRecord<&GraphicsContextServicesSet>},
    {"GraphicsRecordInstall", SeamState::kInstalled, "GraphicsStartup", nullptr},
    {"GraphicsSeamsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"GridCommandServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"GroupServicesSet", SeamState::kInstalled, "GroupsInstall", &HeldRecord<&GroupServicesSet>},
    {"GroupCommandInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"GroupMembersCollectHookSet", SeamState::kInstalled, "GroupCommandInstall",
     &HeldExchange<&GroupMembersCollectHookSet>},
    {"GroupSelectionOptionSet", SeamState::kInstalled, "GroupCommandInstall",
     &HeldExchange<&GroupSelectionOptionSet>},
    {"GroupsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"HandleTranslationInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"OlderHeaderRecoveryInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"OlderFormatRecoverHookSet", SeamState::kInstalled, "OlderHeaderRecoveryInstall",
     &HeldExchange<&OlderFormatRecoverHookSet>},
    {"HeaderLegacyHooks.saveViewports", SeamState::kInstalled,
     "ViewportSettingsInstall (the display viewports; without them the step SettingsCopyInstall installed)",
     &HeldGetMember<&HeaderLegacyHooksGet, &HeaderLegacyHooks::saveViewports>},
    {"HeaderLegacyHooks.textStyleEntry", SeamState::kInstalled, "LegacyTablesInstall",
     &HeldGetMember<&HeaderLegacyHooksGet, &HeaderLegacyHooks::textStyleEntry>},
    {"HeaderLegacyHooksSet", SeamState::kInstalled, "LegacyTablesInstall",
     &HeldRecord<&HeaderLegacyHooksSet>},
    {"HighlightControlInstall", SeamState::kInstalled, "ViewportListInstall", nullptr},
    {"IdMapMakersInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"IdMappingMakersSet", SeamState::kInstalled, "IdMapMakersInstall", nullptr},
    {"IndexIdCacheLookupHookSet", SeamState::kInstalled, "LegacyTablesInstall",
     &HeldExchange<&IndexIdCacheLookupHookSet>},
    {"InitialContentsHookSet", SeamState::kInstalled, "NewDrawingHooksInstall",
     &HeldExchange<&InitialContentsHookSet>},
    {"InputCommandServices.undoRecordViewportList", SeamState::kInstalled, "ViewportSettingsInstall",
     nullptr},
    {"InputCommandServicesSet", SeamState::kInstalled, "ViewportSettingsInstall", nullptr},
    {"InputDeviceServicesSet", SeamState::kInstalled, "ConsoleInputInstall", nullptr},
    {"DisplayQueueKeyFetchSet", SeamState::kInstalled,
     "ConsoleInputInstall (standard input and queued command text); InputEventsInstall on the window host "
     "(the window's pump)",
     &HeldExchange<&DisplayQueueKeyFetchSet>},
    {"DisplayQueueSyncStateGet", SeamState::kValue,
     "plain value: the pending key, the break key (Ctrl+C) and the sync and idle counters; the idle hook "
     "stays null (the engine has no idle work)",
     nullptr},
    {"InputDisplayServicesSet", SeamState::kInstalled, "ViewportListInstall", nullptr},
    {"InputPointServicesSet", SeamState::kInstalled, "InputSessionServicesInstall", nullptr},
    {"InputSelectionServicesSet", SeamState::kInstalled, "SelectionServicesInstall", nullptr},
    {"InputSessionServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"InputSessionServicesSet", SeamState::kInstalled, "InputSessionServicesInstall", nullptr},
    {"InputStateSaveInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"KernelSessionEndHookSet", SeamState::kInstalled,
     "KernelEnsureStarted, when the model entities first start the kernel", nullptr},
    {"LayerFindOrCreateHookSet", SeamState::kInstalled, "LegacyTablesInstall",
     &HeldExchange<&LayerFindOrCreateHookSet>},
    {"LeaderDrawServicesSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&LeaderDrawServicesSet>},
    {"LeaderMakersInstall", SeamState::kInstalled, "EntityMakersInstall", nullptr},
    {"LegacyCurrentObjectHooksSet", SeamState::kInstalled, "CurrentEntityHooksInstall",
     &HeldRecord<&LegacyCurrentObjectHooksSet>},
    {"LegacyDrawingReadHookSet", SeamState::kInstalled, "OlderFormatHooksInstall",
     &HeldExchange<&LegacyDrawingReadHookSet>},
    {"LegacyLinetypeIndexHookSet", SeamState::kInstalled, "LegacyTablesInstall",
     &HeldExchange<&LegacyLinetypeIndexHookSet>},
    {"LegacyRecordToEntryHookSet", SeamState::kInstalled, "LegacyTablesInstall",
     &HeldExchange<&LegacyRecordToEntryHookSet>},
    {"LegacyTableLookupHookSet", SeamState::kInstalled, "LegacyTablesInstall",
     &HeldExchange<&LegacyTableLookupHookSet>},
    {"LegacyTableServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"LinetypeCommandsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"LegacyTablesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"LegacyTypeFieldsHookSet", SeamState::kInstalled, "CurrentEntityHooksInstall",
     &HeldExchange<&LegacyTypeFieldsHookSet>},
    {"LimitsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"LinetypeElementSeamSet", SeamState::kInstalled, "ProgramStart", &HeldExchange<&LinetypeElementSeamSet>},
    {"LockExtensionsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"MarkerIndexInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"SelectionWalkerInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"SelectionWalkerHooksSet", SeamState::kInstalled, "SelectionWalkerInstall",
     &HeldRecord<&SelectionWalkerHooksSet>},
    {"PromptPickHooksSet", SeamState::kInstalled, "ProgramStart", &HeldRecord<&PromptPickHooksSet>},
    {"EdgeListValueSet", SeamState::kValue, "plain value: the edge lists' real kept for the commands", nullptr},
    {"AfterOperationCallbackSet", SeamState::kValue,
     "plain value: the session's after-operation callback, set by programs; the program installs none",
     &HeldExchange<&AfterOperationCallbackSet>},
    {"MarkerEditModeRunSet", SeamState::kValue, "test seam: null runs MarkerEditModeRun", nullptr},
    {"MeshSmoothBreakCheckSet", SeamState::kValue, "test seam: null polls CheckUserBreak", nullptr},
    {"MenuGrowthProbeExchange", SeamState::kValue,
     "test seam: a probe of the menu adders' container growth (none in the program)", nullptr},
    {"InputStartPostExchange", SeamState::kValue,
     "test seam: the input device start's post (null restores the shared mailbox)", nullptr},
    {"ExtendShared.collectHits", SeamState::kValue,
     "the boundary step, set by EXTEND for its run (ExtendCommand); null finds no hits", nullptr},
    {"InputKeyHandlerSet", SeamState::kValue,
     "the key handler of a command that takes single keys: SKETCH installs SketchKeyHandler while it runs, "
     "null otherwise",
     &HeldExchange<&InputKeyHandlerSet>},
    {"SlideScaledOutputSet", SeamState::kValue,
     "the scaled slide output: its default draws on the screen at the image origin until the image tiles of "
     "programmable dialogs install theirs",
     nullptr},
    {"MarkerGroupSelectionSet", SeamState::kValue, "the pick-style setting's group selection bit", nullptr},
    {"PickEditGlobalSetSet", SeamState::kValue, "the global pick set the pick handler moves members to", nullptr},
    {"MarkerIndexServicesSet", SeamState::kInstalled, "MarkerIndexInstall",
     &HeldRecord<&MarkerIndexServicesSet>},
    {"MemSetMessageLookup", SeamState::kInstalled, "ProgramStart", &HeldExchange<&MemSetMessageLookup>},
    {"MemoryShortageHandlerSet", SeamState::kInstalled,
     "PagingStartupInstall: the paging start-up of each drawing made", nullptr},
    {"MeshMakersInstall", SeamState::kInstalled, "EntityMakersInstall", nullptr},
    {"MlineDrawServicesSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&MlineDrawServicesSet>},
    {"ModelBodyEntityMakersInstall", SeamState::kInstalled, "ModelEntityMakersInstall", nullptr},
    {"ModelEntityCasterInstall", SeamState::kInstalled, "ModelEntityMakersInstall", nullptr},
    {"ModelEntityMakersInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ModelEntityMeasureHooksInstall", SeamState::kInstalled, "ModellingHooksInstall",
     &HeldRecord<&ModelEntityMeasureHooksInstall>},
    {"ModelEntityServices.dragActive", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ModelEntityServicesSet, &ModelEntityServices::dragActive>},
    {"ModelEntityServicesSet", SeamState::kInstalled, "ProgramStart", &HeldRecord<&ModelEntityServicesSet>},
    {"ModelEntityServices.cacheSetting", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ModelEntityServicesSet, &ModelEntityServices::cacheSetting>},
    {"ModelEntityServices.silhouetteSetting", SeamState::kInstalled, "ProgramStart",
     &HeldMember<&ModelEntityServicesSet, &ModelEntityServices::silhouetteSetting>},
    {"ModelRegionMakersInstall", SeamState::kInstalled, "ModelEntityMakersInstall", nullptr},
    {"ModelSolidMakersInstall", SeamState::kInstalled, "ModelEntityMakersInstall", nullptr},
    {"ModelSplineMakersInstall", SeamState::kInstalled, "ModelEntityMakersInstall", nullptr},
    {"ModellingHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"NewDrawingHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ObjectEntityDrawServicesSet", SeamState::kInstalled, "GraphicsSeamsInstall",
     &HeldRecord<&ObjectEntityDrawServicesSet>},
    {"ObjectEntityDrawSet", SeamState::kInstalled, "GraphicsSeamsInstall",
     &HeldExchange<&ObjectEntityDrawSet>},
    {"ObjectEntityOpsHooksInstall", SeamState::kInstalled, "ObjectEntityOpsServicesInstall",
     &HeldRecord<&ObjectEntityOpsHooksInstall>},
    {"ObjectEntityTranslateSet", SeamState::kInstalled, "ProgramStart",
     &HeldExchange<&ObjectEntityTranslateSet>},
    {"PickSubentityHookSet", SeamState::kInstalled, "DraftingHooksInstall", &HeldExchange<&PickSubentityHookSet>},
    {"ObjectFilletHooksSet", SeamState::kInstalled, "DraftingHooksInstall",
     &HeldMember<&ObjectFilletHooksSet, &ObjectFilletHooks::solidEdge>},
    {"ObjectFilletHooks.objectCurves", SeamState::kWaiting,
     "Construction line and ray commands, fillet and chamfer of object curves: fillet and chamfer of object curves",
     nullptr},
    {"ObjectFactoryInstall", SeamState::kInstalled, "ObjectModelFamilyRun (the object model start-up)",
     &HeldExchange<&ObjectFactoryInstall>},
    {"ObjectFactoryMakerInstall", SeamState::kInstalled, "EntityMakersInstall", nullptr},
    {"ObjectLoadFromFileHookSet", SeamState::kInstalled,
     "DatabaseImplHooksInstall, when the first drawing is made", nullptr},
    {"ObjectModelFamilyInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ObjectModelFamilySet", SeamState::kInstalled, "ObjectModelFamilyInstall",
     &HeldExchange<&ObjectModelFamilySet>},
    {"ObjectModelKernelHooksSet", SeamState::kInstalled, "ModellingHooksInstall", nullptr},
    {"ObjectPageInHookSet", SeamState::kInstalled, "PagingHooksInstall, when a drawing starts paging",
     nullptr},
    {"ObjectPagingTrimHookSet", SeamState::kInstalled,
     "PagingStartupInstall: the paging start-up of each drawing made", nullptr},
    {"ObjectRecordWriterMakerSet", SeamState::kInstalled, "ProgramStart",
     &HeldExchange<&ObjectRecordWriterMakerSet>},
    {"ObjectSnapDisplayInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ObjectSnapServicesSet", SeamState::kInstalled, "ObjectSnapDisplayInstall",
     &HeldGetRecord<&ObjectSnapServicesGet>},
    {"OlderFormatHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"OlderFormatServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"OlderFormatSessionHooksInstall", SeamState::kInstalled, "OlderFormatServicesInstall",
     &HeldRecord<&OlderFormatSessionHooksInstall>},
    {"OleFrameDrawHookSet", SeamState::kInstalled, "GraphicsSeamsInstall",
     &HeldExchange<&OleFrameDrawHookSet>},
    {"OutlineType1ReaderSet", SeamState::kInstalled,
     "the outline fonts, with the Type 1 engine on their first use", nullptr},
    {"PagedCopyReleaseHookSet", SeamState::kInstalled, "PagingHooksInstall, when a drawing starts paging",
     nullptr},
    {"PagingHooksInstall", SeamState::kInstalled, "the paging start-up of a drawing", nullptr},
    {"PagingListPushFrontHookSet", SeamState::kInstalled, "PagingHooksInstall, when a drawing starts paging",
     nullptr},
    {"PagingShortageCallbackSet", SeamState::kInstalled,
     "PagingStartupInstall: the paging start-up of each drawing made", nullptr},
    {"PagingStartupHookSet", SeamState::kInstalled, "PagingStartupInstall",
     &HeldExchange<&PagingStartupHookSet>},
    {"PagingStartupInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"PaperSpaceActiveHookSet", SeamState::kInstalled, "ActiveSpaceHooksInstall",
     &HeldExchange<&PaperSpaceActiveHookSet>},
    {"PickListInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"PickListServicesSet", SeamState::kInstalled, "PickListInstall", &HeldRecord<&PickListServicesSet>},
    {"PolylineMakersInstall", SeamState::kInstalled, "EntityMakersInstall", nullptr},
    {"PrinterInstall", SeamState::kInstalled, "KernelStartup, run by ObjectModelFamilyRun", nullptr},
    {"ProxyHooksInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ProxyMakersSet", SeamState::kInstalled, "ProxyHooksInstall", nullptr},
    {"PurgeInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"RayDisplayServicesSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&RayDisplayServicesSet>},
    {"RayMakersInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"RequestLoopServicesSet", SeamState::kInstalled, "InputStateSaveInstall",
     &HeldRecord<&RequestLoopServicesSet>},
    {"RunMetricsHookSet", SeamState::kInstalled, "GraphicsSeamsInstall", &HeldExchange<&RunMetricsHookSet>},
    {"ScreenClipServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ScreenOutputInstall", SeamState::kInstalled, "ViewportListInstall", nullptr},
    {"SegmentCompileHookSet", SeamState::kInstalled, "GraphicsStartup",
     &HeldExchange<&SegmentCompileHookSet>},
    {"SegmentDrawInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"SegmentPlayHandlersInstall", SeamState::kInstalled, "GraphicsStartup", nullptr},
    {"SegmentServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"SegmentStoredGraphicsSet", SeamState::kInstalled, "ProxyHooksInstall",
     &HeldExchange<&SegmentStoredGraphicsSet>},
    {"SelectionServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"SelectionSetHooksInstall", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&SelectionSetHooksInstall>},
    {"SettingsCopyInstall", SeamState::kInstalled, "CurrentDatabaseServicesInstall", nullptr},
    {"ShapeDrawSeamSet", SeamState::kInstalled, "TextDrawInstall", &HeldExchange<&ShapeDrawSeamSet>},
    {"ShapeFontServicesSet", SeamState::kInstalled, "TextDrawInstall", &HeldRecord<&ShapeFontServicesSet>},
    {"SnapObjectEntityHookSet", SeamState::kInstalled, "ProgramStart",
     &HeldExchange<&SnapObjectEntityHookSet>},
    {"ViewportSettingsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ViewportEntitySyncAllHookSet", SeamState::kInstalled, "ViewportSettingsInstall",
     &HeldExchange<&ViewportEntitySyncAllHookSet>},
    {"RecoveryStepHookSet", SeamState::kWaiting, "Entities, symbol tables and entity lists for programs: the older-format table recovery of the command layer",
     &HeldExchange<&RecoveryStepHookSet>},
    {"StreamMessageLookupSet", SeamState::kInstalled, "ProgramStart", nullptr},
    {"TableCommandServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"TableEntriesInstall", SeamState::kInstalled, "LegacyTablesInstall", nullptr},
    {"TextDrawInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"TimeCommandServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"TimeServicesSet", SeamState::kInstalled, "TimeCommandServicesInstall", &HeldRecord<&TimeServicesSet>},
    {"TextDrawSeamsSet", SeamState::kInstalled, "TextDrawInstall", &HeldRecord<&TextDrawSeamsSet>},
    {"TextFontServicesSet", SeamState::kInstalled, "TextDrawInstall", &HeldRecord<&TextFontServicesSet>},
    {"TextStyleServicesSet", SeamState::kInstalled, "ProgramStart", &HeldRecord<&TextStyleServicesSet>},
    {"ToleranceFrameServicesSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&ToleranceFrameServicesSet>},
    {"ToleranceFrameServices.overridesApply", SeamState::kInstalled, "DimStyleCommandsInstall",
     &HeldMember<&ToleranceFrameServicesSet, &ToleranceFrameServices::overridesApply>},
    {"TreeRootSaverSet", SeamState::kInstalled, "ProgramStart", &HeldExchange<&TreeRootSaverSet>},
    {"TrueTypeEngineInstall", SeamState::kInstalled, "the outline fonts, on their first use", nullptr},
    {"Type1EngineInstall", SeamState::kInstalled, "the outline fonts, on their first use", nullptr},
    {"TypedValueChannelHooksInstall", SeamState::kInstalled, "ChannelFilerHooksInstall",
     &HeldRecord<&TypedValueChannelHooksInstall>},
    {"UndoAppHooksInstall", SeamState::kInstalled, "UndoServicesInstall", &HeldRecord<&UndoAppHooksInstall>},
    {"UndoDisplayHooksInstall", SeamState::kInstalled, "UndoServicesInstall",
     &HeldRecord<&UndoDisplayHooksInstall>},
    {"UndoInputHooksInstall", SeamState::kInstalled, "UndoServicesInstall",
     &HeldRecord<&UndoInputHooksInstall>},
    {"UndoLogHooksSet", SeamState::kInstalled, "UndoServicesInstall", nullptr},
    {"UndoLogInstall", SeamState::kInstalled, "UndoServicesInstall", nullptr},
    {"UndoServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"UniqueFileExtensionsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"UnitFormatInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"UnitFormatNormalizeAngleSet", SeamState::kInstalled, "ProgramStart",
     &HeldExchange<&UnitFormatNormalizeAngleSet>},
    {"ViewBlockInitHookSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldExchange<&ViewBlockInitHookSet>},
    {"ViewGeometryServicesSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&ViewGeometryServicesSet>},
    {"ViewWindowInstall", SeamState::kInstalled, "ViewportListInstall", nullptr},
    {"ViewportChainInstall", SeamState::kInstalled, "ViewportListInstall", nullptr},
    {"ViewportEraseDisplayHookSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldExchange<&ViewportEraseDisplayHookSet>},
    {"ViewportEraseSeamsSet", SeamState::kInstalled, "UndoServicesInstall", nullptr},
    {"ViewportListHooksSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldRecord<&ViewportListHooksSet>},
    {"ViewportListInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"ViewportSetCurrentSourceSet", SeamState::kInstalled, "ViewportListInstall",
     &HeldExchange<&ViewportSetCurrentSourceSet>},
    // The command loop's seams.
    {"SessionLoopServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    // ---- Plain values and test seams ------------------------------------------------------------
    // The display cache of model entities.
    {"CurveDisplayApproximateSet", SeamState::kValue,
     "test seam: stands in for the kernel's curve approximation; null is the kernel's", nullptr},
    {"ModelEntityServices.isolineDensity", SeamState::kValue,
     "no header variable holds an isoline density; unset is the default density", nullptr},
    {"CapturePrimitiveWatchSet", SeamState::kValue,
     "test seam: null watches nothing; tests see the primitives the polygon collection emits", nullptr},
    {"CaptureAlternateLayerSet", SeamState::kValue,
     "null is the look-up by layer name; tests stand in for it", nullptr},
    {"ConfigFileNameSet", SeamState::kValue, "the configuration file's path; the program start-up sets it",
     nullptr},
    {"ImportHandleMapFolderSet", SeamState::kValue,
     "test seam: the folder of the import's handle map (null: the private temporary directory)", nullptr},
    {"ImportHandleMapPathSet", SeamState::kValue,
     "test seam: a file the import's handle map uses in place of a made one (a full device in tests)", nullptr},
    {"ProfileDirectorySet", SeamState::kValue,
     "the profile directory chosen at start-up (--profile, DRAFTER_PROFILE); empty is the configuration "
     "directory",
     nullptr},
    {"ConsoleAlternateWriterSet", SeamState::kValue,
     "null writes through the console echo; a command that captures the console output sets it", nullptr},
    {"ConsolePauseKeySourceSet", SeamState::kValue, "test seam; null reads the pause key from standard input",
     nullptr},
    {"ConfigFlagsSet", SeamState::kValue, "the configuration state flags; the program start-up sets them",
     nullptr},
    {"DefLoaderInstall", SeamState::kValue, "null members are the built-in definition loader; tests stand in",
     nullptr},
    {"EditingCommandHooksInstall", SeamState::kValue, "an empty record: no member yet", nullptr},
    {"EditingProgrammingHooksInstall", SeamState::kValue, "an empty record: no member yet", nullptr},
    {"EntityAppendHooks.writeBack", SeamState::kValue,
     "null is EntityWriteBackAB, the editing layer's own write-back", nullptr},
    {"FormattedTextEmitHookSet", SeamState::kValue,
     "the receiver a caller of RunsEmit installs for the length of its call", nullptr},
    {"HeaderVarsReadHookSet", SeamState::kValue,
     "null is the database's own header-variable read; tests stand in", nullptr},
    {"KernelStartupFailStepSet", SeamState::kValue, "test seam: makes a kernel start-up step fail", nullptr},
    {"LockSeamSet", SeamState::kValue, "test seam: the waits and the generator of the lock retries", nullptr},
    {"MlineStandardStyleHookSet", SeamState::kValue,
     "null: the style dictionary answers; a hook may answer instead", nullptr},
    {"ModuleSelfHandleSourceSet", SeamState::kValue, "test seam; null asks the dynamic loader", nullptr},
    {"ObjectSnapHooksSet", SeamState::kValue, "null members are the module's own forms; tests stand in",
     nullptr},
    {"RegenEntityPassSet", SeamState::kValue, "null is RegenEntityPass; tests replace the pass", nullptr},
    {"SaveServicesSet", SeamState::kValue, "null members take the save's own defaults; tests stand in",
     nullptr},
    {"ScanPieceRecorderSet", SeamState::kValue, "test seam: records the pieces of a scan", nullptr},
    {"SettingsNameDefaultsSet", SeamState::kValue, "test seam: the default settings name", nullptr},
    {"TableRecordApplyFlagsHookSet", SeamState::kValue,
     "null is the default flag rule; the editing layer may install its own", nullptr},
    {"DisplaySetupServicesSet", SeamState::kValue,
     "test seam: members left null are the program's own (the console's reference driver, no device restart, "
     "ViewportsReinitialize, ScreenMenuRedraw, SlotRelease)",
     nullptr},
    {"SpellDictionaryFolderSet", SeamState::kValue,
     "test seam: null restores the folder of installed speller dictionaries searched after the support path",
     nullptr},
    {"TableReportSinkSet", SeamState::kValue, "null prints on the console; tests capture the reports",
     nullptr},
    {"TempDirectoryTextsSet", SeamState::kValue,
     "the two directory texts; empty until the program start-up keeps them", nullptr},
    {"UniqueClockSet", SeamState::kValue, "test seam; null is the platform clock", nullptr},
    // The command loop's test seams.
    {"CommandHandlerSet", SeamState::kValue,
     "test seam; the program runs the dispatcher's own handlers, and the hosts' input layer adds the scroll pan "
     "command's (ScrollPanCommandInstall)",
     nullptr},
    {"ScrollPanCommandInstall", SeamState::kInstalled,
     "the host's input layer (InputEventsInstall): the scroll pan command runs ViewPanApply", nullptr},
    {"SessionClockSet", SeamState::kValue, "test seam; null is the system clock", nullptr},
    // Drawing open, save and end.
    {"DrawingOperationSeamSet", SeamState::kValue,
     "null members: the program's drawing-file driver, a display start that always starts (the program's "
     "is DisplayDeviceStart, its own row), no file-operation counter; tests stand in",
     &HeldRecord<&DrawingOperationSeamSet>},
    {"PoolReportWalkSet", SeamState::kValue,
     "test seam: null members are the pool allocator's walk; tests give a fake walk", &HeldRecord<&PoolReportWalkSet>},
    {"DrawingSaveFileSeamSet", SeamState::kValue,
     "test seam: null members are the system's link and rename and the drawing writer; tests inject failures",
     &HeldRecord<&DrawingSaveFileSeamSet>},
    // ---- Waiting for a later subsystem ------------------------------------------------------------
    {"AlternateOutputSet", SeamState::kWaiting, "Console panes, window and profile helpers: the command-line log file", nullptr},
    {"CaptureProgramSetHookSet", SeamState::kWaiting,
     "Selection sets, conversions and display for programs (the set whose entities a program captures)",
     &HeldExchange<&CaptureProgramSetHookSet>},
    {"ChannelTransportHooksSet", SeamState::kInstalled,
     "ChannelEditorHooksInstall, when the link opener of start-up step 17 finds the list-language side answering",
     nullptr},
    {"ChannelEditorHooksInstall", SeamState::kInstalled, "ChannelEditorLinkOpen, start-up's link opener", nullptr},
    {"ChannelServerMainSet", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: InterpMain, the list-language side's main routine that "
     "the task transport runs", nullptr},
    {"ProgramInterpreterInstall", SeamState::kInstalled, "ProgramLinkInstall, run by AppMain", nullptr},
    {"InterpChannelHooksInstall", SeamState::kInstalled,
     "InterpMain: the evaluator's output, break query, message texts and file finding go over the channel", nullptr},
    {"InterpPeerStackBaseSet", SeamState::kValue, "dflink-peer gives the low end of the task it runs InterpMain on",
     nullptr},
    {"InterpBreakClockSet", SeamState::kValue, "test seam: null is the monotonic clock", nullptr},
    {"InterpHooksInstall", SeamState::kInstalled,
     "InterpChannelHooksInstall and AppHostingInstall, run by InterpMain (until then the evaluator's plain "
     "defaults: standard output, no break, the message file, files by their names, no application calls)",
     nullptr},
    {"AppLinkHooksSet", SeamState::kValue,
     "test seam: null members start an application as a program of its own and exchange over its link (the "
     "app_link fuzz target serves recorded answers, its seed writer records them)",
     nullptr},
    {"AppHostingInstall", SeamState::kInstalled,
     "InterpMain: calls of application functions go to the applications loaded on the list-language side",
     nullptr},
    {"StartupLinkOpenerSet", SeamState::kInstalled, "ProgramLinkInstall, run by AppMain", nullptr},
    {"WordHandlingHookSet", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: the list-language side's commands (C:WORD)", nullptr},
    {"ProgramLinkInstall", SeamState::kInstalled, "AppMain", nullptr},
    {"RequestLoopServices.editorStateWord", SeamState::kInstalled, "ProgramLinkInstall, run by AppMain", nullptr},
    {"ContainerItemRefreshHookSet", SeamState::kWaiting, "Embedded objects in the view, paste, import and export by type: the window side",
     &HeldExchange<&ContainerItemRefreshHookSet>},
    {"DimPictureHooksSet", SeamState::kInstalled,
     "DimPictureServicesInstall (the angular picture's pieces and text steps)",
     &HeldRecord<&DimPictureHooksSet>},
    {"DimPictureHooks.linesConvert", SeamState::kWaiting, "Curve fillets and tangents, curve cutting, spline command: the angular dimension command (the two-line conversion)",
     &HeldMember<&DimPictureHooksSet, &DimPictureHooks::linesConvert>},
    {"DimensionServices.pictureRebuild", SeamState::kInstalled, "DimPictureServicesInstall",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::pictureRebuild>},
    {"DimensionServices.editStateCreate", SeamState::kInstalled, "DimPictureServicesInstall",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::editStateCreate>},
    {"DimensionServices.editStateRelease", SeamState::kInstalled, "DimPictureServicesInstall",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::editStateRelease>},
    {"DimensionServices.legacyBegin", SeamState::kValue,
     "null: the picture rebuild guards its own re-entry and the root keeps no state around legacy work",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::legacyBegin>},
    {"DimensionServices.legacyEnd", SeamState::kValue,
     "null: the picture rebuild guards its own re-entry and the root keeps no state around legacy work",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::legacyEnd>},
    {"DimensionServices.styleForSubtype", SeamState::kInstalled, "DimPictureServicesInstall (child styles)",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::styleForSubtype>},
    {"DimensionServices.viewPixelSize", SeamState::kInstalled, "DimPictureServicesInstall (effective scale)",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::viewPixelSize>},
    {"DimensionServices.variablesList", SeamState::kInstalled, "DimVarCommandsInstall",
     &HeldGetMember<&DimensionServicesGet, &DimensionServices::variablesList>},
    {"DragImageDrawSet", SeamState::kWaiting, "Drag tracker, Toolbars dialog, Customize dialog: the drag images of the drag input",
     &HeldExchange<&DragImageDrawSet>},
    {"DrawingLoadHookSet", SeamState::kWaiting,
     "Plug-in modules, dictionary methods, application entries, listings: an application installs its "
     "drawing-acceptance hook",
     nullptr},
    {"DrawingSaveNoticesSet", SeamState::kInstalled,
     "ObjectServerInstall (either host's start-up): the object server's saved and saved-as notices",
     nullptr},
    {"SessionCommandRefreshSet", SeamState::kInstalled,
     "ObjectServerInstall (either host's start-up): the object server's state refresh before every command",
     nullptr},
    {"ServerWindowHooksSet", SeamState::kInstalled,
     "QtWindowLayerInstall: the object server shows the main window, sets its title and its save item (the "
     "console: none)",
     nullptr},
    {"AppEmbeddingSwitchSet", SeamState::kInstalled, "main: the object server's embedding switch", nullptr},
    {"DdeDocumentsServerSet", SeamState::kInstalled,
     "OleServerRegister (ObjectServerStartup, either host's start-up): the documents topic", nullptr},
    {"ObjectServerInstall", SeamState::kInstalled, "ObjectServerStartup, either host's start-up", nullptr},
    {"ServerFormatsInstall", SeamState::kInstalled,
     "ObjectServerStartup, either host's start-up (COPYLINK's command through CopyLinkHookSet)", nullptr},
    {"EntityAppendHooks.appended", SeamState::kWaiting, "Entities, symbol tables and entity lists for programs: the drawing commands' display of a new entity",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::appended>},
    {"EntityAppendHooks.dimStyleForSubtype", SeamState::kInstalled, "DimPictureServicesInstall",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::dimStyleForSubtype>},
    {"EntityAppendHooks.dimensionRegenerate", SeamState::kInstalled, "DimPictureServicesInstall",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::dimensionRegenerate>},
    {"EntityAppendHooks.drawModeFlags", SeamState::kWaiting, "Selection sets, conversions and display for programs: the view commands' special drawing modes",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::drawModeFlags>},
    {"EntityAppendHooks.newEntity", SeamState::kWaiting, "Entities, symbol tables and entity lists for programs: the drawing commands' record of new entities",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::newEntity>},
    {"EntityAppendHooks.viewportEraseAllowed", SeamState::kWaiting, "Selection sets, conversions and display for programs: the viewport commands",
     &HeldMember<&EntityAppendHooksSet, &EntityAppendHooks::viewportEraseAllowed>},
    {"EntityContainerHooks.eraseFollow", SeamState::kWaiting,
     "Plug-in modules, dictionary methods, application entries, listings: the associative entities' follow-up of an erase",
     &HeldMember<&EntityContainerHooksSet, &EntityContainerHooks::eraseFollow>},
    {"EntityContainerHooks.leaveNotice", SeamState::kWaiting,
     "Plug-in modules, dictionary methods, application entries, listings: the associative entities' follow-up of an entity leaving its owner",
     &HeldMember<&EntityContainerHooksSet, &EntityContainerHooks::leaveNotice>},
    {"EntityUpdateFromAttributesHookSet", SeamState::kWaiting, "Entities, symbol tables and entity lists for programs: the attribute commands",
     &HeldExchange<&EntityUpdateFromAttributesHookSet>},
    {"ExchangeImportConvertingHookSet", SeamState::kWaiting,
     "Embedded objects in the view, paste, import and export by type: the exchange import command's conversion option", &HeldExchange<&ExchangeImportConvertingHookSet>},
    {"FaceTextEntrySet", SeamState::kWaiting, "Text window, docked console bar, frame menu handlers: the text screen", &HeldExchange<&FaceTextEntrySet>},
    {"FatalSideCleanupsSet.deviceFinalRelease", SeamState::kWaiting,
     "Device link, shared mailbox, system-value entries: the device link's last release",
     &HeldGetMember<&FatalSideCleanupsGet, &FatalSideCleanups::deviceFinalRelease>},
    {"FilterSelectionStepSet", SeamState::kWaiting, "Selection sets, conversions and display for programs: the filter command",
     &HeldExchange<&FilterSelectionStepSet>},
    {"FormattedTextDialogHookSet", SeamState::kWaiting, "Surface frame, small window classes, font and multi-line text dialogs: the window side",
     &HeldExchange<&FormattedTextDialogHookSet>},
    {"HeaderCurrentIdHookSet", SeamState::kWaiting, "Entities, symbol tables and entity lists for programs: the command layer's copy of the current records",
     &HeldExchange<&HeaderCurrentIdHookSet>},
    {"InputStatusSetHookSet", SeamState::kWaiting,
     "Typed-value interface frame and input entries: the programming interface's status word (its error "
     "number), which the input status block does not hold",
     &HeldExchange<&InputStatusSetHookSet>},
    {"LinearDimHelpersSet", SeamState::kInstalled, "DimPictureServicesInstall (the real layout helpers)",
     nullptr},
    {"LinetypeElementSeamSet.textElements", SeamState::kWaiting,
     "Entities, symbol tables and entity lists for programs: the text elements of complex linetypes (the pattern state carries no text)", nullptr},
    {"ListRequestHooksInstall", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: the list-language side's interning, cells, errors, "
     "messages, requests, arguments and symbols", nullptr},
    {"ListRequestHooks.externalCall", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: an application's function called with no arguments",
     nullptr},
    {"ListRequestHooks.externalRelease", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: the dropped function is marked released", nullptr},
    // ---- In-process applications --------------------------------------------------------------------
    {"AppConnectionInstall", SeamState::kInstalled, "ProgramInterpreterInstall, run by ProgramLinkInstall", nullptr},
    {"RequestLoopServices.runApplication", SeamState::kInstalled,
     "AppConnectionInstall: ApiRunApplication serves the relay ops 100, 101, 606, 616 to 622",
     nullptr},
    {"RequestLoopServices.applicationService", SeamState::kInstalled,
     "AppConnectionInstall: ApiApplicationService lists the attached applications (620); 614 and 615 go to the "
     "module seam",
     nullptr},
    {"RequestLoopServices.applicationFilter", SeamState::kWaiting,
     "Programmable dialogs: tiles, requests, stack and entries: the requests an application may make while a "
     "dialog restricts them",
     nullptr},
    {"ChannelTransportHooks.applicationIsRequester", SeamState::kInstalled,
     "AppConnectionInstall: set while an application task holds the turn", nullptr},
    {"ChannelTransportHooks.applicationTaskSwitch", SeamState::kInstalled,
     "AppConnectionInstall: ApiTaskContinue switches into the application task", nullptr},
    {"ApiModuleServiceSet", SeamState::kWaiting,
     "Plug-in modules, dictionary methods, application entries, listings: loading and unloading in-process "
     "modules by name (until then 614 and 615 answer 0 with error numbers 93 and 94)",
     &HeldExchange<&ApiModuleServiceSet>},
    {"ApiRegistryAdd", SeamState::kWaiting,
     "Plug-in modules, dictionary methods, application entries, listings: the loaded modules' connections and "
     "message entries (tests register their own)",
     nullptr},
    {"ListRequestHooks.textPrepare", SeamState::kValue,
     "null: the unpacked record's text is handed on as it came", nullptr},
    {"ListRequestHooks.unpackHandler", SeamState::kValue, "null: RequestUnpackSeven answers 0", nullptr},
    {"ListingThresholdHookSet", SeamState::kWaiting, "Plug-in modules, dictionary methods, application entries, listings: the list command's drawing-wide threshold setting",
     &HeldExchange<&ListingThresholdHookSet>},
    {"LockMessageHookSet", SeamState::kWaiting, "Console panes, window and profile helpers: the session's prompt line",
     &HeldExchange<&LockMessageHookSet>},
    {"ModuleTableHooksSet", SeamState::kWaiting, "Plug-in modules, dictionary methods, application entries, listings: the programming interface's module calls",
     &HeldRecord<&ModuleTableHooksSet>},
    {"ObjectAuditHookSet", SeamState::kInstalled, "AuditInstall (ObjectOwnAudit: the objects' own audits of the "
     "audit command's object pass)", &HeldExchange<&ObjectAuditHookSet>},
    {"ObjectListHooksInstall", SeamState::kWaiting,
     "Entities, symbol tables and entity lists for programs: the programming interface's object lists (the display's special drawing modes, the viewport "
     "write-back, the legacy modify road, the record checks; the table look-up has its default)",
     &HeldRecord<&ObjectListHooksInstall>},
    {"PickInfoSourceNameSet", SeamState::kWaiting, "Selection sets, conversions and display for programs: the pick information of object selection",
     &HeldExchange<&PickInfoSourceNameSet>},
    {"PreviewServicesSet", SeamState::kWaiting, "Command text queue, bitmap files, picture previews: the drawing preview", &HeldRecord<&PreviewServicesSet>},
    {"PreviewSettingHookSet", SeamState::kWaiting, "Command text queue, bitmap files, picture previews: the command layer's settings block",
     &HeldExchange<&PreviewSettingHookSet>},
    {"ProfileModeQuerySet", SeamState::kWaiting, "Console panes, window and profile helpers: the session's profile mode", nullptr},
    {"ProgramSessionHooksSet", SeamState::kWaiting,
     "Selection sets, conversions and display for programs: the programs' selection-set list and its release "
     "step (the reset's program streams and held objects come with the programs' files and entity references; "
     "the session begin goes on by itself after the start notice)",
     &HeldRecord<&ProgramSessionHooksSet>},
    {"ProgressShowHookSet", SeamState::kValue,
     "the window host's input layer (InputEventsInstall) installs it; the console host shows no progress",
     &HeldExchange<&ProgressShowHookSet>},
    {"ReadProgressHookSet", SeamState::kWaiting, "Console panes, window and profile helpers: the window side's progress display",
     &HeldExchange<&ReadProgressHookSet>},
    {"RegistryPrintEntriesHookSet", SeamState::kWaiting, "Plug-in modules, dictionary methods, application entries, listings: the programming interface",
     &HeldExchange<&RegistryPrintEntriesHookSet>},
    {"RunFormatStyleHookSet", SeamState::kWaiting, "Surface frame, small window classes, font and multi-line text dialogs: the formatted text's style fonts",
     &HeldExchange<&RunFormatStyleHookSet>},
    {"ScanReportHooksSet", SeamState::kWaiting,
     "Programmable dialogs: tiles, requests, stack and entries: the report dialog's state and error tile",
     &HeldRecord<&ScanReportHooksSet>},
    {"SelectionOptionParserSet", SeamState::kWaiting,
     "Selection sets, conversions and display for programs: the programs' selection options (the interpreter has no selection sets yet)",
     &HeldExchange<&SelectionOptionParserSet>},
    {"ServiceExceptionRoutineSet", SeamState::kValue,
     "null: a window service that cannot be made answers null and AppWindowStartup reports it and fails the "
     "window start-up, so nothing is raised",
     &HeldExchange<&ServiceExceptionRoutineSet>},
    {"SpellerSet", SeamState::kValue, "set by SPELL while it runs and cleared after", nullptr},
    {"SpellerEntriesSet", SeamState::kValue, "the speller library's entries; tests install a fake speller", nullptr},
    {"SplineEditHooksSet", SeamState::kInstalled, "ProgramStart", nullptr},
    {"StatusBarIdleTextSet", SeamState::kInstalled,
     "the window host's input layer (QtWindowLayerInstall through QtInputServicesInstall: the idle message in the main frame's status bar)",
     nullptr},
    {"SupportFileLoadSet", SeamState::kWaiting,
     "Plug-in modules, dictionary methods, application entries, listings: the registered support files' loader (nothing registers one "
     "yet; null restores the stand-in that answers 1)",
     nullptr},
    {"SymbolTableLookupByNameHookSet", SeamState::kWaiting, "Entities, symbol tables and entity lists for programs: the editing layer's full table look-up by name",
     &HeldExchange<&SymbolTableLookupByNameHookSet>},
    {"UniqueRetryAskSet", SeamState::kWaiting,
     "Console panes, window and profile helpers: the session's retry question (null restores the answer no retry)", nullptr},
    {"ViewportEraseSeamsSet.settingsToEntity", SeamState::kInstalled, "UndoServicesInstall", nullptr},
    {"ViewportStatusHookSet", SeamState::kWaiting, "Selection sets, conversions and display for programs: the programming interface",
     &HeldExchange<&ViewportStatusHookSet>},
    {"WindowHooksSet", SeamState::kWaiting,
     "Console panes, window and profile helpers: the window side's window layer and screen output hooks (viewportUpdate has a row of its own)",
     &HeldGetRecord<&WindowHooksGet>},
    {"WindowHooksSet.targetVector", SeamState::kValue,
     "the window host's drawing view (SessionViewDriverEntry: the display list's vectors drawn into the view "
     "in their colours); the console host has none (null: the front end complements them)",
     nullptr},
    {"WindowHooksSet.viewportUpdate", SeamState::kInstalled,
     "QtWindowLayerInstall (the scroll bars follow the view); the console host has no view (null: nothing "
     "follows)",
     nullptr},
    {"WindowServicesSet", SeamState::kWaiting, "Console panes, window and profile helpers: the window side", &HeldExchange<&WindowServicesSet>},
    // Menu documents: the frame menus build the tool bars' models (ToolBarBuild); their placement and showing
    // wait for the window side, the companion program's load request for the list-language interpreter.
    {"PopupMenuShowHookSet", SeamState::kInstalled,
     "QtWindowLayerInstall (the menus' pop-up at the cursor, MainFramePopupShow); the console host keeps null: "
     "\"$P0=*\" shows nothing there",
     nullptr},
    {"MenuWindowHooksSet", SeamState::kInstalled, "ProgramStart (the tool bars' models of the frame menus)",
     &HeldRecord<&MenuWindowHooksSet>},
    {"MenuWindowHooksSet.toolBarShow", SeamState::kInstalled,
     "the window host's start-up (QtWindowLayerInstall: a tool panel holder per tool bar, its panel docked at the "
     "top of the main frame or floating); the console host makes no tool-bar windows (null: nothing shown)",
     nullptr},
    {"MenuWindowHooksSet.toolBarPlacement", SeamState::kInstalled,
     "the window host's start-up (QtWindowLayerInstall: each bar's side and place from its profile entry, "
     "ToolBarPlacementRead); the console host keeps null (the bars keep their file order)",
     nullptr},
    {"MenuWindowHooksSet.toolBarsSave", SeamState::kInstalled,
     "the window host's start-up (QtWindowLayerInstall: every tool-bar window writes its profile entry, "
     "ToolBarPanelsSave); the console host keeps null (no windows: nothing to write)",
     nullptr},
    {"ToolControlCreateRegister", SeamState::kInstalled,
     "PropertyControlsInstall (the window host's start-up): the layer list, colour button and linetype list "
     "creation functions by control id",
     nullptr},
    {"PropertyControlsInstall", SeamState::kInstalled,
     "QtWindowLayerInstall: the property controls' creation functions and AppIdleServicesSet.sessionRefresh",
     nullptr},
    {"MenuWindowHooksSet.programLoad", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: the menu's companion program loaded as (load PATH)",
     nullptr},
    // ---- Hook storage reached by other names: setters and getters of records and pointers ------------
    // The object layer's answers from the database, its paging and its readers.
    {"DbObjectSetUndoEnabledHook", SeamState::kInstalled, "DatabaseImplHooksInstall, when the first drawing is made",
     nullptr},
    {"DbObjectSetReactorsSuppressedHook", SeamState::kInstalled,
     "DatabaseImplHooksInstall, when the first drawing is made", nullptr},
    {"DbObjectSetDatabaseNoticeHook", SeamState::kInstalled,
     "DatabaseImplHooksInstall, when the first drawing is made", nullptr},
    {"FilerSetSpaceBlockRecordsHook", SeamState::kInstalled,
     "DatabaseImplHooksInstall, when the first drawing is made", nullptr},
    {"ObjectReaderSetHooks", SeamState::kInstalled,
     "DatabaseImplHooksInstall and DbObjectRootInstallReaderHook (the object model's start-up)", nullptr},
    {"DbObjectSetExtDataContentHook", SeamState::kInstalled, "ExtDataHooksInstall",
     &HeldExchange<&DbObjectSetExtDataContentHook>},
    {"DbObjectSetTakeSnapshotHook", SeamState::kValue,
     "null is the object layer's own snapshot (DbObjectTakeSnapshot); tests stand in", nullptr},
    {"DbObjectSetAppendUndoHook", SeamState::kValue,
     "null is the object layer's own append to the undo log (DbObjectAppendSnapshot); tests stand in", nullptr},
    {"DbObjectSetReleaseSnapshotHook", SeamState::kValue,
     "null is the object layer's own release (SnapshotFilerRelease); tests stand in", nullptr},
    {"PagingSetListPushFrontHook", SeamState::kInstalled, "PagingHooksInstall (the object pager's start)", nullptr},
    {"PagingSetListUnlinkHook", SeamState::kInstalled, "PagingHooksInstall (the object pager's start)", nullptr},
    {"PagingSetPageOutHook", SeamState::kInstalled, "PagingHooksInstall (the object pager's start)", nullptr},
    {"DbObjectRootSetHooks", SeamState::kInstalled, "CurrentEntityHooksInstall and PurgeInstall", nullptr},
    {"TableServicesSetHooks", SeamState::kInstalled,
     "LegacyTablesInstall, LegacyTableServicesInstall and LinetypeCommandsInstall", nullptr},
    // The geometry's view transforms and user break.
    {"SetPointToEyeHook", SeamState::kInstalled, "ViewportChainInstall (the display's viewports)", nullptr},
    {"SetPointFromEyeHook", SeamState::kInstalled, "ViewportChainInstall (the display's viewports)", nullptr},
    {"SetViewportSetViewTransformHook", SeamState::kInstalled, "ViewportChainInstall (the display's viewports)",
     nullptr},
    {"SetPointUcsPlaneToWorldHook", SeamState::kInstalled, "UcsTransformsInstall (ViewportChainInstall later)",
     &HeldExchange<&SetPointUcsPlaneToWorldHook>},
    {"SetPointWorldToUcsPlaneHook", SeamState::kInstalled, "UcsTransformsInstall (ViewportChainInstall later)",
     &HeldExchange<&SetPointWorldToUcsPlaneHook>},
    {"SetCheckUserBreakHook", SeamState::kInstalled,
     "InputEventsInstall, the input layer of either host (AppInputLayerSet)", nullptr},
    // The allocators' failure handling and the code pages' sources.
    {"PoolSetErrorHandler", SeamState::kInstalled, "AppPoolErrorHandlerInstall and EngineAllocHandlerInstall",
     nullptr},
    {"MemSetRetryHandler", SeamState::kValue,
     "null: a failed allocation is not retried (the pools' error handler ends the program)", nullptr},
    {"MemSetFailureCallback", SeamState::kValue,
     "null: a failed allocation answers null to its caller (the pools' error handler ends the program)", nullptr},
    {"CodePageSetItemReader", SeamState::kValue, "null is the message file's reader; tests stand in", nullptr},
    {"CodePageSetNameOf", SeamState::kValue, "null is the message file's name list; tests stand in", nullptr},
    {"MessageBoxSetHook", SeamState::kValue,
     "the window host's input layer installs the Qt box (CommandTextQtInstall); the console host keeps the "
     "console form (null)",
     nullptr},
    // The display driver bound by the display's start.
    {"OutputDeviceBind", SeamState::kInstalled,
     "DisplayDeviceStart (the display binding's driver; the engine's start-up binds the driver that draws nothing)",
     nullptr},
    {"DisplayDriverBind", SeamState::kInstalled, "OutputDeviceBind (the bound driver's operations)", nullptr},
    {"DisplayCallbacks", SeamState::kValue,
     "the display binding's own table of callbacks, filled as the display starts and changes", nullptr},
    {"DisplayBindingStateGet", SeamState::kValue,
     "the display binding's own state; its text hook starts as TextHookDefault", nullptr},
    {"PendingDrag", SeamState::kValue,
     "the display binding's pending drag: the drag's callbacks are set by the drag that runs", nullptr},
    // Seams of one module's own runs and test seams.
    {"ExchangeTaggedEchoUse", SeamState::kValue,
     "the exchange import command installs its prompt-echo test while it reads; null prints", nullptr},
    {"DimPieceSinkSwap", SeamState::kValue, "test seam: null appends or draws the pieces", nullptr},
    {"DefinitionErrorReportUse", SeamState::kValue, "test seam: null reports on the console", nullptr},
    {"ExternalProgramRunnerUse", SeamState::kValue, "test seam: null runs ProcessRunWait", nullptr},
    {"InterpreterPollClock", SeamState::kValue, "test seam: null is the monotonic clock", nullptr},
    {"DefLoaderStateGet", SeamState::kValue,
     "the definition loader's state while one file loads (its callback is the loading caller's)", nullptr},
    {"ConsoleOutput", SeamState::kInstalled, "ConsoleOutputInstall (the writer, paging and poll)", nullptr},
    {"MenuMacroStateGet", SeamState::kValue, "the menu macro's own state; no step ends a macro (null: nothing)",
     nullptr},
    // The window side's records, filled by the window host when its frame and views are made.
    {"DrawingViewDisplayGet", SeamState::kInstalled,
     "the window host's session view (its operations set when the view is made); the console host has none",
     nullptr},
    {"InputEventServicesGet", SeamState::kValue,
     "QtWindowLayerInstall sets the session view's resize handling, the key binding (the menu's accelerators, "
     "FrameAccelKeyBinding) and F2's text window toggle; the console host keeps null",
     nullptr},
    {"AppWindowFieldsGet", SeamState::kWaiting,
     "Preferences dialog and choosers: the preferences dialog and the frame's two queries", nullptr},
    // Records whose providers are later issues.
    {"CommandEntryStateGet.interpreterItemRead", SeamState::kWaiting,
     "Plug-in modules, dictionary methods, application entries, listings: the interpreter's items read as commands (the command "
     "submission entries that let a program drive the command line)",
     &HeldGetMember<&CommandEntryStateGet, &CommandEntryState::interpreterItemRead>},
    {"CommandEntryStateGet.interpreterSend", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: an expression sent to the interpreter (op 2)", nullptr},
    {"IdleHooksGet", SeamState::kWaiting,
     "Console panes, window and profile helpers: the application's idle processing (its pump, break test, "
     "pending-event step and idle operation)",
     &HeldGetRecord<&IdleHooksGet>},
    {"ScreenMenuOutputGet", SeamState::kWaiting,
     "Text window, docked console bar, frame menu handlers: the screen menu's lines in the window",
     &HeldGetRecord<&ScreenMenuOutputGet>},
    {"ServerDocumentGet", SeamState::kInstalled,
     "ObjectServerInstall: the update question (ServerUpdatePrompt) and its refusal (ServerCancelUpdate)",
     nullptr},
    {"DeviceLinkEntryGet", SeamState::kWaiting, "Device link, shared mailbox, system-value entries: the link's entry",
     &HeldGetPointer<&DeviceLinkEntryGet>},
    {"DeviceLinkHooksGet", SeamState::kWaiting,
     "Device link, shared mailbox, system-value entries: the link's window synchronisation, acquisition and "
     "re-initialisation",
     &HeldGetRecord<&DeviceLinkHooksGet>},
    {"InputDeviceChannel", SeamState::kWaiting,
     "Device link, shared mailbox, system-value entries: the input device's channel and its callback", nullptr},
    {"OutputDeviceChannel", SeamState::kWaiting,
     "Device link, shared mailbox, system-value entries: the output device's channel and its callback", nullptr},
    {"FrameFileDialogRunnerGet", SeamState::kWaiting,
     "File-name dialog, preview browser, directory walker, template controls: the frame's open and save dialog",
     &HeldGetPointer<&FrameFileDialogRunnerGet>},
    {"ApiSetGetVariableHook", SeamState::kWaiting,
     "Device link, shared mailbox, system-value entries: the programs' read of a setting by name",
     nullptr},
    {"ApiSetTranslatePointHook", SeamState::kWaiting,
     "Selection sets, conversions and display for programs: the programs' point translation between systems",
     nullptr},
    {"EditorEventTableSetUp", SeamState::kValue,
     "ProgramStart sets the table up with no delivery: the editor's own receivers (hatch association) take "
     "their events through their slots' notifiers, and no request of the programs subscribes one to the "
     "editor's events",
     nullptr},
    {"DdeServerStateGet", SeamState::kValue,
     "the command server's own state: its item handlers are its own, set as it starts", nullptr},
    // ---- Program entry and engine start-up ------------------------------------------------------
    {"AppCommandLoopSet", SeamState::kInstalled, "ProgramStart", &HeldExchange<&AppCommandLoopSet>},
    {"BreakSignalInstall", SeamState::kInstalled, "AppMain", nullptr},
    // ---- Input events and user break ------------------------------------------------------------
    {"AppInputLayerSet", SeamState::kInstalled, "main (the host's input layer, run after ProgramStart)",
     nullptr},
    {"ConsoleInputLayerInstall", SeamState::kInstalled, "main, through AppInputLayerSet", nullptr},
    {"QtInputLayerInstall", SeamState::kValue,
     "a test's window input layer with the splash: the program's window host installs QtWindowLayerInstall "
     "(QtInputServicesInstall) through AppInputLayerSet instead",
     nullptr},
    {"QtInputServicesInstall", SeamState::kInstalled,
     "QtWindowLayerInstall (the input layer without the splash, shown once the main frame is made)", nullptr},
    {"InputEventsInstall", SeamState::kInstalled, "the host's input layer (ConsoleInputLayerInstall)", nullptr},
    {"InputEventPostHookSet", SeamState::kValue,
     "the window host's input layer installs it; null keeps the frame layer's own window queue (console host)",
     &HeldExchange<&InputEventPostHookSet>},
    {"CommandLogHooksSet", SeamState::kInstalled,
     "the host's input layer (InputEventsInstall, through ConsoleStoreInstall and CommandLogInstall)", nullptr},
    {"ConsoleEchoTapSet", SeamState::kInstalled,
     "the host's input layer (ConsoleStoreInstall): the console store on the window host, the command log on "
     "the console host",
     nullptr},
    {"CommandLogInstall", SeamState::kInstalled, "ConsoleStoreInstall", nullptr},
    {"ProfileScreenServicesSet", SeamState::kValue,
     "the window host installs its screen (ProfileScreenServicesQtInstall); empty: the application's screen "
     "size (else 1024 x 768), 96 pixels per inch, every font taken",
     nullptr},
    {"ProfileScreenServicesQtInstall", SeamState::kInstalled, "the window host's input layer (QtWindowLayerInstall through QtInputServicesInstall)",
     nullptr},
    {"PeriodicFunctionSet", SeamState::kInstalled,
     "QtWindowLayerInstall (the main frame's periodic timer runs it: the main window's title built again); the "
     "console host has no main frame (null: nothing runs)",
     nullptr},
    {"LogSyncEachLineSet", SeamState::kValue, "measurement knob: 0 syncs the command log at its close only",
     nullptr},
    {"ConsoleStoreInstall", SeamState::kInstalled, "the host's input layer (InputEventsInstall)", nullptr},
    {"InputEventServicesSet", SeamState::kValue,
     "InputEventsInstall sets the host; the other members are the frame, display and device pieces' to fill "
     "(null members do nothing)",
     nullptr},
    {"WorkBudgetHookSet", SeamState::kValue, "null: the work budget only counts until its hook's owner lands",
     &HeldExchange<&WorkBudgetHookSet>},
    {"EngineAllocHandlerInstall", SeamState::kInstalled, "ProgramStartup", nullptr},
    {"StartupOutputSet", SeamState::kValue,
     "null prints the banner's lines on the console; the window host collects them", nullptr},
    // ---- User coordinate system transforms ------------------------------------------------------
    {"UcsTransformsInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    // ---- Regeneration after view changes ---------------------------------------------------------
    {"RegenLayerCallbackSet", SeamState::kInstalled, "ProgramStart (RegenViewportsForLayer)",
     &HeldExchange<&RegenLayerCallbackSet>},
    {"ViewRegenSourcesSet", SeamState::kInstalled, "ProgramStart", &HeldRecord<&ViewRegenSourcesSet>},
    // ---- Typed distances and angles --------------------------------------------------------------
    {"UnitExprParseHookSet", SeamState::kInstalled, "UnitFileInstall (UnitExprParse)",
     &HeldExchange<&UnitExprParseHookSet>},
    // ---- Unit conversion file, alerts, dialog definition files, screen-menu and tablet helpers ------------
    {"UnitFileInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"AlertServicesInstall", SeamState::kInstalled, "ProgramStart (AlertsInstall)",
     &HeldRecord<&AlertServicesInstall>},
    {"AlertBoxHookSet", SeamState::kInstalled, "ProgramStart (AlertsInstall: ShowAlert)",
     &HeldExchange<&AlertBoxHookSet>},
    {"StreamRunReaderSet", SeamState::kValue,
     "least form: null steps answer that the current input stream cannot be used", &HeldRecord<&StreamRunReaderSet>},
    {"TabletMenuWindowHooksSet", SeamState::kWaiting,
     "Text window, docked console bar, frame menu handlers: the window side (screen-menu hits and lines, colour and linetype names, the calibration refresh)",
     &HeldRecord<&TabletMenuWindowHooksSet>},
    {"DialogServices.defLoaderCreate", SeamState::kWaiting, "Dialog definition store and language: the interpreters' dialog definition loader",
     &HeldMember<&DialogServicesSet, &DialogServices::defLoaderCreate>},
    {"DialogServices.defLoaderFree", SeamState::kWaiting, "Dialog definition store and language: the interpreters' dialog definition loader",
     &HeldMember<&DialogServicesSet, &DialogServices::defLoaderFree>},
    {"DialogServices.defScopePush", SeamState::kWaiting, "Dialog definition store and language: the interpreters' dialog definition loader",
     &HeldMember<&DialogServicesSet, &DialogServices::defScopePush>},
    {"DialogServices.defScopePop", SeamState::kWaiting, "Dialog definition store and language: the interpreters' dialog definition loader",
     &HeldMember<&DialogServicesSet, &DialogServices::defScopePop>},
    {"DialogServices.defFileLoad", SeamState::kWaiting, "Dialog definition store and language: the interpreters' dialog definition loader",
     &HeldMember<&DialogServicesSet, &DialogServices::defFileLoad>},
    {"DialogServices.tileDialogCreate", SeamState::kWaiting, "Dialog definition store and language: the interpreters' dialog definition loader",
     &HeldMember<&DialogServicesSet, &DialogServices::tileDialogCreate>},
    // ---- Support files, command definitions and the file-name prompt ---------------------------------
    {"SupportFilesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"CommandDefinitionHooksSet", SeamState::kInstalled, "SupportFilesInstall",
     &HeldRecord<&CommandDefinitionHooksSet>},
    {"SupportLoaderHooksSet", SeamState::kInstalled,
     "ProgramInterpreterInstall, run by ProgramLinkInstall: the source program loader (load PATH); no prepared program loader, "
     "the interpreter has no prepared form",
     nullptr},
    {"FileNameDialogRunnerSet", SeamState::kWaiting, "File-name dialog, preview browser, directory walker, template controls: the window side's file dialog",
     &HeldExchange<&FileNameDialogRunnerSet>},
    // ---- Output devices and plotting ---------------------------------------------------------------
    {"PlotDeviceServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"DriverModulesInstall", SeamState::kInstalled,
     "ProgramStartup (before the configuration check loads the devices) and PlotDeviceServicesInstall",
     nullptr},
    {"SupportDirectoriesSet", SeamState::kInstalled,
     "ProgramStartup: the search path, then the program's directory", nullptr},
    {"ChannelTimeoutSecondsSet", SeamState::kValue,
     "plain value: the device time-out in seconds (0, one hour, until the device link stores one)", nullptr},
    {"DeviceConfigServicesInstall", SeamState::kInstalled, "PlotDeviceServicesInstall",
     &HeldRecord<&DeviceConfigServicesInstall>},
    {"DeviceListSearchSet", SeamState::kInstalled,
     "PlotDeviceServicesInstall (directories, the driver modules' scan, load and close)",
     &HeldRecord<&DeviceListSearchSet>},
    {"PlotCommandServicesInstall", SeamState::kInstalled, "PlotDeviceServicesInstall",
     &HeldRecord<&PlotCommandServicesInstall>},
    {"PlotBreakTestSet", SeamState::kValue, "test seam: null runs CheckUserBreak",
     &HeldExchange<&PlotBreakTestSet>},
    {"PlotConfirmSet", SeamState::kValue, "test seam: null runs ConfirmAfterWarning",
     &HeldExchange<&PlotConfirmSet>},
    // ---- Session commands, the plot dialog and the driver's text channel --------------------------
    {"SessionCommandServicesInstall", SeamState::kInstalled, "ProgramStart", nullptr},
    {"SessionCommandServicesSet", SeamState::kInstalled,
     "SessionCommandServicesInstall (no save question: the session loop settles the drawing first; the "
     "paper layout's viewport switches of the plot area's view branch; the settings write-back into the "
     "viewport entities, which puts the change word back; no module or idle steps)",
     &HeldRecord<&SessionCommandServicesSet>},
    {"PlotDialogServicesSet", SeamState::kInstalled,
     "SessionCommandServicesInstall (the plotters of the configuration; the preview drawn by the image "
     "plotter; the area and view routines are the dialog's own, no window-side notice)",
     &HeldRecord<&PlotDialogServicesSet>},
    {"HelpDesktopOpenSet", SeamState::kInstalled,
     "QtWindowLayerInstall: the desktop opens the help page at the topic's anchor (the console: null, the path "
     "and the topic are printed)",
     nullptr},
    {"PlotPreviewShowSet", SeamState::kInstalled,
     "QtWindowLayerInstall: the main frame shows the preview picture (the console: null, the dialog says no "
     "preview can be shown)",
     nullptr},
    {"SettingsDialogServicesSet", SeamState::kInstalled,
     "LinetypeCommandsInstall (the linetype and text-style tables, the current linetype and the global scale)",
     &HeldRecord<&SettingsDialogServicesSet>},
    {"ColourChooserHostSet", SeamState::kInstalled,
     "QtWindowLayerInstall (ColourChooserQtHost: the chooser in a Qt dialog over the frame); the console host "
     "keeps it null (the dialog model's console form)",
     nullptr},
    {"DialogImageServicesSet", SeamState::kInstalled,
     "QtWindowLayerInstall (DialogImagesQtInstall: the image tiles kept as Qt images); the console host keeps "
     "it empty (nothing is drawn)",
     nullptr},
    {"DriverOutputsSet", SeamState::kValue, "test seam: null shows the lines and answers on the console",
     nullptr},
    {"AppEventNotifierSet", SeamState::kWaiting, "Plug-in modules, dictionary methods, application entries, listings: the programming interface's event notifier (null: none)",
     nullptr},
    {"StatusBarMainSet", SeamState::kInstalled,
     "MainFrameOnCreate (StatusBarExCreate's StatusBarWidget sets itself while it lives); the console host has "
     "none (null: ProgressShow answers -1)",
     nullptr},
    {"AppWindowServicesInstall", SeamState::kInstalled, "the window host's input layer (QtWindowLayerInstall through QtInputServicesInstall)",
     nullptr},
    {"AppIdleServicesSet", SeamState::kInstalled,
     "the window host's input layer (QtWindowLayerInstall through QtInputServicesInstall, through AppWindowServicesInstall: the host's clock and "
     "the class library's idle)",
     nullptr},
    {"AppIdleServicesSet.dragCount", SeamState::kWaiting,
     "Drag tracker, Toolbars dialog, Customize dialog: the display's interactive drag (its drag counter; null: no drag keeps idling)", nullptr},
    {"AppIdleServicesSet.splashClose", SeamState::kValue,
     "the splash window: the window host's start-up installs it (SplashWindowShow, which calls AppSplashShown); "
     "the console host shows none (null: nothing to close)",
     nullptr},
    {"AppIdleServicesSet.popupIdleUpdate", SeamState::kInstalled,
     "the window host's start-up of the windows (QtWindowLayerInstall: the menu bar follows a menu change); the "
     "console host has no frame (null: nothing)",
     nullptr},
    {"AppIdleServicesSet.sessionRefresh", SeamState::kInstalled,
     "PropertyControlsInstall (QtWindowLayerInstall): the layer, colour and linetype controls' refreshes while a "
     "session runs", nullptr},
    {"MainFrameServicesSet", SeamState::kInstalled,
     "QtWindowLayerInstall (the main frame's visible, minimised and the docked console's show); the console "
     "host has no main frame (null: MainFrameDockedConsoleShow answers 0)",
     nullptr},
    {"TextWindowServicesSet", SeamState::kInstalled,
     "the window host's start-up of the windows (QtWindowLayerInstall through TextWindowCreate: the text window's "
     "template, view, frame and frame actions); the console host has none (null: AuxWindowAction answers 0)",
     nullptr},
    {"AppPumpHookSet", SeamState::kValue,
     "the application's operation after a pump step: the window host has none (null: AppPumpHook does nothing)",
     nullptr},
    {"SurfaceViewServicesSet", SeamState::kWaiting,
     "Surface view window, cursor and pick: the surface view window (null: the bitmap-window forwards and the "
     "embedded objects' repaint request (setState) do nothing)", nullptr},
    // ---- Command text, status texts and message boxes; window preferences; fonts and the splash -------
    {"CopyLinkHookSet", SeamState::kInstalled,
     "either host's start-up (ObjectServerStartup through ServerFormatsInstall: ServerCopyViewLink; the console "
     "host's answer is that there is no clipboard)",
     nullptr},
    {"WindowsArrangeHookSet", SeamState::kInstalled,
     "the host's input layer (InputEventsInstall, through CommandTextInstall: WindowsArrangeCommand, which acts "
     "once the main frame exists)",
     nullptr},
    {"FrameMenuBarInstall", SeamState::kInstalled,
     "the window host's start-up of the windows (QtWindowLayerInstall: the frame's menu bar, built again when "
     "the menus change); the console host has no frame",
     nullptr},
    {"AuxWindowFlipHookSet", SeamState::kInstalled,
     "the host's input layer (InputEventsInstall, through CommandTextInstall: AuxWindowFlipCommand, which says "
     "there is no text window on the console host)",
     nullptr},
    {"CommandTextInstall", SeamState::kInstalled, "the host's input layer (InputEventsInstall)", nullptr},
    {"QtWindowLayerInstall", SeamState::kInstalled,
     "the window host's main (WindowHostMain, through AppInputLayerSet): the main frame, the docked console, "
     "the session frame and the drawing view",
     nullptr},
    {"CommandTextQtInstall", SeamState::kInstalled,
     "the window host's input layer (QtWindowLayerInstall through QtInputServicesInstall: the Qt box hook, clipboard and plot progress dialog)",
     nullptr},
    {"CommandTextFrameServicesSet", SeamState::kInstalled,
     "the window host's start-up of the windows (QtWindowLayerInstall: the main frame's message pane, input "
     "switch, tool windows (ToolWindowsShowHide), document-window client (ARRANGE cascades or tiles), menu texts "
     "(the tool tips) and the z-order flip with the text window; focus and the status indicator are left empty "
     "(Qt keeps the focus itself; the frame has no indicator); the console host keeps the record empty: the "
     "status services answer -1)",
     nullptr},
    {"ClipboardServicesSet", SeamState::kValue,
     "the window host's input layer installs QClipboard (CommandTextQtInstall); the console host has no "
     "clipboard (null: no text is copied or pasted)",
     nullptr},
    {"PlotProgressServicesSet", SeamState::kValue,
     "the window host's input layer installs the Qt dialog (CommandTextQtInstall); the console host keeps the "
     "dialog as a record",
     nullptr},
    {"ScrollBarsShowHookSet", SeamState::kInstalled,
     "the window host's start-up of the windows (QtWindowLayerInstall: the drawing view shows or hides its "
     "scroll bars); the console host has none (null: only the preference changes)",
     nullptr},
    {"PreferencesStartupServicesSet", SeamState::kWaiting,
     "Preferences dialog and choosers: the configuration's preferences loader and the editor's settings step (null: the block keeps what "
     "start-up built)",
     nullptr},
    {"FontFaceEnumeratorSet", SeamState::kValue,
     "the window host's input layer installs QFontDatabase's faces (AppFontsQtInstall); none on the console "
     "host (the list stays empty)",
     nullptr},
    {"AppFontServicesSet", SeamState::kValue,
     "the window host's input layer installs QFont (AppFontsQtInstall); the console host keeps the fonts' "
     "descriptions only",
     nullptr},
    {"AppFontsQtInstall", SeamState::kInstalled, "the window host's input layer (QtWindowLayerInstall through QtInputServicesInstall)", nullptr},
    {"DialogImagesQtInstall", SeamState::kInstalled, "the window host's start-up of the windows (QtWindowLayerInstall)",
     nullptr},
    {"SplashImageDirSet", SeamState::kValue, "test seam: null restores the program's images folder", nullptr},
    {"SessionDocumentOperationsSet", SeamState::kValue,
     "null: the application core's session document has no session start, further operation or close of "
     "its own, so the view's calls answer 0 and its close closes its windows",
     nullptr},
    {"SessionBegunHookSet", SeamState::kInstalled,
     "QtWindowLayerInstall: the session document's and the main window's titles follow the drawing (the "
     "console: null)",
     nullptr},
    {"HatchPreviewCallbackSet", SeamState::kInstalled,
     "QtWindowLayerInstall: the drawing view paints the preview hatch at once (the console: null, no preview "
     "step)",
     nullptr},
};

// Names that look like setters or getters of hooks but were judged not to be, kept so that a new
// name can be told from one already considered. The entries carry no reason as data; it stands in
// the comment above each group, so a new name belongs under a fitting comment or needs one.
// Spelling decides: PickEditGlobalSet is listed here, while PickEditGlobalSetSet has a row in the
// census, and ExtendShared is here while its one hook has the row ExtendShared.collectHits. A
// value that becomes a hook moves from here to a row.
const char* const kSeamCensusNotSeams[] = {
    // The output devices' operations and tables: installing a device into the active table and setting its
    // entry tables are the devices' own work; the tables hand out records whose description pointers are
    // the loaded drivers'.
    "OutputDeviceInstall",
    "DeviceEntryTablesSet",
    // The input status block's input state word is written, not hooked.
    "InputStateSet",
    "DeviceSlots",
    "ActiveDeviceTable",
    // The list language's own state: a symbol's value, the output file of printing, the stack guards.
    "SymbolValueSet",
    "InterpOutputFileSet",
    "InterpStackGuardsSet",
    // Objects and pools handed out whole (their function-pointer members are their own workings, not hooks
    // of a higher layer): the allocators' pools, the page files, the main frame and its status bar, the
    // session's menu set, the font engine's client, the hatch and input states, callback lists.
    "DefaultPool",
    "DefaultPoolInit",
    "FixedBlockPool",
    "ItemPool",
    "ObjectPool",
    "ResidentPagePool",
    "PageFileCompanion",
    "PageFileImage",
    "AppMainFrame",
    "StatusBarMain",
    "MenuSetOfSession",
    "OutlineEngineClient",
    "HatchContextGet",
    "HatchDialogStateGet",
    "InputStateGet",
    "CallbackListCreate",
    // The extend command's state: its one hook has the row ExtendShared.collectHits.
    "ExtendShared",
    // Values given to one call: text metrics, a dialog definition, the tool bars of a document that goes.
    "TextAlignPointsWith",
    "DialogDefinitionAdd",
    "ToolBarModelsDrop",
    // The engine's set of a system variable: a value of the session's table, not a hook.
    "SysVarSet",
    // The clipboard's contents put there through the installed clipboard (data, not a hook).
    "ClipboardDataSet",
    // A menu document's group name, help texts and tag map, and the window side's tool-item fields: values of
    // the object the caller gives.
    "MenuDocumentNameSet",
    "HelpTextSet",
    "TagMapSet",
    // A pull-down item's flags (a value of the item) and the session's current menu document (data).
    "PullDownItemFlagsSet",
    "MenuCurrentDocument",
    "ItemWindowBaseSet",
    "ButtonItemTextsSet",
    // The folder of the menu items' pictures (a value; tests point it elsewhere).
    "ItemPictureFolderSet",
    // The console screen's size and the drawing extents' stale mark: values, not hooks.
    "ConsoleScreenSizeSet",
    "DrawingExtentsStaleSet",
    // The point read's snap report (the snapped entity and pick it leaves for the caller): a value.
    "SnapReportSet",
    // The slide module's names of the file prompt and the display's mode values: values, not hooks.
    "SlideNameSet",
    "ModeValueSet",
    "DisplayModeValueSet",
    // The erase module's last-erase set: a getter of the set, not a hook.
    "LastEraseSet",
    // The main frame's operations and the application's pointers to the frame and the screen display
    // record: values the frames set on themselves.
    "AppMainFrameSet",
    "AppScreenDisplaySet",
    "MainFramePaneTextSet",
    "MainFrameFittedPaneTextSet",
    "StatusPaneTextSet",
    "StatusFittedPaneTextSet",
    "SecondFrameSet",
    "TextWindowSet",
    // The session request, the document's title, the main window's title and the programmable dialogs'
    // parent: values of the application and its windows.
    "SessionRequestSet",
    "MainWindowTitleSet",
    "ProgrammableDialogParentSet",
    // The drawing view's font: an operation on the view's own state.
    "ViewFontSet",
    // The drawing view's colours and the display's colour count, values.
    "ViewColorsSet",
    "ColoursSet",
    "DisplayColourCountSet",
    // The command-log setting of the preferences, a value.
    "LogEnabledSet",
    // The tool-window activity word and a window reference's two fields, plain values.
    "ToolWindowActiveSet",
    "WindowRefSet",
    // The console input line's prompt and the console pane host's scroll-bar members: operations on a
    // window's own state.
    "ConsoleInputLinePromptSet",
    "ScrollPositionSet",
    "ScrollRangeSet",
    // The hatch settings: the style word, the dialog's style and the kind of the scale, plain values.
    "HatchStyleSet",
    "HatchDialogStyleSet",
    "HatchScaleKindSet",
    // The hatch's reference boundary, a value of the hatch step; the pending-update selection set.
    "HatchReferenceBoundarySet",
    "HatchPendingSet",
    // Marker table queries and the pick handler's global set: "Set" names a selection set.
    "MarkerOwnersAddToSet",
    "MarkersOwnersAddToSet",
    "MarkersAnyHotInSet",
    "PickEditGlobalSet",
    // The screen menu's mode word, a value of the module.
    "ScreenMenuModeSet",
    // The key-binding modifiers of the key being handled and the window host's main window: values.
    "KeyModifiersSet",
    "MainWindowSet",
    // The session's display callback table, filled from the record the caller gives.
    "DisplayCallbacksInstall",
    // The command line's drawing and script, recorded for the first session.
    "SessionCommandLineSet",
    // A value of an object or record the caller gives.
    "ChannelOpSet",
    "ChannelRecordTypeSet",
    "CharSpacingRecordSet",
    "ColorValueSet",
    "CurrentObjectSet",
    "DatabaseIdSet",
    "DictionarySlotSet",
    "DoubleArraySet",
    "ElementSet",
    "EntityCompanionSet",
    "EntityNextIdSet",
    "EntityPrevIdSet",
    "EntityReaderSet",
    "EntityViewportWordsSet",
    "FontContextMeasureSet",
    "FontContextPenSet",
    "FontContextVerticalSet",
    "IntArraySet",
    "ListMapSet",
    "ObjectIdHolderSet",
    "PathDirFileSet",
    "PathRecordSet",
    "Point3ArraySet",
    "SparseMaskTableSet",
    "SparseTextTableSet",
    "StringHolderSet",
    "SubentityTagsSet",
    "TreeValueSet",
    "TypedMapSet",
    // Character tables built from the message file and the code pages.
    "CharClassSet",
    "CodePageByteInSet",
    "ComposeAddMarkSet",
    "DecomposeSet",
    "SequenceStateTableSet",
    // Working state of a module while it draws, reads or selects.
    "CaptureViewSet",
    "CapturePolygonEntitySet",
    "ClipRectSet",
    "CursorBandSet",
    "CursorTrackingPointSet",
    "DimRotationSet",
    "DisplayListItemColourSet",
    "EntityChainPlaneSet",
    "EntityChainTextSet",
    "EntityMatrixSet",
    "InputLastPointSet",
    "KernelErrorRecordSet",
    "LastMarkerValueSet",
    "LayerColourSet",
    "MlineHeldPieceSet",
    "OutlineFillModeSet",
    "OutlineFontKindSet",
    "OutlineGlyphSinksSet",
    "OutlinePenSet",
    "OutputCallbacksAppendInstall",
    "OutputCallbacksWriterInstall",
    "PendingBlockRecordSet",
    "ProgressMeterSet",
    "SelectionReplaySet",
    "ShapeStyleCurrentSet",
    "TableFileImageStreamSet",
    "TableFileMainStreamSet",
    "TestSegmentSet",
    "TextMeasureModeSet",
    "TextPenSet",
    "TextVerticalSet",
    "ThicknessVectorSet",
    "UcsSet",
    "ViewportChainFromSet",
    "ViewportLayerBitSet",
    // Getters of selection sets whose names end in Set.
    "InputHighlightSet",
    "InputPreviousSet",
    "InputSpareSet",
    "SelectionPreviousSet",
    // Operations on the current drawing (the hooks they answer have rows of their own).
    "AppCurrentDatabaseSet",
    "CurrentDatabaseSet",
    "CurrentDatabaseWrapperSet",
    // Modes and switches the commands and the session turn.
    "AlternateOutputModeSet",
    "DrawingBaseNameSet",
    "DrawingFileCrcCheckingSet",
    "DrawingFileOptionsSet",
    "EntityEraseLockSet",
    "EntityGraphicsSettingSet",
    "FontDrawingFolderSet",
    "FontProgramFolderSet",
    "InternalEraseFlagSet",
    "KernelInterruptRequestSet",
    "KernelSettingSet",
    "KernelSplineQuietSet",
    "LeaderHookAngleSet",
    "ObjectPoolSet",
    "PackedCodecRecoverySet",
    "PurgeModeSet",
    "RefListCacheSet",
    "StartupOptionWordSet",
    "UndoStateSet",
    "UniqueNameCounterSet",
    // Budgets and limits the settings load at start-up (tests lower them).
    "BandedRasterBudgetSet",
    "PagingHeapLimitSet",
    "PagingMinResidentSet",
    "ResidentPageBudgetSet",
    // The system description text of the banner and a value of the settings tree (values of the start-up).
    "SettingsValueSet",
    "SystemDescriptionTextSet",
    // A field of the application object: the handle of the loaded extension module.
    "AppExtensionHandleSet",
    // The viewport size globals from a width and height pair (a value of the window side).
    "ScreenSizeGlobalsSet",
    // The plane mapping's mode word (a value; the pointing-device link has no listener yet).
    "PlaneMappingModeSet",
    // A menu document's tag texts and runtime name index (values of the document the caller gives).
    "MenuTagTextSet",
    "MenuRuntimeIndexSet",
    // A signal bit of the request channel's shared block (a value in the block the caller gives).
    "ChannelSignalSet",
    // The op word of the list-language end's buffer (a value).
    "ChannelServerOpSet",
    // The coroutine tasks' two instances: their exit traps are fixed where the instances are defined.
    "TaskInstanceProgram",
    "TaskInstanceList",
    // The request channel's link records (their peer task is the transport's own, set when the link opens).
    "ChannelEditorLink",
    "ChannelServerLink",
    // A pointer stored in a holder the caller gives.
    "PtrHolderSet",
    // Dialog tile actions set from a table, chain sources taken out of a selection set, and the made-polyline
    // list's flag word: operations on values the caller gives.
    "DialogActionsSet",
    "ChainEntitiesRemoveFromSet",
    "MadePolylineFlagsSet",
    // The menu set's current pop-up, the session's menu name, the start-up marker and the application's
    // state word (values of the menu and frame layer).
    "MenuCurrentPopupSet",
    // The menu set's constructor (a type named Set).
    "MenuSet",
    "MenuNameSet",
    "DrawingMenuNameSet",
    "StartupMarkerSet",
    "AppStateWordSet",
    "FrameNoticeTextSet",
    // A bit of a bit set; the audit's report path, the external references' drawing path and the linetype file
    // name (plain values).
    "BitSetSet",
    "AuditDrawingPathSet",
    "ExternalRefDrawingPathSet",
    "LinetypeFileNameSet",
    // VIEWRES: a command, not a hook.
    "ViewportResolutionSet",
    // The dynamic view's store of view values (plain values).
    "DynamicViewValuesSet",
    // The layout mode word of the drawing: a plain value.
    "LayoutModeWordSet",
    // The preference word of the settings record: a stored setting.
    "PreferenceWordSet",
    // The console's history limit, its preference, a console's font and the status bar's mode and
    // progress position: operations on the window side's own state.
    "ConsoleHistoryLimitSet",
    "ConsoleHistoryLinesSet",
    "ConsoleFontSet",
    "StatusBarMessageModeSet",
    // The docked console bar's dock state and line count: values of the bar.
    "DockSet",
    "LinesSet",
    "StatusProgressSet",
    // The spline-segment setting of the drawing: a plain value.
    "SplineSegmentsSettingSet",
    "SplineSettingSet",
    // The drawing's source-entity setting, which the sweeps save, clear and restore: a plain value.
    "SourceEntitySettingSet",
    // The status texts and panes, the application's flag, the plot progress lines and the command-input
    // lock: operations and values of the window side.
    "StatusTextSet",
    "StatusBarPanesSet",
    "AppFlagSet",
    "PlotProgressLine1Set",
    "PlotProgressLine2Set",
    "PlotProgressLine3Set",
    "AppInputLockSet",
    // The window preferences' setters (values of the record the preferences dialog edits).
    "MainFrameMaximisedSet",
    "SessionFrameMaximisedSet",
    "ThirdWindowFlagSet",
    "ScrollBarsSet",
    "ProfileColoursSet",
    "FirstTextSet",
    "SecondTextSet",
    // The drawing view's scroll bars as the scroll arithmetic sees them: the bar's range and thumb.
    "RangeSet",
    "PositionSet",
    // The tool windows' own values: a small-caption window's style word, caption height and content, and a
    // tool panel's floating frame.
    "StyleSet",
    "SmallCaptionHeightSet",
    "ContentSet",
    "FloatingFrameSet",
    // Docking and dragging values: a dragged window's band and docked state, a panel's host behaviour and a
    // panel bar's layout for its new place.
    "BandSet",
    "ToolWindowDockStateSet",
    "HostKindSet",
    "PanelBarDockStateSet",
    // A tool panel record's image strip.
    "ImagePairStripSet",
    "FloatFramePanelSet",
    // Tool bars: the button size a setting picks, a bar's two image strips, a tool window's slot for a control.
    "ButtonSizeSet",
    "ToolBarImagesSet",
    "SlotSet",
    // The list-language side's own link record and record stream (their members are the channel's state).
    "InterpLink",
    "InterpEditorStream",
    // The list-language side's application records (each holds its own link; the head of their list), and the
    // in-process application's current connection (its handlers are the application's own).
    "AppListHead",
    "ApiCurrentConnection",
    // SPELL's language setting, which the device configuration's language item changes.
    "SpellLanguageSettingSet",
};

}  // namespace

// Hands out the table itself, not a copy. The array is private to this source file, so this and
// SeamCensusFind are the ways to its rows from outside. The number of rows is stored through
// count, which is written without a test and so must point to a variable. It is worked out from
// the array's size at compile time, so adding or removing a row needs no number changed anywhere.
// The rows stand in groups by origin and not in sorted order, so a caller must not search them by
// halves.
const SeamRow* SeamCensus(std::size_t* count) {
    *count = sizeof kSeamCensus / sizeof kSeamCensus[0];
    // The array turns into a pointer to its first row, and from here on its length is known only
    // through count; no closing null row marks the end. The rows live as long as the program and
    // are const, so the caller keeps the pointer as long as it likes and frees nothing. Calling a
    // row's probe is up to the caller, who must first test it for null, since many rows have none.
    return kSeamCensus;
}

// Gives the names judged not to be hooks, in the same form as the census: a pointer to the first
// entry and the number of entries through count, which must not be null. The list is apart from
// the rows, so SeamCensusFind does not look in it. A caller that wants to know whether a name has
// been considered at all has to search both.
const char* const* SeamCensusNotSeams(std::size_t* count) {
    *count = sizeof kSeamCensusNotSeams / sizeof kSeamCensusNotSeams[0];
    // The entries are string constants in a constant array, so neither the pointers nor the texts
    // may be changed or freed. The end is given by the count alone; there is no null entry to stop
    // at.
    return kSeamCensusNotSeams;
}

// Gives the titles that the waiting rows begin their texts with, so that a row's title can be
// checked against a fixed list. A title must be spelled the same in both places, since nothing
// ties the two together in the code. The reverse need not hold: a title may have no waiting row,
// as with the one on bilevel bitmaps and TIFF export. The count is the array's size divided by
// that of one entry: with 8-byte pointers the 39 titles take 312 bytes, and 312 / 8 = 39. count
// must not be null.
const char* const* SeamCensusLaterIssues(std::size_t* count) {
    *count = sizeof kLaterIssues / sizeof kLaterIssues[0];
    // When a title leaves the list, the waiting rows that begin with it have to get another title
    // or another state, or they point to work that is no longer listed. The pointer stays valid
    // for the whole run, as with the other two tables.
    return kLaterIssues;
}

// Looks a row up by its exact name, with upper and lower case told apart, and answers a pointer
// into the table or null. The dot is part of the name: DimPictureHooks.linesConvert finds the
// member's row and DimPictureHooksSet the record's, while DimPictureHooks alone finds nothing.
// Rows are tried from the top, so if a name were entered twice the first row would answer and the
// second would stay hidden. The search does not run the probe; it returns the state as written in
// the table.
const SeamRow* SeamCensusFind(const char* name) {
    // The comparison below reads the text behind the pointer, and for a null pointer that is
    // undefined, so null is answered here as a name without a row. An empty name needs no test of
    // its own: it goes through the search like any other text.
    if (!name) return nullptr;
    // The loop variable has to be a reference, because its address is what the function returns.
    // With a copy, the address would be that of a local variable that is gone after the return;
    // with the reference it is the row's place in the table and stays valid. The search is linear
    // and compares texts row by row, which suits a check or a report better than code that runs
    // often.
    for (const SeamRow& row : kSeamCensus)
        if (std::strcmp(row.name, name) == 0) return &row;
    // Null means that no row bears this name, not that the seam is empty: a row whose hook is not
    // installed is still found. UcsSet, for instance, ends here because it stands among the names
    // that are not hooks, and so does a name found in neither list. Callers must test the result
    // before they read a row's members.
    return nullptr;
}

}  // namespace drafter
