// The attribute definition command and the text placement (attribute_definition.h).
#include "commands/draw/attribute_definition.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common/entity_prep.h"
#include "commands/draw/typed_text.h"
#include "database/core/api_object.h"
#include "database/core/handle_node.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/display_services.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/packed_codec.h"
#include "editing/undo_log.h"
#include "entities/shape.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Messages of the group.
constexpr int kMsgModeSet = 1;
constexpr int kMsgModeClear = 2;
// Printed with four character arguments, so a replacement text must keep four %c, in the order of
// kModeBits.
constexpr int kMsgModes = 3;
constexpr int kMsgModePrompt = 4;
// The order of the keywords matters: ModeLoop uses the option number, 1 to 4, to index kModeBits.
constexpr int kMsgModeKeywords = 5;
constexpr int kMsgTag = 6;
constexpr int kMsgTagEmpty = 7;
constexpr int kMsgPrompt = 8;
constexpr int kMsgConstantValue = 9;
constexpr int kMsgDefaultValue = 10;
constexpr int kMsgStart = 11;
constexpr int kMsgStartKeywords = 12;
constexpr int kMsgJustify = 13;
// The option number indexes kJustifyByKeyword directly, so the keywords must keep that table's
// order from entry 1 on. Entry 0 fills the unused option number 0.
constexpr int kMsgJustifyKeywords = 14;
constexpr int kMsgFirstLinePoint = 15;
constexpr int kMsgSecondLinePoint = 16;
constexpr int kMsgCentrePoint = 17;
constexpr int kMsgMiddlePoint = 18;
constexpr int kMsgEndPoint = 19;
constexpr int kMsgHeight = 20;
constexpr int kMsgRotation = 21;
constexpr int kMsgText = 22;
constexpr int kMsgNotAdded = 23;

// The mode bits in the order they are shown and toggled by keywords 1 to 4.
constexpr std::int16_t kModeBits[4] = {kAttributeInvisible, kAttributeConstant, kAttributeVerify,
                                       kAttributePreset};
// The justifications keywords 1 to 5 of the justification question choose.
constexpr std::int16_t kJustifyByKeyword[6] = {kJustifyLeft, kJustifyAligned, kJustifyFit, kJustifyCentre,
                                               kJustifyMiddle, kJustifyRight};

// When nonzero, TextPlacementInput reads the text through TextTypedEntry instead of
// TextStringInput. TextTypedEntryFlag hands out a reference to it; whoever sets it also has to
// clear it, since the placement does not.
std::int16_t g_typedEntry = 0;
// The entity the last placement added.
ObjectId g_placedId = kNullObjectId;
// Set while the start point input pushed an elevation that the placement pops.
int g_elevationPushed = 0;

// Rotations are kept in radians and shown in degrees: a stored 1.5708 divided by this factor is
// shown as 90.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kAttributeDefinitionGroup, item, fallback);
}

// ---- Recorded values ----------------------------------------------------------------------------------------

// Records the old bytes of a value for undo, registering the block that holds it on first use.
void RecordForUndo(void* block, std::size_t blockSize, const void* value, int length, const char* caller) {
    // The region and offset are not used further; the call serves to find out whether the value's
    // address already lies in a registered block. Since the old bytes are what is recorded,
    // callers must call this before they assign the new value.
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(value, static_cast<std::size_t>(length), &region, &offset))
        UndoRegionRegister(block, blockSize);
    UndoRecordChange(0, value, length, 1, caller);
}

// Needs current space settings to exist, because the pointer is dereferenced here for the other
// functions.
SpaceSettingsRecord& Settings() {
    return *InputSpaceSettings();
}

// field must lie inside the settings record, since that record is the block registered for undo.
void RecordSettings(const void* field, int length, const char* caller) {
    RecordForUndo(&Settings(), sizeof(SpaceSettingsRecord), field, length, caller);
}

