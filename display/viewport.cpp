// Viewport records, the viewport list and the current viewport.
#include "display/viewport.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "database/entity/entity_access_data.h"
#include "database/tables/legacy_table.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport_chain.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "editing/viewport_sets.h"
#include "editing/viewport_words.h"
#include "entities/viewport_entity.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/input_services.h"

namespace drafter {

// Keeps the viewport records, their two linked lists and the per-viewport data hung on them: layer
// bits, history, and the display-list and word files. The operations work mainly on
// CurrentViewport, so a caller selects a record first and then calls functions that take no
// viewport argument. Creation clones the current record and links the clone, while deletion
// unlinks and frees the current one and returns its successor for the caller to select. Loading a
// named configuration passes each table record through one shared entry, g_viewportEntry, into the
// current viewport, creating further viewports as needed. The Layout functions answer for the
// current viewport or for OverallPaperView, depending on TiledLayout.
Viewport* CurrentViewport = nullptr;
Viewport* ViewportListHead = nullptr;
Viewport* ActiveChainHead = nullptr;
Viewport* SecondaryChainHead = nullptr;
// A static object that can stand in the viewport list beside allocated records. Deletion therefore
// compares addresses and never passes this one to MemFree.
Viewport OverallPaperView;
// Non-zero makes the Layout queries read CurrentViewport; zero makes them read OverallPaperView
// and makes the pixel look-up skip that record.
std::int16_t TiledLayout = 1;
std::int16_t DisplayOffFlag = 0;
std::int16_t ModelTileWord = 1;
std::int16_t MultipleViewports = 0;

namespace viewport_detail {

// Exchange buffer between the viewport table and the current viewport. ViewportToSettings,
// ViewportFromSettings and LoadFromTable share it, so each load or save overwrites what the
// previous one left.
LegacyTableEntry g_viewportEntry{};

// Whether record index of the viewport table is live (not erased) and named name, byte for byte; entry
// holds the record.
bool LiveRecordNamed(LegacyTableHandle* table, int index, const char* name, LegacyTableEntry* entry) {
    // The fetch must come first because it fills entry, which the other two tests read. A failed
    // fetch ends the test before stale contents are looked at.
    return LegacyTableFetchAltInTables(table, index, entry) == 0 && !(entry->flags & 0x80) &&
           std::strcmp(entry->name, name) == 0;
}

// MultipleViewports changes are recorded for undo first.
void MultipleViewportsSet(int value) {
    DisplayUndoRecordChange(0, &MultipleViewports, 2, 1);
    MultipleViewports = static_cast<std::int16_t>(value);
}

// Unlinks viewport from the list whose links sit at offset link of each record.
void Unlink(Viewport** head, Viewport* viewport, Viewport* Viewport::*link) {
    // Walks the addresses of the links, not the records, so removing the head needs no special
    // case. The removed record keeps its own link, which ViewportDelete relies on to find the
    // successor.
    for (Viewport** at = head; *at; at = &((*at)->*link)) {
        if (*at == viewport) {
            *at = viewport->*link;
            return;
        }
    }
}

// Walks to the first null link and stores there, which also covers an empty list, where that link
// is the head itself. Going to the end keeps the lists in creation order.
void Append(Viewport** head, Viewport* viewport, Viewport* Viewport::*link) {
    Viewport** at = head;
    while (*at) at = &((*at)->*link);
    *at = viewport;
    viewport->*link = nullptr;
}

// Bytes needed so that bit n exists, counting from bit 0: n = 7 gives 15 / 8 = 1, and n = 8 gives
// 16 / 8 = 2.
int BytesForBit(int n) {
    return (n + 1 + 7) / 8;
}

// Stores the low byte first by shifting, so the record's layout does not depend on the byte order
// of the machine. StoredViewWord is the inverse.
void Put16(std::uint8_t* at, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
// Copies the bit pattern into an integer and writes it low byte first. For example 1.0, which is
// 0x3FF0000000000000, becomes six zero bytes, then F0, then 3F.
void PutReal(std::uint8_t* at, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The list as the entity access data sees it.
Viewport* CurrentOf() {
    return CurrentViewport;
}
void SetCurrent(Viewport* viewport) {
    CurrentViewport = viewport;
}
Viewport* HeadOf() {
    return ViewportListHead;
}
Viewport* NextOf(Viewport* viewport) {
    return viewport ? viewport->next : nullptr;
}
int IsOverall(const Viewport* viewport) {
    return viewport == &OverallPaperView ? 1 : 0;
}
PagedFile* AccessFileOf(const Viewport* viewport) {
    return viewport ? viewport->wordFile : nullptr;
}
void SetAccessFile(Viewport* viewport, PagedFile* file) {
    if (viewport) viewport->wordFile = file;
}
int NumberOf(const Viewport* viewport) {
    return viewport ? viewport->number : 0;
}

// The record-load step of ViewportsFromTable: record index of the viewport table into the current viewport.
void LoadFromTable(int index) {
    // A failed fetch leaves the current viewport's settings as they were, so a newly created one
    // keeps the values copied from its original.
    if (LegacyTableFetchAltInTables(LegacyTableHandleOf(kLegacyTableViewport), index, &g_viewportEntry) == 0)
        ViewportFromSettings();
}

}  // namespace viewport_detail

using namespace viewport_detail;

// ---- Walks, creation and deletion ----------------------------------------------------------------------

int ViewportEnsureCurrent() {
    // The result tells whether a current viewport was already set, not whether one is set now.
    // After a 0 the pointer is the list head, which is null for an empty list.
    if (CurrentViewport) return 1;
    CurrentViewport = ViewportListHead;
    return 0;
}

void ViewportInitRecord() {
    Viewport* v = CurrentViewport;
    // The links are cleared without unlinking, so the record must not have successors in a list
    // yet; they would be cut off.
    v->next = nullptr;
    v->chainNext = nullptr;
    v->number = 1;
    v->windowValue = 1;
    v->viewShareId = 1;
    v->hookValue = 0;
    v->cornerX0 = 0.0;
    v->cornerY0 = 0.0;
    v->cornerX1 = 1.0;
    v->cornerY1 = 1.0;
    ViewportDisplayList& list = OverallPaperView.displayList;
    list.listStream = nullptr;
    list.polygonMode = 0;
    list.recordedLayer = list.recordedColour = list.currentLayer = list.currentColour = -1;
    // The pointer is dropped without closing anything, so a word file still open has to be closed
    // before this call.
    v->wordFile = nullptr;
    TransformSetIdentity(&v->viewMatrix());
    TransformSetIdentity(&v->inverseViewMatrix());
    v->matrixScale = 1.0;
    v->viewMatrixChanged = 1;
    v->planeA = 0.0;
    v->planeB = 0.0;
    v->planeC = 1.0;
    v->planeD = 0.0;
    v->historyCount = 0;
    v->historyNext = 0;
    v->listRecordingOff = 0;
    v->self = v;
    v->gridState = kViewportGridStateInitial;
    v->gridStepX = 0.0;
    v->gridStepY = 0.0;
    v->gridShown = 0;
    ViewContextViewportAdded(v);
}

// Clones the current viewport and appends the clone to both lists. CurrentViewport is left alone,
// and the clone still carries the original's number, so the caller selects it and renumbers it.
// Null means no memory, with both lists unchanged.
Viewport* ViewportCreate() {
    auto* copy = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
    if (!copy) return nullptr;
    *copy = *CurrentViewport;
    copy->hookValue = 0;
    // The assignment copied the pointer to the original's layer bits. Keeping it would let
    // ViewportFreeData free the same array twice, so the clone starts without bits and with length
    // 0.
    copy->layerBits = nullptr;
    copy->layerBitsLength = 0;
    copy->historyNext = 0;
    copy->historyCount = 0;
    // The files stay the original's: the copy makes its own when it needs them (two records holding one
    // file would close it twice).
    copy->wordFile = nullptr;
    copy->displayList.listStream = nullptr;
    copy->historyFile = nullptr;
    Append(&ViewportListHead, copy, &Viewport::next);
    Append(&ActiveChainHead, copy, &Viewport::chainNext);
    // The copied self pointer still refers to the original and has to be set anew.
    copy->self = copy;
    copy->listRecordingOff = 0;
    MultipleViewportsSet(1);
    ViewContextViewportAdded(copy);
    return copy;
}

// Removes the current viewport and returns the record that followed it, or null. CurrentViewport
// still points at the removed record on return, so the caller must select another before using it.
// The word and display-list files are not closed here; ViewportsDeleteAll closes them beforehand.
Viewport* ViewportDelete() {
    Viewport* v = CurrentViewport;
    ViewContextViewportRemoved(v);
    Unlink(&ViewportListHead, v, &Viewport::next);
    Unlink(&ActiveChainHead, v, &Viewport::chainNext);
    // Evaluated after the unlinking, so the flag reflects the remaining list: 1 only when at least
    // two records are left.
    MultipleViewportsSet(ViewportListHead && ViewportListHead->next ? 1 : 0);
    // This and the history release work on CurrentViewport, which must still be v here.
    ViewportFreeData();
    ViewportHistoryRelease();
    // Read before MemFree, since the link lives inside the record being freed.
    Viewport* const next = v->next;
    if (v != &OverallPaperView) MemFree(v);
    return next;
}

void ViewportsDeleteAll() {
    DisplayViewportSetDiscardAll();
    if (GraphicsScreenActive()) DragFeedbackClear();
    CurrentViewport = ViewportListHead;
    while (CurrentViewport) {
        if (GraphicsScreenActive()) ViewportSelectWindow();
        // The paper view loses its layer bits and history but stays in the list, so the walk steps
        // over it instead of taking the successor from ViewportDelete.
        if (CurrentViewport == &OverallPaperView) {
            ViewportFreeData();
            ViewportHistoryRelease();
            CurrentViewport = CurrentViewport->next;
            continue;
        }
        ViewportWordsClose();
        DisplayListFileClose();
        CurrentViewport = ViewportDelete();
    }
    // The loop ends with a null current viewport. The head is now the paper view if it was in the
    // list, otherwise null.
    CurrentViewport = ViewportListHead;
    MultipleViewportsSet(0);
}

void ViewportHistoryRelease() {
    Viewport* v = CurrentViewport;
    if (v->historyFile) static_cast<void>(StreamDiscardAndNull(&v->historyFile));
    // The counters are reset together with the file, so they never refer to entries of a discarded
    // one.
    v->historyCount = 0;
    v->historyNext = 0;
}

void ViewportFreeData() {
    Viewport* v = CurrentViewport;
    if (v->layerBits) MemFree(v->layerBits);
    v->layerBits = nullptr;
    // The length goes to 0 with the pointer. ViewportBitTest checks only the length, so this is
    // what keeps it from reading through null.
    v->layerBitsLength = 0;
}

// Finds the smallest number from 2 upward that no listed viewport holds: with 1, 2 and 4 in use it
// returns 3. The current viewport's own number counts as used too, so renumbering a listed
// viewport changes its number.
std::int16_t ViewportNextNumber() {
    for (int candidate = 2;; ++candidate) {
        bool used = false;
        for (const Viewport* v = ViewportListHead; v && !used; v = v->next) used = v->number == candidate;
        if (!used) return static_cast<std::int16_t>(candidate);
    }
}

void ViewportInitDefaults() {
    Viewport* v = CurrentViewport;
    v->number = ViewportNextNumber();
    v->cornerX0 = 0.0;
    v->cornerY0 = v->cornerX0;
    v->cornerX1 = 1.0;
    v->cornerY1 = v->cornerX1;
    ViewportFullScreenRect(v);
    ViewportWindowPlace();
    const double aspect = ScreenAspect();
    if (aspect != 0.0) {
        // The height at which the old view width still fits the new aspect. Height 9 at ratio 2 is
        // 18 wide, and at aspect 1.5 that needs 18 / 1.5 = 12. The height is only ever raised, so
        // nothing visible before is cut off.
        const double wide = v->viewHeight() * v->aspectRatio() / aspect;
        if (wide > v->viewHeight()) v->viewHeight() = wide;
    }
    // Must follow the height calculation, which needs the old ratio.
    v->aspectRatio() = aspect;
    ViewportBuildViewMatrix();
    ViewportComputeWindow(1);
    ViewportMarkerState('I');
}

// ---- Look-ups -------------------------------------------------------------------------------------------

Viewport* ViewportByNumber(int number) {
    // Numbers are not forced to be unique: a fresh clone shares its original's number until it is
    // renumbered, and the record nearer the head wins.
    for (Viewport* v = ViewportListHead; v; v = v->next)
        if (v->number == number) return v;
    return nullptr;
}

// Both edges of each rectangle are inclusive, and where rectangles overlap the record nearer the
// head is returned.
Viewport* ViewportAtPixel(int x, int y) {
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        // In the paper layout the paper view lies beneath the floating viewports, and matching it
        // could hide them. A pixel that hits none of them gives null.
        if (!TiledLayout && v == &OverallPaperView) continue;
        if (x >= v->pixelX0 && x <= v->pixelX1 && y >= v->pixelY0 && y <= v->pixelY1) return v;
    }
    return nullptr;
}

// ---- Layer bits -----------------------------------------------------------------------------------------

int ViewportBitTest(const Viewport* viewport, int n) {
    // Bits beyond the array read as 0, which covers a viewport without any array and layers added
    // after the allocation.
    if (n < 0 || BytesForBit(n) > viewport->layerBitsLength) return 0;
    // Bit n sits in byte n / 8 at position n % 8 from the low end, so layer 10 is bit 2 of byte 1.
    return (viewport->layerBits[n / 8] >> (n % 8)) & 1;
}

// Returns a zeroed array for the layers now in the table and records its length in the current
// viewport, but leaves storing the pointer to the caller.
std::uint8_t* ViewportLayerBitsAlloc() {
    const int count = LegacyTableCount(LegacyTableHandleOf(kLegacyTableLayer));
    // Rounds up to whole bytes: 9 layers take 2. With no layers the recorded length is 0 although
    // one byte is allocated, so the first bit set goes through the resize below.
    const int size = (count + 7) / 8;
    auto* bits =
        static_cast<std::uint8_t*>(MemAllocZeroedArray(static_cast<std::size_t>(size > 0 ? size : 1), 1));
    if (bits) CurrentViewport->layerBitsLength = static_cast<std::int16_t>(size);
    return bits;
}

// Sets one layer bit, allocating or growing the array when needed. A -1 for a negative index or a
// failed allocation leaves the bits already set intact.
int ViewportLayerBitSet(int n) {
    if (n < 0) return -1;
    Viewport* v = CurrentViewport;
    if (!v->layerBits) {
        v->layerBits = ViewportLayerBitsAlloc();
        if (!v->layerBits) return -1;
    }
    const int needed = BytesForBit(n);
    // With one byte allocated, setting bit 10 needs (10 + 8) / 8 = 2 bytes. The array grows by
    // one, and then 1 << 2 is set in byte 1.
    if (v->layerBitsLength < needed) {
        // A failed resize keeps the old array: MemResize, not the checked form that ends the program.
        auto* grown = static_cast<std::uint8_t*>(MemResize(v->layerBits, static_cast<std::size_t>(needed)));
        if (!grown) return -1;
        // The resized part has undefined contents; without clearing it, layers nobody set would
        // test as set.
        std::memset(grown + v->layerBitsLength, 0, static_cast<std::size_t>(needed - v->layerBitsLength));
        v->layerBits = grown;
        v->layerBitsLength = static_cast<std::int16_t>(needed);
    }
    v->layerBits[n / 8] = static_cast<std::uint8_t>(v->layerBits[n / 8] | (1u << (n % 8)));
    return 0;
}

// ---- The display-list file --------------------------------------------------------------------------------

void ViewportStateRequire() {
    // Creates the file on first need, since a cloned viewport starts without one.
    if (!CurrentViewport->displayList.listStream) DisplayListFileCreate();
}

void ViewportListFileDiscard() {
    static_cast<void>(StreamDiscardAndNull(&CurrentViewport->displayList.listStream));
}

int DisplayListWriteAt(long base, long offset, const void* data, std::size_t length) {
    PagedFile* file = CurrentViewport->displayList.listStream;
    // Base and offset add up to a position from the start of the file. An absent file gives the
    // same code as a failed seek, so that code alone does not prove a file was open.
    if (!file || StreamSeek(file, base + offset, 0) != 0) return kDisplayListSeekWriteFailed;
    // The block is passed as a single item, so a partly written block counts as a failure.
    if (StreamWrite(data, length, 1, file) != 1) return kDisplayListWriteFailed;
    return 0;
}

int DisplayListReadAt(long base, long offset, void* data, std::size_t length) {
    PagedFile* file = CurrentViewport->displayList.listStream;
    // Moving to an absolute position on each call makes reads independent of where the last read
    // or write stopped.
    if (!file || StreamSeek(file, base + offset, 0) != 0) return kDisplayListSeekReadFailed;
    if (StreamRead(data, length, 1, file) != 1) return kDisplayListReadFailed;
    return 0;
}

// ---- Stored view and settings ---------------------------------------------------------------------------

void ViewportSaveView(std::uint8_t record[kStoredViewSize]) {
    // Writes only the fields below at their fixed offsets; any other bytes of the record stay as
    // the caller supplied them.
    Viewport* v = CurrentViewport;
    PutReal(record + kStoredViewHeightAt, v->viewHeight());
    PutReal(record + kStoredViewCentreAt, v->viewCentreX);
    PutReal(record + kStoredViewCentreAt + 8, v->viewCentreY);
    PutReal(record + kStoredViewDirectionAt, v->viewDirection().x);
    PutReal(record + kStoredViewDirectionAt + 8, v->viewDirection().y);
    PutReal(record + kStoredViewDirectionAt + 16, v->viewDirection().z);
    Put16(record + kStoredViewKindAt, v->viewKind);
    PutReal(record + kStoredViewTargetAt, v->viewTarget.x);
    PutReal(record + kStoredViewTargetAt + 8, v->viewTarget.y);
    PutReal(record + kStoredViewTargetAt + 16, v->viewTarget.z);
    PutReal(record + kStoredViewLensAt, v->lensLength());
    PutReal(record + kStoredViewTwistAt, v->twistAngle);
    Put16(record + kStoredViewFlagsAt, v->viewMode);
    PutReal(record + kStoredViewFrontClipAt, v->frontClip());
    PutReal(record + kStoredViewBackClipAt, v->backClip());
}

double StoredViewReal(const std::uint8_t* record, int offset) {
    std::uint64_t bits = 0;
    // Starts at the highest byte and shifts it upward, undoing PutReal's low-byte-first order.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | record[offset + i];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int16_t StoredViewWord(const std::uint8_t* record, int offset) {
    // The cast restores the sign: bytes FF FF combine to 65535 and come back as -1.
    return static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
}

LegacyTableEntry* LegacyViewportEntry() {
    return &g_viewportEntry;
}

namespace {

// The entry's viewport fields in their order, as pointers into the current viewport.
struct SettingsLayout {
    // The position in these arrays is the entry's field order. Saving and loading both go through
    // LayoutOf, so moving a pointer there changes the meaning of every stored record, while the
    // 18, 8 and 7 loop bounds must match the array sizes.
    double* first[18];
    std::int16_t* words[8];
    double* last[7];
};

// The pointers refer into the record passed in, so a layout is valid only as long as that viewport
// exists.
SettingsLayout LayoutOf(Viewport* v) {
    return SettingsLayout{
        {&v->cornerX0, &v->cornerY0, &v->cornerX1, &v->cornerY1, &v->viewTarget.x, &v->viewTarget.y,
         &v->viewTarget.z, &v->viewDirection().x, &v->viewDirection().y, &v->viewDirection().z,
         &v->twistAngle, &v->viewHeight(), &v->viewCentreX, &v->viewCentreY, &v->aspectRatio(),
         &v->lensLength(), &v->frontClip(), &v->backClip()},
        {&v->viewMode, &v->curveResolution, &v->fastZoom, &v->markerSetting, &v->snapOn, &v->gridOn,
         &v->snapStyle, &v->isoPlane},
        {&v->snapAngle, &v->snapBaseX, &v->snapBaseY, &v->snapSpacingX, &v->snapSpacingY, &v->gridSpacingX,
         &v->gridSpacingY}};
}

}  // namespace

void ViewportToSettings() {
    const SettingsLayout layout = LayoutOf(CurrentViewport);
    // Clears the erased bit 0x80 among the others, so the entry counts as live. The name is not
    // touched and remains whatever the entry held.
    g_viewportEntry.flags = 0;
    for (int i = 0; i < 18; ++i) g_viewportEntry.viewportFirst[i] = *layout.first[i];
    for (int i = 0; i < 8; ++i) g_viewportEntry.viewportWords[i] = *layout.words[i];
    for (int i = 0; i < 7; ++i) g_viewportEntry.viewportLast[i] = *layout.last[i];
}

void ViewportFromSettings() {
    const SettingsLayout layout = LayoutOf(CurrentViewport);
    for (int i = 0; i < 18; ++i) *layout.first[i] = g_viewportEntry.viewportFirst[i];
    for (int i = 0; i < 8; ++i) *layout.words[i] = g_viewportEntry.viewportWords[i];
    for (int i = 0; i < 7; ++i) *layout.last[i] = g_viewportEntry.viewportLast[i];
    // The loops copy only the raw mode word. The geometry keeps its own perspective and clip
    // flags, which would otherwise still describe the previous view.
    ViewportViewModeSync(CurrentViewport);
}

// Derives the geometry's flags from viewMode; call it after any change to that word.
void ViewportViewModeSync(Viewport* viewport) {
    const int mode = viewport->viewMode;
    ViewportGeometry& g = viewport->geometry;
    // Replaces the perspective bit alone and keeps the other view flags, whereas clipFlags is
    // rebuilt from zero.
    g.viewFlags = (g.viewFlags & ~kViewPerspective) | ((mode & kViewModePerspective) ? kViewPerspective : 0u);
    std::uint32_t clip = 0;
    if (mode & kViewModeFrontClip) clip |= kClipFrontOn;
    if (mode & kViewModeBackClip) clip |= kClipBackOn;
    if (mode & kViewModeFrontAtEye) clip |= kClipFrontAtEye;
    g.clipFlags = clip;
}

// Sets up one viewport for each live record with the given name. The first record reuses the
// current viewport and later ones get clones. Returns 1 when at least one record matched, and 0
// for an unknown name or too many records.
int ViewportsFromTable(const char* name) {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableViewport);
    const int records = LegacyTableCount(table);
    // Separate from g_viewportEntry, so scanning for names does not disturb the shared entry.
    LegacyTableEntry entry{};
    auto matches = [&](int index) { return LiveRecordNamed(table, index, name, &entry); };
    int count = 0;
    // Counting comes before any change, so a configuration over the limit is refused with the
    // present viewports untouched.
    for (int i = 0; i < records; ++i) count += matches(i) ? 1 : 0;
    if (count > kMaxViewports) {
        ConsolePrint("%s", MsgTextOr(kViewportMessageGroup, kViewportTooManyItem,
                                     "The configuration has more viewports than allowed.\n"));
        return 0;
    }
    int matched = 0;
    for (int i = 0; i < records; ++i) {
        if (!matches(i)) continue;
        // Compares before incrementing, so only the first match takes the reuse branch.
        if (matched++ > 0) {
            Viewport* created = ViewportCreate();
            // Running out of memory stops the loading, but the viewports already set up stay and
            // the result is still 1.
            if (!created) break;
            CurrentViewport = created;
        } else if (CurrentViewport != &OverallPaperView) {
            // The reused viewport is set up as a new one below, with a new word file: its own goes first.
            ViewportWordsClose();
        }
        // The record's old number is still in the list here. With 1 and 2 in use, a reused
        // viewport 2 becomes 3, and the first clone, which arrives carrying 3, then takes 2.
        CurrentViewport->number = ViewportNextNumber();
        CurrentViewport->historyNext = 0;
        CurrentViewport->historyCount = 0;
        LoadFromTable(i);
        // Needs the corner fractions that the load just put into the record, so it has to follow
        // it.
        ViewportScreenLimits(1, 0);
    }
    CurrentViewport = ViewportListHead;
    ViewportDrawBorder(2);
    return matched > 0 ? 1 : 0;
}

int ViewportTableHasName(const char* name) {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableViewport);
    const int records = LegacyTableCount(table);
    LegacyTableEntry entry{};
    for (int i = 0; i < records; ++i)
        if (LiveRecordNamed(table, i, name, &entry)) return 1;
    return 0;
}

