// The text edit command: pick, edit in a dialog or an editor, write back, step back with Undo.
#include "commands/modify/text_edit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/dialogs/dialog_model.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_annotation.h"
#include "database/tables/legacy_table.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/text_edit_hooks.h"
#include "editing/undo_log.h"
#include "entities/tolerance_frame.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "input/line_input.h"
#include "input/object_select.h"

namespace drafter {

// The choices in the dialog's order; the horizontal middle stands for the centred-middle pair, so the
// vertical-middle centre pair has no toggle of its own (a text that has it keeps it while none is set).
const TextEditJustification kTextEditJustifications[kTextEditJustificationCount] = {
    {"just_left", kJustifyLeft, kJustifyBaseline},
    {"just_centre", kJustifyCentre, kJustifyBaseline},
    {"just_right", kJustifyRight, kJustifyBaseline},
    {"just_aligned", kJustifyAligned, kJustifyBaseline},
    {"just_middle", kJustifyMiddle, kJustifyBaseline},
    {"just_fit", kJustifyFit, kJustifyBaseline},
    {"just_top_left", kJustifyLeft, kJustifyTop},
    {"just_top_centre", kJustifyCentre, kJustifyTop},
    {"just_top_right", kJustifyRight, kJustifyTop},
    {"just_middle_left", kJustifyLeft, kJustifyVMiddle},
    {"just_middle_right", kJustifyRight, kJustifyVMiddle},
    {"just_bottom_left", kJustifyLeft, kJustifyBottom},
    {"just_bottom_centre", kJustifyCentre, kJustifyBottom},
    {"just_bottom_right", kJustifyRight, kJustifyBottom},
};

namespace {

// Set by the edit itself and cleared by TextEditDialog and EditEntity, so it speaks of the latest
// edit alone.
int g_changed = 0;
// Zeroed when TextEditCommand starts, raised by EditEntity after a written edit and lowered by
// UndoLastEdit; it also tells Undo how far back it may go.
int g_count = 0;
// EditEntity fills this before it calls TextEditDialog, because the dialog just reads it for its
// layer tile.
std::string g_layerName;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kTextEditGroup, item, fallback);
}

// Keep in step with the cases of TextEditDialog: a kind accepted here without a case there gets 0
// back and ends without an edit.
bool Editable(int type) {
    return type == kTypeCodeText || type == kTypeCodeAttributeDef || type == kTypeCodeDimension ||
           type == kTypeCodeObjectEntity;
}

// In these two justifications both points are entered by the user, which is why the dialog has a
// second point tile.
bool TwoPoint(int horizontal) {
    return horizontal == kJustifyAligned || horizontal == kJustifyFit;
}

// The dialog's point is the alignment point of every pair but left-baseline and the two-point ones.
bool PointIsAlignment(int horizontal, int vertical) {
    // Left with top gives true, left with baseline false, centre with baseline true; aligned and
    // fit give false whatever the vertical value is.
    return !(horizontal == kJustifyLeft && vertical == kJustifyBaseline) && !TwoPoint(horizontal);
}

// Gives an empty string when the table has no handle, the index is negative or the fetch fails, so
// callers need no error path.
std::string TableName(int table, int index) {
    LegacyTableEntry entry{};
    const LegacyTableHandle* handle = LegacyTableHandleOf(table);
    if (handle && index >= 0 && LegacyTableFetch(handle, index, &entry) == 0) return entry.name;
    return std::string();
}

// The text styles the dialog lists: their table indexes, in table order.
std::vector<int> StyleIndexes(std::vector<std::string>* names) {
    std::vector<int> indexes;
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
    const int count = handle ? LegacyTableCount(handle) : 0;
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        // Unreadable and nameless entries are skipped, so a list position can differ from the
        // table index: with entry 1 of 0, 1, 2 nameless the result is {0, 2}, and position 1 means
        // table index 2.
        if (LegacyTableFetch(handle, i, &entry) != 0 || !entry.name[0]) continue;
        // Both vectors grow together; position i in one must describe position i in the other,
        // since the dialog answers with a position.
        indexes.push_back(i);
        names->push_back(entry.name);
    }
    return indexes;
}

