// Alerts, a question box, small hooks and helpers, and the configuration stream run (message group 75).
//
// ShowAlert is the alert of the whole program: a message box, or in logging mode (bit 4 of the alert
// settings word) a line of the error log; ShowQuestion asks yes or no:
//
//     ShowAlert("The file cannot be read.");
//     if (ShowQuestion("Replace it?")) ...
//
// The message box and the configuration blocks belong to the application core, reached through the record
// AlertServicesInstall sets (the program's start-up installs it). Without a box the text goes to the
// console and the box's default is taken (OK for an alert, No for a question).
//
// ConfigBlockStreamRun runs the item reader over the current input stream with the tablet and screen-menu
// configuration (configuration block 3) loaded. The reader's steps are a hook record (StreamRunReaderSet);
// without one the stream cannot be used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Texts and settings --------------------------------------------------------------------------------

constexpr int kStreamRunGroup = 75;
constexpr int kStreamRunUnusable = 1;  // the stream cannot be used (its file name)
constexpr int kStreamRunBreak = 2;     // a user break
constexpr int kStreamRunNothing = 3;   // the run gave nothing

// The alert settings word; the bit that sends alerts to the error log.
constexpr std::uint16_t kAlertLoggingMode = 4;
std::uint16_t& AlertSettings();
// The busy flag: 1 while an alert or question is shown.
std::int16_t& AlertBusy();
// The line format of an alert in the error log.
inline constexpr const char* kAlertLogFormat = "%s\n";

// ---- Services of the application core ----------------------------------------------------------------------

struct AlertServices {
    int (*messageBoxAsk)(int flag, const char* text) = nullptr;  // flag 1 yes/no → 1 yes or OK
    int (*configBlockLoad)(int id, void* buffer, int length) = nullptr;
    int (*configFlush)() = nullptr;
};
// Installs the record (copied) → the previous one.
AlertServices AlertServicesInstall(const AlertServices& services);

// ---- Alerts and questions -----------------------------------------------------------------------------------

// Shows text (see above) → the box's answer (1 for OK), or the error log's result in logging mode. An alert
// shown while another is up still shows.
int ShowAlert(const char* text);
int ShowAlertForward(const char* text);
// Asks text with Yes and No → 1 for yes.
int ShowQuestion(const char* text);

// ---- Hooks and helpers ---------------------------------------------------------------------------------------

void SessionStartHook();
void StreamRunHook();
int AlwaysTrue();

// The module's block list: each block's first word links to the next. PoolListAlloc adds a block of size
// bytes (at least a pointer) at the front → its address, null without memory; PoolListFree frees them all.
void* PoolListAlloc(std::size_t size);
void PoolListFree();
// The number of blocks on the list.
int PoolListCount();

// A move, a rotation about the z axis (radians) and a uniform scale: the matrix is T x R x S.
struct TransformDescription {
    double base[3] = {0.0, 0.0, 0.0};
    double angle = 0.0;
    double scale = 1.0;
};
// out (sixteen row-major doubles) = matrix x the matrix of the description.
void TransformThenMultiply(const TransformDescription* description, const double* matrix, double* out);

// ---- The configuration stream run -------------------------------------------------------------------------

// The configuration block the run loads: the tablet and screen-menu settings (block 3, 1056 bytes; the ids
// and lengths are those of users' configuration files).
constexpr int kStreamRunConfigId = 3;
constexpr int kStreamRunConfigLength = 1056;
// The type code of the entity that makes the run answer 2 for a non-zero result.
constexpr int kStreamRunTypeFive = 5;
// The answer after a type-5 entity with a non-zero result.
constexpr int kStreamRunTypeFiveResult = 2;

// The steps of the item reader over the current input stream. Null members do nothing (tests answer 0).
struct StreamRunReader {
    int (*streamUsable)() = nullptr;             // the current input stream can be used
    const char* (*streamName)() = nullptr;       // its file name
    void (*headerStep)() = nullptr;              // the drawing-header step
    int (*startAccepted)() = nullptr;            // the reader accepts the stream's start
    void (*prepare)() = nullptr;                 // the first preparation step
    void (*prepareMore)() = nullptr;             // the second
    int (*itemComplete)() = nullptr;             // an item is complete
    int (*itemHandle)(int value, int typeFive) = nullptr;  // hands the item on → the run's result
    int (*itemRead)(int* entityType) = nullptr;  // reads on → 0 when nothing more can be read
    void (*finish)() = nullptr;
};
// Installs the record (copied) → the previous one.
StreamRunReader StreamRunReaderSet(const StreamRunReader& reader);
// The working record of block 3 while (and after) a run.
std::uint8_t* StreamRunConfigRecord();

// The stream run (value handed to the item handler; run 0: not available) → 0, -1 after a user break, the
// item handler's result, or 2 after a type-5 entity with a non-zero result.
int ConfigBlockStreamRun(int value, int run);

}  // namespace drafter
