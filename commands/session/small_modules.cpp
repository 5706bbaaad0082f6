// Small command modules (small_modules.h).
#include "commands/session/small_modules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/view/view_regen.h"
#include "commands/view/viewport_settings.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/tables/header_vars.h"
#include "display/display_list.h"
#include "display/entity_redraw.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "editing/viewport_words.h"
#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/module_table.h"
#include "foundation/object_base.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "geometry/point_vector.h"
#include "input/erase_selection.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The extension and default folder of applications (plug-in modules are shared libraries).
constexpr const char* kApplicationExtension = ".so";
// The selection's options of SELECT.
constexpr int kSelectOptions = 0x180;

// The mask that clears the erased bit of a viewport record.
constexpr std::uint8_t kViewportRecordUneraseMask = 0x7F;

const char* T483(int item, const char* fallback) {
    return MsgTextOr(kApplicationGroup, item, fallback);
}

// A line of text read after a prompt → 0 with the text, -1 empty, -4 cancelled.
int ReadName(const char* prompt, std::string* text) {
    PromptShow(prompt, 0);
    const int got = InputReadLineStatus(0);
    // The text is written only on status 0, so after an empty or cancelled read the caller's
    // string keeps what it held; the pending mark is dropped either way.
    if (got == 0) *text = InputStateGet().line;
    InputStateGet().inputPending = 0;
    return got;
}

// Unerases one entity → 1 when it was erased and is back.
int UneraseOne(ObjectId id) {
    ApiObject* object = nullptr;
    // An entity that cannot be opened counts as not brought back, and so does one that was not
    // erased; UneraseLastErased skips both without redrawing them.
    if (ObjectOpen(&object, id, kOpenForWrite, 1) != kStatusOk) return 0;
    int back = 0;
    if (object->IsErased()) back = DbObjectErase(object, 0) == kStatusOk ? 1 : 0;
    static_cast<void>(ObjectClose(object));
    // The index is told only after the object is closed again, and only when the erased state
    // really changed.
    if (back) EntityIndexEraseNotify(id, 0);
    return back;
}

const char* T225(int item, const char* fallback) {
    return MsgTextOr(kPaperViewportGroup, item, fallback);
}

// Appends a viewport entity of the number over the rectangle, its settings those of the overall paper
// view → 0, or -1.
int ViewportEntityAppend(int number, const Point3& centre, double width, double height) {
    // The record is stored first, active but with a null entity. PaperViewportCreate fetches it
    // again after the append and takes an entity that is still null as a failure.
    ViewportRecordStore(number, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
    EntityNewOfType(kTypeCodeViewport);
    LegacyEntityRecord& r = EntityRecord();
    r.PaperSpace = 1;
    r.Center = centre;
    r.SpanWidth = width;
    r.SpanHeight = height;
    r.ViewportIndex = static_cast<std::int16_t>(number);
    if (EntityAppendAndDraw() != 0) return -1;
    // The appended entity is loaded again as the current one, because its extended data is filled
    // through EntityRecord and then committed from there.
    const ObjectId id = EntityLast(1);
    if (id == kNullObjectId || EntityLoadById(id) != 0) return -1;
    // ViewportSettingsToList takes no viewport argument, so the overall paper view is made current
    // for this one call. The old pointer is back before the commit, so a failed commit cannot
    // leave the wrong viewport current.
    Viewport* const saved = CurrentViewport;
    CurrentViewport = &OverallPaperView;
    ViewportSettingsToList(&EntityRecord().ExtData);
    CurrentViewport = saved;
    return CurrentObjectCommit() == 0 ? 0 : -1;
}

// The overall paper viewport's own entity (number 1), made when the drawing has none yet.
int OverallEntityEnsure() {
    ViewportRecord first{};
    // A record without an entity counts as missing. PaperViewportCreate calls this before it
    // appends, so number 1 exists before a higher number is given out.
    if (ViewportRecordFetch(1, &first) == 0 && first.entity != kNullObjectId) return 0;
    Viewport& o = OverallPaperView;
    const double height = o.viewHeight();
    // A ratio of zero or less is replaced by 1, which gives a square instead of an empty
    // rectangle: height 10 with ratio 1.5 gives width 15, with ratio 0 width 10.
    const double width = height * (o.aspectRatio() > 0.0 ? o.aspectRatio() : 1.0);
    return ViewportEntityAppend(1, Point3(o.viewCentreX, o.viewCentreY, 0.0), width, height);
}

// The viewports of a keyword operation that splits a window into n side by side.
int SplitWindow(int n) {
    InputRequest r{};
    r.flags = kInputCallerPrompt | kInput3D;
    r.prompt = T225(3, "First corner: ");
    Point3 a{}, b{};
    if (InputGetPoint(&r, &a) != kInputOk) return 0;
    r.flags = kInputCallerPrompt | kInputRubberBand | kInputBasePoint;
    r.rubberBandKind = 1;
    r.prompt = T225(4, "Other corner: ");
    if (InputGetPoint(&r, &b) != kInputOk) return 0;
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    int made = 0;
    for (int i = 0; i < n; ++i) {
        // Both edges are computed from the whole width, not by adding up a step, so neighbours
        // share exactly the same edge: from x 0 to 9 with n = 3 the strips are 0 to 3, 3 to 6 and
        // 6 to 9.
        const double left = x0 + (x1 - x0) * i / n, right = x0 + (x1 - x0) * (i + 1) / n;
        // A strip that fails is not counted but does not stop the rest, so the result can lie
        // anywhere from 0 to n.
        if (PaperViewportCreate(Point3(left, y0, 0), Point3(right, y1, 0)) > 0) ++made;
    }
    return made;
}

}  // namespace

