// Messages and error codes of the command layer's entity access (reading, appending, erasing).
//
// The texts live in message group 710; each item has a built-in text for a missing message file.
#pragma once

namespace drafter {

constexpr int kEntityMessageGroup = 710;
constexpr int kEntityMsgNotRead = 1;     // an entity that did not read, with the status text
constexpr int kEntityMsgNotFound = 2;    // a load by an id that is no entity
constexpr int kEntityMsgRefused = 3;     // an append the block structure or the owner refused
constexpr int kEntityMsgAddRefused = 4;  // an add the database refused, with the status text
constexpr int kEntityMsgWordFile = 5;    // a viewport word file could not be read or written (fatal)

// The error routine's codes: a load by id that failed answers 30; an invalid reader position is an
// internal error (70, fatal).
constexpr int kEntityErrorLoad = 30;
constexpr int kEntityErrorBadPosition = 70;

// The text of an item (the message file's, else the built-in one).
const char* EntityMessageText(int item);
// Prints the item on the console, with the detail after it when given, and a line end.
void EntityAccessMessage(int item, const char* detail);

}  // namespace drafter