// May be null when no header copy is installed. The callers test for that and either skip the
// store or use a default.
HeaderLegacyCopy* Header() {
    return HeaderLegacyHooksGet().copy;
}

// ---- The last text -----------------------------------------------------------------------------------------

// The held continuation is dropped (without touching the record).
void HeldTextFree() {
    SpaceSettingsRecord& s = Settings();
    if (s.packedLastText) PackedEntityFree(s.packedLastText);
    // Cleared so that a second call frees nothing. lastText is left alone, so a caller that drops
    // a held text has to set it as well.
    s.packedLastText = nullptr;
}

// Reads the entity of id into the record → 1 when it is one of type, else 0 (nothing printed for an id
// that is no longer an entity of this drawing).
int LoadEntityOfType(std::int32_t id, EntityTypeCode type) {
    const ObjectId object = static_cast<ObjectId>(id);
    const HandleNode* node = ObjectIdToNode(object);
    // A remembered id can outlive its entity or belong to another drawing, so the node and its
    // database are checked before the load.
    if (!node || HandleNodeDatabase(node) != CurrentDatabaseWrapper()) return 0;
    if (EntityLoadById(object) != 0) return 0;
    // On a type mismatch the wrong entity stays in the current record; both callers then start a
    // new one with TextRecordNew.
    return EntityRecord().TypeCode == type ? 1 : 0;
}

// The text style's record in the legacy table (null when none is current).
const LegacyTableEntry* StyleEntry() {
    return LegacyTextStyleEntry();
}

// Fills a new text record with the drawing's current style and the defaults.
void TextRecordNew(EntityTypeCode type) {
    EntityNewOfType(type);
    LegacyEntityRecord& r = EntityRecord();
    if (const HeaderLegacyCopy* copy = Header())
        r.TextStyleIndex = static_cast<std::int16_t>(copy->values[kHeaderPosCurrentIds + 1]);
    // Height and rotation get their defaults at once, because ReadHeight and ReadRotation leave
    // the record as it is for some justifications.
    r.TextHeight = TextDefaultHeight();
    r.Rotation = TextDefaultRotation();
    if (const LegacyTableEntry* style = StyleEntry()) {
        // A width factor of zero or less in the style leaves the new record's own factor in place.
        if (style->widthFactor > 0.0) r.WidthFactor = style->widthFactor;
        r.ObliqueAngle = style->obliqueAngle;
        // Of the style's generation flags just these two bits are passed on to the text.
        r.TextGenFlags = static_cast<std::int16_t>(style->generationFlags & (kTextBackwards | kTextUpsideDown));
    }
}

// ---- Input helpers ---------------------------------------------------------------------------------------------

InputRequest Request(std::uint32_t flags, const char* prompt, const char* defaultText, const char* keywords) {
    InputRequest request{};
    // The keyword flag is added when a keyword list is given, so callers need not set both.
    request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    request.keywords = keywords;
    request.prompt = PromptTextFormat(prompt, defaultText);
    return request;
}