// The order matters: the overall entity must exist first, then the new entity is appended, and the
// display viewport is built last from the entity just loaded. A failure at one of these steps
// gives 0.
int PaperViewportCreate(const Point3& corner0, const Point3& corner1) {
    const double width = std::fabs(corner1.x - corner0.x), height = std::fabs(corner1.y - corner0.y);
    // The corners may come in either order because of fabs. A rectangle without width or height is
    // refused here, before the drawing is touched.
    if (width <= 0.0 || height <= 0.0) return 0;
    if (OverallEntityEnsure() != 0) return 0;
    // Number 1 belongs to the overall paper viewport, so the lowest number used here is 2, even
    // when the record count is 0 or 1.
    const int number = std::max(ViewportRecordCount(), 2);
    const Point3 centre((corner0.x + corner1.x) / 2, (corner0.y + corner1.y) / 2, 0.0);
    if (ViewportEntityAppend(number, centre, width, height) != 0) return 0;
    ViewportRecord rec{};
    if (ViewportRecordFetch(number, &rec) != 0 || rec.entity == kNullObjectId ||
        EntityLoadById(rec.entity) != 0)
        return 0;
    // ViewportFromEntity works from the entity loaded just above. When ActiveViewportMax gives no
    // positive limit, kMaxViewports takes its place.
    Viewport* v = ViewportFromEntity(ActiveViewportMax() > 0 ? ActiveViewportMax() : kMaxViewports);
    if (!v) return 0;
    Viewport* const saved = CurrentViewport;
    // The refresh works on the current viewport, so the new one is current only for that call; the
    // caller finds its own viewport current afterwards.
    CurrentViewport = v;
    ViewRefreshCurrentOnly();
    CurrentViewport = saved;
    return number;
}