// Does not stop at the first match, because a configuration has one record per viewport, all under
// the same name.
void ViewportTableEraseName(const char* name) {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableViewport);
    const int records = LegacyTableCount(table);
    LegacyTableEntry entry{};
    for (int i = 0; i < records; ++i)
        if (LiveRecordNamed(table, i, name, &entry)) TableEraseRecord(table, i);
}

int PaperViewInitDefaults() {
    Viewport& p = OverallPaperView;
    p.fastZoom = 1;
    p.curveResolution = kPaperViewCurveResolution;
    p.viewHeight() = kPaperViewDefaultHeight;
    p.viewCentreX = 0.0;
    p.viewCentreY = 0.0;
    p.viewKind = kViewKindPlan;
    p.viewMode = 0;
    // Follows the reset of viewMode so that perspective and clipping flags left from an earlier
    // view are cleared as well.
    ViewportViewModeSync(&p);
    p.lensLength() = kPaperViewDefaultLens;
    p.twistAngle = 0.0;
    p.viewDirection() = Vector3(0.0, 0.0, 1.0);
    p.viewTarget = Point3();
    p.markerSetting = 1;
    p.snapOn = p.gridOn = p.snapStyle = p.isoPlane = 0;
    p.snapBaseX = p.snapBaseY = 0.0;
    p.snapSpacingX = p.snapSpacingY = kPaperViewDefaultSnap;
    p.gridSpacingX = p.gridSpacingY = 0.0;
    if (CurrentViewport) {
        CurrentViewport->backClip() = 0.0;
        p.frontClip() = CurrentViewport->backClip();
    } else {
        p.frontClip() = 0.0;
    }
    DisplayVariableBlocksWriteInitial();
    return kPaperViewInitDone;
}