void Add(DialogDefinition* d, const char* key, int kind, const char* label) {
    DialogTile t;
    t.key = key;
    t.kind = kind;
    t.label = label;
    d->tiles.push_back(t);
}

void DefineDialog(const char* name, bool attdef) {
    // A definition already registered under the name is kept. Whoever supplies one must use the
    // same tile keys, because TextDialogRun reads and sets the tiles by key.
    if (DialogDefinitionFind(name)) return;
    DialogDefinition d;
    d.name = name;
    Add(&d, "layer", kDialogTileText, Text(10, "Layer"));
    if (attdef) {
        Add(&d, "tag", kDialogTileEdit, Text(11, "Tag"));
        Add(&d, "prompt", kDialogTileEdit, Text(12, "Prompt"));
        Add(&d, "default", kDialogTileEdit, Text(13, "Default value"));
    } else {
        Add(&d, "text", kDialogTileEdit, Text(14, "Text"));
    }
    Add(&d, "justification", kDialogTileText, Text(15, "Justification (horizontal, vertical)"));
    // A toggle's label is its key without the five characters of "just_", so "just_top_left" shows
    // as "top_left"; a new row needs that prefix too.
    for (const TextEditJustification& j : kTextEditJustifications)
        Add(&d, j.key, kDialogTileToggle, j.key + 5);
    Add(&d, "point", kDialogTileEdit, Text(16, "Point (x,y,z)"));
    Add(&d, "second", kDialogTileEdit, Text(17, "Second point of aligned and fit text (x,y,z)"));
    Add(&d, "style", kDialogTileList, Text(18, "Text style"));
    Add(&d, "mirror_x", kDialogTileToggle, Text(19, "Mirrored in x"));
    Add(&d, "upside_down", kDialogTileToggle, Text(20, "Upside down"));
    Add(&d, kDialogAcceptKey, kDialogTileButton, Text(21, "OK"));
    Add(&d, kDialogCancelKey, kDialogTileButton, Text(22, "Cancel"));
    DialogDefinitionAdd(d);
}

std::string PointText(const Point3& p) {
    char buffer[100];
    // Twelve significant digits need at most 19 characters a number, as in -1.23456789012e-308, so
    // three with two commas and the terminator take 60 of the 100.
    std::snprintf(buffer, sizeof buffer, "%.12g,%.12g,%.12g", p.x, p.y, p.z);
    return buffer;
}

// "x,y" or "x,y,z" → 1; z stays as it was when not given.
int PointParse(const char* text, Point3* p) {
    // Starting from the caller's point is what preserves z: "1,2" on a point with z 5 gives (1, 2,
    // 5).
    double v[3] = {p->x, p->y, p->z};
    const char* at = text;
    int n = 0;
    for (; n < 3; ++n) {
        char* end = nullptr;
        v[n] = std::strtod(at, &end);
        // No number at this place, as after the comma in "1,", or an infinite or not-a-number
        // value refuses the whole text.
        if (end == at || !std::isfinite(v[n])) return 0;
        while (*end == ' ') ++end;
        at = end;
        if (*at != ',') {
            ++n;
            break;
        }
        ++at;
    }
    // Leftover characters or a single number are refused; *p is written only after this test, so a
    // refused text leaves the caller's point as it was.
    if (*at || n < 2) return 0;
    *p = Point3(v[0], v[1], v[2]);
    return 1;
}

// A text field of the record: the value shown is cut to the tile's size; a value that comes back as it was
// shown leaves the record's (possibly longer) text untouched.
struct TextField {
    const char* key;
    // Points at the record's own string pointer, so an accepted edit can replace the string in
    // place; the string may be null.
    char** value;
    std::string shown;
};