// Does its work in paper space: it switches there if needed and, having switched, goes back to
// model space at the end, also after a cancel. A keyword arrives as its position in the keyword
// list, so Fit is 3 and the words 2, 3 and 4 are 4, 5 and 6.
int ViewportCreateCommand() {
    if (LayoutModeWord() != 0) {
        ConsolePrint(T225(8, "Paper-space viewports need the paper layout (LAYOUTMODE 0).\n"));
        CommandFailedFlag() = 1;
        return 0;
    }
    bool switched = false;
    // The overall paper view at the head of the list is the sign that paper space is already
    // active. The list is recorded for undo before the switch.
    if (ViewportListHead != &OverallPaperView) {
        if (InputShouldEchoPrompts()) ConsolePrint(T225(1, "Switching to paper space.\n"));
        UndoRecordViewportList(0);
        static_cast<void>(PaperSpaceActivate());
        switched = true;
    }
    int made = 0;
    InputRequest r{};
    r.flags = kInputCallerPrompt | kInputKeywords | kInput3D;
    r.keywords = T225(2, "ON OFF Fit 2 3 4 Restore Hideplot");
    r.prompt = T225(3, "First corner or [ON/OFF/Fit/2/3/4/Restore/Hideplot]: ");
    Point3 a{};
    const int got = InputGetPoint(&r, &a);
    if (got == kInputOk) {
        InputRequest second{};
        second.flags = kInputCallerPrompt | kInputRubberBand | kInputBasePoint | kInput3D;
        second.rubberBandKind = 1;
        second.prompt = T225(4, "Other corner: ");
        Point3 b{};
        if (InputGetPoint(&second, &b) == kInputOk) {
            // The picked points are in user coordinates, while PaperViewportCreate takes world
            // coordinates, so both are converted first.
            Point3 wa{}, wb{};
            PointUcsToWorld(&a, &wa);
            PointUcsToWorld(&b, &wb);
            made = PaperViewportCreate(wa, wb) > 0 ? 1 : 0;
        }
    } else if (got == 3) {
        // Fit: one viewport over the paper view.
        Viewport& o = OverallPaperView;
        // These are half sizes around the view centre: a view height of 10 with ratio 2 gives h =
        // 5 and w = 10, a rectangle 20 wide and 10 high.
        const double h = o.viewHeight() / 2, w = h * (o.aspectRatio() > 0.0 ? o.aspectRatio() : 1.0);
        made = PaperViewportCreate(Point3(o.viewCentreX - w, o.viewCentreY - h, 0),
                                   Point3(o.viewCentreX + w, o.viewCentreY + h, 0)) > 0
                   ? 1
                   : 0;
    } else if (got >= 4 && got <= 6) {
        // Positions 4, 5 and 6 become 2, 3 and 4 strips. One strip that came out is enough for
        // made to be 1.
        made = SplitWindow(got - 2) > 0 ? 1 : 0;
    } else if (got > 0) {
        ConsolePrint(T225(9, "That viewport option is not available.\n"));
    }
    // Keyword results are positive and so never set the flag here, and neither does a cancel or an
    // empty answer at the first prompt. A picked first corner that led to no viewport does, also
    // when the second corner was cancelled.
    if (!made && got != kInputCancel && got != kInputEmpty && got <= 0) CommandFailedFlag() = 1;
    if (switched) {
        if (InputShouldEchoPrompts()) ConsolePrint(T225(5, "Back to model space.\n"));
        static_cast<void>(ModelViewportActivate());
    }
    ViewportsChainAll();
    return made;
}

// ---- Tiled viewports ------------------------------------------------------------------------------------

namespace {

const char* T240(int item, const char* fallback) {
    return MsgTextOr(kTiledViewportsGroup, item, fallback);
}

// The configuration names of the viewport table, once each.
void ListConfigurations() {
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableViewport);
    ConsolePrint(T240(12, "Saved viewport configurations:\n"));
    std::vector<std::string> names;
    // Without a table handle the loop does not run, and the list ends with the "none" line.
    const int max = h ? LegacyTableMaxIndex(h) : -1;
    for (int i = 0; i <= max; ++i) {
        LegacyTableEntry entry{};
        // Records with flag 0x80 and names that start with a star are passed over.
        // TiledViewportsCommand refuses star names too, so the list offers none that it would turn
        // down.
        if (LegacyTableFetchAltInTables(h, i, &entry) != 0 || (entry.flags & 0x80) || entry.name[0] == '*')
            continue;
        // Several records can carry the same configuration name, so a name is added only when it
        // is not there yet; the names keep the order of the table.
        if (std::find(names.begin(), names.end(), entry.name) == names.end()) names.push_back(entry.name);
    }
    for (const std::string& n : names) ConsolePrint("  %s\n", n.c_str());
    if (names.empty()) ConsolePrint(T240(13, "  none\n"));
}

