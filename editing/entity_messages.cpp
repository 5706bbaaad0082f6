// Messages of the command layer's entity access.
#include "editing/entity_messages.h"

#include "foundation/format.h"
#include "foundation/message_file.h"

namespace drafter {

namespace entity_messages_detail {

// Indexed directly by item number, so the order must match the kEntityMsg constants; the empty
// entry 0 keeps item 1 at index 1.
const char* const kBuiltInTexts[] = {
    "",
    "An entity could not be read:",
    "No entity has that id.",
    "The entity does not fit where it was to be added; it was not added.",
    "The entity could not be added:",
    "A viewport's entity word file could not be read or written.",
};
// The highest valid item, not the array size: six entries less the placeholder give 5.
constexpr int kTextCount = static_cast<int>(sizeof kBuiltInTexts / sizeof kBuiltInTexts[0]) - 1;

}  // namespace entity_messages_detail

using namespace entity_messages_detail;

const char* EntityMessageText(int item) {
    if (item < 1 || item > kTextCount) return "";
    return MsgTextOr(kEntityMessageGroup, item, kBuiltInTexts[item]);
}

void EntityAccessMessage(int item, const char* detail) {
    if (detail) {
        // The built-in texts of items 1 and 4 end in a colon to lead into this detail.
        ConsolePrint("%s %s\n", EntityMessageText(item), detail);
    } else {
        ConsolePrint("%s\n", EntityMessageText(item));
    }
}

}  // namespace drafter