// Exact comparison without a tolerance, used both to notice a moved point and to refuse two equal
// points.
bool SamePoint(const Point3& a, const Point3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The text and attribute-definition dialog → 1 accepted, 0 not.
int TextDialogRun() {
    LegacyEntityRecord& r = EntityRecord();
    const bool attdef = r.TypeCode == kTypeCodeAttributeDef;
    const char* name = attdef ? kAttdefEditDialogName : kTextEditDialogName;
    DefineDialog(name, attdef);
    Dialog* d = DialogStart(name, nullptr, nullptr, 0);
    if (!d) return 0;

    std::vector<TextField> fields;
    if (attdef)
        fields = {{"tag", &r.TagString, {}}, {"prompt", &r.PromptString, {}}, {"default", &r.TextString, {}}};
    else
        fields = {{"text", &r.TextString, {}}};
    for (TextField& f : fields) {
        // A null string shows as empty. Left empty, it equals the shown value later and stays null
        // in the record.
        TileSetValue(d, f.key, *f.value ? *f.value : "");
        char shown[kDialogValueSize];
        TileGetValue(d, f.key, shown, sizeof shown);
        f.shown = shown;
    }
    TileSetValue(d, "layer", g_layerName.c_str());
    char pair[40];
    std::snprintf(pair, sizeof pair, "%d,%d", r.HorizontalAlign, r.VerticalAlign);
    TileSetValue(d, "justification", pair);
    // Taken from the old pair now, because they tell which record fields the two point tiles were
    // filled from when the answers go back.
    const bool oldTwo = TwoPoint(r.HorizontalAlign);
    const bool oldAlign = PointIsAlignment(r.HorizontalAlign, r.VerticalAlign);
    const Point3 shownPoint = oldAlign ? r.AlignPoint : r.TextPoint;
    // For other justifications the insertion point stands in. On a left-baseline text both tiles
    // therefore show the same point, and choosing aligned without entering a different one is
    // refused below.
    const Point3 shownSecond = oldTwo ? r.AlignPoint : r.TextPoint;
    TileSetValue(d, "point", PointText(shownPoint).c_str());
    TileSetValue(d, "second", PointText(shownSecond).c_str());
    std::vector<std::string> styleNames;
    const std::vector<int> styles = StyleIndexes(&styleNames);
    TileSetList(d, "style", styleNames);
    // Stays -1 when the text's style is not in the list; if that comes back, the range check below
    // rejects it and the style is kept.
    int stylePosition = -1;
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (styles[i] == r.TextStyleIndex) stylePosition = static_cast<int>(i);
    TileSetValue(d, "style", std::to_string(stylePosition).c_str());
    TileSetValue(d, "mirror_x", (r.TextGenFlags & kTextEditMirrorX) ? "1" : "0");
    TileSetValue(d, "upside_down", (r.TextGenFlags & kTextEditUpsideDown) ? "1" : "0");

    // The record is first written after this test, so a cancelled dialog leaves it untouched.
    if (DialogRun(d) != kDialogStatusAccept) {
        DialogRelease(d);
        return 0;
    }

    char value[kDialogValueSize];
    for (const TextField& f : fields) {
        TileGetValue(d, f.key, value, sizeof value);
        if (f.shown == value) continue;
        StrDupInto(value, f.value);
        g_changed = 1;
    }
    // The first justification set decides; none set keeps the entity's pair.
    std::int16_t h = r.HorizontalAlign, v = r.VerticalAlign;
    // Table order settles a double choice: with "just_centre" and "just_top_left" both on, centre
    // wins because its row comes first.
    for (const TextEditJustification& j : kTextEditJustifications) {
        TileGetValue(d, j.key, value, sizeof value);
        if (std::strcmp(value, "1") == 0) {
            h = j.horizontal;
            v = j.vertical;
            break;
        }
    }
    // Both start from the shown points so that an answer of two numbers keeps the shown z.
    Point3 point = shownPoint, second = shownSecond;
    TileGetValue(d, "point", value, sizeof value);
    if (!PointParse(value, &point)) {
        ConsolePrint(Text(5, "\"%s\" is not a point; the point is kept.\n"), value);
        point = shownPoint;
    }
    TileGetValue(d, "second", value, sizeof value);
    if (!PointParse(value, &second)) {
        ConsolePrint(Text(5, "\"%s\" is not a point; the point is kept.\n"), value);
        second = shownSecond;
    }
    TileGetValue(d, "style", value, sizeof value);
    const int styleChosen = std::atoi(value);
    TileGetValue(d, "mirror_x", value, sizeof value);
    const bool mirror = std::strcmp(value, "1") == 0;
    TileGetValue(d, "upside_down", value, sizeof value);
    const bool upside = std::strcmp(value, "1") == 0;
    // The last tile has been read by now; everything below works on local copies and the record.
    DialogRelease(d);

    // Two-point justifications need two different points: refused, the old pair kept.
    if ((h != r.HorizontalAlign || v != r.VerticalAlign) && TwoPoint(h) && SamePoint(point, second)) {
        ConsolePrint("%s",
                     Text(6, "Aligned and fit text need two different points; the justification is kept.\n"));
        // With the old pair back, the code below takes the path of an unchanged justification, so
        // the entered point still goes to the field it was shown from.
        h = r.HorizontalAlign;
        v = r.VerticalAlign;
    }
    const Point3 oldInsert = r.TextPoint, oldAlignPoint = r.AlignPoint;
    // An unchanged pair sends the points back to the fields they came from; a changed pair places
    // them by the new justification, following the rule of PointIsAlignment.
    if (h == r.HorizontalAlign && v == r.VerticalAlign) {
        if (oldTwo) {
            r.TextPoint = point;
            r.AlignPoint = second;
        } else if (oldAlign) {
            r.AlignPoint = point;
        } else {
            r.TextPoint = point;
        }
    } else {
        if (h == kJustifyLeft) {
            (v == kJustifyBaseline ? r.TextPoint : r.AlignPoint) = point;
        } else if (TwoPoint(h)) {
            r.TextPoint = point;
            r.AlignPoint = second;
        } else {
            r.AlignPoint = point;
        }
        r.HorizontalAlign = h;
        r.VerticalAlign = v;
        g_changed = 1;
    }
    if (!SamePoint(oldInsert, r.TextPoint) || !SamePoint(oldAlignPoint, r.AlignPoint)) g_changed = 1;
    if (styleChosen >= 0 && styleChosen < static_cast<int>(styles.size()) &&
        styles[static_cast<std::size_t>(styleChosen)] != r.TextStyleIndex) {
        // The answer is a list position; styles turns it back into the table index that the record
        // holds.
        r.TextStyleIndex = static_cast<std::int16_t>(styles[static_cast<std::size_t>(styleChosen)]);
        g_changed = 1;
    }
    // Mirrored is 2 and upside down is 4, so both toggles on give 6.
    const std::int16_t flags =
        static_cast<std::int16_t>((mirror ? kTextEditMirrorX : 0) | (upside ? kTextEditUpsideDown : 0));
    if (flags != r.TextGenFlags) {
        r.TextGenFlags = flags;
        g_changed = 1;
    }
    // Comes last because the pair, points, style and flags must be final by then; an attribute
    // definition passes its tag in place of the text.
    if (g_changed) TextAlignPoints(attdef ? r.TagString : r.TextString);
    // 1 means accepted, even if nothing differed; EditEntity therefore tests g_changed as well.
    return 1;
}

// The Undo keyword: the step marker a changing edit or an earlier Undo left is taken away first, then the
// last edit is rolled back to the marker before it; a new step marker follows.
void UndoLastEdit(bool* marked) {
    // Before the first marker is left there is no step marker to take away, and this call would
    // reach the command's start.
    if (*marked) IgnoreResult(UndoCheckEnabled(0));
    // The count is tested first, so with no edits left the second step back is not made and work
    // from before this command stays. After one edit, the first call removes its step marker, the
    // second rolls the edit back and the count goes from 1 to 0.
    if (g_count > 0 && UndoCheckEnabled(0) == 0) {
        --g_count;
    } else {
        ConsolePrint("%s", Text(3, "Nothing of this command to undo.\n"));
    }
    // Left even when nothing was undone, so that the next Undo finds the marker it expects to take
    // away first.
    UndoRecordMark(kTextEditUndoStep);
    *marked = true;
}

// Edits the loaded entity and the entities that follow it, writing each back.
void EditEntity(bool* marked) {
    for (;;) {
        LegacyEntityRecord& r = EntityRecord();
        // Kept from before the edit for the redraw after the write.
        const ObjectId id = CurrentEntityId();
        g_changed = 0;
        g_layerName = TableName(kLegacyTableLayer, r.LayerIndex);
        const int type = r.TypeCode;
        const int result = TextEditDialog();
        if (result != 0 && g_changed) {
            UndoRecordEntity(kUndoCodeEntityBefore);
            // An object entity's editor wrote the object itself; the others write the record back.
            const int written = type == kTypeCodeObjectEntity ? 0 : CurrentEntityCommit();
            // A failed write is not counted and leaves no step marker.
            if (written == 0) {
                UndoRecordEntity(kUndoCodeEntityAfter);
                EntityRedraw(id);
                // Count and marker go together: each counted edit ends with one marker, which lets
                // Undo step back one edit at a time.
                ++g_count;
                UndoRecordMark(kTextEditUndoStep);
                *marked = true;
            }
        }
        // Read before EntityReadNext moves on to the following entity.
        const bool follows = r.EntitiesFollow != 0;
        // The order matters: the next entity is read only if the edit was accepted, more follow
        // and no error is flagged, and the sequence-end test then looks at the newly read record.
        // Cancelling one entity thus ends the whole chain.
        if (result == 0 || !follows || CommandErrorFlag() || EntityReadNext() != 0 ||
            EntityRecord().TypeCode == kTypeCodeSeqEnd)
            break;
    }
    // Each way out of the loop ends here, so the caller has nothing to release.
    IgnoreResult(CurrentObjectRelease());
}

}  // namespace