std::string FormatDefault(double value) {
    char text[64];
    // Six significant digits, for display: one third is shown as 0.333333, while an empty answer
    // still takes the unrounded default.
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A point of the text line (2-D at the start point's elevation) → the input result.
int ReadLinePoint(int item, const char* fallback, std::uint32_t flags, Point3* out) {
    InputRequest request = Request(flags, Text(item, fallback), nullptr, nullptr);
    return InputGetPoint(&request, out);
}


// The typed text with a leading backslash-blank pair dropped (typed before a text that starts with blanks).
std::string DropLeadingEscape(const std::string& text) {
    // Just the first two characters go. A backslash followed by three blanks and "x" gives two
    // blanks and "x".
    if (text.size() >= 2 && text[0] == '\\' && text[1] == ' ') return text.substr(2);
    return text;
}

void RecordText(char** field, const std::string& text) {
    StrDupInto(text.c_str(), field);
}

// ---- Height and rotation ---------------------------------------------------------------------------------------

// The justification's points into the record → the input result (0 or a stop).
int JustifiedPoints(std::int16_t justify, const Point3& first) {
    LegacyEntityRecord& r = EntityRecord();
    // HorizontalAlign has to be set here, because ReadHeight and ReadRotation decide by it what to
    // ask and which point to start from.
    r.HorizontalAlign = justify;
    r.VerticalAlign = kJustifyBaseline;
    if (justify == kJustifyLeft) {
        r.TextPoint = first;
        r.AlignPoint = first;
        return kInputOk;
    }
    if (justify == kJustifyAligned || justify == kJustifyFit) {
        // The first point becomes the last point, from which the rubber band of the second is
        // drawn.
        InputLastPointSet(first);
        Point3 second;
        const int got = ReadLinePoint(kMsgSecondLinePoint, "Second text line point",
                                      kInputBasePoint | kInputRubberBand, &second);
        // There is no default for the second point, so an empty answer counts as a cancel.
        if (got != kInputOk) return got == kInputEmpty ? kInputCancel : got;
        r.TextPoint = first;
        // The second point takes the first one's z, so both ends of the text line lie at one
        // elevation.
        r.AlignPoint = Point3(second.x, second.y, first.z);
        return kInputOk;
    }
    // For centre, middle and right both fields take the picked point; TextStringInput runs
    // TextAlignForRecord on the record before it is added.
    r.TextPoint = first;
    r.AlignPoint = first;
    return kInputOk;
}

// The height, unless the justification or the style fixes it → the input result.
int ReadHeight() {
    LegacyEntityRecord& r = EntityRecord();
    const LegacyTableEntry* style = StyleEntry();
    // A fixed height in the style comes before everything else, aligned text included, and nothing
    // is asked.
    if (style && style->fixedHeight > 0.0) {
        r.TextHeight = style->fixedHeight;
        return kInputOk;
    }
    // Aligned text is fitted between its two points, so no height is asked and the record keeps
    // the one it had.
    if (r.HorizontalAlign == kJustifyAligned) return kInputOk;
    const double defaultHeight = TextDefaultHeight();
    // The height may be shown as a distance, measured from the point the text is placed by.
    InputLastPointSet(r.HorizontalAlign == kJustifyLeft ? r.TextPoint : r.AlignPoint);
    // Held in a local so that its characters stay valid until the input call returns.
    const std::string shown = FormatDefault(defaultHeight);
    InputRequest request = Request(kInputBasePoint | kInputAllowEmpty | kInputNoZero | kInputNoNegative,
                                   Text(kMsgHeight, "Height"), shown.c_str(), nullptr);
    double height = defaultHeight;
    const int got = InputGetDistance(&request, &height);
    // An empty answer takes the full default value, not the rounded text shown in the prompt.
    if (got == kInputEmpty) height = defaultHeight;
    else if (got != kInputOk) return got;
    r.TextHeight = height;
    return kInputOk;
}

// The rotation, unless the justification fixes it → the input result.
int ReadRotation() {
    LegacyEntityRecord& r = EntityRecord();
    // For these two justifications the direction is given by the two points of the text line.
    if (r.HorizontalAlign == kJustifyAligned || r.HorizontalAlign == kJustifyFit) return kInputOk;
    const double defaultRotation = TextDefaultRotation();
    InputLastPointSet(r.HorizontalAlign == kJustifyLeft ? r.TextPoint : r.AlignPoint);
    // The default is in radians and is converted to degrees for the prompt alone.
    const std::string shown = FormatDefault(defaultRotation / kRadiansPerDegree);
    InputRequest request =
        Request(kInputAllowEmpty, Text(kMsgRotation, "Rotation angle"), shown.c_str(), nullptr);
    double rotation = defaultRotation;
    const int got = InputGetAngle(&request, &rotation);
    if (got == kInputEmpty) rotation = defaultRotation;
    else if (got != kInputOk) return got;
    r.Rotation = rotation;
    return kInputOk;
}

// ---- ATTDEF steps ----------------------------------------------------------------------------------------------

// The mode loop on a copy of the mode word → 0 done, -4 cancelled.
int ModeLoop(std::int16_t* mode) {
    // Shows the modes and toggles one per turn until an empty answer ends the loop. The caller
    // passes a copy, so a cancel leaves the stored mode word as it was.
    for (;;) {
        if (InputShouldEchoPrompts()) {
            char marks[4];
            for (int i = 0; i < 4; ++i) {
                // Just the first character of the message is shown, so a translated word may be
                // longer; an empty one gives a question mark.
                const char* text = Text((*mode & kModeBits[i]) ? kMsgModeSet : kMsgModeClear,
                                        (*mode & kModeBits[i]) ? "Y" : "N");
                marks[i] = text && *text ? *text : '?';
            }
            ConsolePrint(Text(kMsgModes, "Attribute modes: Invisible %c, Constant %c, Verify %c, Preset %c\n"),
                         marks[0], marks[1], marks[2], marks[3]);
        }
        InputRequest request = Request(kInputAllowEmpty | kInputKeywords,
                                       Text(kMsgModePrompt, "Mode to change [Invisible/Constant/Verify/Preset]"),
                                       nullptr, Text(kMsgModeKeywords, "Invisible Constant Verify Preset"));
        const int got = InputGetOption(&request);
        if (got == kInputEmpty) return 0;
        // The exclusive or flips the bit, so choosing Constant twice leaves the mode unchanged.
        if (got >= 1 && got <= 4) {
            *mode = static_cast<std::int16_t>(*mode ^ kModeBits[got - 1]);
            continue;
        }
        // An answer that is neither empty nor one of the four keywords ends the loop as a cancel.
        return kInputCancel;
    }
}

void ModeWordStore(std::int16_t mode) {
    HeaderLegacyCopy* copy = Header();
    if (!copy) return;
    std::int32_t* slot = &copy->values[kHeaderPosAttributeMode];
    // The old word is recorded before it is overwritten, with the whole values array as the
    // registered block.
    RecordForUndo(copy->values, sizeof copy->values, slot, sizeof *slot, "attribute mode word");
    *slot = mode;
}

}  // namespace

// Reads one line, blanks included, for the text and attribute questions. On a cancel the command
// error flag is set and out keeps its old content; otherwise the flag is cleared and out takes the
// line, which may be empty.
int ReadTextLine(const char* prompt, std::string* out) {
    PromptShow(prompt, 0);
    InputState& state = InputStateGet();
    // Dialog and interpreter input goes through InputReadLine, other input straight to LineRead
    // with the shown-prompt mark cleared. Both routes leave the line in state.line.
    if (state.dialogInputMode || state.interpreterCommandMode) {
        InputReadLine(kLineKindText);
    } else {
        state.promptShown = 0;
        LineRead(kLineKindText, 0);
    }
    state.inputPending = 0;
    if (InputWasCancelled()) {
        CommandErrorFlag() = 1;
        return kInputCancel;
    }
    CommandErrorFlag() = 0;
    *out = state.line;
    // An empty line is reported apart from a cancel, so callers decide for themselves whether
    // empty is allowed.
    return out->empty() ? kInputEmpty : 0;
}

// ---- Defaults -----------------------------------------------------------------------------------------------

std::int16_t& TextTypedEntryFlag() {
    return g_typedEntry;
}

// Tries the last height used, then the size of the header's text height, then a constant. With no
// last height and -2.5 in the header the result is 2.5, so the default does not come out negative.
double TextDefaultHeight() {
    const double last = Settings().lastTextHeight;
    if (last > 0.0) return last;
    const HeaderLegacyCopy* copy = Header();
    const double drawing = copy ? std::fabs(copy->reals[kHeaderPosTextHeight]) : 0.0;
    return drawing > 0.0 ? drawing : kHeaderRealK2;
}

// Radians, as stored in the header copy; 0 when there is no copy.
double TextDefaultRotation() {
    const HeaderLegacyCopy* copy = Header();
    return copy ? copy->reals[kHeaderPosLastTextRotation] : 0.0;
}

std::int16_t AttributeModeWord() {
    const HeaderLegacyCopy* copy = Header();
    return copy ? static_cast<std::int16_t>(copy->values[kHeaderPosAttributeMode]) : 0;
}

void TextDefaultsRecord() {
    const LegacyEntityRecord& r = EntityRecord();
    // Aligned text had neither height nor rotation asked, so it leaves both defaults as they were.
    if (r.HorizontalAlign == kJustifyAligned) return;
    const LegacyTableEntry* style = StyleEntry();
    SpaceSettingsRecord& s = Settings();
    // Fit text still asks a height, yet it does not become the default; neither does the height of
    // a style with this flag. The rotation below is recorded in both cases.
    if (r.HorizontalAlign != kJustifyFit && !(style && (style->flags & kStyleKeepsHeight))) {
        // Recorded before the assignment, so that undo gets the old height.
        RecordSettings(&s.lastTextHeight, sizeof s.lastTextHeight, "last text height");
        s.lastTextHeight = r.TextHeight;
    }
    if (HeaderLegacyCopy* copy = Header()) {
        double* slot = &copy->reals[kHeaderPosLastTextRotation];
        RecordForUndo(copy->reals, sizeof copy->reals, slot, sizeof *slot, "last text rotation");
        *slot = r.Rotation;
    }
}

// ---- Text placement -----------------------------------------------------------------------------------------

int TextNextLine(int count) {
    LegacyEntityRecord& r = EntityRecord();
    // The fonts are loaded before anything is changed, so on -1 the record still has its old
    // placement.
    if (TextStyleFontsLoad(r.TextStyleIndex) <= 0) return -1;
    // The font's line feed: one line down in the text's own direction (up for upside-down text).
    const double step = count * kTextLineSpacing * r.TextHeight * ((r.TextGenFlags & kTextUpsideDown) ? -1.0 : 1.0);
    // Turns the downward step into the text's direction. At rotation 0 the move is (0, -step); at
    // 90 degrees it is (step, 0), to the right, which is down for text that reads upwards.
    const double dx = step * std::sin(r.Rotation);
    const double dy = -step * std::cos(r.Rotation);
    // An aligned text's second point belongs to the old line, so the next line goes on as left
    // text from its first point. Fit text keeps its justification, and both points move together
    // below.
    if (r.HorizontalAlign == kJustifyAligned) {
        r.HorizontalAlign = kJustifyLeft;
        r.VerticalAlign = kJustifyBaseline;
    }
    r.TextPoint.x += dx;
    r.TextPoint.y += dy;
    // Plain left baseline text is placed by TextPoint alone, so the alignment point is moved just
    // for the other kinds.
    if (r.HorizontalAlign != kJustifyLeft || r.VerticalAlign != kJustifyBaseline) {
        r.AlignPoint.x += dx;
        r.AlignPoint.y += dy;
    }
    return 0;
}

// Gives 0 when a new start point was taken, -1 when an empty answer keeps the position below the
// last text, and kInputCancel otherwise. On -1 neither height nor rotation is asked, and the
// record stays as the caller prepared it.
int TextStartInput(int lastExists) {
    LegacyEntityRecord& r = EntityRecord();
    const int flat = InputDrawingIs2D();
    for (;;) {
        InputRequest request =
            Request((flat ? 0u : kInput3D) | (lastExists ? kInputAllowEmpty : 0u),
                    Text(kMsgStart, "Start point of text or [Justify]"), nullptr,
                    Text(kMsgStartKeywords, "Justify"));
        // z starts at the record's elevation before the input call gets to set it.
        double x = 0.0, y = 0.0, z = r.Elevation;
        int got = InputGetPointXYZ(&request, &x, &y, &z);
        // Without a last text there is no position to continue from, so an empty answer is a
        // cancel.
        if (got == kInputEmpty) return lastExists ? -1 : kInputCancel;
        std::int16_t justify = kJustifyLeft;
        // The request has a single keyword, so 1 means that Justify was chosen.
        if (got == 1) {
            InputRequest which = Request(kInputKeywords,
                                         Text(kMsgJustify, "Justification [Aligned/Fit/Centre/Middle/Right]"),
                                         nullptr, Text(kMsgJustifyKeywords, "Aligned Fit Centre Middle Right"));
            const int option = InputGetOption(&which);
            // Keeps the option inside the table: entries 1 to 5 are the ones a keyword can choose.
            if (option < 1 || option > 5) return kInputCancel;
            justify = kJustifyByKeyword[option];
            const int item = justify == kJustifyCentre   ? kMsgCentrePoint
                             : justify == kJustifyMiddle ? kMsgMiddlePoint
                             : justify == kJustifyRight  ? kMsgEndPoint
                                                         : kMsgFirstLinePoint;
            const char* fallback = justify == kJustifyCentre   ? "Centre point of text"
                                   : justify == kJustifyMiddle ? "Middle point of text"
                                   : justify == kJustifyRight  ? "End point of text baseline"
                                                               : "First text line point";
            InputRequest point = Request(flat ? 0u : kInput3D, Text(item, fallback), nullptr, nullptr);
            got = InputGetPointXYZ(&point, &x, &y, &z);
            // An empty answer to the justified point goes back to the start point question instead
            // of ending the command.
            if (got == kInputEmpty) continue;
        }
        if (got != kInputOk) return kInputCancel;
        // A point at another height makes its z the working elevation for the questions that
        // follow. TextPlacementInput pops it again, also when a later question is cancelled.
        if (!flat && z != InputSpaceSettings()->elevation) {
            ElevationPush(z);
            g_elevationPushed = 1;
        }
        r.Elevation = flat ? InputSpaceSettings()->elevation : z;
        // The elevation travels in r.Elevation, so the text points themselves are kept at z 0.
        const Point3 first(x, y, 0.0);
        // The order is fixed: the height and rotation questions use the justification and points
        // that this call puts in the record, and a stop in one step skips the rest.
        got = JustifiedPoints(justify, first);
        if (got == kInputOk) got = ReadHeight();
        if (got == kInputOk) got = ReadRotation();
        return got == kInputOk ? 0 : kInputCancel;
    }
}

// Asks the string for a text alone; an attribute definition arrives with its strings already
// filled in by AttributeDefinitionCommand.
int TextStringInput(int startResult) {
    LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode == kTypeCodeText) {
        std::string text;
        const int got = ReadTextLine(PromptTextFormat(Text(kMsgText, "Text"), nullptr), &text);
        if (got == kInputCancel) return kInputCancel;
        // An empty string ends the placement before anything is added to the drawing.
        if (got != 0) return kTextNoString;
        RecordText(&r.TextString, text);
    }
    // Has to run before the append, so that the entity is stored with its aligned points.
    TextAlignForRecord(0);
    const int start = startResult;
    // Cleared first, so that a failed append does not leave the id of an earlier text behind.
    g_placedId = kNullObjectId;
    if (EntityAppendAndDraw() != 0) {
        MessagePrint(Text(kMsgNotAdded, "The text could not be added to the drawing.\n"));
        CommandErrorFlag() = 1;
        return kTextNotAdded;
    }
    g_placedId = EntityState().CurrentEntityIdCopy;
    // Comes after the append, so that a text that could not be added does not change the defaults.
    TextDefaultsRecord();
    // Passes the start result on, which lets the caller tell a text at a new point (0) from one
    // below the last (-1).
    return start;
}

