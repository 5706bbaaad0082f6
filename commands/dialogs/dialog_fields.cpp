// Field binding, field actions and the dialogs that show the drawing.
#include "commands/dialogs/dialog_fields.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/common/distance_angle_text.h"
#include "display/display_list.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/entity_chain.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Moves values between program variables and dialog tiles through tables of bindings, and runs
// message dialogs that can give way to a look at the drawing. DialogFieldsFill writes the values
// to the tiles; DialogFieldsRead parses them back and stops at the first bad field, leaving its
// message in g_error. DialogFieldAction joins this to a button: it reads the table, then ends the
// dialog with the status that belongs to the button's action. DialogRunWithPick acts on that
// status by finishing, starting the dialog again, or marking the chain and point until the user
// presses Enter. Binding and action tables end at an entry whose key or name is null.
std::string g_error;

const char* Msg487(int item, const char* fallback) {
    return MsgTextOr(kDialogFieldGroup, item, fallback);
}

// The items of a list text split at the separators (empty items kept).
std::vector<std::string> Items(const char* list) {
    std::vector<std::string> items;
    // A null list has no items at all, unlike an empty text, which gives one empty item.
    if (!list) return items;
    std::string item;
    for (const char* p = list; *p; ++p) {
        // The loop condition keeps the terminator away from strchr, which would report it as
        // found.
        if (std::strchr(kDialogListSeparators, *p)) {
            items.push_back(item);
            item.clear();
        } else {
            item += *p;
        }
    }
    // No separator follows the last item, so it is added here; a text that ends in a separator
    // gets a final empty item.
    items.push_back(item);
    return items;
}

std::vector<std::string> MessageItems(const DialogListValue* v) {
    return Items(MsgTextOr(v->group, v->item, ""));
}

// A plain number that fills the whole text (blanks around it allowed).
bool PlainReal(const char* text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ') ++end;
    // strtod has already skipped leading blanks and the loop the trailing ones, so " 12.5 " passes
    // and "12.5x" does not.
    if (*end) return false;
    // strtod also reads "inf" and "nan" and turns overflow into infinity; these are refused, and
    // out stays unchanged.
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool PlainInteger(const char* text, int* out) {
    int value = 0;
    char extra = 0;
    // The %c catches the first non-blank after the number, so exactly 1 means nothing follows: "12
    // " gives 1, while "12x" and "12.5" give 2 and are refused.
    if (std::sscanf(text, "%d %c", &value, &extra) != 1) return false;
    *out = value;
    return true;
}

// An unknown kind comes from the program's own table and not from typed text, so it ends the
// program instead of being shown in the dialog.
[[noreturn]] void UnknownKind(int kind) {
    FatalErrorExit("%s (%d)", Msg487(kDialogFieldUnknownKind, "Unknown kind of dialog field"), kind);
}

// Stores the message for DialogFieldError and hands number back, so a reader can fail in a single
// return statement.
int Fail(const DialogFieldBinding& b, int number, int item, const char* fallback) {
    char text[256];
    std::snprintf(text, sizeof text, Msg487(item, fallback), b.key);
    g_error = text;
    return number;
}

// The value checks of flags 2 and 4 → 0, or the message item that refuses it.
int Refusal(double value, int flags) {
    // Negative zero compares equal to zero, so it is refused by kFieldNoZero and passes
    // kFieldNoNegative.
    if ((flags & kFieldNoZero) && value == 0.0) return kDialogFieldZero;
    if ((flags & kFieldNoNegative) && value < 0.0) return kDialogFieldNegative;
    return 0;
}

}  // namespace

// The pointer holds only until g_error changes, which the next DialogFieldsRead does whether it
// fails or succeeds.
const char* DialogFieldError() {
    return g_error.c_str();
}

