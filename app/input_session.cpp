// The session's side of the interactive input, in its least form.
#include "app/input_session.h"

#include "display/draw_state.h"
#include "display/viewport_chain.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

PagedFile* g_script = nullptr;
bool g_scriptSuspended = false;
// Raised when the script is suspended or stopped before its end (an unknown word, a refused command, a
// reply the readers refused); the session turns it into the run's exit status.
bool g_scriptInterrupted = false;

void ScriptClose() {
    if (g_script) StreamClose(g_script);
    g_script = nullptr;
    g_scriptSuspended = false;
}
SpaceSettingsRecord g_spaceSettings{};

}  // namespace

int ScriptFileStart(const char* name) {
    ScriptClose();
    g_script = name ? StreamOpen(name, "rb") : nullptr;
    g_scriptSuspended = false;
    g_scriptInterrupted = false;
    return g_script ? 0 : -1;
}

void ScriptFileControl(int control) {
    switch (control) {
        case kScriptSuspend:
            if (g_script && !g_scriptSuspended) g_scriptInterrupted = true;
            g_scriptSuspended = true;
            break;
        case kScriptStop:
            if (g_script) g_scriptInterrupted = true;
            ScriptClose();
            break;
        case kScriptResume:
            g_scriptSuspended = false;
            break;
        default:
            break;
    }
}

int ScriptIsRunning() {
    return g_script && !g_scriptSuspended ? 1 : 0;
}

int ScriptReadChar() {
    if (!ScriptIsRunning()) return -1;
    const int c = StreamGetChar(g_script);
    // The end of the script stops it without counting as an interruption.
    if (c < 0) ScriptClose();
    return c < 0 ? -1 : c;
}

int ScriptPeekChar() {
    if (!ScriptIsRunning()) return -1;
    const long at = StreamTell(g_script);
    const int c = StreamGetChar(g_script);
    if (c >= 0) StreamSeek(g_script, at, 0);
    return c < 0 ? -1 : c;
}

int ScriptReadLine(char* out, int size) {
    int n = 0;
    if (size > 0) out[0] = '\0';
    if (!ScriptIsRunning()) return -1;
    for (;;) {
        const int c = StreamGetChar(g_script);
        if (c < 0) {
            ScriptClose();
            break;
        }
        if (c == '\n') break;
        if (c == '\r') continue;
        if (n + 1 < size) out[n++] = static_cast<char>(c);
    }
    if (size > 0) out[n] = '\0';
    return n;
}

int ScriptWasInterrupted() {
    return g_scriptInterrupted ? 1 : 0;
}

void ScriptInterruptedClear() {
    g_scriptInterrupted = false;
}

SpaceSettingsRecord* SpaceSettings() {
    return &g_spaceSettings;
}

void CommandEntry(int requestFlags) {
    int kind = kLineKindText;
    if (requestFlags & kEntryFlagsSingle)
        kind = kLineKindSingle;
    else if (requestFlags & kEntryFlagsWord)
        kind = kLineKindWord;
    LineRead(kind, 0);
}

// The point readers turn a typed UCS-plane vector into the current UCS through the viewport maps.
static void PointVectorUcsPlaneToUcs(const Point3* vector, Point3* out) {
    const Vector3 in{vector->x, vector->y, vector->z};
    Vector3 result{};
    VectorUcsPlaneToUcs(&in, &result);
    *out = Point3{result.x, result.y, result.z};
}

int FileNamePrompt(const char*, const char*, char*, int, int*) {
    return kFileNameDialogNone;
}

void InputSessionServicesInstall() {
    InputSessionServices services{};
    services.scriptIsRunning = &ScriptIsRunning;
    services.scriptReadChar = &ScriptReadChar;
    services.scriptFileControl = &ScriptFileControl;
    services.spaceSettings = &SpaceSettings;
    services.commandEntry = &CommandEntry;
    services.fileNamePrompt = &FileNamePrompt;
    InputSessionServicesSet(services);

    InputPointServices point{};
    point.vectorUcsPlaneToUcs = &PointVectorUcsPlaneToUcs;
    point.drawStatePush = &DrawStatePush;
    point.drawStatePop = &DrawStatePop;
    InputPointServicesSet(point);
}

}  // namespace drafter
