// Recovering a damaged or shifted drawing file (see recovery.h).
#include "drawingfile/recovery.h"

#include <cstring>

#include "database/stream_filer.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"

namespace drafter {

void DrawingLoadStateInit(DrawingLoadState* state, DrawingFileFiler* filer) {
    *state = DrawingLoadState{};
    for (int i = 0; i < kDrawingSentinelCount; ++i) {
        std::memcpy(state->sentinels[i].bytes, kDrawingSentinels[i], kSectionSentinelSize);
        for (std::size_t b = 0; b < kSectionSentinelSize; ++b)
            state->sentinels[i + kDrawingSentinelCount].bytes[b] =
                static_cast<std::uint8_t>(~kDrawingSentinels[i][b]);
    }
    state->filer = filer;
    PagedFile* stream = filer ? filer->Stream() : nullptr;
    if (stream) {
        StreamSeek(stream, 0, 2);
        state->fileSize = StreamTell(stream);
        StreamSeek(stream, 0, 0);
    }
}

int DrawingScanSentinels(DrawingLoadState* state, int stopAtFirst) {
    PagedFile* stream = state->filer ? state->filer->Stream() : nullptr;
    if (!stream) return 0;
    StreamSeek(stream, 0, 2);
    const long size = StreamTell(stream);
    if (size < static_cast<long>(kSectionSentinelSize)) return 0;
    int found = 0;
    std::uint8_t window[kSentinelScanWindow];
    long position = 0;
    for (int windows = 1;; ++windows) {
        if (StreamSeek(stream, position, 0) != 0) break;
        if (position != 0)
            ConsolePrint(
                MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgScanProgress, kRecoveryScanProgressText),
                position * 100 / size);
        const long want = size - position < kSentinelScanWindow ? size - position : kSentinelScanWindow;
        const long length =
            want > 0 ? static_cast<long>(StreamRead(window, 1, static_cast<std::size_t>(want), stream)) : 0;
        if (length < static_cast<long>(kSectionSentinelSize)) break;
        for (long k = 0; k + static_cast<long>(kSectionSentinelSize) <= length; ++k) {
            for (int s = 0; s < kLoadSentinelCount; ++s) {
                LoadSentinel& sentinel = state->sentinels[s];
                if (std::memcmp(window + k, sentinel.bytes, kSectionSentinelSize) != 0) continue;
                if (sentinel.position != -1)
                    ConsolePrint(MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgSentinelTwice,
                                           kRecoverySentinelTwiceText),
                                 s, position + k);
                sentinel.position = static_cast<std::int32_t>(position + k);
                found = 1;
                if (stopAtFirst) {
                    StreamSeek(stream, 0, 0);
                    return 1;
                }
            }
        }
        // Windows overlap by 15 bytes so that no sentinel is missed; a break does not stop the scan.
        position += length - static_cast<long>(kSectionSentinelSize) + 1;
        if (windows % kSentinelScanBreakEvery == 0) (void)CheckUserBreak();
    }
    ConsolePrint("%s", MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgScanEnd, kRecoveryScanEndText));
    state->scanDone = 1;
    StreamSeek(stream, 0, 0);
    return found;
}

int DrawingFileIsSectioned(PagedFile* stream) {
    if (!stream) return 0;
    DrawingFileFiler filer;
    filer.Attach(stream);
    DrawingLoadState state;
    DrawingLoadStateInit(&state, &filer);
    const int found = DrawingScanSentinels(&state, 1);
    StreamSeek(stream, 0, 0);
    filer.Attach(nullptr);
    return found;
}

}  // namespace drafter