// ---- Queries ----------------------------------------------------------------------------------------------

int ViewportSnapOn() {
    return CurrentViewport->snapOn != 0 ? 1 : 0;
}

int ViewportGridShown() {
    return CurrentViewport->gridShown != 0 ? 1 : 0;
}

namespace {
// The one place where the Layout queries choose their viewport. In the paper layout they describe
// the whole sheet even while a floating viewport is current.
Viewport* LayoutViewport() {
    return TiledLayout ? CurrentViewport : &OverallPaperView;
}
}  // namespace

double LayoutViewWidth() {
    Viewport* v = LayoutViewport();
    // The ratio is width over height, so 1.5 with a displayed height of 9 gives 13.5. It uses the
    // displayed height, not the requested viewHeight.
    return v->aspectRatio() * v->displayHeight;
}
double LayoutViewHeight() {
    return LayoutViewport()->displayHeight;
}
double LayoutUnitsPerPixelX() {
    return LayoutViewport()->unitsPerPixelX;
}
double LayoutUnitsPerPixelY() {
    return LayoutViewport()->unitsPerPixelY;
}
double LayoutWindowXMin() {
    return LayoutViewport()->windowXMin();
}
double LayoutWindowYMin() {
    return LayoutViewport()->windowYMin();
}
double LayoutWindowXMax() {
    return LayoutViewport()->windowXMax();
}
double LayoutWindowYMax() {
    return LayoutViewport()->windowYMax();
}

