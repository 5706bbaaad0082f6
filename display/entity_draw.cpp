// Entity drawing with effective layer, colour and linetype.
#include "display/entity_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "database/entity/entity_complex.h"
#include "display/display_list.h"
#include "display/later_parts.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "entities/shape.h"

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/viewport_words.h"
#include "foundation/status.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

// The shared state of the entity walk. It starts with no block level open, and the primitives, the
// block frames and the save, restore and override functions below all read and change this one
// record.
EntityDrawStateRecord EntityDrawState{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, kInheritedLinetypeTop, 0, 0, 0, 0, 0};

namespace {

// While null, plain segments are dropped silently. Points, the line standing for small text and
// the quick-text outline all come through here.
SegmentDrawFn g_segmentDraw = nullptr;
LinetypedSegmentDrawFn g_linetypedSegmentDraw = nullptr;

int LinePrimitive() {
    EntityLinetypedSegmentDraw(&EntityRecord().P1, &EntityRecord().P2, 0);
    return 0;
}
// A point goes out as a segment of zero length from P1 to itself, so the segment drawer must
// accept equal ends.
int PointPrimitive() {
    if (g_segmentDraw) g_segmentDraw(&EntityRecord().P1, &EntityRecord().P1);
    return 0;
}

// ---- Block references -------------------------------------------------------------------------------------

// One level of the block context: a block reference whose contents are being drawn. The reader walks the
// block's definition; its end (type 13) starts the next array instance or closes the level.
struct BlockFrame {
    // The levels form a linked stack whose top is EntityDrawState.blockContext. Each frame is a
    // heap object, freed by BlockFramePop or BlockContextFree.
    BlockFrame* previous;
    // A copy taken before the level pushes its own matrix. Each array instance is composed from it
    // afresh, so offsets do not pile up from one instance to the next.
    Transform34 outer;      // the entity matrix around the reference
    Transform34 placement;  // block coordinates to the reference's plane, without the array offset
    Vector3 normal;
    Vector3 columnStep, rowStep;  // array steps in the reference's plane
    std::int16_t columns, rows;   // array counts (1 for a plain reference)
    std::int16_t column, row;     // the instance being drawn
    std::int16_t endFlag;         // attributes follow the reference: its block end reports 23 / 24
    // The inherited values of the enclosing level, which BlockFramePop puts back.
    std::int16_t savedLayer, savedColour, savedLinetype, savedSpace;
    // Used twice: to read the definition again for the next array instance, and to recognise a
    // block that is already being drawn.
    ObjectId blockId;
    ReaderPosition resume;  // where the reader goes on after the reference
};

BlockFrame* TopFrame() {
    return static_cast<BlockFrame*>(EntityDrawState.blockContext);
}

// The entity matrix of the frame's current array instance.
void InstanceMatrixSet(const BlockFrame& f) {
    // ComposeTransforms applies its first transform first, so a block point goes through the
    // placement, then the array offset in the reference's plane, then the plane's transform, then
    // the outer matrix. With steps (10, 0) and (0, 5), column 2 of row 1 is shifted by (20, 5).
    // EntityMatrixSet pushes the result, so each call needs one EntityMatrixPop.
    Transform34 offset;
    TransformSetIdentity(&offset);
    const Point3 shift(f.column * f.columnStep.x + f.row * f.rowStep.x,
                       f.column * f.columnStep.y + f.row * f.rowStep.y,
                       f.column * f.columnStep.z + f.row * f.rowStep.z);
    SetTransformTranslation(&offset, &shift);
    Transform34 plane;
    TransformFromNormal(&plane, &f.normal);
    Transform34 t;
    ComposeTransforms(&t, &f.placement, &offset);
    ComposeTransforms(&t, &t, &plane);
    ComposeTransforms(&t, &t, &f.outer);
    EntityMatrixSet(&t);
}

}  // namespace

// Takes the point from P1 and its z from the elevation. The array counts, the spacings and the
// attribute flag are not set here; BlockRefPrimitive fills them in from the record.
BlockPlacement BlockPlacementOfRecord() {
    const LegacyEntityRecord& r = EntityRecord();
    BlockPlacement p;
    p.blockIndex = r.BlockIndex;
    p.at = Point3(r.P1.x, r.P1.y, r.Elevation);
    p.rotation = r.InsertRotation;
    for (int i = 0; i < 3; ++i) p.scale[i] = r.Scale[i];
    p.normal = Vector3(r.Normal[0], r.Normal[1], r.Normal[2]);
    return p;
}

