/*
 * Starts object paging when the settings ask for it and takes it down again. PagingSettingsLoad
 * turns the setting texts into a period and a heap limit, and AppPagingStartup later reads both to
 * decide whether paging is wanted, so the settings have to be loaded first. A start picks a free
 * file name in the private temporary directory, opens the page files and switches paging on as its
 * last step. PagingShutdown goes the other way, and the chosen name stays readable afterwards.
 */
#include "app/paging_startup.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "database/filing/page_file.h"
#include "editing/paging_trim.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace paging_startup_detail {

char g_baseName[32] = "";

// A decimal setting; false when it is absent or not a number.
bool SettingNumber(const char* name, long long* out) {
    const char* text = SettingLookup(name);
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    // Blanks after the number are accepted, other trailing text is not: "12 " gives 12, "12k"
    // gives false. On false *out keeps its old value, so callers test the result first.
    const long long value = std::strtoll(text, &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end == text || !end || *end != '\0' || errno == ERANGE) return false;
    *out = value;
    return true;
}

bool FileExists(const char* dir, const char* name) {
    char path[4096];
    // A path too long for the buffer counts as existing, so the caller passes over that number.
    // lstat does not follow links, so a dangling link also makes a name taken.
    if (std::snprintf(path, sizeof path, "%s/%s", dir, name) >= static_cast<int>(sizeof path)) return true;
    struct stat info {};
    return ::lstat(path, &info) == 0;
}

// The first "page<N>" whose two files do not exist in the directory; false when all 4096 are taken.
bool ChooseBaseName(const char* dir, char* out, std::size_t size) {
    for (int n = 0; n < kPageFileNumbers; ++n) {
        char base[32];
        std::snprintf(base, sizeof base, kPageFileNamePattern, n);
        char image[40];
        char companion[40];
        std::snprintf(image, sizeof image, "%s0", base);
        std::snprintf(companion, sizeof companion, "%s1", base);
        // One leftover file is enough to skip a number: with only "page01" present, N = 0 is
        // passed over and "page1" is tried next.
        if (FileExists(dir, image) || FileExists(dir, companion)) continue;
        std::snprintf(out, size, "%s", base);
        return true;
    }
    return false;
}

}  // namespace paging_startup_detail

using namespace paging_startup_detail;

void PagingSettingsLoad() {
    long long value = 0;
    // A period above INT_MAX becomes 0, like an absent one, instead of being cut down by the cast.
    PagingPeriod = SettingNumber(kPagingPeriodSetting, &value) && value > 0 && value <= INT_MAX
                       ? static_cast<int>(value)
                       : 0;
    // A limit that is absent, not a number or not positive means no limit.
    if (SettingNumber(kPagingHeapLimitSetting, &value) && value > 0 &&
        value < static_cast<long long>(kPagingHeapUnlimited)) {
        PagingHeapLimitSet(static_cast<std::size_t>(value));
    } else {
        PagingHeapLimitSet(kPagingHeapUnlimited);
    }
}

std::size_t PagingMinResidentFromSetting(const char* text) {
    if (!text) return kPagingMinResidentDefault;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // Looser than SettingNumber, as text after the digits is ignored: "4096k" gives 4096.
    if (end == text || errno == ERANGE || value < 0) return kPagingMinResidentDefault;
    return value == 0 ? 1 : static_cast<std::size_t>(value);
}

void AppPagingStartup() {
    PagingShortageCallbackSet(&PagingShortageReport);
    MemoryShortageHandlerSet(&PagingShortageReportKind);
    ObjectPoolCreate();
    ItemPoolCreate();
    if (PagingEnabled()) return;
    // Neither a period nor a limit is set, so the pools exist but no file is opened.
    if (PagingPeriod == 0 && PagingHeapLimit() >= kPagingHeapUnlimited) return;
    // Tracked blocks made before paging carry no header: paging can only start on an empty object heap.
    if (ObjectPool() && PoolCount(ObjectPool()) > 0) return;

    const char* dir = TempDirPrivate(nullptr);
    if (!dir || !ChooseBaseName(dir, g_baseName, sizeof g_baseName)) {
        FatalErrorExit(PagingMessageText(kPagingMessageOpenFailed), dir ? "page*" : "(no temporary folder)");
    }
    PagingShortageOpening(1);
    const int opened = PageFilesOpen(g_baseName, dir);
    PagingShortageOpening(0);
    if (!opened) FatalErrorExit(PagingMessageText(kPagingMessageOpenFailed), g_baseName);
    ResidentPageBudgetSet(kPagingResidentBudget);
    PagingMinResidentSet(PagingMinResidentFromSetting(SettingLookup(kPagingMinResidentSetting)));
    PagingCountersReset();
    PagingSuspendCount = 0;
    ObjectPagingTrimHookSet(&ObjectPagingTrim);
    // Comes last, when the files, budget, counters and trim hook are all in place.
    PagingSwitchOn();
}

void PagingShutdown() {
    ObjectPoolDestroy();
    ItemPoolDestroy();
    if (!PagingEnabled()) return;
    PagingSuspendCount = 0;
    // Paging goes off and the trim hook is cleared before the files it relies on are closed.
    PagingSwitchOff();
    ObjectPagingTrimHookSet(nullptr);
    PageFilesClose();
}

void PagingStartupInstall() {
    PagingStartupHookSet(&AppPagingStartup);
}

const char* PagingBaseName() {
    return g_baseName;
}

}  // namespace drafter
