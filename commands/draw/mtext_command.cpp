// MTEXT (mtext_command.h).
#include "commands/draw/mtext_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common/entity_prep.h"
#include "commands/draw/attribute_definition.h"
#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "editing/database_session.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/table_services.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/geometry_helpers.h"
#include "entities/shape.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/text_match.h"
#include "geometry/point_vector.h"
#include "geometry/view_services.h"
#include "display/display_services.h"
#include "display/viewport.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Creates a paragraph text entity from two corners, options and typed lines or an editor.
// MTextCommand runs the whole dialogue and adds the entity to the drawing, while MTextCreateEntity
// only builds one and returns it to its caller. Options collect in an MTextOptions that
// MTextOption updates, but the text style is kept in the legacy header copy, where
// CurrentStyleIndex reads it back. Prompts built by Request share one static request, so each must
// be used before the next is made.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kMTextGroup, item, fallback);
}

// May be null, so each user of the copy tests it first.
HeaderLegacyCopy* Header() {
    return HeaderLegacyHooksGet().copy;
}

// The current style's index lies in the slot after kHeaderPosCurrentIds, the same one that
// MTextStyleAsk writes.
int CurrentStyleIndex() {
    const HeaderLegacyCopy* copy = Header();
    return copy ? copy->values[kHeaderPosCurrentIds + 1] : 0;
}

// Returns 0 when there is no style entry, which HeightDefault treats like a style without a fixed
// height.
double StyleFixedHeight() {
    const LegacyTableEntry* style = LegacyTextStyleEntry();
    return style ? style->fixedHeight : 0.0;
}

// The sign of the stored height is dropped, so a negative value still gives a usable default.
double DrawingTextHeight() {
    const HeaderLegacyCopy* copy = Header();
    return copy ? std::fabs(copy->reals[kHeaderPosTextHeight]) : 0.0;
}

// The height defaults: the style's fixed height, else (below the minimum) the drawing's text height.
double HeightDefault(double height) {
    // Only a height of exactly 0 counts as not chosen yet. A height the user has entered, at or
    // above the minimum, passes through both tests unchanged.
    if (height == 0.0) height = StyleFixedHeight();
    if (height < kMTextMinimumHeight) height = DrawingTextHeight();
    return height;
}

// One request for all prompts: every call of Request overwrites it, so a pointer from an earlier
// call then shows the newer prompt.
InputRequest g_request;
InputRequest* Request(unsigned flags, const char* keywords, const char* prompt) {
    g_request = InputRequest{};
    g_request.flags = flags | kInputCallerPrompt;
    // The flag constants may include the keyword bit; without a list it is cleared, so that the
    // reader does not look for keywords.
    if (!keywords) g_request.flags &= ~kInputKeywords;
    g_request.keywords = keywords;
    g_request.prompt = PromptTextFormat(prompt, nullptr);
    return &g_request;
}

// A vector of the user plane in world coordinates.
Vector3 UcsVectorToWorld(const Vector3& v) {
    // A vector has no position, so the origin is converted too and subtracted. With the user
    // origin at (10, 5, 0) and no rotation, (1, 0, 0) maps to (11, 5, 0) minus (10, 5, 0), again
    // (1, 0, 0).
    const Point3 origin(0, 0, 0);
    const Point3 tip(v.x, v.y, v.z);
    Point3 a;
    Point3 b;
    PointUcsPlaneToWorld(&origin, &a);
    PointUcsPlaneToWorld(&tip, &b);
    Vector3 out(b.x - a.x, b.y - a.y, b.z - a.z);
    const double length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    // Callers want directions, so the result has length 1; a zero vector stays zero and is not
    // divided.
    if (length > 0.0) out = Vector3(out.x / length, out.y / length, out.z / length);
    return out;
}

