// The command table: every command's number, name and flag word, in one list.
//
// A command is known by its number n (1 to 269). Message (65, 1) holds the 269 local names, then the 269
// internal names in the same order; entry n of each half names command n, so the order of this list is the
// order of the message file's tokens. Numbers 1 to 11 are entity types (run by the entity-creation
// dispatch); 12 to 269 reach the command dispatcher as dispatcher numbers 1 to 258. The numbers are the
// program's own and are not written to any file, but scripts name commands by these names: never rename one.
//
// Some numbers have fixed roles in the loops: 22, 23, 65 and 178 change the view; 85 is the dynamic view;
// 132 the dimensioning mode (35, 48, 90, 91 and 105 may run inside it); 162 to 164 only beep when run
// transparently; 229 is the selection. Names "~n" are spare numbers: they are never dispatched.
//
// Adding a command:
//   1. give a spare row its name (upper case, unique) and flags, here;
//   2. put the same name at the same position in both halves of (65, 1) in data/messages/0065_commands.txt;
//   3. add its handler row to kCommandHandlers in app/command_dispatch.cpp (a command without one counts as
//      switched off: the loop answers it as unknown).
// The table test checks that the message file and this list agree.
//
// Flag word bits: see kCommandFlag... below.
#pragma once

#include <cstdint>