int TiledLayoutIsOne() {
    // Stricter than the non-zero tests elsewhere: any other non-zero value would select the tiled
    // layout there but give 0 here.
    return TiledLayout == 1 ? 1 : 0;
}

int TransparentViewAllowed() {
    // The conditional applies to the whole "or". At activity level 1 or below CurrentViewport is
    // not read, so it matters only for deeper levels, where fastZoom decides.
    return CommandActivityLevel() <= 1 || CurrentViewport->fastZoom ? 1 : 0;
}

// ---- Start-up -------------------------------------------------------------------------------------------

void ViewportListInstall() {
    // Other modules reach the list through these function pointers instead of the globals, so they
    // must be installed before such a module asks for a viewport.
    ViewportListHooks hooks;
    hooks.current = &CurrentOf;
    hooks.setCurrent = &SetCurrent;
    hooks.head = &HeadOf;
    hooks.next = &NextOf;
    hooks.ensureCurrent = &ViewportEnsureCurrent;
    hooks.isOverall = &IsOverall;
    hooks.accessFile = &AccessFileOf;
    hooks.setAccessFile = &SetAccessFile;
    hooks.number = &NumberOf;
    ViewportListHooksSet(hooks);
    ViewportChainInstall();
    ViewWindowInstall();
    ScreenOutputInstall();
    DisplayListInstall();
    ViewportSetCurrentSourceSet(&CurrentOf);
    ViewportEraseDisplayHookSet(&ViewportEntityEraseDisplay);
    HighlightControlInstall();
}

}  // namespace drafter
