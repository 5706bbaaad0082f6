// Fixed names the object layer writes and compares: subclass markers of the tagged group-code records
// and the names of the standard records that entities refer to by role.
//
// Every name here is written into interchange files and compared when they are read back: never change
// one. Names of symbol tables and their standard records are added by the table code; keep one block per
// user and a short comment beside each name.
#pragma once

namespace drafter {

// ---- Entities ---------------------------------------------------------------------------------------------

// The subclass marker of the common entity header (code 100 before layer, colour, linetype, ...).
inline constexpr const char* kEntitySubclassMarker = "DrEntity";
// The name of the by-layer linetype: an entity whose linetype has this name writes no code 6.
inline constexpr const char* kLinetypeByLayerName = "BYLAYER";
// The name of the by-block linetype.
inline constexpr const char* kLinetypeByBlockName = "BYBLOCK";

// Subclass markers of the line, circle and arc entities (the arc writes the circle's marker first).
inline constexpr const char* kLineSubclassMarker = "DrLine";
inline constexpr const char* kCircleSubclassMarker = "DrCircle";
inline constexpr const char* kArcSubclassMarker = "DrArc";
// Subclass markers of the ray and the construction line.
inline constexpr const char* kRaySubclassMarker = "DrRay";
inline constexpr const char* kConstructionLineSubclassMarker = "DrXline";
// Subclass markers of the four-corner entities (both kinds), the shape, the paper-space viewport and the
// embedded-object frame, and the text that ends a frame's data (code 1).
inline constexpr const char* kQuadSubclassMarker = "DrQuad";
inline constexpr const char* kShapeSubclassMarker = "DrShape";
inline constexpr const char* kViewportEntitySubclassMarker = "DrViewport";
inline constexpr const char* kOleFrameSubclassMarker = "DrOleFrame";
inline constexpr const char* kOleFrameEndText = "END OLE DATA";

// Subclass markers of the vertex base and the four vertex classes, and of the two polylines (the sequence
// end writes none of its own).
inline constexpr const char* kVertexSubclassMarker = "DrVertex";
inline constexpr const char* kVertex2dSubclassMarker = "Dr2dVertex";
inline constexpr const char* kVertex3dSubclassMarker = "Dr3dPolylineVertex";
inline constexpr const char* kMeshVertexSubclassMarker = "DrPolygonMeshVertex";
inline constexpr const char* kFaceMeshVertexSubclassMarker = "DrPolyFaceMeshVertex";
inline constexpr const char* kPolyline2dSubclassMarker = "Dr2dPolyline";
inline constexpr const char* kPolyline3dSubclassMarker = "Dr3dPolyline";
// Subclass markers of the point, the three-dimensional face, the two meshes and the polyface face record.
inline constexpr const char* kPointSubclassMarker = "DrPoint";
inline constexpr const char* kFaceSubclassMarker = "DrFace";
inline constexpr const char* kPolygonMeshSubclassMarker = "DrPolygonMesh";
inline constexpr const char* kPolyFaceMeshSubclassMarker = "DrPolyFaceMesh";
inline constexpr const char* kFaceRecordSubclassMarker = "DrFaceRecord";

// ---- Symbol tables and their records ----------------------------------------------------------------------

// Subclass markers: every table's header, every record's common part, then each record kind's own part.
inline constexpr const char* kSymbolTableSubclassMarker = "DrSymbolTable";
inline constexpr const char* kTableRecordSubclassMarker = "DrSymbolTableRecord";
inline constexpr const char* kBlockRecordSubclassMarker = "DrBlockTableRecord";
inline constexpr const char* kLayerRecordSubclassMarker = "DrLayerTableRecord";
inline constexpr const char* kTextStyleRecordSubclassMarker = "DrTextStyleTableRecord";
inline constexpr const char* kLinetypeRecordSubclassMarker = "DrLinetypeTableRecord";
inline constexpr const char* kViewRecordSubclassMarker = "DrViewTableRecord";
inline constexpr const char* kUcsRecordSubclassMarker = "DrUcsTableRecord";
inline constexpr const char* kViewportRecordSubclassMarker = "DrViewportTableRecord";
inline constexpr const char* kAppIdRecordSubclassMarker = "DrRegAppTableRecord";
inline constexpr const char* kDimStyleRecordSubclassMarker = "DrDimStyleTableRecord";
// The registered application whose extended data the command layer steps past (viewport settings); the
// one it copies (dimension overrides) is the program's own (kProgramAppIdName).
inline constexpr const char* kExtDataViewportAppName = "DRAFTER_VIEWPORT";
// The layer every drawing has (position 0 of the layer table), and the layer that holds the points of
// dimensions (a record of that name gets the reserved-name flag).
inline constexpr const char* kLayerBaseName = "0";
inline constexpr const char* kLayerDimPointsName = "DIM_POINTS";
// The linetype at position 0 of the linetype table (by-layer and by-block: above).
inline constexpr const char* kLinetypeContinuousName = "CONTINUOUS";
// The two space block records (block-table positions -3 and -2).
inline constexpr const char* kBlockModelSpaceName = "*MODEL_AREA";
inline constexpr const char* kBlockPaperSpaceName = "*PAPER_AREA";
// The coordinate-system record name accepted without checks.
inline constexpr const char* kUcsWorldName = "WORLD";
// The viewport configuration that holds the drawing's current viewports.
inline constexpr const char* kViewportActiveName = "*CURRENT";
// The letters after '*' of anonymous block names: D dimension, U unnamed, X hatch-like fills (the name
// gets the record's position), M and P the two spaces.
inline constexpr const char* kAnonymousBlockLetters = "DUX";
inline constexpr const char* kSpaceBlockLetters = "MP";
// The name given to the filler block records that trimming a block table makes.
inline constexpr const char* kBlockFillerName = "*U";

// ---- Block markers --------------------------------------------------------------------------------------

// Subclass markers of the block-begin and block-end marker entities.
inline constexpr const char* kBlockBeginSubclassMarker = "DrBlockBegin";
inline constexpr const char* kBlockEndSubclassMarker = "DrBlockEnd";

// ---- Multiline styles -----------------------------------------------------------------------------------

// The subclass marker of a multiline style's tagged record.
inline constexpr const char* kMlineStyleSubclassMarker = "DrMlineStyle";
// The multiline-style library text: the line that opens an entry (its text begins with the keyword) and
// the line that closes it.
inline constexpr const char* kMlineStyleLibraryKeyword = "MULTILINE_STYLE";
inline constexpr const char* kMlineStyleLibraryEntryClose = "END_MULTILINE_STYLE";
// The subclass marker of a multiline's tagged record.
inline constexpr const char* kMultilineSubclassMarker = "DrMline";

// ---- Interchange file --------------------------------------------------------------------------------------

// The texts that open and close a section of the interchange file (code 0) and the sections' names (code
// 2); the texts that open and close a table (code 0) inside the tables section. Written into every
// interchange file and compared when one is read: never change one.
inline constexpr const char* kExchangeSectionStart = "BEGIN_SECTION";
inline constexpr const char* kExchangeSectionEnd = "END_SECTION";
inline constexpr const char* kExchangeClassesSection = "CLASS_RECORDS";
inline constexpr const char* kExchangeTablesSection = "TABLES";
inline constexpr const char* kExchangeBlocksSection = "BLOCKS";
inline constexpr const char* kExchangeEntitiesSection = "ENTITIES";
inline constexpr const char* kExchangeObjectsSection = "OBJECTS";
inline constexpr const char* kExchangeTableStart = "BEGIN_TABLE";
inline constexpr const char* kExchangeTableEnd = "END_TABLE";
// The tagged interchange file's header section name, its end-of-file text (code 0), the binary form's
// sentinel (22 bytes; its first 18 identify the form) and the separator of a dependent record's name (the
// external reference's name, the separator, the record's own name). Written into every interchange file
// and compared when one is read: never change one.
inline constexpr const char* kExchangeHeaderSection = "HEADER";
inline constexpr const char* kExchangeEndOfFile = "END_OF_FILE";
constexpr int kExchangeSentinelSize = 22;
constexpr int kExchangeSentinelIdentifies = 18;
inline constexpr char kExchangeBinarySentinel[kExchangeSentinelSize + 1] = "DRAFTER BINARY DFI\r\n\x1a";
inline constexpr char kExchangeDependencySeparator = '|';

// ---- Slide files ------------------------------------------------------------------------------------------

// Written at the head of every slide and slide library and checked when one is read: never change one.
// The slide signature fills a 17-byte field (NUL-terminated inside it); its first 13 bytes are compared.
inline constexpr char kSlideSignature[] = "DRAFTER SLIDE\r\n\x1a";
inline constexpr int kSlideSignatureField = 17;
inline constexpr int kSlideSignatureCompared = 13;
// The type and level bytes of the slides this program writes (level 1 is the older 40-byte header).
inline constexpr unsigned char kSlideType = 0x53;
inline constexpr unsigned char kSlideLevel = 2;
// The byte-order test word, written in the writer's byte order.
inline constexpr unsigned short kSlideByteOrderTest = 0x1234;
// The aspect-ratio field holds the ratio times this scale, as a signed 32-bit integer (LSB first).
inline constexpr double kSlideAspectScale = 10000000.0;
// The library header: 32 bytes, the first 29 of which must equal this text (NUL-padded).
inline constexpr char kSlideLibrarySignature[] = "DRAFTER SLIDE LIBRARY 1.0\r\n\x1a";
inline constexpr int kSlideLibraryHeaderSize = 32;
inline constexpr int kSlideLibrarySignatureCompared = 29;

// ---- File names and extensions ---------------------------------------------------------------------------

// The program's own file names: every extension and default file name the product writes, reads or offers
// is spelled here and nowhere else (a new kind of file gets a new ".df?" extension here). Users see them and
// other programs' users exchange files by them: never change one. Extensions carry their point.
inline constexpr const char* kDrawingExtension = ".dfd";
inline constexpr const char* kDrawingBackupExtension = ".dfb";
inline constexpr const char* kOlderDrawingExtension = ".dfo";
inline constexpr const char* kDrawingTemplateExtension = ".dft";
inline constexpr const char* kInterchangeExtension = ".dfi";
inline constexpr const char* kShapeSourceExtension = ".dfs";
inline constexpr const char* kShapeFontExtension = ".dff";
inline constexpr const char* kLinetypeFileExtension = ".dfl";
inline constexpr const char* kHatchPatternFileExtension = ".dfh";
inline constexpr const char* kScriptExtension = ".dfc";
inline constexpr const char* kListProgramExtension = ".dfp";
inline constexpr const char* kMenuSourceExtension = ".dfm";
inline constexpr const char* kMenuCompiledExtension = ".dfn";
inline constexpr const char* kPlotSettingsExtension = ".dfq";
inline constexpr const char* kFontMapExtension = ".dfa";
inline constexpr const char* kConfigFileExtension = ".dfk";
// The menu files beside a menu source (".dfm", the template): the source the program generates from a
// document, the tool-bar image file and the companion program loaded with the menu.
inline constexpr const char* kMenuGeneratedExtension = ".dfg";
inline constexpr const char* kMenuImagesExtension = ".dfy";
inline constexpr const char* kMenuCompanionExtension = ".dfj";
// The audit report written beside the drawing when the audit-report setting is on.
inline constexpr const char* kAuditReportExtension = ".dfr";
// Solid body files: the bodies of regions, solids and bodies in the kernel's saved form.
inline constexpr const char* kBodyFileExtension = ".dfv";
// The facet file EXPORTSOLID writes (text or binary facets of the solids).
inline constexpr const char* kSolidFacetExtension = ".dfsf";
// Binary exchange files: compact streams of drawing primitives.
inline constexpr const char* kExchangeBinaryExtension = ".dfe";
// The program's picture resources (the splash pictures in the images folder): device-independent bitmaps,
// their colour table kept with them.
inline constexpr const char* kPictureResourceExtension = ".dfz";
// Slides (recorded pictures of one view) and slide libraries (many slides behind a directory of names).
inline constexpr const char* kSlideExtension = ".dfsl";
inline constexpr const char* kSlideLibraryExtension = ".dfsb";
// The log of the external-reference commands, beside the drawing.
inline constexpr const char* kExternalRefLogExtension = ".dfxl";

// Default file names: a new drawing's name, the standard shape font and big font, the linetype definition
// file (searched for linetypes a style names but the drawing lacks), the hatch patterns, the menu and the
// font name map.
inline constexpr const char* kNewDrawingName = "drawing1.dfd";
// The default names in turn: a new drawing takes the first number whose file does not exist.
inline constexpr const char* kNewDrawingNamePattern = "drawing%d.dfd";
constexpr int kNewDrawingNumberMax = 9999;
inline constexpr const char* kStandardFontFileName = "plain.dff";
inline constexpr const char* kStandardBigFontFileName = "plainbig.dff";
inline constexpr const char* kLinetypeDefinitionFileName = "drafter.dfl";
inline constexpr const char* kHatchPatternFileName = "drafter.dfh";
inline constexpr const char* kMenuFileName = "drafter.dfm";
inline constexpr const char* kFontMapFileName = "fonts.dfa";
// The configuration file (configuration blocks: start-up, device, plotter and channel settings), found in the
// user's configuration directory.
inline constexpr const char* kConfigFileName = "drafter.dfk";
// The command definition file (command aliases and external commands), found along the support path.
inline constexpr const char* kCommandDefinitionsExtension = ".dfx";
inline constexpr const char* kCommandDefinitionsFileName = "drafter.dfx";
// The unit conversion file (unit names and their factors), found along the support path.
inline constexpr const char* kUnitFileExtension = ".dfu";
inline constexpr const char* kUnitFileName = "drafter.dfu";
// Dialog definition files (the tiles of programmable dialogs), found along the support path.
inline constexpr const char* kDialogDefinitionExtension = ".dfw";

// The lock-extension table that start-up installs into the lock files (LockExtensionsInstall): per lockable
// kind the file's own extension, its main lock file's and its semaphore file's, upper case without the
// point. The files of the program's own bookkeeping (locks, guards) take digits, so that the letters stay
// for kinds of file that users handle. Lock files lie beside users' drawings on shared folders, where
// other sessions look for them: never change one.
inline constexpr char kLockExtensionTable[][3][5] = {
    {"DFD", "DF1", "DF2"},  // drawing
    {"DFT", "DF3", "DF4"},  // drawing template
    {"DFB", "DF5", "DF6"},  // drawing backup
    {"DFI", "DF7", "DF8"},  // interchange file
    {"DFO", "DF9", "DF0"},  // older-format drawing
};
inline constexpr int kLockExtensionTableCount =
    static_cast<int>(sizeof(kLockExtensionTable) / sizeof(kLockExtensionTable[0]));
// The guard beside a name being tried for a file made under a unique name (UniqueFileNamesInstall); the
// file itself gets the open ".tmp".
inline constexpr const char* kUniqueNameGuardExtension = ".df9";
inline constexpr const char* kUniqueNameFileExtension = ".tmp";
// The extension every temporary file of the session gets after its base name (undo log, selection sets,
// the spill file); they lie only in the program's private temporary directory.
inline constexpr const char* kTempFileExtension = ".tmp";

}  // namespace drafter
