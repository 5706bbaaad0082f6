// Status codes of the object layer, and their texts.
//
// Engine operations of the object layer return these codes (0 success). Other code spaces (pool errors,
// message-reader errors, lock and path results, the programming interface's 5100) are kept apart.
#pragma once

namespace drafter {

enum StatusCode : int {
    kStatusOk = 0,
    kStatusNotAvailable = 1,  // operation not available for this kind of object (no text of its own)
    kStatusBadSeekMode = 3,
    kStatusBadArgument = 3,  // bad or reserved name, position or argument (the seek mode's code)
    kStatusOutOfMemory = 6,
    kStatusChunkFull = 7,  // a chunk of a chunk list has no free slot
    kStatusInvalidHandle = 11,
    kStatusZeroHandle = 12,      // zero handle in group-code input
    kStatusHandleNotFound = 13,  // handle not found, or mismatched on load
    kStatusHandleInUse = 14,
    kStatusNullArgument = 15,  // null argument or no table
    kStatusNullId = 16,
    kStatusNoObjectGiven = 20,    // no object given
    kStatusEntityRefused = 21,    // refused by a container, or no class for a legacy type code
    kStatusNameNotFound = 22,     // no record or entry of that name
    kStatusNameClashOnUnerase = 23,  // an unerased record's name is taken by a live record
    kStatusIndexOutOfRange = 24,  // index or position out of range
    kStatusEntryNotSet = 25,
    kStatusAlreadyHasId = 26,
    kStatusRecordErased = 28,         // the record of that name is erased
    kStatusNegativeLinetypeScale = 29,
    kStatusNoExtents = 30,
    kStatusEntityNameInvalid = 31,  // entity name check failed
    kStatusInvalidName = 33,        // no or invalid name
    kStatusEntityNotAllowed = 34,   // an entity where a non-entity is required
    kStatusNoDatabase = 35,         // no database to resolve a reference
    kStatusOtherDatabase = 35,      // a reference to an object of another database
    kStatusIdentityHandedOver = 36,
    kStatusBadFileVersion = 37,  // the file's version text names no known format
    kStatusHandOverRefused = 39,
    kStatusEndOfChunk = 40,  // end of an object-map chunk
    kStatusEndOfData = 41,   // end of group, or read past the end
    kStatusNotOpen = 44,
    kStatusNotOpenForWrite = 45,
    kStatusWrongClass = 46,
    kStatusBlockMarkerMissing = 47,  // block record without its begin or end marker
    kStatusUnexpectedGroupCode = 50,  // a group-code reader met another code than the one it needed
    kStatusNotAHandle = 52,  // group item is not a handle
    kStatusIoError = 53,
    kStatusOpenFailed = 57,    // an object that had to be opened could not be
    kStatusChunkTooLong = 61,  // object-map chunk longer than 2048 bytes
    kStatusCrcMismatch = 65,
    kStatusSentinelMismatch = 66,
    kStatusSizeMismatch = 67,  // size or end-count mismatch
    kStatusNoFiler = 68,
    kStatusErased = 80,
    kStatusNoObject = 81,  // the id has no object
    kStatusOpenForRead = 82,
    kStatusOpenForWrite = 83,
    kStatusOpenForUndo = 84,
    kStatusBusy = 85,  // the object's reactor list is being walked
    kStatusOpenForNotify = 86,
    kStatusLayerLocked = 87,  // entity on a locked layer
    kStatusTooManyReaders = 90,
    kStatusNotAnEntity = 93,
    kStatusUpgradeRefused = 94,
    kStatusDuplicateRecordName = 95,
    kStatusDependentNotWritten = 96,  // a dependent record is not written to this filer
    kStatusDowngradeRefused = 100,  // downgrade of an object not open for write
    kStatusCloseRefused = 101,      // close refused while busy
    kStatusUndoReplayEnd = 105,     // erase answer that ends an undo replay
    kStatusNullHandle = 123,
    kStatusNoHandle = 124,
    kStatusIdNotInTable = 128,
    kStatusIteratorDone = 129,  // iterator past its end
    kStatusIteratorNoPosition = 130,
    kStatusOwnerNotOpen = 133,
    kStatusOwnerNotOpenForWrite = 134,
    kStatusMustExplode = 135,  // entity must be exploded first
    kStatusFailed = 150,       // operation failed
    kStatusValueOutOfRange = 151,
    kStatusNameTooLong = 160,
    kStatusPaperViewNotPlain = 169,         // a paper-space view record that is not a plain view
    kStatusDimStyleTextStyleNotSet = 172,  // a dimension style's text style could not be set
    kStatusLayerLinetypeNotFound = 173,
    kStatusGroupCodesLeft = 170,  // group codes left over after an object was read
    kStatusNoOwner = 171,         // an append target without an owner, or an owner without an entity list
    kStatusNoSubclassMarker = 206,
    kStatusImageNotLoaded = 210,
    kStatusImageNoMemory = 211,
    kStatusImageNotStored = 212,
};

// The text of a status code. Codes without a text of their own get "Unknown status N", formatted into
// one shared buffer that the next unknown code overwrites.
const char* StatusText(int code);

}  // namespace drafter
