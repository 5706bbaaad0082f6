// Replay of the undo log's object records (code 0xE002).
//
// An object record holds an object's undo snapshot: its id (4 bytes), a flag byte (1) and the snapshot's
// bytes (a 4-byte length and the bytes, the form MemoryFiler::Load reads). The undo walk positions the
// log's stream at the record's id and calls ObjectRecordReplay, which re-creates an object whose node has
// none (ObjectRecordRecreate) or replays the snapshot into the object that still opens
// (ObjectRecordApply). Either one reads exactly the record's payload, so the walk stays in step; a record
// whose object no longer opens is consumed without effect. Inconsistent records are fatal reports: the
// log is private to the process and nothing outside writes it.
#pragma once

#include <cstdint>

namespace drafter {

struct PagedFile;

// Re-creates the object of the record under its old id with the snapshot's full state. → 0.
int ObjectRecordRecreate(PagedFile* stream, std::uint16_t code);
// Replays the record into the object that still exists (erased ones too); answer 36 deletes the object
// (its identity went to another), 0 and 105 leave it. → 0.
int ObjectRecordApply(PagedFile* stream, std::uint16_t code);
// Chooses between the two by the record's id: apply when the id opens, re-create when its node holds no
// object, else apply (which consumes the record). → their result.
int ObjectRecordReplay(PagedFile* stream, std::uint16_t code);

}  // namespace drafter
