// Entity drawing with effective layer, colour and linetype.
#include "display/entity_draw.h"

#include "database/entity_complex.h"
#include "display/display_list.h"
#include "display/later_parts.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include <cmath>

#include "database/api_object.h"
#include "database/db_object_impl.h"
#include "database/legacy_table.h"
#include "database/object_open.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/viewport_words.h"
#include "foundation/status.h"
#include "geometry/transform34.h"

namespace drafter {

EntityDrawStateRecord EntityDrawState{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, kInheritedLinetypeTop, 0, 0, 0, 0, 0};

namespace {

SegmentDrawFn g_segmentDraw = nullptr;

int LinePrimitive() {
    if (g_segmentDraw) g_segmentDraw(&EntityRecord().P1, &EntityRecord().P2);
    return 0;
}
int PointPrimitive() {
    if (g_segmentDraw) g_segmentDraw(&EntityRecord().P1, &EntityRecord().P1);
    return 0;
}

// ---- Block references -------------------------------------------------------------------------------------

// One level of the block context: a block reference whose contents are being drawn. The reader walks the
// block's definition; its end (type 13) starts the next array instance or closes the level.
struct BlockFrame {
    BlockFrame* previous;
    Transform34 outer;      // the entity matrix around the reference
    Transform34 placement;  // block coordinates to the reference's plane, without the array offset
    Vector3 normal;
    Vector3 columnStep, rowStep;  // array steps in the reference's plane
    std::int16_t columns, rows;   // array counts (1 for a plain reference)
    std::int16_t column, row;     // the instance being drawn
    std::int16_t endFlag;         // attributes follow the reference: its block end reports 23 / 24
    std::int16_t savedLayer, savedColour, savedLinetype, savedSpace;
    ObjectId blockId;
    ReaderPosition resume;  // where the reader goes on after the reference
};

BlockFrame* TopFrame() {
    return static_cast<BlockFrame*>(EntityDrawState.blockContext);
}

// The entity matrix of the frame's current array instance.
void InstanceMatrixSet(const BlockFrame& f) {
    Transform34 offset;
    TransformSetIdentity(&offset);
    const Point3 shift(f.column * f.columnStep.x + f.row * f.rowStep.x, f.column * f.columnStep.y + f.row * f.rowStep.y,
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

// The block's base point (the origin when it does not open).
Point3 BlockBase(ObjectId blockId) {
    Point3 base(0, 0, 0);
    ApiObject* block = nullptr;
    if (ObjectOpen(&block, blockId, kOpenForRead, 0) != kStatusOk || !block) return base;
    if (const ApiBlockRecord* record = KindCast<ApiBlockRecord>(block)) ApiBlockRecordGetOrigin(record, &base);
    IgnoreResult(ObjectClose(block));
    return base;
}

// The block-reference primitive: opens a level of the block context for the reference in the record and
// sets the reader at the start of the block's definition; DrawCurrentEntity then draws the contents.
int BlockRefPrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    ObjectId blockId = kNullObjectId;
    if (ObjectIdFromIndexSlow(&blockId, r.BlockIndex, kLegacyKindBlock, nullptr) != 0 || blockId == kNullObjectId)
        return 0;
    auto* f = new BlockFrame{};
    f->previous = TopFrame();
    f->outer = *EntityMatrix();
    f->normal = Vector3(r.Normal[0], r.Normal[1], r.Normal[2]);
    const double c = std::cos(r.InsertRotation);
    const double s = std::sin(r.InsertRotation);
    const Vector3 axes[3] = {Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1)};
    const Point3 at(r.P1.x, r.P1.y, r.Elevation);
    Transform34 insertion;
    TransformFromInsertion(&insertion, &at, r.Scale, axes, nullptr);
    const Point3 base = BlockBase(blockId);
    const Point3 back(-base.x, -base.y, -base.z);
    Transform34 toBase;
    TransformSetIdentity(&toBase);
    SetTransformTranslation(&toBase, &back);
    ComposeTransforms(&f->placement, &toBase, &insertion);
    f->columns = r.Columns > 1 ? r.Columns : 1;
    f->rows = r.Rows > 1 ? r.Rows : 1;
    f->columnStep = Vector3(c * r.SpanWidth, s * r.SpanWidth, kArrayStepZ);
    f->rowStep = Vector3(-s * r.SpanHeight, c * r.SpanHeight, kArrayStepZ);
    f->endFlag = r.EntitiesFollow != 0 ? 1 : 0;
    EntityDrawStateRecord& st = EntityDrawState;
    f->savedLayer = st.inheritedLayer;
    f->savedColour = st.inheritedColour;
    f->savedLinetype = st.inheritedLinetype;
    f->savedSpace = st.inheritedSpace;
    f->blockId = blockId;
    f->resume = EntityReaderPosition();
    // The contents inherit the reference's values; a by-layer colour is the layer's (negative when off).
    st.inheritedLayer = st.effectiveLayer;
    st.inheritedColour =
        st.effectiveColour == kColourByLayer ? static_cast<std::int16_t>(LayerColourOf(st.effectiveLayer)) : st.effectiveColour;
    st.inheritedLinetype = st.effectiveLinetype;
    if (st.nestingDepth == 0) st.inheritedSpace = r.PaperSpace;
    ++st.nestingDepth;
    st.blockContext = f;
    InstanceMatrixSet(*f);
    IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
    return 0;
}

// Closes the top level of the block context: the state and the reader are the enclosing level's again.
void BlockFrameClose() {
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
    EntityReaderSeek(f->resume);
    delete f;
}

// 1 when the top level has an array instance after the one being drawn.
bool ArrayInstanceRemains() {
    const BlockFrame* f = TopFrame();
    return f && (f->column + 1 < f->columns || f->row + 1 < f->rows);
}

// The block-end primitive: the next array instance (the definition read again with the next offset), or
// the level closed.
int BlockEndPrimitive() {
    BlockFrame* f = TopFrame();
    if (!f) return 0;
    if (!ArrayInstanceRemains()) {
        BlockFrameClose();
        return 0;
    }
    if (++f->column >= f->columns) {
        f->column = 0;
        ++f->row;
    }
    EntityMatrixPop();
    InstanceMatrixSet(*f);
    IdResolveAndForward(&GlobalEntityReader(), f->blockId, 1);
    return 0;
}

// The sequence end of a reference's attributes or a polyline's vertices draws nothing.
int SequenceEndPrimitive() {
    return 0;
}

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
    }
    return table;
}