// Pushes a level for the placement and moves the reader to the block's definition; the contents
// themselves are drawn by the loop in DrawCurrentEntity. The answer is 0 whether or not a level
// was opened, so a caller can tell only by looking at blockContext. An unknown block or one
// already open leaves the state, the matrix and the reader as they were.
int BlockContextOpen(const BlockPlacement& p) {
    ObjectId blockId = kNullObjectId;
    if (ObjectIdFromIndexSlow(&blockId, p.blockIndex, kLegacyKindBlock, nullptr) != 0 ||
        blockId == kNullObjectId)
        return 0;
    // A block that holds a reference to itself (a damaged drawing) is drawn once, not without end.
    for (const BlockFrame* open = TopFrame(); open; open = open->previous)
        if (open->blockId == blockId) return 0;
    // The braces zero the frame, so drawing starts at column 0, row 0.
    auto* f = new BlockFrame{};
    f->previous = TopFrame();
    f->outer = *EntityMatrix();
    f->normal = p.normal;
    // The block's x and y axes are turned by the rotation. At 90 degrees c is 0 and s is 1, which
    // gives the axes (0, 1, 0) and (-1, 0, 0).
    const double c = std::cos(p.rotation);
    const double s = std::sin(p.rotation);
    const Vector3 axes[3] = {Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1)};
    Transform34 insertion;
    TransformFromInsertion(&insertion, &p.at, p.scale, axes, nullptr);
    // The block's base point is moved to the origin before the insertion is applied, so that it
    // lands on p.at. With a base of (2, 3, 0), the block point (2, 3, 0) becomes (0, 0, 0) and
    // then the insertion point.
    const Point3 base = BlockRecordOriginOf(blockId);
    const Point3 back(-base.x, -base.y, -base.z);
    Transform34 toBase;
    TransformSetIdentity(&toBase);
    SetTransformTranslation(&toBase, &back);
    ComposeTransforms(&f->placement, &toBase, &insertion);
    // A count of 0 or less is taken as 1, so a plain reference is drawn as an array of one
    // instance.
    f->columns = p.columns > 1 ? p.columns : 1;
    f->rows = p.rows > 1 ? p.rows : 1;
    // The steps turn with the reference but are not multiplied by its scale. At 90 degrees a
    // column spacing of 10 gives (0, 10) in x and y, and a row spacing of 5 gives (-5, 0).
    f->columnStep = Vector3(c * p.columnSpacing, s * p.columnSpacing, kArrayStepZ);
    f->rowStep = Vector3(-s * p.rowSpacing, c * p.rowSpacing, kArrayStepZ);
    f->endFlag = p.attributesFollow != 0 ? 1 : 0;
    EntityDrawStateRecord& st = EntityDrawState;
    f->savedLayer = st.inheritedLayer;
    f->savedColour = st.inheritedColour;
    f->savedLinetype = st.inheritedLinetype;
    f->savedSpace = st.inheritedSpace;
    f->blockId = blockId;
    // Must be taken before IdResolveAndForward moves the reader into the definition, or the walk
    // could not go on after the reference.
    f->resume = EntityReaderPosition();
    // The contents inherit the reference's values; a by-layer colour is the layer's (negative when off).
    st.inheritedLayer = st.effectiveLayer;
    // The layer's colour is looked up now because the contents may lie on other layers. A negative
    // value is stored as it is; DrawEntityCore turns it positive when an entity of colour 0 takes
    // it.
    st.inheritedColour = st.effectiveColour == kColourByLayer
                             ? static_cast<std::int16_t>(LayerColourOf(st.effectiveLayer))
                             : st.effectiveColour;
    // May be the coded form -1 - layer set by DrawEntityCore. The contents then follow the
    // linetype of the reference's layer, whatever layer they lie on themselves.
    st.inheritedLinetype = st.effectiveLinetype;
    // Only the outermost reference decides the space; references nested in it keep that value.
    if (st.nestingDepth == 0) st.inheritedSpace = EntityRecord().PaperSpace;
    ++st.nestingDepth;
    st.blockContext = f;
    // Pushes the matrix of the first instance. BlockFramePop takes exactly one matrix off, so
    // nothing else may stay pushed when the level closes.
    InstanceMatrixSet(*f);
    IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
    return 0;
}

namespace {

// The block-reference primitive: a level of the block context for the reference in the record, the reader
// at the start of the block's definition; DrawCurrentEntity then draws the contents.
int BlockRefPrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    BlockPlacement p = BlockPlacementOfRecord();
    p.columns = r.Columns;
    p.rows = r.Rows;
    p.columnSpacing = r.SpanWidth;
    p.rowSpacing = r.SpanHeight;
    p.attributesFollow = r.EntitiesFollow;
    return BlockContextOpen(p);
}

// Closes the top level of the block context: the state is the enclosing level's again, and with seek the
// reader goes on after the reference.
void BlockFramePop(bool seek) {
    // Undoes BlockContextOpen for the top level. A level holds a single pushed matrix however many
    // instances were drawn, because BlockEndPrimitive pops the old one before it sets the next.
    BlockFrame* f = TopFrame();
    if (!f) return;
    EntityDrawStateRecord& st = EntityDrawState;
    EntityMatrixPop();
    st.inheritedLayer = f->savedLayer;
    st.inheritedColour = f->savedColour;
    st.inheritedLinetype = f->savedLinetype;
    st.inheritedSpace = f->savedSpace;
    if (st.nestingDepth > 0) --st.nestingDepth;
    st.blockContext = f->previous;
    // The position is stored in the frame, so the seek has to come before the delete.
    if (seek) EntityReaderSeek(f->resume);
    delete f;
}
void BlockFrameClose() {
    BlockFramePop(true);
}
// Every level of the block context dropped where it stands (the reader is left alone).
void BlockFramesDrop() {
    while (TopFrame()) BlockFramePop(false);
}

// 1 when the top level has an array instance after the one being drawn.
bool ArrayInstanceRemains() {
    // In an array of 3 columns and 2 rows, column 2 of row 0 still answers true because a row is
    // left; column 2 of row 1 answers false.
    const BlockFrame* f = TopFrame();
    return f && (f->column + 1 < f->columns || f->row + 1 < f->rows);
}

// The block-end primitive: the next array instance (the definition read again with the next offset), or
// the level closed.
int BlockEndPrimitive() {
    // A block end met with no level open is ignored.
    BlockFrame* f = TopFrame();
    if (!f) return 0;
    if (!ArrayInstanceRemains()) {
        BlockFrameClose();
        return 0;
    }
    // Columns run fastest. With 3 columns and 2 rows the (column, row) order is (0,0), (1,0),
    // (2,0), (0,1), (1,1), (2,1).
    if (++f->column >= f->columns) {
        f->column = 0;
        ++f->row;
    }
    // The finished instance's matrix is replaced, not stacked upon, which keeps one pushed matrix
    // per level for BlockFramePop.
    EntityMatrixPop();
    InstanceMatrixSet(*f);
    IdResolveAndForward(&GlobalEntityReader(), f->blockId, 1);
    return 0;
}

// The sequence end of a reference's attributes or a polyline's vertices draws nothing.
int SequenceEndPrimitive() {
    return 0;
}

ObjectEntityDrawFn g_objectEntityDraw = nullptr;

int ObjectEntityPrimitive() {
    return g_objectEntityDraw ? g_objectEntityDraw() : 0;
}

int TextPrimitive() {
    TextRecordDraw(EntityRecord().TextString);
    return 0;
}

