// The texts of the object layer's status codes.
#include "foundation/status.h"

#include "foundation/format.h"

namespace drafter {

namespace {

// Turns a numeric status code into a readable message by walking a constant table of text and code
// pairs from the top. A code found there yields its string literal; one that is not is formatted
// into a shared static buffer, so a caller gets a non-null pointer either way. The table is
// read-only, and that buffer is the only state that changes between calls.
struct StatusTextEntry {
    // Null only in the closing entry, so a real entry needs a non-null text or the search would
    // stop there and miss those after it.
    const char* text;
    // Need not be unique: enumerators that share a value share one entry, so 35 gives "No
    // database" for kStatusOtherDatabase too.
    int code;
};

// Ended by an entry whose text is null.
constexpr StatusTextEntry kStatusTexts[] = {
    {"OK", kStatusOk},
    {"Bad seek mode", kStatusBadSeekMode},
    {"Out of memory", kStatusOutOfMemory},
    {"Invalid handle", kStatusInvalidHandle},
    {"Zero handle", kStatusZeroHandle},
    {"Handle not found", kStatusHandleNotFound},
    {"Handle already in use", kStatusHandleInUse},
    {"Null argument", kStatusNullArgument},
    {"Null object id", kStatusNullId},
    {"Entity refused", kStatusEntityRefused},
    {"Name not found", kStatusNameNotFound},
    {"Name taken by a live record", kStatusNameClashOnUnerase},
    {"Index out of range", kStatusIndexOutOfRange},
    {"Entry could not be set", kStatusEntryNotSet},
    {"Object already has an id", kStatusAlreadyHasId},
    {"Record erased", kStatusRecordErased},
    {"Negative linetype scale", kStatusNegativeLinetypeScale},
    {"No extents", kStatusNoExtents},
    {"Invalid entity name", kStatusEntityNameInvalid},
    {"Invalid name", kStatusInvalidName},
    {"Entity not allowed here", kStatusEntityNotAllowed},
    {"No database", kStatusNoDatabase},
    {"Identity handed over", kStatusIdentityHandedOver},
    {"Hand-over refused", kStatusHandOverRefused},
    {"End of chunk", kStatusEndOfChunk},
    {"End of data", kStatusEndOfData},
    {"Object not open", kStatusNotOpen},
    {"Object not open for write", kStatusNotOpenForWrite},
    {"Wrong object class", kStatusWrongClass},
    {"Block without its begin or end marker", kStatusBlockMarkerMissing},
    {"Not a handle", kStatusNotAHandle},
    {"Input/output error", kStatusIoError},
    {"Object could not be opened", kStatusOpenFailed},
    {"Chunk too long", kStatusChunkTooLong},
    {"CRC mismatch", kStatusCrcMismatch},
    {"Sentinel mismatch", kStatusSentinelMismatch},
    {"Size mismatch", kStatusSizeMismatch},
    {"No filer", kStatusNoFiler},
    {"Object erased", kStatusErased},
    {"No object", kStatusNoObject},
    {"Object open for read", kStatusOpenForRead},
    {"Object open for write", kStatusOpenForWrite},
    {"Object open for undo", kStatusOpenForUndo},
    {"Object busy", kStatusBusy},
    {"Object open for notify", kStatusOpenForNotify},
    {"Entity on a locked layer", kStatusLayerLocked},
    {"Too many readers", kStatusTooManyReaders},
    {"Not an entity", kStatusNotAnEntity},
    {"Upgrade refused", kStatusUpgradeRefused},
    {"Duplicate record name", kStatusDuplicateRecordName},
    {"Dependent record not written", kStatusDependentNotWritten},
    {"Object not open for write to downgrade", kStatusDowngradeRefused},
    {"Close refused while busy", kStatusCloseRefused},
    {"Undo replay ended", kStatusUndoReplayEnd},
    {"Null handle", kStatusNullHandle},
    {"No handle", kStatusNoHandle},
    {"Id not in the table", kStatusIdNotInTable},
    {"Iterator past its end", kStatusIteratorDone},
    {"Iterator has no position", kStatusIteratorNoPosition},
    {"Owner not open", kStatusOwnerNotOpen},
    {"Owner not open for write", kStatusOwnerNotOpenForWrite},
    {"Entity must be exploded first", kStatusMustExplode},
    {"Operation failed", kStatusFailed},
    {"Value out of range", kStatusValueOutOfRange},
    {"Name too long", kStatusNameTooLong},
    {"Paper-space view not plain", kStatusPaperViewNotPlain},
    {"Dimension style text style not set", kStatusDimStyleTextStyleNotSet},
    {"Layer linetype not found", kStatusLayerLinetypeNotFound},
    {"Group codes left over", kStatusGroupCodesLeft},
    {"No owner to add to", kStatusNoOwner},
    {"Subclass marker missing", kStatusNoSubclassMarker},
    {"Image piece not loaded", kStatusImageNotLoaded},
    {"No memory for image piece", kStatusImageNoMemory},
    {"Image piece not stored", kStatusImageNotStored},
    {nullptr, 0},
};

// Receives the text of codes without one; each unknown code overwrites it.
char g_fallback[32];

}  // namespace

// The result belongs to this module and must not be freed. Table texts stay valid for the whole
// run, while a fallback text has to be copied if it must outlive the next unknown code.
const char* StatusText(int code) {
    // The end test looks at the text and not the code, because the closing entry's code 0 equals
    // kStatusOk.
    for (const StatusTextEntry* e = kStatusTexts; e->text; ++e) {
        // The first match wins, so a second entry with the same code would never be reached.
        if (e->code == code) return e->text;
    }
    // Reached by codes such as kStatusChunkFull, which gives "Unknown status 7". The longest
    // result, for -2147483648, takes 15 + 11 characters and the terminator, 27 of the 32 bytes.
    FormatToBuffer(g_fallback, "Unknown status %d", code);
    return g_fallback;
}

}  // namespace drafter
