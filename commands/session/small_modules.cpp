// Small command modules (small_modules.h).
#include "commands/session/small_modules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "commands/common/entity_prep.h"
#include "commands/view/view_regen.h"
#include "commands/view/viewport_settings.h"
#include "display/entity_redraw.h"
#include "display/regen.h"
#include "display/viewport_chain.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/selection_set.h"
#include "foundation/status.h"
#include "foundation/dictionary.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/module_table.h"
#include "foundation/object_base.h"
#include "foundation/path.h"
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

const char* T483(int item, const char* fallback) {
    return MsgTextOr(kApplicationGroup, item, fallback);
}

// A line of text read after a prompt → 0 with the text, -1 empty, -4 cancelled.
int ReadName(const char* prompt, std::string* text) {
    PromptShow(prompt, 0);
    const int got = InputReadLineStatus(0);
    if (got == 0) *text = InputStateGet().line;
    InputStateGet().inputPending = 0;
    return got;
}

// Unerases one entity → 1 when it was erased and is back.
int UneraseOne(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 1) != kStatusOk) return 0;
    int back = 0;
    if (object->IsErased()) back = DbObjectErase(object, 0) == kStatusOk ? 1 : 0;
    static_cast<void>(ObjectClose(object));
    return back;
}

const char* T225(int item, const char* fallback) {
    return MsgTextOr(kPaperViewportGroup, item, fallback);
}

// Appends a viewport entity of the number over the rectangle, its settings those of the overall paper
// view → 0, or -1.
int ViewportEntityAppend(int number, const Point3& centre, double width, double height) {
    ViewportRecordStore(number, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
    EntityNewOfType(kTypeCodeViewport);
    LegacyEntityRecord& r = EntityRecord();
    r.PaperSpace = 1;
    r.Center = centre;
    r.SpanWidth = width;
    r.SpanHeight = height;
    r.ViewportIndex = static_cast<std::int16_t>(number);
    if (EntityAppendAndDraw() != 0) return -1;
    const ObjectId id = EntityLast(1);
    if (id == kNullObjectId || EntityLoadById(id) != 0) return -1;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = &OverallPaperView;
    ViewportSettingsToList(&EntityRecord().ExtData);
    CurrentViewport = saved;
    return CurrentObjectCommit() == 0 ? 0 : -1;
}

// The overall paper viewport's own entity (number 1), made when the drawing has none yet.
int OverallEntityEnsure() {
    ViewportRecord first{};
    if (ViewportRecordFetch(1, &first) == 0 && first.entity != kNullObjectId) return 0;
    Viewport& o = OverallPaperView;
    const double height = o.viewHeight();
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
        const double left = x0 + (x1 - x0) * i / n, right = x0 + (x1 - x0) * (i + 1) / n;
        if (PaperViewportCreate(Point3(left, y0, 0), Point3(right, y1, 0)) > 0) ++made;
    }
    return made;
}

}  // namespace

int PaperViewportCreate(const Point3& corner0, const Point3& corner1) {
    const double width = std::fabs(corner1.x - corner0.x), height = std::fabs(corner1.y - corner0.y);
    if (width <= 0.0 || height <= 0.0) return 0;
    if (OverallEntityEnsure() != 0) return 0;
    const int number = std::max(ViewportRecordCount(), 2);
    const Point3 centre((corner0.x + corner1.x) / 2, (corner0.y + corner1.y) / 2, 0.0);
    if (ViewportEntityAppend(number, centre, width, height) != 0) return 0;
    ViewportRecord rec{};
    if (ViewportRecordFetch(number, &rec) != 0 || rec.entity == kNullObjectId || EntityLoadById(rec.entity) != 0)
        return 0;
    Viewport* v = ViewportFromEntity(ActiveViewportMax() > 0 ? ActiveViewportMax() : kMaxViewports);
    if (!v) return 0;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = v;
    ViewRefreshCurrentOnly();
    CurrentViewport = saved;
    return number;
}

int ViewportCreateCommand() {
    if (LayoutModeWord() != 0) {
        ConsolePrint(T225(8, "Paper-space viewports need the paper layout (LAYOUTMODE 0).\n"));
        CommandFailedFlag() = 1;
        return 0;
    }
    bool switched = false;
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
            Point3 wa{}, wb{};
            PointUcsToWorld(&a, &wa);
            PointUcsToWorld(&b, &wb);
            made = PaperViewportCreate(wa, wb) > 0 ? 1 : 0;
        }
    } else if (got == 3) {
        // Fit: one viewport over the paper view.
        Viewport& o = OverallPaperView;
        const double h = o.viewHeight() / 2, w = h * (o.aspectRatio() > 0.0 ? o.aspectRatio() : 1.0);
        made = PaperViewportCreate(Point3(o.viewCentreX - w, o.viewCentreY - h, 0),
                                   Point3(o.viewCentreX + w, o.viewCentreY + h, 0)) > 0 ? 1 : 0;
    } else if (got >= 4 && got <= 6) {
        made = SplitWindow(got - 2) > 0 ? 1 : 0;
    } else if (got > 0) {
        ConsolePrint(T225(9, "That viewport option is not available.\n"));
    }
    if (!made && got != kInputCancel && got != kInputEmpty && got <= 0) CommandFailedFlag() = 1;
    if (switched) {
        if (InputShouldEchoPrompts()) ConsolePrint(T225(5, "Back to model space.\n"));
        static_cast<void>(ModelViewportActivate());
    }
    ViewportsChainAll();
    return made;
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
    for (std::int32_t slot = -1; SelSetNext(last, &slot, &m) == 0;)
        if (UneraseOne(m.entity)) EntityRedraw(m.entity);
    // The set becomes the previous selection; the last erase is empty again.
    SelectionSet* previous = SelectionPreviousSet();
    if (previous) {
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
        if (PathSearch(kPathQuiet, file, kApplicationExtension, nullptr, nullptr, found, nullptr) == kPathDone &&
            PluginLoad(ModuleTableGet(), found, 1) == 1)
            return;
        ConsolePrint(T483(13, "The application %s could not be loaded.\n"), file);
        return;
    }
    case 4:
        if (ReadName(T483(10, "Application to unload: "), &name) != 0) return;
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
        ConsolePrint(T483(5, "Loaded applications: %d\n"), modules ? static_cast<int>(modules->Count()) : 0);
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
    if (!InputShouldEchoPrompts() || !CurrentViewport) return;
    const Vector3& d = CurrentViewport->viewDirection();
    const double direction[3] = {d.x, d.y, d.z};
    const double normal[3] = {0.0, 0.0, 1.0};
    if (!PointsCoincideRel(direction, normal))
        ConsolePrint(MsgTextOr(kPlanViewGroup, 1, "The view is not the plan view of the coordinate system.\n"));
}

int MacroTextExpand(const char* source, char* record) {
    int used = 0, length = 0;
    const char* s = source ? source : "";
    while (s[used]) {
        char token[2];
        int tokenChars = 1, tokenLength = 1;
        const char c = s[used];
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
        if (length + tokenLength > kMacroRecordChars) {
            std::snprintf(record, kMacroRecordSize, "%s", kMacroOverflowText);
            return used;
        }
        std::memcpy(record + length, token, static_cast<std::size_t>(tokenLength));
        length += tokenLength;
        used += tokenChars;
    }
    record[length] = '$';
    record[length + 1] = '?';
    record[length + 2] = '\0';
    return used;
}

}  // namespace drafter
