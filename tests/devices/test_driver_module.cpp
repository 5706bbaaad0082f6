// A driver module for the tests: a plotter driver of two models under the dash rule, run in the driver host,
// with a window-side part whose start and stop count their calls.
#include "devices/driver_modules.h"

namespace {

int g_operations = 0;

int FirstEntry(int operation, void*) {
    ++g_operations;
    return operation + 1000;
}
int SecondEntry(int operation, void*) {
    return operation + 2000;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) drafter::DriverDescription DrafterDriverDescribe = [] {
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

__attribute__((visibility("default"))) int DrafterTestStarts = 0;
__attribute__((visibility("default"))) int DrafterTestStops = 0;

__attribute__((visibility("default"))) int DrafterDriverStart(const void*) {
    return ++DrafterTestStarts;
}
__attribute__((visibility("default"))) void DrafterDriverStop() {
    ++DrafterTestStops;
}
}