// Counts up from the highest number, not from the length of the list, so a gap cannot lead to a
// number already in use: 1, 2 and 5 give 6, and an empty list gives 1.
int NextViewportNumber() {
    int number = 0;
    for (Viewport* v = ViewportListHead; v; v = v->next) number = std::max<int>(number, v->number);
    return number + 1;
}

// A new tiled viewport, a copy of the current one over the screen fraction → it, or null.
Viewport* TiledCopy(double x0, double y0, double x1, double y1) {
    Viewport* const saved = CurrentViewport;
    Viewport* c = ViewportCreate();
    if (!c) return nullptr;
    c->number = static_cast<std::int16_t>(NextViewportNumber());
    if (ViewportWordsCreateFor(c) != 0) {
        // ViewportDelete removes the current viewport, so the half-made copy has to be current for
        // this call. The saved pointer is put back before null is returned.
        CurrentViewport = c;
        static_cast<void>(ViewportDelete());
        CurrentViewport = saved;
        return nullptr;
    }
    c->cornerX0 = x0;
    c->cornerY0 = y0;
    c->cornerX1 = x1;
    c->cornerY1 = y1;
    // The corner fractions have to be set before this point, since the limits are worked out for
    // the new viewport while it is current.
    CurrentViewport = c;
    static_cast<void>(ViewportScreenLimits(1, 0));
    CurrentViewport = saved;
    return c;
}

// Leaves the head of the list as the current viewport, so a caller that wants another one must set
// it again, as TiledViewportsSplit does. The driver's clearScreen is optional and is skipped when
// null.
void LayoutAgain() {
    CurrentViewport = ViewportListHead;
    ViewportsChainAll();
    if (DisplayDriver().clearScreen) DisplayDriver().clearScreen();
    ViewportsRecomputeAll();
}

}  // namespace

// On 0 the typed text still waits in the input state with its pending mark set; the caller copies
// the line and then clears the mark. An empty answer is allowed only when listing is non-zero.
int ViewportConfigNameAsk(const char* prompt, int /*tableOption*/, int listing) {
    for (;;) {
        InputRequest r{};
        r.flags = kInputKeywords | kInputAnyText | kInputCallerPrompt | (listing ? kInputAllowEmpty : 0);
        r.keywords = T240(11, "?");
        r.prompt = prompt;
        const int got = InputGetOption(&r);
        if (got == 1) {
            InputStateGet().inputPending = 0;
            ListConfigurations();
            continue;
        }
        if (got == kInputText) return 0;
        return got;
    }
}

int TiledViewportsSplit(int n, int horizontal) {
    Viewport* v = CurrentViewport;
    if (!v) return -1;
    int count = 0;
    for (Viewport* w = ViewportListHead; w; w = w->next) ++count;
    const int max = ActiveViewportMax() > 0 ? ActiveViewportMax() : kMaxViewports;
    // The current viewport becomes one of the n parts, so only n - 1 new ones count against the
    // limit: 3 in the list and n = 4 make 6.
    if (count + n - 1 > max) {
        ConsolePrint(T240(14, "There is no room for %d more viewports.\n"), n - 1);
        return -1;
    }
    const double x0 = v->cornerX0, y0 = v->cornerY0, x1 = v->cornerX1, y1 = v->cornerY1;
    int made = 0;
    // The copies take the upper right, lower left and lower right quarters, and the current
    // viewport keeps the upper left. Over the whole screen mx and my are 0.5, so it ends with x 0
    // to 0.5 and y 0.5 to 1.
    if (n == 4) {
        const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        made += TiledCopy(mx, my, x1, y1) != nullptr;
        made += TiledCopy(x0, y0, mx, my) != nullptr;
        made += TiledCopy(mx, y0, x1, my) != nullptr;
        v->cornerX1 = mx;
        v->cornerY0 = my;
    } else {
        for (int i = 1; i < n; ++i) {
            if (horizontal) {
                // Rows are counted down from the top: for y 0 to 1 and n = 2 the copy at i = 1
                // covers 0 to 0.5, and the current viewport keeps 0.5 to 1.
                const double b = y1 - (y1 - y0) * (i + 1) / n, t = y1 - (y1 - y0) * i / n;
                made += TiledCopy(x0, b, x1, t) != nullptr;
            } else {
                // Columns are counted from the left: for x 0 to 1 and n = 2 the copy at i = 1
                // covers 0.5 to 1, and the current viewport keeps 0 to 0.5.
                const double l = x0 + (x1 - x0) * i / n, r = x0 + (x1 - x0) * (i + 1) / n;
                made += TiledCopy(l, y0, r, y1) != nullptr;
            }
        }
        if (horizontal) {
            v->cornerY0 = y1 - (y1 - y0) / n;
        } else {
            v->cornerX1 = x0 + (x1 - x0) / n;
        }
    }
    // The split viewport is measured again because its own corners moved. It is made current once
    // more after LayoutAgain, which leaves the list head current.
    CurrentViewport = v;
    static_cast<void>(ViewportScreenLimits(0, 0));
    LayoutAgain();
    CurrentViewport = v;
    return made;
}