void DialogFieldsFill(Dialog* dialog, const DialogFieldBinding* table) {
    for (const DialogFieldBinding* b = table; b && b->key; ++b) {
        char text[kFormatRealBufferSize + 8] = {};
        switch (b->kind) {
            case kFieldInteger:
                std::snprintf(text, sizeof text, kDialogIntegerFormat, *static_cast<const int*>(b->value));
                break;
            case kFieldText:
                std::snprintf(text, sizeof text, "%s", static_cast<const char*>(b->value));
                break;
            case kFieldReal:
                std::snprintf(text, sizeof text, kDialogRealFormat, *static_cast<const double*>(b->value));
                break;
            case kFieldDistance:
            case kFieldAngle: {
                // A copy, so that FormatReal never gets the address of the bound variable.
                double v = *static_cast<const double*>(b->value);
                FormatReal(b->kind == kFieldDistance ? kRealKindDistance : kRealKindAngle, text, &v,
                           kDialogDistanceFormatWidth);
                break;
            }
            case kFieldUnitReal: {
                const DialogUnitReal* v = static_cast<const DialogUnitReal*>(b->value);
                std::snprintf(text, sizeof text, kDialogRealFormat, v->value);
                // The limit of strncat does not count the terminator, hence the extra - 1.
                if (v->unit >= 1) std::strncat(text, "P", sizeof text - std::strlen(text) - 1);
                break;
            }
            case kFieldListItem: {
                const DialogListValue* v = static_cast<const DialogListValue*>(b->value);
                const std::vector<std::string> items = Items(v->list);
                // An index outside the list falls back to the first item, and a list without items
                // shows an empty text.
                const std::size_t i =
                    v->index >= 0 && static_cast<std::size_t>(v->index) < items.size() ? static_cast<std::size_t>(v->index) : 0;
                std::snprintf(text, sizeof text, "%s", items.empty() ? "" : items[i].c_str());
                break;
            }
            case kFieldMessageList: {
                const DialogListValue* v = static_cast<const DialogListValue*>(b->value);
                // The list is filled before the value is set at the end of the loop, since that
                // value is an index into it.
                TileSetList(dialog, b->key, MessageItems(v));
                std::snprintf(text, sizeof text, kDialogIntegerFormat, v->index);
                break;
            }
            default:
                UnknownKind(b->kind);
        }
        TileSetValue(dialog, b->key, text);
    }
}

// Each value is stored as soon as its field passes. If the third field fails, the first two
// variables already have their new values, while the third and later ones keep the old; a caller
// that needs all or nothing must bind copies. The result is the failing field's place counted from
// 1, which leaves 0 for success.
int DialogFieldsRead(Dialog* dialog, const DialogFieldBinding* table) {
    int number = 0;
    for (const DialogFieldBinding* b = table; b && b->key; ++b) {
        ++number;
        char text[kDialogValueSize];
        TileGetValue(dialog, b->key, text, sizeof text);
        switch (b->kind) {
            case kFieldInteger: {
                int v = 0;
                if (!PlainInteger(text, &v)) return Fail(*b, number, kDialogFieldUnreadable, "%s: the value does not read.");
                if (int item = Refusal(v, b->flags)) return Fail(*b, number, item, "%s: the value is refused.");
                *static_cast<int*>(b->value) = v;
                break;
            }
            case kFieldText:
                // The size given is that of the tile text, so the bound buffer must hold at least
                // kDialogValueSize bytes.
                std::snprintf(static_cast<char*>(b->value), kDialogValueSize, "%s", text);
                break;
            case kFieldReal:
            case kFieldDistance:
            case kFieldAngle: {
                double v = 0.0, plain = 0.0;
                // The plain reading is made first because it has three uses: it is the whole
                // answer for kFieldReal, the condition for going on under kFieldNumberFirst, and
                // the fallback when the distance or angle reader refuses the text.
                const bool isPlain = PlainReal(text, &plain);
                bool ok = false;
                if (b->kind == kFieldReal) {
                    ok = isPlain;
                    v = plain;
                } else if (!(b->flags & kFieldNumberFirst) || isPlain) {
                    double raw = 0.0;
                    if (b->kind == kFieldDistance)
                        ok = ParseDistanceText(text, &v) == 1;
                    else
                        ok = ParseAngleText(text, 0, &v, &raw) == 1;
                    // The reader's own result wins; the plain number counts only when the reader
                    // fails.
                    if (!ok && isPlain) {
                        v = plain;
                        ok = true;
                    }
                }
                if (!ok) return Fail(*b, number, kDialogFieldUnreadable, "%s: the value does not read.");
                if (int item = Refusal(v, b->flags)) return Fail(*b, number, item, "%s: the value is refused.");
                *static_cast<double*>(b->value) = v;
                break;
            }
            case kFieldUnitReal: {
                char* end = nullptr;
                const double v = std::strtod(text, &end);
                if (end == text || !std::isfinite(v)) return Fail(*b, number, kDialogFieldUnreadable, "%s: the value does not read.");
                while (*end == ' ') ++end;
                int unit = 0;
                // At most one letter may follow the number, in either case. Its place in
                // kDialogUnitLetters counted from 1 is the unit, and no letter leaves 0. Testing
                // *end first matters because strchr would also find the terminator and give a unit
                // past the last letter.
                if (*end) {
                    const char* at = std::strchr(kDialogUnitLetters, std::toupper(static_cast<unsigned char>(*end)));
                    // The letter must end the text; even a blank after it is refused.
                    if (!at || end[1]) return Fail(*b, number, kDialogFieldUnreadable, "%s: the value does not read.");
                    unit = static_cast<int>(at - kDialogUnitLetters) + 1;
                }
                if (int item = Refusal(v, b->flags)) return Fail(*b, number, item, "%s: the value is refused.");
                // Written only after every check, so a refused text leaves the old number and unit
                // together.
                DialogUnitReal* out = static_cast<DialogUnitReal*>(b->value);
                out->value = v;
                out->unit = unit;
                break;
            }
            case kFieldListItem:
            case kFieldMessageList: {
                DialogListValue* v = static_cast<DialogListValue*>(b->value);
                const std::vector<std::string> items = b->kind == kFieldListItem ? Items(v->list) : MessageItems(v);
                int index = -1;
                if (b->kind == kFieldListItem) {
                    // The comparison is exact, and the first of several equal items is taken.
                    for (std::size_t i = 0; i < items.size(); ++i)
                        if (items[i] == text) {
                            index = static_cast<int>(i);
                            break;
                        }
                }
                int typed = 0;
                // Text is matched before position: with the items 10, 20 and 1, the text "1" picks
                // index 2 and not index 1. For a message list the index is the only form read, as
                // DialogFieldsFill writes it; with three items 0 to 2 pass and 3 fails.
                if (index < 0 && PlainInteger(text, &typed) && typed >= 0 && static_cast<std::size_t>(typed) < items.size())
                    index = typed;
                if (index < 0) return Fail(*b, number, kDialogFieldUnreadable, "%s: the value does not read.");
                v->index = index;
                break;
            }
            default:
                UnknownKind(b->kind);
        }
    }
    // Removes the message of an earlier failed read.
    g_error.clear();
    return 0;
}