int TextPlacementInput(std::int32_t lastText) {
    // Cleared on entry, so that the pop at the end answers a push made during this very placement.
    g_elevationPushed = 0;
    EntityRecord().SpanHeight = kTextSecondHeightDefault;
    // The text continued from is shown marked while the start point is read, when highlighting is on and a
    // viewport shows it. The record being placed is kept aside around the display's walks.
    int rect[4];
    const ObjectId marked = lastText > 0 && HighlightSetting() && InputViewportPixelRect(rect)
                                ? static_cast<ObjectId>(lastText)
                                : kNullObjectId;
    ViewportSetNode* markedIn = nullptr;
    if (marked != kNullObjectId) {
        PackedEntity* kept = EntityRecordPack();
        // The returned viewport node is kept because EntityUnhighlight needs it to take the mark
        // off again.
        markedIn = EntityHighlight(marked);
        EntityRecordUnpack(kept);
    }
    // A nonzero lastText allows the empty answer, which means the position the caller has already
    // put in the record.
    const int started = TextStartInput(lastText != 0 ? 1 : 0);
    // Runs before the result is looked at, so the mark is removed after a cancel as well.
    if (marked != kNullObjectId) {
        PackedEntity* kept = EntityRecordPack();
        EntityUnhighlight(marked, markedIn);
        EntityRecordUnpack(kept);
    }
    int result = started;
    // TEXTTYPED takes the text from the keys typed; what it made is not continued by the next TEXT.
    if (started != kInputCancel) {
        if (g_typedEntry)
            result = TextTypedEntry() == kInputCancel ? kInputCancel : kTextNoString;
        else
            result = TextStringInput(started);
    }
    // Popped after the text has been read and added, so the pushed elevation stays in force until
    // then. Each outcome above passes through here.
    if (g_elevationPushed) {
        ElevationPop();
        g_elevationPushed = 0;
    }
    return result;
}