void TiledViewportsCommand() {
    if (LayoutModeWord() == 0) {
        ConsolePrint(T240(1, "VIEWPORTS works on the tiled viewports (LAYOUTMODE 1).\n"));
        return;
    }
    ConsolePrint(T240(2, "Tiled viewports.\n"));
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = T240(3, "Save Restore Delete Join SIngle ? 2 3 4");
    r.prompt = T240(4, "Viewport configuration [Save/Restore/Delete/Join/SIngle/?/2/3/4] <3>: ");
    int option = InputGetOption(&r);
    // An empty answer takes the default shown in the prompt: the word 3 is the eighth keyword.
    if (option == kInputEmpty) option = 8;
    switch (option) {
        case 1:
        case 2:
        case 3: {
            const char* prompts[3] = {T240(5, "Name to save the configuration under (or ?): "),
                                      T240(6, "Configuration to restore (or ?): "),
                                      T240(7, "Configuration to delete (or ?): ")};
            if (ViewportConfigNameAsk(prompts[option - 1], option, 0) != 0) return;
            std::string name = InputStateGet().line;
            InputStateGet().inputPending = 0;
            // Upper case makes a name the same however it was typed. The cast to unsigned char is
            // needed because toupper is undefined for negative values other than EOF.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name.empty() || name[0] == '*') {
                ConsolePrint(T240(8, "%s is not a configuration name.\n"), name.c_str());
                return;
            }
            if (option == 1) {
                // The name is erased first, so that a save under an existing name replaces that
                // configuration instead of adding to it.
                ViewportTableEraseName(name.c_str());
                Viewport* const saved = CurrentViewport;
                static_cast<void>(ViewportsApplyAll(name.c_str()));
                CurrentViewport = saved;
            } else if (!ViewportTableHasName(name.c_str())) {
                ConsolePrint(T240(9, "There is no configuration %s.\n"), name.c_str());
            } else if (option == 2) {
                UndoRecordViews(0);
                // Only a successful restore lays the screen out again, after which the head of the
                // list is the current viewport.
                if (ViewportsFromTable(name.c_str())) LayoutAgain();
            } else {
                ViewportTableEraseName(name.c_str());
            }
            return;
        }
        case 4:
            ConsolePrint(T240(15, "Joining viewports is not available.\n"));
            return;
        case 5: {
            // One viewport: the current one over the whole screen.
            UndoRecordViews(0);
            Viewport* const keep = CurrentViewport;
            Viewport* v = ViewportListHead;
            while (v) {
                // The link is read before the viewport is deleted, since v cannot be used
                // afterwards. The overall paper view is spared even when it is in the list, and
                // each doomed viewport is made current because the closing calls take no argument.
                Viewport* next = v->next;
                if (v != keep && v != &OverallPaperView) {
                    CurrentViewport = v;
                    ViewportWordsClose();
                    DisplayListFileClose();
                    static_cast<void>(ViewportDelete());
                }
                v = next;
            }
            CurrentViewport = keep;
            keep->cornerX0 = keep->cornerY0 = 0.0;
            keep->cornerX1 = keep->cornerY1 = 1.0;
            static_cast<void>(ViewportScreenLimits(0, 0));
            LayoutAgain();
            return;
        }
        case 6:
            ListConfigurations();
            return;
        case 7:
        case 8:
        case 9: {
            int horizontal = 0;
            // The option 4 is a grid and has no direction, so only 2 and 3 ask for one. An empty
            // answer means vertical; a cancel returns before the undo record, with nothing
            // changed.
            if (option != 9) {
                InputRequest o{};
                o.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
                o.keywords = T240(10, "Horizontal Vertical");
                o.prompt = T240(16, "Horizontal or Vertical <Vertical>: ");
                const int how = InputGetOption(&o);
                if (how == kInputCancel) return;
                horizontal = how == 1;
            }
            UndoRecordViews(0);
            // Keyword positions 7, 8 and 9 become 2, 3 and 4 parts.
            static_cast<void>(TiledViewportsSplit(option - 5, horizontal));
            return;
        }
        default:
            return;
    }
}