void DialogFieldAction(const DialogFieldActionEntry* actions, Dialog* frame, const DialogFieldBinding* table,
                       const char* tile) {
    // A null table skips the reading, as in PickCallback. After a bad field the dialog ends with
    // kDialogStatusAgain and the button's action is not looked up.
    if (table && DialogFieldsRead(frame, table) != 0) {
        DialogShowError(frame, DialogFieldError());
        DialogEnd(frame, kDialogStatusAgain);
        return;
    }
    const char* name = TileGetActionName(frame, tile);
    // A tile without an action name is known by its key.
    const std::string action = name && *name ? name : (tile ? tile : "");
    int status = 0;
    // Accept and cancel are settled before the table is searched, so entries with those names in
    // actions are never reached.
    if (action == kDialogAcceptKey) {
        status = kDialogStatusAccept;
    } else if (action == kDialogCancelKey) {
        status = kDialogStatusCancel;
    } else {
        // Stops at the matching name or at the closing entry. A null actions table ends in the
        // same fatal exit as an unknown name.
        const DialogFieldActionEntry* e = actions;
        while (e && e->name && action != e->name) ++e;
        if (!e || !e->name)
            FatalErrorExit("%s (%s)", Msg487(kDialogFieldUnknownAction, "Unknown dialog action"), action.c_str());
        status = e->status;
    }
    DialogEnd(frame, status);
}

void DialogActionsSet(Dialog* dialog, const DialogActionPair* pairs) {
    for (const DialogActionPair* p = pairs; p && p->key; ++p) TileSetAction(dialog, p->key, p->action);
}

// ---- Dialogs that show the drawing --------------------------------------------------------------------------

namespace {

const DialogFieldActionEntry kPickActions[] = {{kDialogPickAction, kDialogStatusPick}, {nullptr, 0}};

// No fields are bound here, so a press only turns the tile's action into the status that ends the
// dialog.
void PickCallback(Dialog* dialog, const char* key) {
    DialogFieldAction(kPickActions, dialog, nullptr, key);
}

// One row for each message dialog. callbacks gives it a pick button and PickCallback, and
// takesChain and takesPoint say which of the caller's objects may be marked in the drawing.
struct PickEntry {
    const char* name;
    int callbacks;
    int takesChain;
    int takesPoint;
    int group;  // the message the dialog shows
    int item;
    const char* fallback;
};
// Entry n is kPickEntryTable[n - 1].
const PickEntry kPickEntryTable[kDialogPickEntries] = {
    {"boundary_outside", 1, 1, 1, 495, 29, "The point lies outside the boundary."},
    {"boundary_open", 1, 1, 1, 495, 28, "The boundary does not close."},
    {"boundary_on_edge", 1, 0, 1, 495, 30, "The point lies on a boundary object."},
    {"boundary_none", 0, 0, 0, 495, 27, "No boundary can be found around the point."},
    {"boundary_islands_none", 0, 0, 0, 495, 27, "No boundary can be found around the point."},
    {"boundary_duplicate", 1, 1, 0, 491, 47, "That boundary is already chosen."},
    {"hatch_boundary_failed", 0, 0, 0, 495, 26, "No hatch was made."},
};

}  // namespace

