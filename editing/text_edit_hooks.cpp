/*
 * Runs text editing by handing a formatted text to its edit operation and passing the result code
 * back. A dimension's text goes through a temporary object built from the current record and is
 * read back into the record before that object is deleted; a formatted-text entity is edited
 * directly.
 */
#include "editing/text_edit_hooks.h"

#include <cstring>

#include "database/api/api_annotation.h"
#include "editing/current_entity.h"
#include "entities/formatted_text/formatted_text.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

const char* const kDimensionTextsMeasured[kDimensionTextsMeasuredCount] = {"%m", "%M", ""};

namespace text_edit_hooks_detail {

// Null counts as empty and so as measured. The whole string must match: "%m mm" stays a text of
// its own.
bool IsMeasuredText(const char* text) {
    for (const char* measured : kDimensionTextsMeasured) {
        if (std::strcmp(text ? text : "", measured) == 0) return true;
    }
    return false;
}

}  // namespace text_edit_hooks_detail

using namespace text_edit_hooks_detail;

ApiMText* DimensionTextObjectMake(const char* text, int kind) {
    auto* object = new ApiMText();
    if (!object) return nullptr;
    if (!ObjectImpl(object) || ApiMTextSetContents(object, text ? text : "") != kStatusOk) {
        delete object;
        return nullptr;
    }
    // The low four bits alone pick the attachment: 0x106 & 0x0F is 6, ordinate.
    const int attachment =
        (kind & 0x0F) == kDimensionKindOrdinate ? kMTextAttachMiddleLeft : kMTextAttachMiddleCentre;
    ApiMTextSetAttachment(object, attachment);
    return object;
}

int DimensionTextEdit() {
    LegacyEntityRecord& record = EntityRecord();
    const char* start =
        record.DimensionText && record.DimensionText[0] ? record.DimensionText : kDimensionTextDefault;
    ApiMText* text = DimensionTextObjectMake(start, record.DimensionFlags & kDimensionTextKindMask);
    if (!text) return 0;
    const int result = ApiMTextEditContents(text);
    // A zero result leaves DimensionText as it was, even when the editor started from the default
    // text.
    if (result != 0) {
        const char* contents = ApiMTextGetContents(text);
        StrDupInto(IsMeasuredText(contents) ? kDimensionTextReset : contents, &record.DimensionText);
    }
    delete text;
    return result;
}

int ObjectTextEdit() {
    auto* text = KindCast<ApiMText>(EntityRecord().CurrentObject);
    return text ? ApiMTextEditContents(text) : 0;
}

}  // namespace drafter
