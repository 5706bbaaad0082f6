/*
 * Serves the rename, purge and limits commands their words, prompts and messages by item number.
 * TableCommandText checks the number, then passes the message group, the number and the built-in
 * text to MsgTextOr. An item is both its number in the group and its position in kBuiltIn, so
 * inserting or removing a string renumbers every item after it.
 */
#include "editing/table_command_messages.h"

#include "foundation/message_file.h"

namespace drafter {

namespace table_command_messages_detail {

// The built-in copies of the message file's group 167, by item.
const char* const kBuiltIn[] = {
    "",
    "block",
    "layer",
    "linetype",
    "text style",
    "text font",
    "view",
    "coordinate system",
    "viewport configuration",
    "dimension style",
    "",
    "Rename Block/LAyer/LType/Style/eXit/View/Ucs/VPort/Dimstyle: ",
    "Block LAyer LType Style eXit View Ucs VPort Dimstyle",
    "Old %s name: ",
    "There is no %s named \"%s\" that can be renamed.\n",
    "An entry that depends on a block cannot be renamed.\n",
    "The %s \"%s\" cannot be renamed.\n",
    "Entries depend on the block \"%s\".\n",
    "Their names are rebuilt with the new block name.\n",
    "New %s name: ",
    "A %s named \"%s\" exists already.\n",
    "The name of the %s \"%s\" cannot be rebuilt: nothing is renamed.\n",
    "The new %s name is refused: %s (%d).\n",
    "Purge unused Blocks/Dimstyles/LAyers/LTypes/SHapes/STyles/APpids/Named objects/All: ",
    "Blocks Dimstyles LAyers LTypes SHapes STyles APpids Named All",
    "",
    "Purge %s %s",
    "(no name)",
    "No unreferenced %s found.\n",
    "Paper space",
    "Model space",
    "Reset %s limits:\nON/OFF/<Lower left corner> <%.4f,%.4f>: ",
    "ON OFF",
    "Upper right corner <%.4f,%.4f>: ",
    "Invalid limits.\n",
    "registered application",
    "named object",
};
// Item 0 only fills the array's first place, so the 37 strings give 36 as the last valid item.
constexpr int kItemCount = static_cast<int>(sizeof kBuiltIn / sizeof kBuiltIn[0]) - 1;

}  // namespace table_command_messages_detail

using namespace table_command_messages_detail;

const char* TableCommandText(int item) {
    // The range test must come before the array access: 0, negative numbers and 37 upwards would
    // otherwise be looked up.
    if (item < 1 || item > kItemCount) return "";
    return MsgTextOr(kTableCommandGroup, item, kBuiltIn[item]);
}

}  // namespace drafter