// Seeded on first use, and EntityPrimitiveSet also goes through here, so the defaults are in place
// before a replacement is stored and cannot overwrite it later. Slots left null draw nothing.
EntityPrimitiveFn* Table() {
    static EntityPrimitiveFn table[kEntityTypeSlots] = {};
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        table[kTypeCodeLine] = &LinePrimitive;
        table[kTypeCodeOldLine] = &LinePrimitive;
        table[kTypeCodePoint] = &PointPrimitive;
        table[kTypeCodeBlockRef] = &BlockRefPrimitive;
        table[kTypeCodeBlockEnd] = &BlockEndPrimitive;
        table[kTypeCodeSeqEnd] = &SequenceEndPrimitive;
        table[kTypeCodeText] = &TextPrimitive;
        table[kTypeCodeObjectEntity] = &ObjectEntityPrimitive;
    }
    return table;
}

// The entity's own layer unless it is 0 or the reserved layer (while its flag is clear); else the inherited.
void EffectiveLayerResolve() {
    // An entity on layer 0 inside a reference on layer 5 therefore draws on layer 5, while one on
    // layer 3 stays on 3.
    const LegacyEntityRecord& r = EntityRecord();
    if (r.LayerIndex != 0 && (r.LayerIndex != ReservedLayerIndex || ReservedLayerFlag))
        EntityDrawState.effectiveLayer = r.LayerIndex;
    else
        EntityDrawState.effectiveLayer = EntityDrawState.inheritedLayer;
}

// True only while the regeneration end callback is installed; the append pair and the screen
// callbacks answer false.
bool EndIsBracket() {
    return OutputEnd == &DisplayListEntityBracket;
}

}  // namespace

// Null as an answer means either that the type is out of range, with nothing changed, or that the
// slot was empty. Setting null stops the type from being drawn.
EntityPrimitiveFn EntityPrimitiveSet(int type, EntityPrimitiveFn primitive) {
    if (type < 0 || type >= kEntityTypeSlots) return nullptr;
    EntityPrimitiveFn* table = Table();
    const EntityPrimitiveFn old = table[type];
    table[type] = primitive;
    return old;
}

LinetypedSegmentDrawFn EntityLinetypedSegmentDrawSet(LinetypedSegmentDrawFn draw) {
    const LinetypedSegmentDrawFn old = g_linetypedSegmentDraw;
    g_linetypedSegmentDraw = draw;
    return old;
}

void EntitySegmentDraw(const Point3* from, const Point3* to) {
    if (g_segmentDraw) g_segmentDraw(from, to);
}

// Without a linetyped drawer the segment falls back to the plain one and cont is lost; with
// neither installed nothing is drawn.
void EntityLinetypedSegmentDraw(const Point3* from, const Point3* to, int cont) {
    if (g_linetypedSegmentDraw)
        g_linetypedSegmentDraw(from, to, cont);
    else if (g_segmentDraw)
        g_segmentDraw(from, to);
}

SegmentDrawFn EntitySegmentDrawSet(SegmentDrawFn draw) {
    const SegmentDrawFn old = g_segmentDraw;
    g_segmentDraw = draw;
    return old;
}

// Must run before the entity's primitive, since opening or closing a block level changes both the
// nesting depth and the top frame it looks at.
int DrawEntityKind() {
    const LegacyEntityRecord& r = EntityRecord();
    const bool nested = EntityDrawState.nestingDepth > 0;
    switch (r.TypeCode) {
    case kTypeCodePolyline:
        return nested ? 14 : 2;
    case kTypeCodeVertex:
        return nested ? 15 : 3;
    case kTypeCodeSeqEnd:
        return nested ? 16 : 4;
    case kTypeCodeBlockRef:
        if (r.EntitiesFollow == 0) return nested ? 17 : 5;
        return nested ? 19 : 18;
    case kTypeCodeAttribute:
        return nested ? 26 : 25;
    case kTypeCodeDimension:
        return nested ? 28 : 27;
    case kTypeCodeBlockEnd: {
        // Kind 22 marks the end of an instance that another one follows, so the level stays open.
        if (ArrayInstanceRemains()) return 22;
        const BlockFrame* f = TopFrame();
        // At a block end the level being closed still counts. The end of a top-level reference is
        // seen at depth 1 and gives 20, or 23 with attributes; one level deeper gives 21 or 24.
        // Hence the test against 1 where the other kinds test against 0.
        const bool deeper = EntityDrawState.nestingDepth > 1;
        if (f && f->endFlag) return deeper ? 24 : 23;
        return deeper ? 21 : 20;
    }
    default:
        return nested ? kDrawKindEntityNested : kDrawKindEntity;
    }
}

// Resolves the layer itself, so it does not depend on the caller having done so; repeating it for
// the same record gives the same layer.
void DrawEntityCull() {
    EffectiveLayerResolve();
    // During a regeneration the layer filter takes off the viewports in which the layer is frozen; no other
    // viewport is culled.
    RegenLayerFilter(EntityDrawState.effectiveLayer);
}

int DrawEntityByType() {
    const int type = EntityRecord().TypeCode;
    if (type < 0 || type >= kEntityTypeSlots) return 0;
    const EntityPrimitiveFn primitive = Table()[type];
    return primitive ? primitive() : 0;
}

