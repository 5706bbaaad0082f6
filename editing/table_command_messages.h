// The texts of the rename, purge and limits commands (message group 167).
//
// Each text comes from the message file when it is open, else from the built-in copy of
// data/messages/0167_table_commands.txt, so that the commands speak the same without the file.
#pragma once

namespace drafter {

constexpr int kTableCommandGroup = 167;

// The text of item (1..36); the empty text for an item without one.
const char* TableCommandText(int item);

}  // namespace drafter
