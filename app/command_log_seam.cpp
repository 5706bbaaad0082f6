// The command log's setting and hooks.
#include "app/command_log_seam.h"

#include <cstdio>

#include "app/application.h"
#include "app/settings.h"
#include "platform/ini.h"

namespace drafter {

namespace {

CommandLogHooks g_hooks;
int g_enabled = 0;

}  // namespace

// The whole record is replaced, so a hook left null in the new one is switched off; passing the
// returned record back restores the earlier hooks.
CommandLogHooks CommandLogHooksSet(const CommandLogHooks& hooks) {
    const CommandLogHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

CommandLogHooks CommandLogHooksGet() {
    return g_hooks;
}

int LogEnabledGet() {
    return g_enabled;
}

int LogEnabledSet(int on) {
    const int previous = g_enabled;
    g_enabled = on != 0 ? 1 : 0;
    return previous;
}

void LogSettingsLoad() {
    const char* profile = AppGet().profilePath;
    // An empty path leaves the setting as it was. Otherwise only the value 1 turns the log on: 2
    // or a missing key turns it off.
    if (profile[0] == '\0') return;
    (void)LogEnabledSet(IniReadInt(profile, kLogProfileSection, kLogProfileEnableKey, 0) == 1);
    PreferencesRecord& preferences = SessionPreferences();
    if (preferences.logFile[0] == '\0') {
        IniReadString(profile, kLogProfileSection, kLogProfileFileKey, "", preferences.logFile,
                      sizeof preferences.logFile);
    }
}

int CommandLogStartupOpen() {
    if (!LogEnabledGet() || !g_hooks.open) return 0;
    return g_hooks.open();
}

int CommandLogEndClose() {
    if (!g_hooks.isOpen || !g_hooks.isOpen()) return 0;
    // The writer's result is ignored, so a failed line end still lets the close run and only the
    // close decides the answer.
    if (g_hooks.charWrite) (void)g_hooks.charWrite('\n');
    return g_hooks.close ? g_hooks.close() : 0;
}

}  // namespace drafter
