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
// The standard linetype definition file, searched for linetypes a style names but the drawing lacks.
inline constexpr const char* kLinetypeDefinitionFileName = "drafter.lin";
// The subclass marker of a multiline's tagged record.
inline constexpr const char* kMultilineSubclassMarker = "DrMline";

}  // namespace drafter
