// Purge marking of the entity classes (database/core/object_marking.h): each marks the ids it refers to, then
// runs the marking of its base class with the same mode.
#include "database/core/object_marking.h"
#include "entities/block_reference.h"
#include "entities/dimension.h"
#include "entities/entity_group.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/leader.h"
#include "entities/multiline.h"
#include "entities/shape.h"
#include "entities/text.h"

namespace drafter {

// Texts and attributes: the text style.
void EntityTextImpl::MarkReferences(int mode) {
    MarkIdForMode(StyleField(), mode);
    EntityImpl::MarkReferences(mode);
}

// Shapes: the text style of the shape file.
void EntityShapeImpl::MarkReferences(int mode) {
    MarkIdForMode(StyleIdField(), mode);
    EntityImpl::MarkReferences(mode);
}

// Formatted text: the text style.
void EntityFormattedTextImpl::MarkReferences(int mode) {
    ObjectId style = kNullObjectId;
    TextStyle(&style);
    MarkIdForMode(style, mode);
    EntityImpl::MarkReferences(mode);
}

// Block references: the block, then the attributes and the entity (the complex entity's marking).
void EntityBlockRefImpl::MarkReferences(int mode) {
    ObjectId block = kNullObjectId;
    BlockRefGetBlockId(&block);
    MarkIdForMode(block, mode);
    EntityComplexImpl::MarkReferences(mode);
}

// Dimensions: the dimension style and the picture block.
void EntityDimensionImpl::MarkReferences(int mode) {
    MarkIdForMode(StyleIdField(), mode);
    MarkIdForMode(BlockIdField(), mode);
    EntityImpl::MarkReferences(mode);
}

// Leaders: the dimension style.
void EntityLeaderImpl::MarkReferences(int mode) {
    ObjectId style = kNullObjectId;
    LeaderGetDimStyle(&style);
    MarkIdForMode(style, mode);
    EntityImpl::MarkReferences(mode);
}

// Multilines: the multiline style.
void EntityMultilineImpl::MarkReferences(int mode) {
    MarkIdForMode(View().GetStyleId(), mode);
    EntityImpl::MarkReferences(mode);
}

// Groups: the base, then every member in use (erased members do not open and are passed over).
void EntityGroupImpl::MarkReferences(int mode) {
    DbObjectImpl::MarkReferences(mode);
    EntityGroupIterator* it = EntityGroupNewIterator();
    if (!it) return;
    while (it->EntityGroupIteratorHasMore()) {
        if (!it->EntityGroupIteratorStep()) continue;
        ObjectId member = kNullObjectId;
        it->EntityGroupIteratorId(&member);
        MarkIdForMode(member, mode);
    }
    delete it;
}

}  // namespace drafter
