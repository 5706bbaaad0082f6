// A driver module for the tests: a plotter driver of two models under the dash rule, run in the driver host,
// with a window-side part whose start and stop count their calls and routines for the display operation
// table's slots (plain ones, replacements, and slot 10's second replacement).
#include "devices/driver_modules.h"
#include "display/window_hooks.h"

namespace {

int g_operations = 0;

// Adds 1000 where SecondEntry adds 2000, so the result shows which entry ran: operation 5 gives
// 1005 here and 2005 there.
int FirstEntry(int operation, void*) {
    ++g_operations;
    return operation + 1000;
}
int SecondEntry(int operation, void*) {
    return operation + 2000;
}

// The bodies are empty because only the address matters: the variants share one signature, and a
// table slot is told apart by which one it points to.
void ListVectorPlain(int, int, int, int, int, int, int) {}
void ListVectorReplaced(int, int, int, int, int, int, int) {}
void ListVectorChosen(int, int, int, int, int, int, int) {}
void LinePlain(int, int, int, int, int, int, int, int) {}
void LineReplaced(int, int, int, int, int, int, int, int) {}
void PlacePlain(int, int, int, int, int, int*, int*) {}
int WindowValuePlain() {
    return 22;
}
int WindowPlain(int) {
    return 18;
}
void* ViewportPlain(int) {
    return nullptr;
}
int PullDownPlain(int, int) {
    return 26;
}
int ScreenPlain() {
    return 1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) drafter::DriverDescription DrafterDriverDescribe = [] {
    // The value-initialisation matters: the copy loops below stop before the terminating zero, so
    // the names and model text end only because the rest of each array is already zero.
    drafter::DriverDescription d{};
    const char* const names[] = {"Test plotter", "Test printer"};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; names[i][k]; ++k) d.modelNames[i][k] = names[i][k];
    d.firstEntry = &FirstEntry;
    d.secondEntry = &SecondEntry;
    d.flags = drafter::kDriverFlagDashRule;
    d.deviceClass = drafter::kDriverClassFurther;
    const char model[] = "TP-100";
    for (int k = 0; model[k]; ++k) d.modelText[k] = model[k];
    d.hostKind = 3;
    return d;
}();

__attribute__((visibility("default"))) drafter::WindowHooks DrafterDriverSlots[3] = {};
// Runs when the module is loaded, for its side effect of filling the tables. It must stay below
// DrafterDriverSlots, since initialisers in one source file run in order of definition.
__attribute__((visibility("default"))) int DrafterTestSlotsReady = [] {
    DrafterDriverSlots[0].listVector = &ListVectorPlain;
    DrafterDriverSlots[0].line = &LinePlain;
    DrafterDriverSlots[0].place = &PlacePlain;
    DrafterDriverSlots[0].windowValue = &WindowValuePlain;
    DrafterDriverSlots[0].window = &WindowPlain;
    DrafterDriverSlots[0].viewport = &ViewportPlain;
    DrafterDriverSlots[0].pullDownHitTest = &PullDownPlain;
    DrafterDriverSlots[0].refreshSteps[0] = &ScreenPlain;
    // Entries 1 and 2 are sparse: members not assigned here keep what the empty braces gave them.
    DrafterDriverSlots[1].listVector = &ListVectorReplaced;
    DrafterDriverSlots[1].line = &LineReplaced;
    DrafterDriverSlots[2].listVector = &ListVectorChosen;
    return 1;
}();

__attribute__((visibility("default"))) int DrafterTestStarts = 0;
__attribute__((visibility("default"))) int DrafterTestStops = 0;

// Returns the running count, which stopping does not reset: start, stop, start returns 1 and then
// 2.
__attribute__((visibility("default"))) int DrafterDriverStart(const void*) {
    return ++DrafterTestStarts;
}
__attribute__((visibility("default"))) void DrafterDriverStop() {
    ++DrafterTestStops;
}
}
