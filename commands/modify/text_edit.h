// The text edit command (message group 108): TEXTEDIT picks texts, attribute definitions, dimensions and
// object entities one after another and edits each: a text's value, an attribute definition's tag, prompt
// and default in a dialog that also sets justification, text style and the two mirror flags; a dimension's
// text and a formatted text in their own editors (editing/text_edit_hooks.h); a tolerance frame in its
// editor. The Undo keyword takes back the last edit of this command.
//
// The dialogs run in the dialog model (commands/dialogs/dialog_model.h): on the console a line "key=value" sets a
// tile and an empty line accepts. Tiles of both dialogs:
//   text (texts) or tag, prompt, default (attribute definitions); style (index into the style list);
//   mirror_x, upside_down (toggles); the 14 justification toggles of kTextEditJustifications (the first one
//   set decides; none set keeps the entity's); point and second ("x,y" or "x,y,z").
// point is the insertion point of a left-baseline, aligned or fit text and the alignment point otherwise;
// second is the alignment point of an aligned or fit text.
#pragma once

#include <cstdint>

namespace drafter {

constexpr int kTextEditGroup = 108;
// Undo markers: the command's start, and the step marker each undo keyword and each changing edit leaves.
constexpr int kTextEditUndoStart = 0x800;
constexpr int kTextEditUndoStep = 4;
// Generation flags the dialog sets: mirrored in x, upside down.
constexpr std::int16_t kTextEditMirrorX = 2;
constexpr std::int16_t kTextEditUpsideDown = 4;

// The dialogs' names (the window side may register its own definitions under them).
inline constexpr const char* kTextEditDialogName = "text_edit";
inline constexpr const char* kAttdefEditDialogName = "attdef_edit";

// One justification choice of the dialog: its toggle's key and the (horizontal, vertical) pair it sets.
struct TextEditJustification {
    const char* key;
    std::int16_t horizontal;
    std::int16_t vertical;
};
constexpr int kTextEditJustificationCount = 14;
extern const TextEditJustification kTextEditJustifications[kTextEditJustificationCount];

// TEXTEDIT → 0.
int TextEditCommand();
// Edits the current entity (the record is loaded): 1 when the text or attribute-definition dialog changed
// it, the dimension or object editor's result for those kinds, 0 for any other kind or a cancelled dialog.
// The record is changed; the caller writes it back.
int TextEditDialog();
// The changed flag of the last TextEditDialog.
int TextEditChanged();
// Edits made by the last TEXTEDIT (less those its Undo took back), for reports and tests.
int TextEditLastCount();

}  // namespace drafter
