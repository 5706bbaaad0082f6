// Entity drawing with effective layer, colour and linetype.
#include "display/entity_draw.h"

#include "database/entity_complex.h"
#include "display/display_list.h"
#include "display/later_parts.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/layer_colours.h"
#include "editing/viewport_words.h"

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

EntityPrimitiveFn* Table() {
    static EntityPrimitiveFn table[kEntityTypeSlots] = {};
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        table[kTypeCodeLine] = &LinePrimitive;
        table[kTypeCodeOldLine] = &LinePrimitive;
        table[kTypeCodePoint] = &PointPrimitive;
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
    case kTypeCodeBlockEnd:
        return EntityDrawState.nestingDepth > 1 ? 21 : 20;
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
    return DrawEntityCore(0);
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
    s.inheritedLayer = 0;
    s.inheritedColour = 0;
    s.inheritedLinetype = kInheritedLinetypeTop;
    s.overrideFlag = 0;
    s.specialModeA = 0;
    s.specialModeC = 0;
    s.nestingDepth = 0;
    s.blockContext = nullptr;
    if (OutputEnd) OutputEnd(0);
}

}  // namespace drafter