// Draws the one record that is current: it resolves layer, linetype and colour, sends the
// attributes, narrows the viewport chain, runs the primitive and sends the end. With keepLayer
// set, the effective layer and the chain are taken as the caller left them and no layer filter
// runs. The answer is the end callback's, or 0 without one.
int DrawEntityCore(int keepLayer) {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode < 0) return 0;
    EntityDrawStateRecord& s = EntityDrawState;
    if (!keepLayer) EffectiveLayerResolve();
    // A by-layer linetype is stored as -1 - layer, so layer 0 gives -1 and layer 4 gives -5. It
    // stays negative and so distinct from a real index; EffectiveLinetypeIndex decodes it.
    if (r.LinetypeIndex == kLinetypeIndexByBlock)
        s.effectiveLinetype = s.inheritedLinetype;
    else if (r.LinetypeIndex == kLinetypeIndexByLayer)
        s.effectiveLinetype = static_cast<std::int16_t>(-1 - s.effectiveLayer);
    else
        s.effectiveLinetype = r.LinetypeIndex;
    // Colour 0 takes the inherited colour. A negative one comes from a layer that is off: -3 is
    // drawn as 3, and signFlip records the change unless ChainHold is set.
    if (r.Color != 0) {
        s.effectiveColour = r.Color;
    } else if (s.inheritedColour < 0) {
        s.effectiveColour = static_cast<std::int16_t>(-s.inheritedColour);
        if (ChainHold == 0) s.signFlip = 1;
    } else {
        s.effectiveColour = s.inheritedColour;
    }
    // Taken now because the primitive may open or close a block level, after which DrawEntityKind
    // would answer differently.
    int kind = DrawEntityKind();
    s.drawingKind = static_cast<std::int16_t>(kind);
    if (OutputAttr) OutputAttr(kind, s.effectiveLayer, s.effectiveColour, CurrentEntityId());
    if (!keepLayer) {
        SecondaryChainHead = nullptr;
        DisplayListHeadsPush();
        // A block end is not filtered by layer. If its layer took the last viewport off the chain,
        // the primitive below would not run and the level would stay open.
        if (r.TypeCode != kTypeCodeBlockEnd) DrawEntityCull();
        if (SecondaryChainHead && EndIsBracket() && s.nestingDepth == 0)
            CurrentEntityViewportWordsClear(SecondaryChainHead);
    }
    // The skip test of the least form draws whenever a viewport is left on the chain.
    if (ActiveChainHead) {
        DrawEntityByType();
    } else {
        // With no viewport left the primitive is skipped, so a reference opens no level and its
        // contents are not walked. The end is then reported under another kind: 5 and 27 become
        // 29, and 18 becomes 2. Nested kinds stay as they are.
        if (kind == 5 || kind == 27) kind = 29;
        else if (kind == 18) kind = 2;
    }
    if (!keepLayer) {
        DisplayListHeadsPop();
        // The primitive may have left another viewport current, so the head of the restored chain
        // is made current again.
        if (ActiveChainHead) CurrentViewport = ActiveChainHead;
    }
    return OutputEnd ? OutputEnd(kind) : 0;
}

// Draws the current entity and, if it is a block reference, everything inside it, reading on until
// the level it opened is closed. Nested references need no recursion: they push further frames,
// and the same loop goes on.
int DrawCurrentEntity() {
    // The level that was open on entry. The loop stops on returning to it, so a call made inside
    // an open block does not run on into the enclosing definition.
    void* const outer = EntityDrawState.blockContext;
    int result = DrawEntityCore(0);
    // A block reference opened a level: its contents follow until its block end closes it.
    while (EntityDrawState.blockContext && EntityDrawState.blockContext != outer) {
        // A non-zero read ends the walk. Closing the levels restores the inherited values and the
        // matrix and puts the reader back after the reference; the caller gets the read's status.
        if (const int end = EntityReadNext(); end != 0) {
            // A definition without its end: the levels opened here are closed.
            while (EntityDrawState.blockContext && EntityDrawState.blockContext != outer) BlockFrameClose();
            return end;
        }
        // The record that begins the definition has nothing to draw.
        if (EntityRecord().TypeCode == kTypeCodeBlockBegin) continue;
        result = DrawEntityCore(0);
    }
    return result;
}

// Draws with the given callbacks and puts the old ones back afterwards. It uses DrawEntityCore and
// not DrawCurrentEntity, so for a block reference the level is opened but its contents are not
// read here.
int DrawCurrentEntityWith(OutputVectorFn vector, OutputAttrFn attr, OutputEndFn end, int suppressExtents) {
    const OutputVectorFn savedVector = OutputVector;
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    const std::int16_t savedTracking = ExtentsTracking;
    OutputVector = vector;
    OutputAttr = attr;
    OutputEnd = end;
    // Only the value 1 switches tracking off. The old setting is restored below in either case.
    if (suppressExtents == 1) ExtentsTracking = 0;
    const int result = DrawEntityCore(0);
    OutputVector = savedVector;
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    ExtentsTracking = savedTracking;
    return result;
}

// With null callbacks no attributes and no end are sent, while extents tracking keeps its current
// setting.
int DrawCurrentEntityPlain() {
    return DrawCurrentEntityWith(nullptr, nullptr, nullptr, 0);
}

// Only frees the frames. Unlike BlockFramesDrop it leaves the inherited values, the nesting depth
// and the matrix stack as they stand.
void BlockContextFree() {
    while (BlockFrame* f = TopFrame()) {
        EntityDrawState.blockContext = f->previous;
        delete f;
    }
}

}  // namespace drafter