// The opposite corner's rubber band: a box (1) when the view looks along the UCS normal, else a line (2).
int RubberBandKind() {
    // Without a viewport or a user coordinate system there is nothing to compare, and the box is
    // used.
    if (!CurrentViewport) return 1;
    const UcsRecord* ucs = DisplayUcsRecord();
    if (!ucs) return 1;
    const Vector3& x = ucs->xAxis;
    const Vector3& y = ucs->yAxis;
    // The cross product of the X and Y axes. It and the view direction are brought to length 1
    // before the comparison, so only their directions count.
    Vector3 normal(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length > 0.0) normal = Vector3(normal.x / length, normal.y / length, normal.z / length);
    Vector3 view = CurrentViewport->viewDirection();
    const double viewLength = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    if (viewLength > 0.0) view = Vector3(view.x / viewLength, view.y / viewLength, view.z / viewLength);
    const double a[3] = {normal.x, normal.y, normal.z};
    const double b[3] = {view.x, view.y, view.z};
    // A view from exactly the opposite side does not coincide with the normal and gets the line.
    return PointsCoincideRel(a, b) ? 1 : 2;
}

// The typed lines as paragraphs into contents → 0, or -4 cancelled.
int ReadLines(std::string* contents) {
    for (;;) {
        std::string line;
        const int read = ReadTextLine(PromptTextFormat(Text(kMTextCmdTextLine, "Text"), nullptr), &line);
        if (read == kInputCancel) return kInputCancel;
        // An empty line or another non-zero status ends the text normally and keeps the lines read
        // so far.
        if (read != 0 || line.empty()) return 0;
        // Separates paragraphs but never ends the text with a separator. It also joins the first
        // typed line to a line that MTextCreateEntity has already read.
        if (!contents->empty()) *contents += MTextParagraphSeparator;
        *contents += line;
    }
}

// The style list of '?': every text style name.
void ListStyles() {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableTextStyle);
    LegacyTableEntry entry{};
    // Runs until the first index that cannot be fetched. Entries with flag bit 1 are left out, and
    // MTextStyleAsk refuses them by name as well.
    for (int index = 0; LegacyTableFetch(table, index, &entry) == 0; ++index)
        if (!(entry.flags & 1)) ConsolePrint("  %s\n", entry.name);
}

// Contents set → the entity, or null (status -4) after the editor refused.
ApiMText* FillContents(ApiMText* text, int editorFlag, const std::string& typed, int* status) {
    // The editor starts from kMTextInitialText, and the typed string is not used on this path.
    if (editorFlag) {
        ApiMTextSetContents(text, kMTextInitialText);
        // The entity is freed here, so the caller must go on with the returned pointer and not
        // with the one it passed in.
        if (ApiMTextEditContents(text) == 0) {
            delete text;
            *status = kInputCancel;
            return nullptr;
        }
        return text;
    }
    if (ApiMTextSetContents(text, typed.c_str()) != 0)
        ConsolePrint("%s", Text(kMTextCmdContentsRefused, "The text was refused.\n"));
    return text;
}

}  // namespace

// Asks until a usable style is chosen, then returns 1, or 0 on a cancel. On 1 the fonts of the
// current style are loaded, so callers need not check them again.
int MTextStyleAsk() {
    HeaderLegacyCopy* copy = Header();
    const int saved = CurrentStyleIndex();
    for (;;) {
        const LegacyTableEntry* style = LegacyTextStyleEntry();
        PromptTextCompose(Text(kMTextCmdStyle, "Text style"), style ? style->name : "");
        const int read = InputReadLineStatus(kLineKindWord);
        InputStateGet().inputPending = 0;
        if (read == kInputCancel) {
            if (copy) copy->values[kHeaderPosCurrentIds + 1] = saved;
            return 0;
        }
        char name[kLegacyNameMax + 1];
        // A status other than 0 leaves the line buffer unread and counts as an empty name, which
        // means keeping the current style.
        StrCopyBounded(name, read == 0 ? InputStateGet().line : "", kLegacyNameMax);
        if (std::strcmp(name, "?") == 0) {
            ListStyles();
            continue;
        }
        if (!name[0]) {
            // Even the style already in use is accepted only if its fonts load; otherwise the
            // refusal is printed and the question repeated.
            if (TextStyleFontsLoad(CurrentStyleIndex()) >= 1) return 1;
        } else {
            StrMapCodePage(name);
            LegacyTableEntry entry{};
            const int index = TableLookupByName(LegacyTableHandleOf(kLegacyTableTextStyle), name, &entry);
            // Each condition must hold: the name is found, bit 0x8000 of the index is clear, flag
            // bit 1 is clear, the fonts load, and there is a header copy to store the index in.
            if (index >= 0 && !(index & 0x8000) && !(entry.flags & 1) && TextStyleFontsLoad(index) >= 1 && copy) {
                // Called while the slot still holds the old index, so it has to stay ahead of the
                // assignment.
                UndoRecordChange(1, &copy->values[kHeaderPosCurrentIds + 1], 2, 1, "text style");
                copy->values[kHeaderPosCurrentIds + 1] = index;
                return 1;
            }
        }
        ConsolePrint("%s", Text(kMTextCmdStyleRefused, "That text style cannot be used.\n"));
    }
}

