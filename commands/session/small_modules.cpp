// Small command modules (small_modules.h).
#include "commands/session/small_modules.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "display/entity_redraw.h"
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

}  // namespace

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