namespace drafter {

// ---- Drawing-state save and restore, overrides
// ----------------------------------------------------------------

std::int16_t DrawAttrNesting = 0;
DrawOverrideArray DrawOverride{};
std::int16_t SpecialModeB = 0;
// Holds the current entity's thickness only while thicknessFlag is set; with zero thickness the
// old vector is left in place.
Vector3 ThicknessVector(0, 0, 0);
// Minima, then maxima. A minimum x above the maximum x marks the box as empty, and that is the
// only test made for it.
double DrawExtentsBox[6] = {0, 0, 0, -1, -1, -1};
Vector3 EntityDisplacement(0, 0, 0);
std::int16_t DisplacementFlag = 0;
// TextEntityDraw sets this when a text falls outside every viewport of the chain, and does not
// clear it otherwise.
int ClippedFlag = 0;
std::int16_t QuickTextSetting = 0;

namespace {

// The entity coordinate-system cache: the normal's transform composed with the entity matrix.
struct CoordSysCache {
    bool valid = false;
    Vector3 normal;
    // Kept for comparison, so a change of the entity matrix is noticed whichever way it was made.
    Transform34 matrix;  // the entity matrix it was composed with
    Transform34 transform;
};
CoordSysCache g_coordSys;

// The inherited values DrawAttrOverrideBegin replaced.
struct OverrideSaved {
    std::int16_t layer, colour, linetype;
};
// There is one slot only, so overrides do not nest: a second begin before the end would replace
// the values saved by the first.
OverrideSaved g_overrideSaved{};

TextDrawSeams g_textSeams;

}  // namespace

struct DrawAttrState {
    std::int16_t inheritedLayer, inheritedColour, inheritedLinetype;
    std::int16_t overrideFlag, specialModeA, specialModeC;
    Transform34 entityMatrix;
    Vector3 thickness;
    std::int16_t thicknessFlag;
    void* saveStack;
};

// Takes a snapshot and gives the caller a fresh start: identity matrix, detached matrix stack, no
// override and no special modes A and C. The inherited values and the thickness stay in force. The
// caller owns the result and must pass it to DrawAttrStateRestore once, which frees it.
DrawAttrState* DrawAttrStateSave() {
    EntityDrawStateRecord& s = EntityDrawState;
    auto* state = new DrawAttrState{};
    state->inheritedLayer = s.inheritedLayer;
    state->inheritedColour = s.inheritedColour;
    state->inheritedLinetype = s.inheritedLinetype;
    state->overrideFlag = s.overrideFlag;
    state->specialModeA = s.specialModeA;
    state->specialModeC = s.specialModeC;
    state->entityMatrix = *EntityMatrix();
    state->thickness = ThicknessVector;
    state->thicknessFlag = s.thicknessFlag;
    state->saveStack = EntityMatrixStackDetach();
    s.specialModeA = 0;
    s.specialModeC = 0;
    s.overrideFlag = 0;
    // The matrix is written in place and not through EntityMatrixSet, so the flag for a valid
    // inverse must be cleared by hand; otherwise an inverse of the old matrix would still count as
    // current.
    TransformSetIdentity(EntityMatrix());
    *EntityMatrixFlags() &= ~kEntityInverseValid;
    g_coordSys.valid = false;
    ++DrawAttrNesting;
    return state;
}

// Null is ignored. The state is deleted here and must not be used again. Nested saves have to be
// restored in reverse order, because each one holds the matrix stack that was in force before it.
void DrawAttrStateRestore(DrawAttrState* state) {
    if (!state) return;
    EntityDrawStateRecord& s = EntityDrawState;
    EntityMatrixStackAttach(state->saveStack);
    s.inheritedLayer = state->inheritedLayer;
    s.inheritedColour = state->inheritedColour;
    s.inheritedLinetype = state->inheritedLinetype;
    s.overrideFlag = state->overrideFlag;
    s.specialModeA = state->specialModeA;
    s.specialModeC = state->specialModeC;
    *EntityMatrix() = state->entityMatrix;
    *EntityMatrixFlags() &= ~kEntityInverseValid;
    ThicknessVector = state->thickness;
    s.thicknessFlag = state->thicknessFlag;
    g_coordSys.valid = false;
    delete state;
    --DrawAttrNesting;
}

// A null id uses the record already loaded. If the load fails, the override is not switched on and
// the inherited values stay, so a following DrawAttrOverrideEnd has nothing to undo.
void DrawAttrOverrideBegin(ObjectId blockReference) {
    if (blockReference != kNullObjectId && EntityLoadById(blockReference) != 0) return;
    const LegacyEntityRecord& r = EntityRecord();
    DrawOverride = DrawOverrideArray{};
    if (r.Columns != 0 || r.Rows != 0) {
        const double c = std::cos(r.InsertRotation);
        const double sn = std::sin(r.InsertRotation);
        const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
        Transform34 plane;
        TransformFromNormal(&plane, &normal);
        // The step is laid out in the reference's plane and then taken through the plane's
        // transform; the last argument 0 applies it as a direction, without translation. The steps
        // in BlockFrame differ: they stay in plane coordinates.
        const Point3 column(c * r.SpanWidth, sn * r.SpanWidth, kArrayStepZ);
        const Point3 row(-sn * r.SpanHeight, c * r.SpanHeight, kArrayStepZ);
        Point3 out;
        TransformPoint(&out, &column, &plane, 0);
        DrawOverride.columnStep = Vector3(out.x, out.y, out.z);
        TransformPoint(&out, &row, &plane, 0);
        DrawOverride.rowStep = Vector3(out.x, out.y, out.z);
        DrawOverride.columns = r.Columns;
        DrawOverride.rows = r.Rows;
    }
    EntityDrawStateRecord& s = EntityDrawState;
    g_overrideSaved = OverrideSaved{s.inheritedLayer, s.inheritedColour, s.inheritedLinetype};
    // The record's values are taken raw, so by-layer and by-block codes are passed on unresolved,
    // unlike in BlockContextOpen.
    s.inheritedLayer = r.LayerIndex;
    s.inheritedColour = r.Color;
    s.inheritedLinetype = r.LinetypeIndex;
    s.overrideFlag = 1;
}

void DrawAttrOverrideEnd() {
    EntityDrawStateRecord& s = EntityDrawState;
    if (!s.overrideFlag) return;
    s.overrideFlag = 0;
    s.inheritedLayer = g_overrideSaved.layer;
    s.inheritedColour = g_overrideSaved.colour;
    s.inheritedLinetype = g_overrideSaved.linetype;
}

// Bit 1 stands for special mode A and bit 2 for an override or special mode B, so A together with
// an override answers 3.
int DrawModeFlags() {
    const EntityDrawStateRecord& s = EntityDrawState;
    return (s.specialModeA ? 1 : 0) + ((s.overrideFlag || SpecialModeB) ? 2 : 0);
}

// ---- The entity coordinate system and thickness
// ----------------------------------------------------------------

int EntityCoordSysMatrix() {
    // Answers 0 when the normal is exactly (0, 0, 1), where the plane is the world's and no extra
    // transform is needed. Otherwise it answers 1 with g_coordSys.transform up to date, recomputed
    // only when the normal or the entity matrix has changed.
    const LegacyEntityRecord& r = EntityRecord();
    const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0) return 0;
    CoordSysCache& c = g_coordSys;
    const Transform34& matrix = *EntityMatrix();
    const bool sameMatrix = c.valid && std::memcmp(c.matrix.m, matrix.m, sizeof matrix.m) == 0;
    if (!c.valid || !sameMatrix || c.normal.x != normal.x || c.normal.y != normal.y ||
        c.normal.z != normal.z) {
        Transform34 plane;
        TransformFromNormal(&plane, &normal);
        ComposeTransforms(&c.transform, &plane, &matrix);
        c.normal = normal;
        c.matrix = matrix;
        c.valid = true;
    }
    return 1;
}