int MTextHeightAsk(MTextOptions* options) {
    const double height = HeightDefault(options->height);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.6g", height);
    // The flags and the displayed default both depend on this, so a height is offered only when it
    // is above the minimum.
    const bool hasDefault = height > kMTextMinimumHeight;
    InputRequest* request =
        Request(hasDefault ? kMTextHeightDefaultFlags : kMTextHeightFlags, nullptr,
                PromptTextFormat("Height", hasDefault ? shown : nullptr));
    double value = height;
    const int got = InputGetDistance(request, &value);
    if (got == kInputCancel) return 0;
    // An answer that is neither a value nor a cancel, such as an empty one, takes the default.
    options->height = got == kInputOk ? value : height;
    return 1;
}

// Carries out one keyword of the corner prompts. It returns the number when the option is done, 0
// when a width was read and no opposite corner is needed, and kInputCancel to end the command.
int MTextOption(MTextOptions* options, int number) {
    if (number >= kMTextOptionAttachFirst && number <= kMTextOptionAttachLast) {
        // Ties the result to the keyword order: TL is the sixth word of the corner lists and BR
        // the fourteenth, so 6 - 5 = 1 and 14 - 5 = 9. Reordering the words would select wrong
        // attachments.
        options->attachment = number - 5;
        return number;
    }
    if (number >= kMTextOptionFlowFirst && number <= kMTextOptionFlowLast) {
        // HOrizontal is the fifteenth word and VErtical the sixteenth, giving 1 and 2, the same
        // values that the separate flow question returns.
        options->flow = number - 14;
        return number;
    }
    switch (number) {
        case kMTextOptionAttachKeyword: {
            const int got = InputGetOption(Request(kMTextAttachFlags, Text(kMTextCmdAttachKeywords,
                                                                                "TL TC TR ML MC MR BL BC BR"),
                                                   Text(kMTextCmdAttachPrompt, "Attachment")));
            // An empty answer selects the first attachment, TL, and does not keep an earlier
            // choice.
            if (got == kInputEmpty) options->attachment = 1;
            else if (got >= 1 && got <= 9) options->attachment = got;
            else return kInputCancel;
            return number;
        }
        case kMTextOptionRotation: {
            char prompt[128];
            FormatToBufferN(prompt, sizeof prompt, Text(kMTextCmdRotation, "Rotation angle <%.6g>"),
                            options->rotation * 180.0 / M_PI);
            double angle = options->rotation;
            const int got = InputGetAngle(Request(kMTextRotationFlags, nullptr, prompt), &angle);
            if (got == kInputCancel) return kInputCancel;
            if (got == kInputOk) options->rotation = angle;
            return number;
        }
        case kMTextOptionStyle:
            return MTextStyleAsk() ? number : kInputCancel;
        case kMTextOptionHeight:
            return MTextHeightAsk(options) ? number : kInputCancel;
        case kMTextOptionFlowKeyword: {
            const int got = InputGetOption(Request(kMTextFlowFlags, Text(kMTextCmdFlowKeywords, "Horizontal Vertical"),
                                                   Text(kMTextCmdFlowPrompt, "Flow direction")));
            if (got == 1 || got == 2) options->flow = got;
            else return kInputCancel;
            return number;
        }
        case kMTextOptionWidth: {
            double width = options->width;
            const int got = InputGetDistance(Request(kMTextWidthFlags, nullptr, Text(kMTextCmdWidth, "Width")), &width);
            if (got == kInputOk) options->width = std::fabs(width);
            // 0 tells MTextCommand to leave the opposite corner loop, since the width is now
            // known.
            return got == kInputOk ? 0 : kInputCancel;
        }
        case kMTextOptionWidthPoints: {
            Point3 first;
            if (InputGetPoint(Request(0, nullptr, Text(kMTextCmdWidthFirst, "First point of the width")), &first) !=
                kInputOk)
                return kInputCancel;
            // The distance is measured from the last point, so the first width point takes that
            // place during the prompt. The old point is put back whether or not a distance was
            // read.
            const Point3 base = InputLastPoint();
            InputLastPointSet(first);
            double width = options->width;
            const int got = InputGetDistance(
                Request(kMTextWidthFlags, nullptr, Text(kMTextCmdWidthSecond, "Second point of the width")), &width);
            InputLastPointSet(base);
            if (got == kInputOk) options->width = std::fabs(width);
            return got == kInputOk ? 0 : kInputCancel;
        }
        default:
            return kInputCancel;
    }
}