// ---- Setting changes ------------------------------------------------------------------------------------

namespace {

char g_lastName[64] = "";
// The fixed names settings 64, 65 and 77 store before their refresh. Ours.
constexpr const char* kSettingFixedNames[3] = {"*UCS", "*VIEW", "*STYLE"};

void RefreshRedraw() {
    RedrawAllViewports();
}
void RefreshGrid() {
    // The mark is cleared in each viewport before the redraw, so that no viewport still counts its
    // grid as shown.
    for (Viewport* v = ViewportListHead; v; v = v->next) v->gridShown = 0;
    RedrawAllViewports();
}
// Without a header copy the regeneration counts as allowed. With a header value of 0 only the
// redraw runs.
void RefreshRegenIfAllowed() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy || copy->values[kHeaderPosRegenAllowed] != 0) RegenAllViewports();
    RedrawAllViewports();
}

struct SettingRefresh {
    int setting;
    void (*refresh)();
    int fixedName;  // index into kSettingFixedNames, -1 none
};
// A setting that reaches SettingChangedDispatch without a row here ends in FatalReport, so a new
// setting needs its row first. The last column picks the stored name: 64 takes "*UCS", 65 "*VIEW"
// and 77 "*STYLE".
constexpr SettingRefresh kSettingRefreshes[] = {
    {3, &RefreshRedraw, -1},          {4, &RefreshRedraw, -1},  {6, &RefreshRedraw, -1},
    {8, &RefreshRedraw, -1},          {9, &RefreshGrid, -1},    {10, &RefreshGrid, -1},
    {20, &RefreshRedraw, -1},         {29, &RefreshRedraw, -1}, {35, &RefreshGrid, -1},
    {36, &RefreshRedraw, -1},         {53, &RefreshRedraw, -1}, {62, &RefreshRedraw, -1},
    {63, &RefreshRedraw, -1},         {64, &RefreshRedraw, 0},  {65, &RefreshRedraw, 1},
    {66, &RefreshRegenIfAllowed, -1}, {72, &RefreshRedraw, -1}, {77, &RefreshRedraw, 2},
};

}  // namespace

void SettingChangedDispatch(int setting) {
    for (const SettingRefresh& row : kSettingRefreshes) {
        if (row.setting != setting) continue;
        // The name is stored before the refresh runs, so SettingLastName already gives the new one
        // during it. Settings without a fixed name leave the old name in place.
        if (row.fixedName >= 0)
            std::snprintf(g_lastName, sizeof g_lastName, "%s", kSettingFixedNames[row.fixedName]);
        row.refresh();
        return;
    }
    FatalReport("%s(%d): no refresh for setting %d", __FILE__, __LINE__, setting);
}