// The entity's own layer unless it is 0 or the reserved layer (while its flag is clear); else the inherited.
void EffectiveLayerResolve() {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.LayerIndex != 0 && (r.LayerIndex != ReservedLayerIndex || ReservedLayerFlag))
        EntityDrawState.effectiveLayer = r.LayerIndex;
    else
        EntityDrawState.effectiveLayer = EntityDrawState.inheritedLayer;
}

bool EndIsBracket() {
    return OutputEnd == &DisplayListEntityBracket;
}

}  // namespace

EntityPrimitiveFn EntityPrimitiveSet(int type, EntityPrimitiveFn primitive) {
    if (type < 0 || type >= kEntityTypeSlots) return nullptr;
    EntityPrimitiveFn* table = Table();
    const EntityPrimitiveFn old = table[type];
    table[type] = primitive;
    return old;
}

SegmentDrawFn EntitySegmentDrawSet(SegmentDrawFn draw) {
    const SegmentDrawFn old = g_segmentDraw;
    g_segmentDraw = draw;
    return old;
}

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
        if (ArrayInstanceRemains()) return 22;
        const BlockFrame* f = TopFrame();
        const bool deeper = EntityDrawState.nestingDepth > 1;
        if (f && f->endFlag) return deeper ? 24 : 23;
        return deeper ? 21 : 20;
    }
    default:
        return nested ? kDrawKindEntityNested : kDrawKindEntity;
    }
}

void DrawEntityCull() {
    EffectiveLayerResolve();
    // Every chained viewport can show the entity: none is culled.
}