int MTextCommand(int editorFlag) {
    UndoRecordMark(2048);
    if (TextStyleFontsLoad(CurrentStyleIndex()) < 1) {
        ConsolePrint("%s", Text(kMTextCmdNoFonts, "The fonts of the current text style cannot be loaded.\n"));
        // A style that MTextStyleAsk accepts has its fonts loaded, so the command can go on
        // without another test.
        if (!MTextStyleAsk()) return kInputCancel;
    }
    MTextOptions options;

    // First corner.
    Point3 first;
    for (;;) {
        const int got = InputGetPoint(
            Request(kMTextFirstCornerFlags,
                    Text(kMTextCmdFirstKeywords, "Justify Rotation Style Height Direction TL TC TR ML MC MR BL BC BR "
                                                 "HOrizontal VErtical"),
                    Text(kMTextCmdFirstCorner, "First corner")),
            &first);
        if (got == kInputCancel) return kInputCancel;
        if (got == kInputOk) break;
        // Other results below 1, such as an empty answer, are no keyword numbers, and the corner
        // is asked again.
        if (got < 1) continue;
        if (MTextOption(&options, got) == kInputCancel) return kInputCancel;
    }

    // Opposite corner: a rubber band from the first.
    const Point3 base = InputLastPoint();
    // Makes the first corner the start of the rubber band. The saved point is restored only on a
    // cancel; after success the first corner remains the last point.
    InputLastPointSet(first);
    for (;;) {
        Point3 second;
        InputRequest* request =
            Request(kMTextOppositeCornerFlags,
                    Text(kMTextCmdOppositeKeywords, "Justify Rotation Style Height Direction TL TC TR ML MC MR BL BC "
                                                    "BR HOrizontal VErtical Width Points"),
                    Text(kMTextCmdOppositeCorner, "Opposite corner"));
        // Set after Request, which clears the whole structure, and worked out anew in each round.
        request->rubberBandKind = static_cast<std::int16_t>(RubberBandKind());
        const int got = InputGetPoint(request, &second);
        if (got == kInputCancel) {
            InputLastPointSet(base);
            return kInputCancel;
        }
        if (got == kInputOk) {
            // Only the X distance in the user plane counts: corners (10, 4) and (3, 1) give a
            // width of 7. The text is still placed at the first corner.
            options.width = std::fabs(first.x - second.x);
            break;
        }
        if (got < 1) continue;
        const int option = MTextOption(&options, got);
        // The prompts of an option may have moved the last point, so the rubber band is tied to
        // the first corner again.
        InputLastPointSet(first);
        if (option == kInputCancel) {
            InputLastPointSet(base);
            return kInputCancel;
        }
        if (option == 0) break;  // a width was read
    }
    InputLastPointSet(first);

    // Height.
    options.height = HeightDefault(options.height);
    // The height is asked only when the option, the style and the drawing have all failed to give
    // a usable one.
    if (options.height < kMTextMinimumHeight && !MTextHeightAsk(&options)) return kInputCancel;

    // The entity.
    auto* text = new ApiMText();
    ApiEntitySetDatabaseDefaults(text, CurrentDatabaseWrapper());
    Point3 location;
    PointUcsPlaneToWorld(&first, &location);
    ApiMTextSetLocation(text, location);
    ApiMTextSetNormal(text, UcsVectorToWorld(Vector3(0, 0, 1)));
    // The rotation is an angle in the user plane: M_PI / 2 gives (0, 1, 0), which is then turned
    // into a world direction.
    const Vector3 direction(std::cos(options.rotation), std::sin(options.rotation), 0.0);
    ApiMTextSetDirection(text, UcsVectorToWorld(direction));
    ObjectId style = kNullObjectId;
    ObjectIdFromIndex(&style, CurrentStyleIndex(), kLegacyKindTextStyle, nullptr);
    // If the index gives no id, the style from the database defaults stays in place.
    if (style != kNullObjectId) ApiMTextSetStyle(text, style);
    ApiMTextSetHeight(text, options.height);
    // A width too narrow for the height is stored as 0, which means no line wrapping. A second
    // corner straight above the first, with an X distance of 0, ends up this way.
    ApiMTextSetWidth(text, options.height * kMTextWidthFactor > options.width ? 0.0 : options.width);
    ApiMTextSetAttachment(text, options.attachment);
    ApiMTextSetDrawingDirection(text, options.flow);
    // This height becomes the one that HeightDefault falls back on for the next text.
    if (HeaderLegacyCopy* copy = Header()) copy->reals[kHeaderPosTextHeight] = options.height;

    // The contents.
    std::string typed;
    if (!editorFlag) {
        ConsolePrint("%s", kMTextLineHeading);
        if (ReadLines(&typed) == kInputCancel) {
            // The text has not been added to the drawing yet, so it must be freed here.
            delete text;
            return kInputCancel;
        }
    }
    int status = 0;
    text = FillContents(text, editorFlag, typed, &status);
    if (!text) return kInputCancel;
    if (EntityAddToSpaceOrFree(text) != 0) return kInputCancel;
    // Reached only once the entity has been added; the earlier exits all return kInputCancel
    // without this mark.
    UndoRecordMark(4);
    return 0;
}

