// The editing state put aside for the span of a scope.
//
// A driver pass of the display (a regeneration, the draw of one entity with its parts) reads entities
// through the current-entity record, which leaves the last one read open as the current object. Run inside
// a scope, the pass starts from an empty record and, when the scope ends, whatever it left current is
// closed and the caller's current entity, record and reader come back (EditStateSave / EditStateRestore):
//
//     {
//         const EditStateScope editState;
//         while (EntityReadNext() == 0) DrawCurrentEntity();
//     }   // no entity of the pass is open any more
#pragma once

#include "editing/entity_append.h"

namespace drafter {

class EditStateScope {
public:
    EditStateScope() { EditStateSave(&saved_); }
    ~EditStateScope() { EditStateRestore(&saved_); }
    EditStateScope(const EditStateScope&) = delete;
    EditStateScope& operator=(const EditStateScope&) = delete;

private:
    EditStateSnapshot saved_{};
};

}  // namespace drafter
