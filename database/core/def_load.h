// The end of the progress display of drawing reads, and the entry that loads a dialog-definition file for
// the interpreter side.
//
// Both belong to later layers and are reached through seams with safe defaults: the application core
// makes the program-wide progress meter (ProgressMeterSet) and the window side shows the status bar's
// idle text (StatusBarIdleTextSet); the definition-language loader installs its item reader, parse step,
// final check and table release (DefLoaderInstall) and keeps its flags in the shared DefLoaderState.
//
//   if (!DefLoadChecked(dialog, OnItem, text)) ...   // 1 when the definition text was loaded
#pragma once

namespace drafter {

// ---- Progress end
// ------------------------------------------------------------------------------------------

// The program-wide progress meter (owned by the application core) and the routine that frees it.
using ProgressMeterFreeFn = void (*)(void* meter);
// Installs the meter (null clears the reference) and its free routine (null: MemFree).
void ProgressMeterSet(void* meter, ProgressMeterFreeFn freeMeter);
void* ProgressMeterGet();

// Shows the idle text in the main frame's status bar (a window-side seam; nothing until installed).
using StatusBarIdleTextFn = void (*)();
StatusBarIdleTextFn StatusBarIdleTextSet(StatusBarIdleTextFn show);  // returns the previous one
void StatusBarIdleText();

// With a meter: the status bar shows its idle text again and the meter is freed; the reference is cleared
// either way.
void ProgressEnd();

// ---- Definition-file load
// -----------------------------------------------------------------------------------

// The loader's end marker among definition items.
constexpr int kDefItemEnd = -1;

// Called by the loader for what it loads; stored by DefLoad.
using DefLoadCallback = int (*)(void* data);

// The loader's state, shared with the loader itself.
struct DefLoaderState {
    void* pending = nullptr;  // a pending buffer (a front-function block), freed by DefLoadReset
    int initialised = 0;
    int ready = 0;
    DefLoadCallback callback = nullptr;
};
DefLoaderState& DefLoaderStateGet();

// The loader's operations. Defaults: no items (the end marker at once), a parse step that answers 0, a
// final check that answers 0, a table release that does nothing.
struct DefLoaderHooks {
    int (*itemRead)();             // the next definition item; kDefItemEnd at the end
    int (*parseStep)(void* data);  // runs over the loader's fixed tables; 1 when it parsed
    int (*finalCheck)();           // non-zero: the load is complete
    void (*tablesFree)();          // frees the definition-language symbol tables
};
// Installs the hooks (null members, or a null record, restore the defaults).
void DefLoaderInstall(const DefLoaderHooks* hooks);

// Frees the definition-language symbol tables through the installed loader.
void DefTablesFree();

// Frees the pending buffer (clearing its reference), reads items up to the end marker, frees the symbol
// tables, marks the loader initialised and answers the last item read.
int DefLoadReset();

// Stores the callback; initialises the loader as DefLoadReset when it is not yet; runs the parse step
// with data. 0 when the step does not answer 1; otherwise 1 when the loader is initialised, its ready flag
// is set or its final check answers yes; else 0.
int DefLoad(DefLoadCallback callback, void* data);

// An object that checks a loaded definition itself (non-zero: accepted).
class DefLoadCheck {
public:
    virtual int DefLoadAccept() = 0;

protected:
    ~DefLoadCheck() = default;
};
// DefLoad; 0 stays 0; otherwise the object's check decides, or 1 without an object.
int DefLoadChecked(DefLoadCheck* object, DefLoadCallback callback, void* data);

}  // namespace drafter