int TextEditChanged() {
    return g_changed;
}

int TextEditLastCount() {
    return g_count;
}

int TextEditDialog() {
    // Cleared here too, so that a cancelled dialog or an unsupported kind reports no change to
    // callers other than EditEntity.
    g_changed = 0;
    LegacyEntityRecord& r = EntityRecord();
    switch (r.TypeCode) {
        case kTypeCodeText:
        case kTypeCodeAttributeDef:
            return TextDialogRun();
        case kTypeCodeDimension: {
            const int result = DimensionTextEdit();
            // The dimension editor reports through its result alone, so any nonzero result counts
            // as a change.
            g_changed = result != 0;
            return result;
        }
        case kTypeCodeObjectEntity: {
            // The object's class picks the editor: formatted text gets the text editor, any other
            // object goes to the tolerance frame editor.
            const int result = KindCast<ApiMText>(r.CurrentObject) ? ObjectTextEdit() : ToleranceFrameEdit();
            g_changed = result != 0;
            return result;
        }
        default:
            return 0;
    }
}

int TextEditCommand() {
    g_count = 0;
    bool marked = false;
    // Marks the command's start ahead of the first pick, so every edit's undo records lie after
    // it.
    UndoRecordMark(kTextEditUndoStart);
    for (;;) {
        const int kind =
            PickEntity(Text(2, "Select a text, attribute definition or dimension to edit [Undo]: "), "", 1,
                       Text(4, "Undo"));
        if (kind == 0) {
            // Undo is the only keyword offered, hence number 1; it returns to the pick without
            // touching an entity.
            if (PickAnswerGet().keyword == 1) {
                UndoLastEdit(&marked);
                continue;
            }
            break;  // an empty answer or a cancel
        }
        PickRecord pick{};
        const int found = ResolvePickDefault(&pick, 0);
        // Released before the result is tested, so the paths that ask again need no release of
        // their own; pick is a local record.
        PickQueryRelease();
        // A miss or an entity that fails to load asks again instead of ending the command.
        if (found == 0 || pick.entity == kNullObjectId || EntityLoadById(pick.entity) != 0) continue;
        if (!Editable(EntityRecord().TypeCode)) {
            // Anything else is passed over and the pick asked again.
            IgnoreResult(CurrentObjectRelease());
            continue;
        }
        EditEntity(&marked);
    }
    return 0;
}

}  // namespace drafter