void DialogPickDefinitionsAdd() {
    for (const PickEntry& e : kPickEntryTable) {
        // Names already registered are left as they are, which lets both run functions call this
        // every time.
        if (DialogDefinitionFind(e.name)) continue;
        DialogDefinition d;
        d.name = e.name;
        DialogTile message;
        message.key = "message";
        message.kind = kDialogTileText;
        // The text is looked up when the definition is made, and later runs reuse it.
        message.value = MsgTextOr(e.group, e.item, e.fallback);
        d.tiles.push_back(message);
        DialogTile accept;
        accept.key = kDialogAcceptKey;
        accept.kind = kDialogTileButton;
        accept.action = kDialogAcceptKey;
        d.tiles.push_back(accept);
        // The pick button is added only where DialogRunWithPick also installs the callback that
        // handles it.
        if (e.callbacks) {
            DialogTile pick;
            pick.key = kDialogPickAction;
            pick.kind = kDialogTileButton;
            pick.action = kDialogPickAction;
            d.tiles.push_back(pick);
        }
        DialogDefinitionAdd(d);
    }
}

const char* DialogPickEntryName(int entry) {
    if (entry < 1 || entry > kDialogPickEntries) return nullptr;
    return kPickEntryTable[entry - 1].name;
}

int DialogRunWithPickEntry(int entry, EntityChain* chain, const Point3* point) {
    if (entry < 1 || entry > kDialogPickEntries) return 0;
    DialogPickDefinitionsAdd();
    const PickEntry& e = kPickEntryTable[entry - 1];
    // What the entry does not take is passed as null, which keeps DialogRunWithPick from marking
    // it.
    return DialogRunWithPick(e.name, e.callbacks, e.takesChain ? chain : nullptr, e.takesPoint ? point : nullptr);
}

void DialogPickPause() {
    PromptShow(MsgTextOr(kDialogPickGroup, kDialogPickPause, "Press Enter to return to the dialog."), 0);
    InputReadLine(0);
}

// Draws a cross that a second call with the same point removes. The view and the pick box size
// must not change between the two calls, or the second cross misses the first and both stay.
void DialogPointMarker(int draw, const Point3& point) {
    (void)draw;  // drawn in the exclusive-or colour: drawing again removes it
    if (!CurrentViewport) return;
    int x = 0, y = 0;
    PixelOfPointScreen(&point, &x, &y);
    // s is half the side of the square whose two diagonals form the cross.
    const int s = ScreenSettingsGet().pickBoxSize * kDialogMarkerFactor;
    ScreenVectorDraw(x - s, y - s, x + s, y + s, kDialogMarkerColour);
    ScreenVectorDraw(x + s, y - s, x - s, y + s, kDialogMarkerColour);
}

int DialogRunWithPick(const char* name, int callbacks, EntityChain* chain, const Point3* point) {
    DialogPickDefinitionsAdd();
    // Each pass starts a new dialog and releases it before acting on the status, so no dialog is
    // held while the drawing is shown.
    for (;;) {
        Dialog* dialog = DialogStart(name, nullptr, callbacks ? &PickCallback : nullptr,
                                     callbacks ? kDialogStartCallbacks : 0);
        if (!dialog) {
            AlertBox(MsgTextOr(kDialogPickGroup, kDialogPickCannotStart, "The dialog cannot be shown."));
            return 0;
        }
        const int status = DialogRun(dialog);
        DialogRelease(dialog);
        // Tested before the comparison with kDialogStatusAgain, so a pick never counts as a
        // request to repeat.
        if (status == kDialogStatusPick) {
            if (chain) {
                EntityChainHighlight(1, chain);
                EntityChainFlushRedraw(1);
            }
            if (point) DialogPointMarker(1, *point);
            DialogPickPause();
            // The marker comes off before the highlight: redrawing the chain first could change
            // pixels under the cross, and the exclusive-or would then not restore them.
            if (point) DialogPointMarker(0, *point);
            if (chain) EntityChainHighlight(0, chain);
            // The same answer as OK, so the caller cannot tell a pick from an accept.
            return 1;
        }
        if (status >= kDialogStatusAgain) continue;
        return status == kDialogStatusAccept ? 1 : 0;
    }
}

}  // namespace drafter