// Drops what the next placement would continue from. With lastTextHeight at 0, TextDefaultHeight
// goes back to the drawing's own height.
void TextPlacementForget() {
    SpaceSettingsRecord& s = Settings();
    HeldTextFree();
    s.lastText = 0;
    s.lastAttributeDefinition = 0;
    s.lastTextHeight = 0.0;
}

// lastText has three forms: 0 for none, kLastTextHeld for a packed record already moved to the
// next line, or the id of a text entity. A text at a new point stores its id; the next one, placed
// with an empty answer, loads it, steps a line down and leaves a held record a further line down
// for the one after.
void TextContinuationRun() {
    SpaceSettingsRecord& s = Settings();
    std::int32_t state = s.lastText;
    bool ready = false;
    if (state == kLastTextHeld) {
        if (s.packedLastText) {
            EntityRecordUnpack(s.packedLastText);
            // Packed again at once, so the held placement is still there if this run is cancelled.
            // No line step is needed here, because the record was moved before it was held.
            s.packedLastText = EntityRecordPack();
            ready = true;
        } else {
            state = 0;
        }
    } else if (state != 0) {
        // An entity is stored at its own place, so the record is moved one line down before it is
        // offered.
        ready = LoadEntityOfType(state, kTypeCodeText) && TextNextLine(1) == 0;
        if (!ready) state = 0;
    }
    if (!ready) TextRecordNew(kTypeCodeText);
    // A continuation that could not be used is forgotten here, so the empty answer is not offered
    // for it.
    s.lastText = state;

    const int result = TextPlacementInput(state);
    // The text went below the last one, and its record is still current. The next line's placement
    // is worked out now and held, so the next run need not load the entity.
    if (result == -1) {
        if (state == kLastTextHeld && s.packedLastText) {
            // The record's placement is the held one's; the held copy goes.
            PackedEntity* held = s.packedLastText;
            // The pointer is cleared before the copy is freed, so the settings do not point at
            // released memory in between.
            s.packedLastText = nullptr;
            PackedEntityFree(held);
        }
        // Recorded ahead of both assignments below, since either of them replaces the old value.
        RecordSettings(&s.lastText, sizeof s.lastText, "last text");
        if (TextNextLine(1) == 0) {
            HeldTextFree();
            s.packedLastText = EntityRecordPack();
            s.lastText = kLastTextHeld;
        } else {
            // Without a next line to hold, the next run starts from a new record.
            s.lastText = 0;
        }
        return;
    }
    if (result != 0) return;
    // The text has a new start point, so an older held line no longer applies; the next run
    // continues from this entity.
    RecordSettings(&s.lastText, sizeof s.lastText, "last text");
    HeldTextFree();
    s.lastText = static_cast<std::int32_t>(g_placedId);
}