// Returns the shared buffer itself, not a copy: the text is empty until a setting with a fixed
// name is dispatched, and the next such setting overwrites it.
const char* SettingLastName() {
    return g_lastName;
}

void SelectCommand() {
    if (SelectObjectsEx(1, nullptr, kSelectOptions) > 0) PreviousSelectionUnhighlight(1);
}

void EraseCommand() {
    static_cast<void>(EraseSelection());
}

void UneraseLastErased() {
    SelectionSet* last = LastEraseSet();
    if (!last || SelSetIsClosed(last) || SelSetIsEmpty(last)) {
        CommandFailedFlag() = 1;
        return;
    }
    SelectionMember m;
    bool viewsRecorded = false, recreated = false;
    // The slot starts at -1, before the first member, and SelSetNext moves it on until it returns
    // non-zero.
    for (std::int32_t slot = -1; SelSetNext(last, &slot, &m) == 0;) {
        if (!UneraseOne(m.entity)) continue;
        // A paper-space viewport comes back with its record and its display viewport.
        if (EntityLoadById(m.entity) == 0 && EntityRecord().TypeCode == kTypeCodeViewport &&
            EntityRecord().ViewportIndex > 0) {
            const int number = EntityRecord().ViewportIndex;
            ViewportRecord rec{};
            if (ViewportRecordFetchPlain(number, &rec) == 0) {
                // Clears the top bit and keeps the other seven: 0x81 becomes 0x01.
                rec.flags = static_cast<std::uint8_t>(rec.flags & kViewportRecordUneraseMask);
                ViewportRecordStore(number, rec);
            }
            // The views are recorded once for the whole command, however many viewports come back.
            if (!viewsRecorded) {
                UndoRecordViews(0);
                viewsRecorded = true;
            }
            bool shown = false;
            for (Viewport* v = ViewportListHead; v; v = v->next) shown = shown || v->number == number;
            // A display viewport is built only when none in the list has this number; otherwise
            // the same paper viewport would be there twice.
            if (!shown && ViewportFromEntity(ActiveViewportMax() > 0 ? ActiveViewportMax() : kMaxViewports))
                recreated = true;
        }
        EntityRedraw(m.entity);
    }
    // Regenerating and chaining wait until the loop is over, so several viewports brought back
    // cost one pass.
    if (recreated) {
        static_cast<void>(RegenMarkedViewports());
        ViewportsChainAll();
    }
    IgnoreResult(CurrentObjectRelease());
    // The set becomes the previous selection; the last erase is empty again.
    SelectionSet* previous = SelectionPreviousSet();
    if (previous) {
        // The previous set has to be open and emptied before the copy. The last-erase set is
        // cleared only after it, or there would be nothing left to copy; a second call in a row
        // then finds an empty set and sets the failed flag.
        if (SelSetIsClosed(previous)) static_cast<void>(SelSetCreate(previous));
        SelSetFreeRestore(previous, 0);
        SelSetCopy(previous, last);
    }
    LastEraseSetClear();
}