// Answers 1 when it pushed a matrix, and the caller must then pop it, as TextRecordDraw does.
int EntityCoordSysBegin() {
    int pushed = 0;
    if (EntityCoordSysMatrix() == 1) {
        const Transform34 t = g_coordSys.transform;
        EntityMatrixSet(&t);
        pushed = 1;
    }
    // Has to follow the push, because the thickness is measured along the entity's own z axis and
    // goes through the matrix now in force.
    ThicknessVectorSet();
    return pushed;
}

void ThicknessVectorSet() {
    const double thickness = EntityRecord().Thickness;
    EntityDrawState.thicknessFlag = thickness != 0.0 ? 1 : 0;
    if (!EntityDrawState.thicknessFlag) return;
    // With an identity outer matrix, a normal of (1, 0, 0) and a thickness of 5 this gives the
    // vector (5, 0, 0).
    const Point3 along(0, 0, thickness);
    Point3 out;
    TransformPoint(&out, &along, EntityMatrix(), 0);
    ThicknessVector = Vector3(out.x, out.y, out.z);
    ThicknessPixelTest();
}

// Marks, for each viewport on the active chain, whether the thickness would show as less than a
// pixel both ways. With 0.5 units per pixel, an eye vector of (0.2, -0.4, 9) is thin; its depth
// does not count.
void ThicknessPixelTest() {
    const Point3 along(ThicknessVector.x, ThicknessVector.y, ThicknessVector.z);
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        // In perspective the size on screen depends on the distance, so the thickness is never
        // taken as thin.
        if (v->viewMode & kViewModePerspective) {
            v->thinThickness = 0;
            continue;
        }
        Point3 eye;
        TransformPoint(&eye, &along, &v->viewMatrix(), 0);
        v->thinThickness =
            std::fabs(eye.x) < v->unitsPerVirtualPixelX && std::fabs(eye.y) < v->unitsPerVirtualPixelY ? 1
                                                                                                       : 0;
    }
}

int EffectiveLinetypeIndex() {
    const int linetype = EntityDrawState.effectiveLinetype;
    // Reverses the coding of DrawEntityCore: -5 gives layer 4, whose linetype is then looked up.
    if (linetype < 0) return LayerLinetypeOf(-1 - linetype);
    if (linetype == kLinetypeIndexByBlock) return 0;
    return linetype;
}

// Expects 8 corners while thicknessFlag is set and 4 otherwise. It answers 1 only when all of them
// lie beyond the same side of the window, so a box passing diagonally outside a window corner is
// kept.
int BoxOutsideViewport(const Point3* corners) {
    Viewport* const v = CurrentViewport;
    if (!v) return 0;
    const int count = EntityDrawState.thicknessFlag ? 8 : 4;
    const double* w = v->limitWindow;
    int left = 0, right = 0, below = 0, above = 0;
    for (int i = 0; i < count; ++i) {
        Point3 eye;
        Point3 seen;
        TransformPoint(&eye, &corners[i], &v->viewMatrix(), 1);
        // A corner that cannot be projected settles nothing, so the box counts as visible.
        if (!ViewportApplyPerspective(&eye, &seen)) return 0;
        left += seen.x < w[0];
        right += seen.x > w[1];
        below += seen.y < w[2];
        above += seen.y > w[3];
    }
    return left == count || right == count || below == count || above == count ? 1 : 0;
}

// Builds an upright box around P1. The transformed x and y directions supply only their lengths,
// so scaling widens the box but rotation does not turn it. Scales of 2 and 3 on a half size of 1
// give 2 in x and 3 in y; both corners share one z.
void TextPointBox(Point3* low, Point3* high) {
    const LegacyEntityRecord& r = EntityRecord();
    Point3 at;
    TransformPoint(&at, &r.P1, EntityMatrix(), 1);
    const Point3 first(r.TextHeight * kTextBoxFactor, 0, 0);
    const Point3 second(0, r.TextHeight * kTextBoxFactor, 0);
    Point3 a, b;
    TransformPoint(&a, &first, EntityMatrix(), 0);
    TransformPoint(&b, &second, EntityMatrix(), 0);
    const double dx = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const double dy = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    *low = Point3(at.x - dx, at.y - dy, at.z);
    *high = Point3(at.x + dx, at.y + dy, at.z);
}

namespace {

// Grows the extents box by the corners of a box (4, or 8 with the thickness).
void ExtentsBoxGrow(const Point3* corners) {
    double* box = DrawExtentsBox;
    const int count = EntityDrawState.thicknessFlag ? 8 : 4;
    for (int i = 0; i < count; ++i) {
        const Point3& p = corners[i];
        // The first corner going into an empty box becomes both minimum and maximum, so the
        // placeholder values 0 and -1 do not count as points.
        if (box[0] > box[3]) {
            box[0] = box[3] = p.x;
            box[1] = box[4] = p.y;
            box[2] = box[5] = p.z;
            continue;
        }
        box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y), box[2] = std::min(box[2], p.z);
        box[3] = std::max(box[3], p.x), box[4] = std::max(box[4], p.y), box[5] = std::max(box[5], p.z);
    }
}

}  // namespace