int DrawEntityByType() {
    const int type = EntityRecord().TypeCode;
    if (type < 0 || type >= kEntityTypeSlots) return 0;
    const EntityPrimitiveFn primitive = Table()[type];
    return primitive ? primitive() : 0;
}

int DrawEntityCore(int keepLayer) {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode < 0) return 0;
    EntityDrawStateRecord& s = EntityDrawState;
    if (!keepLayer) EffectiveLayerResolve();
    if (r.LinetypeIndex == kLinetypeIndexByBlock)
        s.effectiveLinetype = s.inheritedLinetype;
    else if (r.LinetypeIndex == kLinetypeIndexByLayer)
        s.effectiveLinetype = static_cast<std::int16_t>(-1 - s.effectiveLayer);
    else
        s.effectiveLinetype = r.LinetypeIndex;
    if (r.Color != 0) {
        s.effectiveColour = r.Color;
    } else if (s.inheritedColour < 0) {
        s.effectiveColour = static_cast<std::int16_t>(-s.inheritedColour);
        if (ChainHold == 0) s.signFlip = 1;
    } else {
        s.effectiveColour = s.inheritedColour;
    }
    int kind = DrawEntityKind();
    s.drawingKind = static_cast<std::int16_t>(kind);
    if (OutputAttr) OutputAttr(kind, s.effectiveLayer, s.effectiveColour, CurrentEntityId());
    if (!keepLayer) {
        SecondaryChainHead = nullptr;
        DisplayListHeadsPush();
        if (r.TypeCode != kTypeCodeBlockEnd) DrawEntityCull();
        if (SecondaryChainHead && EndIsBracket() && s.nestingDepth == 0)
            CurrentEntityViewportWordsClear(SecondaryChainHead);
    }
    // The skip test of the least form draws whenever a viewport is left on the chain.
    if (ActiveChainHead) {
        DrawEntityByType();
    } else {
        if (kind == 5 || kind == 27) kind = 29;
        else if (kind == 18) kind = 2;
    }
    if (!keepLayer) {
        DisplayListHeadsPop();
        if (ActiveChainHead) CurrentViewport = ActiveChainHead;
    }
    return OutputEnd ? OutputEnd(kind) : 0;
}

int DrawCurrentEntity() {
    void* const outer = EntityDrawState.blockContext;
    int result = DrawEntityCore(0);
    // A block reference opened a level: its contents follow until its block end closes it.
    while (EntityDrawState.blockContext && EntityDrawState.blockContext != outer) {
        if (const int end = EntityReadNext(); end != 0) {
            // A definition without its end: the levels opened here are closed.
            while (EntityDrawState.blockContext && EntityDrawState.blockContext != outer) BlockFrameClose();
            return end;
        }
        if (EntityRecord().TypeCode == kTypeCodeBlockBegin) continue;
        result = DrawEntityCore(0);
    }
    return result;
}

int DrawCurrentEntityWith(OutputVectorFn vector, OutputAttrFn attr, OutputEndFn end, int suppressExtents) {
    const OutputVectorFn savedVector = OutputVector;
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    const std::int16_t savedTracking = ExtentsTracking;
    OutputVector = vector;
    OutputAttr = attr;
    OutputEnd = end;
    if (suppressExtents == 1) ExtentsTracking = 0;
    const int result = DrawEntityCore(0);
    OutputVector = savedVector;
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    ExtentsTracking = savedTracking;
    return result;
}

int DrawCurrentEntityPlain() {
    return DrawCurrentEntityWith(nullptr, nullptr, nullptr, 0);
}

void EntityDrawStateReset() {
    EntityDrawStateRecord& s = EntityDrawState;
    if (OutputEnd) OutputEnd(0);
    while (TopFrame()) BlockFrameClose();
    s.inheritedLayer = 0;
    s.inheritedColour = 0;
    s.inheritedLinetype = kInheritedLinetypeTop;
    s.inheritedSpace = 0;
    s.overrideFlag = 0;
    s.specialModeA = 0;
    s.specialModeC = 0;
    s.nestingDepth = 0;
    while (EntityMatrixPop()) {
    }
}

}  // namespace drafter