void ApplicationCommand() {
    ConsolePrint(T483(1, "Applications.\n"));
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = T483(2, "Load Unload List Test");
    r.prompt = T483(14, "Application option [Load/Unload/List/Test]: ");
    // The options count from 3: load, unload, listings, class test.
    const int got = InputGetOption(&r);
    // Load, the first keyword, becomes 3 and Test, the fourth, becomes 6. Zero and negative
    // results pass unchanged and end in the default case.
    const int option = got > 0 ? got + 2 : got;
    std::string name;
    switch (option) {
        case 3: {
            char file[kPathMax] = "";
            int flags = 4;
            if (InputFileName(T483(4, "Load application"), "", file, sizeof file, &flags,
                              T483(3, "Application to load"), kApplicationExtension) != 0)
                return;
            InputStateGet().inputPending = 0;
            char found[kPathMax] = "";
            // The file has to be found and then loaded; if either step fails, control falls
            // through to the message, which shows the name as entered and not the path found.
            if (PathSearch(kPathQuiet, file, kApplicationExtension, nullptr, nullptr, found, nullptr) ==
                    kPathDone &&
                PluginLoad(ModuleTableGet(), found, 1) == 1)
                return;
            ConsolePrint(T483(13, "The application %s could not be loaded.\n"), file);
            return;
        }
        case 4:
            if (ReadName(T483(10, "Application to unload: "), &name) != 0) return;
            // The extension is added to the typed name for both the lookup and the unload, so
            // "tools" is looked up as "tools.so". Both table pointers are tested before the
            // lookup.
            if (ModuleTableGet() && ModuleTableGet()->Modules() &&
                ModuleTableGet()->Modules()->FindText((name + kApplicationExtension).c_str())) {
                ModuleTableGet()->Unload((name + kApplicationExtension).c_str());
                ConsolePrint(T483(11, "The application %s was unloaded.\n"), name.c_str());
            } else {
                ConsolePrint(T483(12, "The application %s is not loaded.\n"), name.c_str());
            }
            return;
        case 5: {
            // The listings of the programming interfaces: the number of loaded applications here.
            Dictionary* modules = ModuleTableGet() ? ModuleTableGet()->Modules() : nullptr;
            ConsolePrint(T483(5, "Loaded applications: %d\n"),
                         modules ? static_cast<int>(modules->Count()) : 0);
            return;
        }
        case 6:
            if (ReadName(T483(7, "Class name: "), &name) != 0) return;
            if (ClassTableGet() && ClassTableGet()->FindText(name.c_str())) {
                ConsolePrint(T483(8, "The class %s is registered.\n"), name.c_str());
            } else {
                ConsolePrint(T483(9, "The class %s is not registered.\n"), name.c_str());
            }
            return;
        default:
            return;
    }
}

void PlanViewWarning() {
    // Stays silent when prompts are not echoed or no viewport is current. Otherwise the view
    // direction is compared with (0, 0, 1), the direction of a view straight from above.
    if (!InputShouldEchoPrompts() || !CurrentViewport) return;
    const Vector3& d = CurrentViewport->viewDirection();
    const double direction[3] = {d.x, d.y, d.z};
    const double normal[3] = {0.0, 0.0, 1.0};
    if (!PointsCoincideRel(direction, normal))
        ConsolePrint(
            MsgTextOr(kPlanViewGroup, 1, "The view is not the plan view of the coordinate system.\n"));
}

// Each pass turns one or two source characters into one record character. "^C;a" gives the bytes
// 3, line end and "a", then "$?", and returns 4. A null source is read as empty text and gives
// just "$?" and 0.
int MacroTextExpand(const char* source, char* record) {
    int used = 0, length = 0;
    const char* s = source ? source : "";
    while (s[used]) {
        char token[2];
        int tokenChars = 1, tokenLength = 1;
        const char c = s[used];
        // Keeping the low five bits gives the control character for upper and lower case alike:
        // "C" is 0x43 and "c" is 0x63, and both give 3. A "^" at the very end has no partner and
        // is copied as it stands.
        if (c == '^' && s[used + 1]) {
            token[0] = static_cast<char>(s[used + 1] & 0x1F);
            tokenChars = 2;
        } else if (c == ';') {
            token[0] = '\n';
        } else if (c == '\\') {
            token[0] = '\x01';
        } else {
            token[0] = c;
        }
        // Exactly 236 characters still fit; one more replaces the whole record with the overflow
        // text, which has no "$?" at its end. The count returned then is less than the source
        // length.
        if (length + tokenLength > kMacroRecordChars) {
            std::snprintf(record, kMacroRecordSize, "%s", kMacroOverflowText);
            return used;
        }
        std::memcpy(record + length, token, static_cast<std::size_t>(tokenLength));
        length += tokenLength;
        used += tokenChars;
    }
    // The three bytes written here are the ones that kMacroRecordSize adds to kMacroRecordChars,
    // so a full record still ends inside the buffer.
    record[length] = '$';
    record[length + 1] = '?';
    record[length + 2] = '\0';
    return used;
}

}  // namespace drafter