// Asks modes, tag, prompt and value, fills the record, then shares TextPlacementInput with the
// text command. Unlike a text, the last definition is remembered by its entity id alone, with no
// packed record.
void AttributeDefinitionCommand() {
    SpaceSettingsRecord& s = Settings();
    const std::int32_t last = s.lastAttributeDefinition;
    bool ready = false;
    if (last != 0) ready = LoadEntityOfType(last, kTypeCodeAttributeDef) && TextNextLine(1) == 0;
    if (!ready) {
        TextRecordNew(kTypeCodeAttributeDef);
        // Forgets a definition that could not be loaded or stepped from, so that it is not tried
        // again.
        s.lastAttributeDefinition = 0;
    }

    const std::int16_t oldMode = AttributeModeWord();
    std::int16_t mode = oldMode;
    if (ModeLoop(&mode) != 0) return;
    // Stored right after the loop, and just when it changed. A cancel at a later question
    // therefore keeps the new modes as the default for the next definition.
    if (mode != oldMode) ModeWordStore(mode);

    LegacyEntityRecord& r = EntityRecord();
    std::string tag;
    // Repeats until the tag is not empty; a cancel leaves the command.
    for (;;) {
        const int got = ReadTextLine(PromptTextFormat(Text(kMsgTag, "Attribute tag"), nullptr), &tag);
        if (got == kInputCancel) return;
        // The cast to unsigned char keeps characters above 127 from reaching CharToUpper as
        // negative numbers.
        for (char& c : tag) c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
        if (!tag.empty()) break;
        MessagePrint(Text(kMsgTagEmpty, "The attribute tag may not be empty.\n"));
    }
    std::string prompt;
    // A constant attribute is not asked for on insertion, so it gets no prompt question and its
    // prompt stays empty.
    if (!(mode & kAttributeConstant)) {
        const int got = ReadTextLine(PromptTextFormat(Text(kMsgPrompt, "Attribute prompt"), nullptr), &prompt);
        if (got == kInputCancel) return;
        prompt = DropLeadingEscape(prompt);
    }
    std::string value;
    const int got = ReadTextLine(
        PromptTextFormat((mode & kAttributeConstant) ? Text(kMsgConstantValue, "Attribute value")
                                                     : Text(kMsgDefaultValue, "Default attribute value"),
                         nullptr),
        &value);
    // An empty line is accepted here: it gives an attribute with an empty value.
    if (got == kInputCancel) return;
    value = DropLeadingEscape(value);

    // The record is filled after the last of these questions, so a cancel at one of them has not
    // put half of the answers into it.
    r.TypeCode = kTypeCodeAttributeDef;
    r.AttributeFlags = mode;
    RecordText(&r.TagString, tag);
    RecordText(&r.PromptString, prompt);
    RecordText(&r.TextString, value);

    if (CommandErrorFlag()) return;
    const int placed = TextPlacementInput(ready ? 1 : 0);
    // 0 is a new start point and -1 the line below the last definition; other results mean that
    // nothing was added.
    if (placed != 0 && placed != -1) return;
    // Placed (at a new point or below the last): this definition is the one the next continues from.
    if (EntityRecord().TypeCode != kTypeCodeAttributeDef) return;
    // The old id is recorded first, so that undo also brings back the definition the next one
    // continues from.
    RecordSettings(&s.lastAttributeDefinition, sizeof s.lastAttributeDefinition, "last attribute definition");
    s.lastAttributeDefinition = static_cast<std::int32_t>(g_placedId);
}

}  // namespace drafter