// Builds a text without adding it to the drawing and hands its ownership to the caller. Location,
// normal, direction and attachment are not set here. A null result means that nothing was created,
// with the reason in status.
ApiMText* MTextCreateEntity(int* status, int editorFlag, const char* prompt) {
    *status = 0;
    if (TextStyleFontsLoad(CurrentStyleIndex()) < 1) {
        ConsolePrint("%s", Text(kMTextCmdNoFonts, "The fonts of the current text style cannot be loaded.\n"));
        if (!MTextStyleAsk()) {
            *status = kInputCancel;
            return nullptr;
        }
    }
    auto* text = new ApiMText();
    ApiEntitySetDatabaseDefaults(text, CurrentDatabaseWrapper());
    ObjectId style = kNullObjectId;
    ObjectIdFromIndex(&style, CurrentStyleIndex(), kLegacyKindTextStyle, nullptr);
    if (style != kNullObjectId) ApiMTextSetStyle(text, style);
    // Without a view to measure, the height is the drawing's text height.
    const double height = HeightDefault(0.0);
    // If neither the style nor the drawing gives a height above the minimum, 1.0 is used, because
    // this path does not ask for one.
    ApiMTextSetHeight(text, height > kMTextMinimumHeight ? height : 1.0);
    ApiMTextSetWidth(text, 0.0);
    std::string typed;
    if (!editorFlag) {
        if (prompt) {
            *status = ReadTextLine(prompt, &typed);
            // An empty first line also ends without an entity, but status keeps kInputEmpty, so
            // the caller can tell it from a cancel.
            if (*status == kInputEmpty || *status == kInputCancel) {
                delete text;
                return nullptr;
            }
        } else {
            ConsolePrint("%s", kMTextLineHeading);
        }
        if (ReadLines(&typed) == kInputCancel) {
            *status = kInputCancel;
            delete text;
            return nullptr;
        }
    }
    // FillContents may free the text and return null, so its result is passed on directly.
    return FillContents(text, editorFlag, typed, status);
}

}  // namespace drafter