// Answers 0 when the corners fit, and the extents box has then grown by them; answers 1 when they
// do not, with the box put back. Only x and y are tested.
int ExtentsWithinLimits(const Point3* corners) {
    double saved[6];
    std::memcpy(saved, DrawExtentsBox, sizeof saved);
    SpaceBounds bounds{};
    const int paper = DrawEntityInPaperSpace() && !TiledLayout ? 1 : 0;
    SpaceBoundsGet(paper, &bounds);
    double unionBox[4] = {bounds.limitsMin.x, bounds.limitsMin.y, bounds.limitsMax.x, bounds.limitsMax.y};
    double* box = DrawExtentsBox;
    // The old extents widen the allowed rectangle and must be read before the box grows. With
    // limits (0, 0) to (12, 9) and extents (0, 0) to (20, 5), it reaches (20, 9): a corner at x 18
    // fits, one at x 25 does not.
    if (box[0] <= box[3]) {
        unionBox[0] = std::min(unionBox[0], box[0]);
        unionBox[1] = std::min(unionBox[1], box[1]);
        unionBox[2] = std::max(unionBox[2], box[3]);
        unionBox[3] = std::max(unionBox[3], box[4]);
    }
    ExtentsBoxGrow(corners);
    if (box[0] >= unionBox[0] && box[1] >= unionBox[1] && box[3] <= unionBox[2] && box[4] <= unionBox[3])
        return 0;
    std::memcpy(DrawExtentsBox, saved, sizeof saved);
    return 1;
}

namespace {

// The points of each type that a displacement moves.
int MovedPoints(int type, Point3* points[4]) {
    // Hands back pointers into the live record, so the caller changes the entity directly. A type
    // not listed answers 0 and has no point moved.
    LegacyEntityRecord& r = EntityRecord();
    switch (type) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            points[0] = &r.P1;
            points[1] = &r.P2;
            return 2;
        case kTypeCodePoint:
        case kTypeCodeShape:
        case kTypeCodeBlockRef:
            points[0] = &r.P1;
            return 1;
        case kTypeCodeCircle:
        case kTypeCodeArc:
            points[0] = &r.Center;
            return 1;
        case kTypeCodeText:
        case kTypeCodeAttributeDef:
        case kTypeCodeAttribute:
            points[0] = &r.P1;
            points[1] = &r.AlignPoint;
            return 2;
        case kTypeCodeVertex:
            points[0] = &r.P2;
            return 1;
        case kTypeCodeTrace:
        case kTypeCodeSolid:
        case kTypeCodeFace:
            points[0] = &r.P1;
            points[1] = &r.P2;
            points[2] = &r.P3;
            points[3] = &r.P4;
            return 4;
        default:
            return 0;
    }
}

ObjectEntityTranslateFn g_objectTranslate = nullptr;

}  // namespace

ObjectEntityTranslateFn ObjectEntityTranslateSet(ObjectEntityTranslateFn translate) {
    const ObjectEntityTranslateFn old = g_objectTranslate;
    g_objectTranslate = translate;
    return old;
}

// Answers 0 only when no displacement is active, and 1 otherwise, even for a type without points
// to move.
int EntityRecordTranslate() {
    if (!DisplacementFlag) return 0;
    LegacyEntityRecord& r = EntityRecord();
    const int type = r.TypeCode;
    if (type == kTypeCodeObjectEntity) {
        if (g_objectTranslate) g_objectTranslate(&EntityDisplacement);
        return 1;
    }
    // A copy, so that EntityDisplacement keeps its world value for the next entity.
    Point3 d(EntityDisplacement.x, EntityDisplacement.y, EntityDisplacement.z);
    const bool worldType = type == kTypeCodeLine || type == kTypeCodePoint || type == kTypeCodeOldLine ||
                           type == kTypeCodeFace || (type == kTypeCodeVertex && r.VertexFlags >= 32);
    if (!worldType) {
        // Into the entity's own coordinate system; its z moves the elevation.
        const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
        // With the normal (0, 0, 1) a displacement of (3, 4, 5) stays as it is: the points move by
        // (3, 4) and the elevation by 5.
        Transform34 toPlane;
        TransformToNormal(&toPlane, &normal);
        Point3 local;
        TransformPoint(&local, &d, &toPlane, 0);
        d = local;
        r.Elevation += d.z;
    }
    Point3* points[4] = {};
    const int count = MovedPoints(type, points);
    const bool meshVertex = type == kTypeCodeVertex && (r.VertexFlags & 0x60) != 0;
    for (int i = 0; i < count; ++i) {
        points[i]->x += d.x;
        points[i]->y += d.y;
        // A mesh vertex moves in three dimensions.
        if (meshVertex) points[i]->z += d.z;
    }
    return 1;
}

// ---- Text
// ------------------------------------------------------------------------------------------------------

TextDrawSeams TextDrawSeamsSet(const TextDrawSeams& seams) {
    const TextDrawSeams old = g_textSeams;
    g_textSeams = seams;
    return old;
}

// With draw 0 the string is only processed, as TextEntityDraw does first; with draw 1 it is drawn.
// Without an installed function the answer is 0, which makes TextEntityDraw stop early.
int TextDrawString(const char* text, int length, int raw, int draw) {
    return g_textSeams.drawString ? g_textSeams.drawString(text, length, raw, draw) : 0;
}

void TextBoxCorners(Point3 corners[4]) {
    if (g_textSeams.boxCorners) {
        g_textSeams.boxCorners(corners);
        return;
    }
    for (int i = 0; i < 4; ++i) corners[i] = Point3(0, 0, 0);
}

void TextDrawWithFont(Transform34* out, double rotation, double height, const Point3* at, double widthFactor,
                      double oblique, int generationFlags) {
    if (g_textSeams.withFont) {
        g_textSeams.withFont(out, rotation, height, at, widthFactor, oblique, generationFlags);
        return;
    }
    TransformSetIdentity(out);
}

namespace {

// The text style's flags (0 when it cannot be fetched).
int TextStyleFlags(int styleIndex) {
    const LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableTextStyle);
    LegacyTableEntry entry{};
    if (!styles || styles->tableId == kNullObjectId ||
        LegacyTableFetchAltInTables(styles, styleIndex, &entry) != 0)
        return 0;
    return entry.flags;
}

