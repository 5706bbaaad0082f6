// Alerts, the question box, the module's block list, the transform helper and the configuration stream run.
#include "commands/dialogs/alerts.h"

#include <cmath>
#include <cstring>

#include "commands/common/unit_file.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/matrix.h"
#include "geometry/view_services.h"

namespace drafter {
namespace {

std::uint16_t g_settings = 0;
std::int16_t g_busy = 0;
AlertServices g_services;
StreamRunReader g_reader;
// Head of a linked list, newest block first; the first bytes of a block hold the pointer to the
// next, null in the last.
void* g_blocks = nullptr;
std::uint8_t g_configRecord[kStreamRunConfigLength];

// The box of the application core; without it the text on the console and the box's default.
int Ask(int flag, const char* text) {
    if (g_services.messageBoxAsk) return g_services.messageBoxAsk(flag, text);
    ConsolePrint("%s\n", text);
    // Without a box an alert counts as acknowledged (1) and a question as answered no (0).
    return flag ? 0 : 1;
}

void ConfigFlushNow() {
    if (g_services.configFlush) (void)g_services.configFlush();
}

}  // namespace

std::uint16_t& AlertSettings() {
    return g_settings;
}

std::int16_t& AlertBusy() {
    return g_busy;
}

// Replaces the whole set, so a member left null switches that service off. The returned set lets a
// caller put the former one back.
AlertServices AlertServicesInstall(const AlertServices& services) {
    const AlertServices previous = g_services;
    g_services = services;
    return previous;
}

// ---- Alerts and questions -----------------------------------------------------------------------------------

int ShowAlert(const char* text) {
    if (!text) text = "";
    // The flag only marks that an alert is up: a second alert while one is shown still shows.
    g_busy = 1;
    int result;
    if (g_settings & kAlertLoggingMode)
        result = ErrorLogf(kAlertLogFormat, text);
    else
        result = Ask(0, text);
    g_busy = 0;
    return result;
}

int ShowAlertForward(const char* text) {
    return ShowAlert(text);
}

int ShowQuestion(const char* text) {
    g_busy = 1;
    const int answer = Ask(1, text ? text : "");
    g_busy = 0;
    // Any answer of the box other than 1 counts as no.
    return answer == 1 ? 1 : 0;
}

// ---- Hooks and helpers ---------------------------------------------------------------------------------------

void SessionStartHook() {}

void StreamRunHook() {}

int AlwaysTrue() {
    return 1;
}

// The link lies inside the block handed out: callers must count its sizeof(void*) bytes in size
// and never write over them, or PoolListFree and PoolListCount lose the rest of the list.
void* PoolListAlloc(std::size_t size) {
    // A smaller block could not hold the link.
    if (size < sizeof(void*)) size = sizeof(void*);
    void* block = MemAlloc(size);
    if (!block) return nullptr;
    std::memcpy(block, &g_blocks, sizeof g_blocks);
    g_blocks = block;
    return block;
}

void PoolListFree() {
    void* block = g_blocks;
    while (block) {
        // The link is read before the block is freed, as it is gone afterwards.
        void* next = nullptr;
        std::memcpy(&next, block, sizeof next);
        MemFree(block);
        block = next;
    }
    // Makes a second call harmless and lets the list start afresh; pointers from PoolListAlloc are
    // invalid from here on.
    g_blocks = nullptr;
}

int PoolListCount() {
    int count = 0;
    // The copy loads the link of the current block over the loop variable itself, so the loop
    // needs no other step.
    for (void* block = g_blocks; block; ++count) std::memcpy(&block, block, sizeof block);
    return count;
}

void TransformThenMultiply(const TransformDescription* description, const double* matrix, double* out) {
    // A null description stands for the default one.
    const TransformDescription d = description ? *description : TransformDescription{};
    const double c = std::cos(d.angle), s = std::sin(d.angle);
    // T x R x S in one: the rotation's columns scaled, the move in the last column.
    const double built[16] = {c * d.scale, -s * d.scale, 0.0,     d.base[0],  //
                              s * d.scale, c * d.scale,  0.0,     d.base[1],  //
                              0.0,         0.0,          d.scale, d.base[2],  //
                              0.0,         0.0,          0.0,     1.0};
    Multiply44(matrix, built, out);
}

// ---- The configuration stream run -------------------------------------------------------------------------

StreamRunReader StreamRunReaderSet(const StreamRunReader& reader) {
    const StreamRunReader previous = g_reader;
    g_reader = reader;
    return previous;
}

// The buffer is static and refilled at the start of every ConfigBlockStreamRun, so its contents
// hold until the next run.
std::uint8_t* StreamRunConfigRecord() {
    return g_configRecord;
}

int ConfigBlockStreamRun(int value, int run) {
    // Cleared first so that without a loader the record reads as zeros, not as the previous run's.
    std::memset(g_configRecord, 0, sizeof g_configRecord);
    if (g_services.configBlockLoad)
        (void)g_services.configBlockLoad(kStreamRunConfigId, g_configRecord, kStreamRunConfigLength);
    // A reader without streamUsable counts as an unusable stream, so nothing is read before
    // StreamRunReaderSet was given one.
    if (!g_reader.streamUsable || !g_reader.streamUsable()) {
        const char* name = g_reader.streamName ? g_reader.streamName() : nullptr;
        ConsolePrint(MsgTextOr(kStreamRunGroup, kStreamRunUnusable, "The file %s cannot be read.\n"),
                     name ? name : "");
        ConfigFlushNow();
        return 0;
    }
    if (run == 0) {
        const int result = UnitNotAvailable();
        ConfigFlushNow();
        return result;
    }
    if (g_reader.headerStep) g_reader.headerStep();
    StreamRunHook();

    int result = 0;
    bool typeFive = false;
    if (g_reader.startAccepted && g_reader.startAccepted()) {
        if (g_reader.prepare) g_reader.prepare();
        if (g_reader.prepareMore) g_reader.prepareMore();
        for (;;) {
            // Asked before every item, so a long stream can be broken off. The -1 also keeps the
            // "Nothing was read." message below from printing.
            if (CheckUserBreak()) {
                MessagePrint(MsgTextOr(kStreamRunGroup, kStreamRunBreak, "The run was broken off.\n"));
                result = -1;
                break;
            }
            // Completion is tested before the next read, so the handler learns of a type-five item
            // among those already read. The run ends with the first complete item.
            if (g_reader.itemComplete && g_reader.itemComplete()) {
                result = g_reader.itemHandle ? g_reader.itemHandle(value, typeFive ? 1 : 0) : 0;
                break;
            }
            int type = 0;
            if (!g_reader.itemRead || !g_reader.itemRead(&type)) {
                result = 0;
                break;
            }
            // Stays set for the rest of the run, whatever types follow.
            if (type == kStreamRunTypeFive) typeFive = true;
        }
    }
    // Zero covers a start that was not accepted, a stream that ended early and a handler that
    // answered 0.
    if (result == 0) MessagePrint(MsgTextOr(kStreamRunGroup, kStreamRunNothing, "Nothing was read.\n"));
    // Runs after a refused start or a break as well, so it must not rely on prepare having been
    // called.
    if (g_reader.finish) g_reader.finish();
    // A type-five run returns without the configuration flush, and any non-zero result, a break's
    // -1 included, becomes kStreamRunTypeFiveResult.
    if (typeFive) return result != 0 ? kStreamRunTypeFiveResult : 0;
    ConfigFlushNow();
    return result;
}

}  // namespace drafter