namespace drafter {

// ---- Flag word ----------------------------------------------------------------------------------------
constexpr std::uint16_t kCommandFlagAlternateMode = 0x1;   // allowed while the alternate-mode word is set
constexpr std::uint16_t kCommandFlagOverallPaper = 0x2;    // allowed in the overall paper viewport
constexpr std::uint16_t kCommandFlagLayout = 0x4;          // allowed while the layout word is set
constexpr std::uint16_t kCommandFlagGraphics = 0x8;        // needs the graphics device
constexpr std::uint16_t kCommandFlagPerspective = 0x10;    // allowed in a perspective view
constexpr std::uint16_t kCommandFlagClearHighlight = 0x20; // highlight cleared around the command
constexpr std::uint16_t kCommandFlagTransparent = 0x40;    // may run transparently
constexpr std::uint16_t kCommandFlagKeepHighlight = 0x80;  // the previous selection's highlight is kept

constexpr int kCommandCount = 269;
constexpr int kEntityCommandLast = 11;  // 1 to 11: entity types
constexpr int kDispatcherOffset = 11;   // dispatcher number = command number - 11

// X(number, enumerator, name, flags)
#define DRAFTER_COMMAND_TABLE(X) \
    X(1, kCmdLine, "LINE", 0x0E) \
    X(2, kCmdPoint, "POINT", 0x0E) \
    X(3, kCmdCircle, "CIRCLE", 0x0E) \
    X(4, kCmdShape, "SHAPE", 0x0E) \
    X(5, kCmdSpare5, "~5", 0x00) \
    X(6, kCmdSpare6, "~6", 0x00) \
    X(7, kCmdText, "TEXT", 0x0E) \
    X(8, kCmdArc, "ARC", 0x0E) \
    X(9, kCmdTrace, "TRACE", 0x0E) \
    X(10, kCmdSpare10, "~10", 0x00) \
    X(11, kCmdSolid, "SOLID", 0x0E) \
    X(12, kCmdQuit, "QUIT", 0x17) \
    X(13, kCmdEnd, "END", 0x17) \
    X(14, kCmdUndo, "UNDO", 0x16) \
    X(15, kCmdRedo, "REDO", 0x16) \
    X(16, kCmdUndoone, "UNDOONE", 0x16) \
    X(17, kCmdLimits, "LIMITS", 0x56) \
    X(18, kCmdRename, "RENAME", 0x16) \
    X(19, kCmdPurge, "PURGE", 0x16) \
    X(20, kCmdSave, "SAVE", 0x17) \
    X(21, kCmdSaveas, "SAVEAS", 0x17) \
    X(22, kCmdZoom, "ZOOM", 0x5E) \
    X(23, kCmdPan, "PAN", 0x5E) \
    X(24, kCmdNew, "NEW", 0x17) \
    X(25, kCmdOpen, "OPEN", 0x17) \
    X(26, kCmdRecover, "RECOVER", 0x17) \
    X(27, kCmdAudit, "AUDIT", 0x16) \
    X(28, kCmdErase, "ERASE", 0x2E) \
    X(29, kCmdMove, "MOVE", 0x2E) \
    X(30, kCmdCopy, "COPY", 0x2E) \
    X(31, kCmdRotate, "ROTATE", 0x2E) \
    X(32, kCmdScale, "SCALE", 0x2E) \
    X(33, kCmdMirror, "MIRROR", 0x2E) \
    X(34, kCmdStretch, "STRETCH", 0x2E) \
    X(35, kCmdRedraw, "REDRAW", 0x5E) \
    X(36, kCmdOffset, "OFFSET", 0x0E) \
    X(37, kCmdArray, "ARRAY", 0x2E) \
    X(38, kCmdBreak, "BREAK", 0x0E) \
    X(39, kCmdTrim, "TRIM", 0x0E) \
    X(40, kCmdExtend, "EXTEND", 0x0E) \
    X(41, kCmdFillet, "FILLET", 0x0E) \
    X(42, kCmdChamfer, "CHAMFER", 0x0E) \
    X(43, kCmdChange, "CHANGE", 0x2E) \
    X(44, kCmdProperties, "PROPERTIES", 0x2E) \
    X(45, kCmdExplode, "EXPLODE", 0x2E) \
    X(46, kCmdOops, "OOPS", 0x0E) \
    X(47, kCmdPolyline, "POLYLINE", 0x0E) \
    X(48, kCmdHelp, "HELP", 0x57) \
    X(49, kCmdPolyline3d, "POLYLINE3D", 0x0E) \
    X(50, kCmdPolyedit, "POLYEDIT", 0x0E) \
    X(51, kCmdMesh, "MESH", 0x0E) \
    X(52, kCmdMeshedit, "MESHEDIT", 0x0E) \
    X(53, kCmdMeshsmooth, "MESHSMOOTH", 0x0E) \
    X(54, kCmdPolyface, "POLYFACE", 0x0E) \
    X(55, kCmdSurfruled, "SURFRULED", 0x0E) \
    X(56, kCmdSurftab, "SURFTAB", 0x0E) \
    X(57, kCmdSurfrev, "SURFREV", 0x0E) \
    X(58, kCmdSurfedge, "SURFEDGE", 0x0E) \
    X(59, kCmdFace3d, "FACE3D", 0x0E) \
    X(60, kCmdEllipse, "ELLIPSE", 0x0E) \
    X(61, kCmdRing, "RING", 0x0E) \
    X(62, kCmdPolygon, "POLYGON", 0x0E) \
    X(63, kCmdSpline, "SPLINE", 0x0E) \
    X(64, kCmdSplineedit, "SPLINEEDIT", 0x0E) \
    X(65, kCmdView, "VIEW", 0x5E) \
    X(66, kCmdRay, "RAY", 0x0E) \
    X(67, kCmdXline, "XLINE", 0x0E) \
    X(68, kCmdMline, "MLINE", 0x0E) \
    X(69, kCmdMlineedit, "MLINEEDIT", 0x0E) \
    X(70, kCmdMlinestyle, "MLINESTYLE", 0x16) \
    X(71, kCmdMtext, "MTEXT", 0x0E) \
    X(72, kCmdMtextprop, "MTEXTPROP", 0x0E) \
    X(73, kCmdTextedit, "TEXTEDIT", 0x0E) \
    X(74, kCmdTexttyped, "TEXTTYPED", 0x0E) \
    X(75, kCmdAttdef, "ATTDEF", 0x0E) \
    X(76, kCmdAttedit, "ATTEDIT", 0x0E) \
    X(77, kCmdAttdisp, "ATTDISP", 0x5E) \
    X(78, kCmdAttextract, "ATTEXTRACT", 0x16) \
    X(79, kCmdAttdialog, "ATTDIALOG", 0x0E) \
    X(80, kCmdBlock, "BLOCK", 0x2E) \
    X(81, kCmdWblock, "WBLOCK", 0x2E) \
    X(82, kCmdInsert, "INSERT", 0x0E) \
    X(83, kCmdMinsert, "MINSERT", 0x0E) \
    X(84, kCmdBase, "BASE", 0x56) \
    X(85, kCmdDynview, "DYNVIEW", 0x0A) \
    X(86, kCmdXref, "XREF", 0x16) \
    X(87, kCmdXbind, "XBIND", 0x16) \
    X(88, kCmdLayer, "LAYER", 0x56) \
    X(89, kCmdLayerdialog, "LAYERDIALOG", 0x56) \
    X(90, kCmdSetting, "SETTING", 0x57) \
    X(91, kCmdStatus, "STATUS", 0x56) \
    X(92, kCmdLinetype, "LINETYPE", 0x56) \
    X(93, kCmdLtdialog, "LTDIALOG", 0x56) \
    X(94, kCmdLtscale, "LTSCALE", 0x56) \
    X(95, kCmdColor, "COLOR", 0x56) \
    X(96, kCmdStyle, "STYLE", 0x56) \
    X(97, kCmdUnits, "UNITS", 0x57) \
    X(98, kCmdUnitsdialog, "UNITSDIALOG", 0x57) \
    X(99, kCmdSnap, "SNAP", 0x56) \
    X(100, kCmdGrid, "GRID", 0x56) \
    X(101, kCmdOrtho, "ORTHO", 0x56) \
    X(102, kCmdAxis, "AXIS", 0x56) \
    X(103, kCmdAperture, "APERTURE", 0x56) \
    X(104, kCmdOsnap, "OSNAP", 0x56) \
    X(105, kCmdRegen, "REGEN", 0x1E) \
    X(106, kCmdOsnapdialog, "OSNAPDIALOG", 0x56) \
    X(107, kCmdPickbox, "PICKBOX", 0x56) \
    X(108, kCmdDrawmodes, "DRAWMODES", 0x56) \
    X(109, kCmdElev, "ELEV", 0x56) \
    X(110, kCmdThickness, "THICKNESS", 0x56) \
    X(111, kCmdFill, "FILL", 0x56) \
    X(112, kCmdQtext, "QTEXT", 0x56) \
    X(113, kCmdBlipmode, "BLIPMODE", 0x56) \
    X(114, kCmdDragmode, "DRAGMODE", 0x56) \
    X(115, kCmdTime, "TIME", 0x57) \
    X(116, kCmdList, "LIST", 0x36) \
    X(117, kCmdDblist, "DBLIST", 0x16) \
    X(118, kCmdId, "ID", 0x5E) \
    X(119, kCmdDist, "DIST", 0x5E) \
    X(120, kCmdArea, "AREA", 0x0E) \
    X(121, kCmdMeasure, "MEASURE", 0x0E) \
    X(122, kCmdDivide, "DIVIDE", 0x0E) \
    X(123, kCmdHatch, "HATCH", 0x0E) \
    X(124, kCmdBoundary, "BOUNDARY", 0x0E) \
    X(125, kCmdHatchedit, "HATCHEDIT", 0x0E) \
    X(126, kCmdDimlinear, "DIMLINEAR", 0x0E) \
    X(127, kCmdDimaligned, "DIMALIGNED", 0x0E) \
    X(128, kCmdDimangular, "DIMANGULAR", 0x0E) \
    X(129, kCmdDimradius, "DIMRADIUS", 0x0E) \
    X(130, kCmdDimdiameter, "DIMDIAMETER", 0x0E) \
    X(131, kCmdDimcenter, "DIMCENTER", 0x0E) \
    X(132, kCmdDimmode, "DIMMODE", 0x0E) \
    X(133, kCmdDimordinate, "DIMORDINATE", 0x0E) \
    X(134, kCmdDimbaseline, "DIMBASELINE", 0x0E) \
    X(135, kCmdDimcontinue, "DIMCONTINUE", 0x0E) \
    X(136, kCmdDimtedit, "DIMTEDIT", 0x0E) \
    X(137, kCmdDimedit, "DIMEDIT", 0x0E) \
    X(138, kCmdDimstyle, "DIMSTYLE", 0x16) \
    X(139, kCmdDimoverride, "DIMOVERRIDE", 0x0E) \
    X(140, kCmdLeader, "LEADER", 0x0E) \
    X(141, kCmdTolerance, "TOLERANCE", 0x0E) \
    X(142, kCmdUcs, "UCS", 0x16) \
    X(143, kCmdUcsdialog, "UCSDIALOG", 0x16) \
    X(144, kCmdUcsicon, "UCSICON", 0x56) \
    X(145, kCmdPlan, "PLAN", 0x0E) \
    X(146, kCmdViewpoint, "VIEWPOINT", 0x0E) \
    X(147, kCmdViewports, "VIEWPORTS", 0x0A) \
    X(148, kCmdMview, "MVIEW", 0x0C) \
    X(149, kCmdModelspace, "MODELSPACE", 0x0C) \
    X(150, kCmdPaperspace, "PAPERSPACE", 0x0C) \
    X(151, kCmdLayoutmode, "LAYOUTMODE", 0x16) \
    X(152, kCmdVplayer, "VPLAYER", 0x14) \
    X(153, kCmdHide, "HIDE", 0x0E) \
    X(154, kCmdShade, "SHADE", 0x0E) \
    X(155, kCmdPlot, "PLOT", 0x16) \
    X(156, kCmdPlotdialog, "PLOTDIALOG", 0x16) \
    X(157, kCmdConfig, "CONFIG", 0x17) \
    X(158, kCmdReinit, "REINIT", 0x17) \
    X(159, kCmdPreferences, "PREFERENCES", 0x57) \
    X(160, kCmdExporttagged, "EXPORTTAGGED", 0x16) \
    X(161, kCmdImporttagged, "IMPORTTAGGED", 0x16) \
    X(162, kCmdTextwindow, "TEXTWINDOW", 0x57) \
    X(163, kCmdGraphwindow, "GRAPHWINDOW", 0x57) \
    X(164, kCmdFlipwindow, "FLIPWINDOW", 0x57) \
    X(165, kCmdImportbinary, "IMPORTBINARY", 0x16) \
    X(166, kCmdExportbinary, "EXPORTBINARY", 0x16) \
    X(167, kCmdExportbmp, "EXPORTBMP", 0x16) \
    X(168, kCmdExportmetafile, "EXPORTMETAFILE", 0x16) \
    X(169, kCmdImportmetafile, "IMPORTMETAFILE", 0x16) \
    X(170, kCmdExportsolid, "EXPORTSOLID", 0x16) \
    X(171, kCmdSlidemake, "SLIDEMAKE", 0x0E) \
    X(172, kCmdSlideview, "SLIDEVIEW", 0x0E) \
    X(173, kCmdScript, "SCRIPT", 0x57) \
    X(174, kCmdResume, "RESUME", 0x57) \
    X(175, kCmdDelay, "DELAY", 0x57) \
    X(176, kCmdRscript, "RSCRIPT", 0x57) \
    X(177, kCmdMenu, "MENU", 0x17) \
    X(178, kCmdViewres, "VIEWRES", 0x5E) \
    X(179, kCmdMenuload, "MENULOAD", 0x17) \
    X(180, kCmdMenuunload, "MENUUNLOAD", 0x17) \
    X(181, kCmdToolbar, "TOOLBAR", 0x57) \
    X(182, kCmdShell, "SHELL", 0x17) \
    X(183, kCmdFiles, "FILES", 0x17) \
    X(184, kCmdAppload, "APPLOAD", 0x17) \
    X(185, kCmdProgload, "PROGLOAD", 0x17) \
    X(186, kCmdProgunload, "PROGUNLOAD", 0x17) \
    X(187, kCmdProglist, "PROGLIST", 0x17) \
    X(188, kCmdEvaluate, "EVALUATE", 0x17) \
    X(189, kCmdGroup, "GROUP", 0x16) \
    X(190, kCmdSketch, "SKETCH", 0x0E) \
    X(191, kCmdDonut, "DONUT", 0x0E) \
    X(192, kCmdBox, "BOX", 0x0E) \
    X(193, kCmdWedge, "WEDGE", 0x0E) \
    X(194, kCmdCone, "CONE", 0x0E) \
    X(195, kCmdCylinder, "CYLINDER", 0x0E) \
    X(196, kCmdSphere, "SPHERE", 0x0E) \
    X(197, kCmdTorus, "TORUS", 0x0E) \
    X(198, kCmdExtrude, "EXTRUDE", 0x0E) \
    X(199, kCmdRevolve, "REVOLVE", 0x0E) \
    X(200, kCmdUnion, "UNION", 0x0E) \
    X(201, kCmdSubtract, "SUBTRACT", 0x0E) \
    X(202, kCmdIntersect, "INTERSECT", 0x0E) \
    X(203, kCmdSlice, "SLICE", 0x0E) \
    X(204, kCmdSection, "SECTION", 0x0E) \
    X(205, kCmdInterfere, "INTERFERE", 0x0E) \
    X(206, kCmdMassprop, "MASSPROP", 0x0E) \
    X(207, kCmdSpell, "SPELL", 0x0E) \
    X(208, kCmdLengthen, "LENGTHEN", 0x0E) \
    X(209, kCmdRegion, "REGION", 0x0E) \
    X(210, kCmdAlign, "ALIGN", 0x0E) \
    X(211, kCmdRotate3d, "ROTATE3D", 0x0E) \
    X(212, kCmdMirror3d, "MIRROR3D", 0x0E) \
    X(213, kCmdArray3d, "ARRAY3D", 0x0E) \
    X(214, kCmdPasteclip, "PASTECLIP", 0x0E) \
    X(215, kCmdPastespecial, "PASTESPECIAL", 0x0E) \
    X(216, kCmdCopyclip, "COPYCLIP", 0x0E) \
    X(217, kCmdCutclip, "CUTCLIP", 0x0E) \
    X(218, kCmdInsertobj, "INSERTOBJ", 0x0E) \
    X(219, kCmdOlelinks, "OLELINKS", 0x16) \
    X(220, kCmdShapeload, "SHAPELOAD", 0x16) \
    X(221, kCmdCompile, "COMPILE", 0x17) \
    X(222, kCmdFontmap, "FONTMAP", 0x17) \
    X(223, kCmdDrawingname, "DRAWINGNAME", 0x57) \
    X(224, kCmdChannel, "CHANNEL", 0x17) \
    X(225, kCmdMemoryreport, "MEMORYREPORT", 0x57) \
    X(226, kCmdServices, "SERVICES", 0x17) \
    X(227, kCmdClasses, "CLASSES", 0x17) \
    X(228, kCmdRegistry, "REGISTRY", 0x17) \
    X(229, kCmdSelect, "SELECT", 0x2E) \
    X(230, kCmdRefreshall, "REFRESHALL", 0x1E) \
    X(231, kCmdRedrawall, "REDRAWALL", 0x5E) \
    X(232, kCmdRegenall, "REGENALL", 0x1E) \
    X(233, kCmdRegenauto, "REGENAUTO", 0x56) \
    X(234, kCmdViewstore, "VIEWSTORE", 0x16) \
    X(235, kCmdMarkers, "MARKERS", 0x16) \
    X(236, kCmdVpoptions, "VPOPTIONS", 0x16) \
    X(237, kCmdDevicemode, "DEVICEMODE", 0x17) \
    X(238, kCmdAbout, "ABOUT", 0x57) \
    X(239, kCmdHandles, "HANDLES", 0x16) \
    X(240, kCmdMultiple, "MULTIPLE", 0x16) \
    X(241, kCmdTextscreenlog, "TEXTSCREENLOG", 0x57) \
    X(242, kCmdItemrun, "ITEMRUN", 0x16) \
    X(243, kCmdSavedframe, "SAVEDFRAME", 0x16) \
    X(244, kCmdIndexreport, "INDEXREPORT", 0x57) \
    X(245, kCmdXoverlay, "XOVERLAY", 0x16) \
    X(246, kCmdCopylink, "COPYLINK", 0x17) \
    X(247, kCmdSpare247, "~247", 0x00) \
    X(248, kCmdSpare248, "~248", 0x00) \
    X(249, kCmdSpare249, "~249", 0x00) \
    X(250, kCmdSpare250, "~250", 0x00) \
    X(251, kCmdSpare251, "~251", 0x00) \
    X(252, kCmdSpare252, "~252", 0x00) \
    X(253, kCmdSpare253, "~253", 0x00) \
    X(254, kCmdSpare254, "~254", 0x00) \
    X(255, kCmdSpare255, "~255", 0x00) \
    X(256, kCmdSpare256, "~256", 0x00) \
    X(257, kCmdSpare257, "~257", 0x00) \
    X(258, kCmdSpare258, "~258", 0x00) \
    X(259, kCmdSpare259, "~259", 0x00) \
    X(260, kCmdArrange, "ARRANGE", 0x57) \
    X(261, kCmdCreationsettings, "CREATIONSETTINGS", 0x56) \
    X(262, kCmdBodyimport, "BODYIMPORT", 0x16) \
    X(263, kCmdBodyexport, "BODYEXPORT", 0x16) \
    X(264, kCmdFindreplace, "FINDREPLACE", 0x16) \
    X(265, kCmdOutput, "OUTPUT", 0x16) \
    X(266, kCmdScrollpan, "SCROLLPAN", 0x5E) \
    X(267, kCmdSpare267, "~267", 0x00) \
    X(268, kCmdSpare268, "~268", 0x00) \
    X(269, kCmdSpare269, "~269", 0x00)

enum CommandNumber : int {
    kCmdNone = 0,
#define DRAFTER_COMMAND_ENUM(number, id, name, flags) id = number,
    DRAFTER_COMMAND_TABLE(DRAFTER_COMMAND_ENUM)
#undef DRAFTER_COMMAND_ENUM
};

// Dispatcher numbers with roles in the transparent path.
constexpr int kDispatchViewChanges[] = {kCmdZoom - kDispatcherOffset, kCmdPan - kDispatcherOffset,
                                        kCmdView - kDispatcherOffset, kCmdViewres - kDispatcherOffset,
                                        kCmdScrollpan - kDispatcherOffset};
constexpr int kDispatchDynamicView = kCmdDynview - kDispatcherOffset;
constexpr int kDispatchDimMode = kCmdDimmode - kDispatcherOffset;

// The name of command number (1 to 269) as this list gives it ("~n" for a spare), or null.
const char* CommandTableName(int number);
// The flag word of command number; 0 outside 1 to 269.
std::uint16_t CommandTableFlags(int number);

}  // namespace drafter