Point3 Scaled(const Point3& a, const Point3& b, double k) {
    return Point3(k * (a.x + b.x), k * (a.y + b.y), k * (a.z + b.z));
}

void Segment(const Point3& from, const Point3& to) {
    if (g_segmentDraw) g_segmentDraw(&from, &to);
}

}  // namespace

// Works out the text's box, sorts the chain's viewports into those where the text is too small to
// read and those where it is not, and draws for each group in turn. Both early returns come before
// anything is pushed, so they have nothing to undo.
void TextEntityDraw(const char* text, const Point3* at, int length, int raw) {
    const LegacyEntityRecord& r = EntityRecord();
    if (TextStyleFontsLoad(r.TextStyleIndex) <= 0) return;
    if (TextDrawString(text, length, raw, 0) == 0) return;
    Point3 c[4];
    // Takes no text itself, so the pass with draw 0 above has to come first.
    TextBoxCorners(c);
    Transform34 textMatrix;
    TextDrawWithFont(&textMatrix, r.Rotation, r.TextHeight, at, r.WidthFactor, r.ObliqueAngle,
                     r.TextGenFlags);
    Transform34 t;
    ComposeTransforms(&t, &textMatrix, EntityMatrix());
    EntityMatrixSet(&t);
    // The second four corners are filled only when the thickness flag is set, the same condition
    // under which the box tests read them.
    Point3 world[8];
    for (int i = 0; i < 4; ++i) TransformPoint(&world[i], &c[i], EntityMatrix(), 1);
    if (EntityDrawState.thicknessFlag) {
        for (int i = 0; i < 4; ++i)
            world[4 + i] = Point3(world[i].x + ThicknessVector.x, world[i].y + ThicknessVector.y,
                                  world[i].z + ThicknessVector.z);
    }
    DisplayListHeadsPush();
    // The squared text size: the squared lengths of the entity matrix's first two columns.
    const Transform34& m = *EntityMatrix();
    // Scales of 3 along both axes give 9 + 9 = 18. Comparing squares with the squared pixel size
    // below avoids square roots.
    double textSize = 0.0;
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 3; ++row) textSize += m.m[row][col] * m.m[row][col];
    Viewport* small = nullptr;
    Viewport* normal = nullptr;
    Viewport** smallEnd = &small;
    Viewport** normalEnd = &normal;
    Viewport* const savedCurrent = CurrentViewport;
    for (Viewport* v = ActiveChainHead; v;) {
        // Read before chainNext is cleared, because each viewport is relinked into one of the two
        // lists. Viewports that do not see the box join neither.
        Viewport* const next = v->chainNext;
        CurrentViewport = v;
        v->chainNext = nullptr;
        if (!BoxOutsideViewport(world)) {
            const double pixel = v->unitsPerVirtualPixelX * v->unitsPerVirtualPixelX +
                                 v->unitsPerVirtualPixelY * v->unitsPerVirtualPixelY;
            // Only a viewport with view mode 0 may count the text as too small; in other modes it
            // is drawn in full.
            if (v->viewMode == 0 && pixel * kTextLegibilityFactor > textSize) {
                *smallEnd = v;
                smallEnd = &v->chainNext;
            } else {
                *normalEnd = v;
                normalEnd = &v->chainNext;
            }
        }
        v = next;
    }
    CurrentViewport = savedCurrent;
    if (!small && !normal) {
        // Nothing is drawn, so the box is added to the extents here; otherwise text off the screen
        // would be missing from them.
        ClippedFlag = 1;
        if (ExtentsTracking) ExtentsBoxGrow(world);
    } else {
        if (small) {
            ActiveChainHead = small;
            const std::int16_t tracking = ExtentsTracking;
            // When the other group draws too, tracking is off for this line, so that the extents
            // come from the fuller drawing alone.
            if (normal) ExtentsTracking = 0;
            // Flag 4 marks a vertical text style, so the line joins side 0-1 to side 2-3. For
            // horizontal text it joins side 0-3 to side 1-2.
            if (TextStyleFlags(r.TextStyleIndex) & 0x4)
                Segment(Scaled(c[0], c[1], kTextBoxFactor), Scaled(c[2], c[3], kTextBoxFactor));
            else
                Segment(Scaled(c[0], c[3], kTextBoxFactor), Scaled(c[1], c[2], kTextBoxFactor));
            ExtentsTracking = tracking;
        }
        if (normal) {
            ActiveChainHead = normal;
            if (QuickTextSetting == 1) {
                // The remainder closes the outline: the last segment runs from corner 3 back to
                // corner 0.
                for (int i = 0; i < 4; ++i) Segment(c[i], c[(i + 1) % 4]);
            } else {
                TextDrawString(text, length, raw, 1);
            }
        }
    }
    DisplayListHeadsPop();
    EntityMatrixPop();
}

void TextRecordDraw(const char* text) {
    const LegacyEntityRecord& r = EntityRecord();
    const int pushed = EntityCoordSysBegin();
    const Point3 at(r.TextPoint.x, r.TextPoint.y, r.Elevation);
    TextEntityDraw(text, &at, -1, 0);
    if (pushed) EntityMatrixPop();
    // Cleared so that a later box test does not expect 8 corners because of this text's thickness.
    EntityDrawState.thicknessFlag = 0;
}

// Puts the default widths back into the vertex fields and drops any open block levels, which also
// restores the inherited values and the matrix. The reader stays where it is.
void TextStateReset() {
    LegacyEntityRecord& r = EntityRecord();
    r.VertexStartWidth = r.DefaultStartWidth;
    r.VertexEndWidth = r.DefaultEndWidth;
    BlockFramesDrop();
}

// ---- Object entities
// -------------------------------------------------------------------------------------------

ObjectEntityDrawFn ObjectEntityDrawSet(ObjectEntityDrawFn draw) {
    const ObjectEntityDrawFn old = g_objectEntityDraw;
    g_objectEntityDraw = draw;
    return old;
}

}  // namespace drafter
