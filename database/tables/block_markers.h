// The block begin and end markers: the block record they stand for, and their filing.
//
// Every block record keeps two marker entities (EntityBlockBeginImpl, EntityBlockEndImpl, entity_impl.h).
// They carry no geometry. The begin marker stands for its block record in the entity stream: it files the
// block's name in the drawing file, writes the block's name, flags, base point and path in the tagged form,
// and the tagged import of a block definition goes through it and updates the block record. The end marker
// files only the entity header and its subclass marker.
//
// A begin marker made before its block record is in a table holds a stand-alone public block record
// (not in any table) where the marker keeps its pending list (entity_impl.h); the owner id reads null
// meanwhile. BlockBeginSetOwner hands that record's contents to the real record once the marker is
// attached, and the stand-alone record is deleted.
//
// Tagged forms of the begin marker (after the entity header and the 100 marker):
//   exchange filer: 2 name, 70 flags, 10 base point, 3 name again, 1 path;
//   variant filer:  70 flags, 10 base point, -2 the block's first entity, 2 name, 3 path.
// The flags word: bit values 1, 2 and 4 from the record's three flags, 128 when the record is erased, OR
// the record's legacy flags (0x10 dependent, 0x20 resolved, 0x40 referenced).
//
// What a file can cause is a status: a marker whose block record does not load or open (a damaged
// drawing) fails its read or write with the status; an import into a drawing without a block table, or
// without a block record of the name, is reported on the filer ("Block %s not found."). Failures only a
// programming error makes (a failing close, an owner set twice, an attach to a record of another class)
// are fatal reports.
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "foundation/object_id.h"

namespace drafter {

class EntityBlockBeginImpl;
class EntityBlockEndImpl;
class EntityMarkerImpl;
class FilerBase;
class FilerStub;

// Answers and reports of the markers (codes of the object layer's reports: never change).
constexpr int kBlockMarkerEraseRefused = 105;  // a marker may not be erased by itself
constexpr int kBlockMarkerNoBlock = 47;        // no block record of the name, an empty path or name
constexpr int kBlockMarkerNoName = 48;         // an imported block without code 2
constexpr int kBlockMarkerErasedFlag = 80;     // an imported block flagged as erased (bit value 128)
constexpr int kBlockMarkerNameMismatch = 50;   // the block's code 2 names another block

// Bits of the flags word (code 70; interchange files: never change).
constexpr int kBlockFlag1 = 1;
constexpr int kBlockFlag2 = 2;
constexpr int kBlockFlag4 = 4;
constexpr int kBlockFlagResolved = 0x20;
constexpr int kBlockFlagErased = 128;

// Group codes of the begin marker (interchange files: never change).
constexpr std::int16_t kBlockCodePath = 1;
constexpr std::int16_t kBlockCodeName = 2;
constexpr std::int16_t kBlockCodeNameAgain = 3;
constexpr std::int16_t kBlockCodeBasePoint = 10;
constexpr std::int16_t kBlockCodeFlags = 70;
constexpr std::int16_t kBlockCodeFirstEntity = -2;

// Reports of the import, in the entity-header reader's group (data/messages/0682_block_markers.txt; items
// from 101 on). Each has a built-in text for a missing message file.
constexpr int kBlockMarkerMessageGroup = 682;
constexpr int kBlockMarkerMsgNotFound = 101;  // with the block name
constexpr int kBlockMarkerMsgNoName = 102;
constexpr int kBlockMarkerMsgEmptyPath = 103;    // with the block name
constexpr int kBlockMarkerMsgMismatch = 104;     // with the record's name and the name given
constexpr int kBlockMarkerMsgErased = 105;       // with the block name
constexpr int kBlockMarkerMsgNameRefused = 106;  // with the name
// The built-in text of a report item.
const char* BlockMarkerBuiltInText(int item);

// The block record the marker stands for: the stand-alone record while one is held; else the owner,
// loaded when needed, when it is a block record; null for an owner of another class or one that does not
// load. Without an owner, or when the owner's node holds no object, a new stand-alone record is made and
// held (null only when memory runs out).
ApiBlockRecord* BlockBeginGetRecord(EntityBlockBeginImpl* marker);
// Attaches the marker to its block record: a held stand-alone record's contents (name, the three flags,
// base point, path) go to the record, loaded and opened for write when needed (failures fatal; a record of
// another class is fatal), and the stand-alone record is deleted. A marker that has an owner already is a
// fatal report. Then the owner id is stored (asserts write).
void BlockBeginSetOwner(EntityBlockBeginImpl* marker, ObjectId recordId);
// The owner object of either marker, loaded when needed, when it is a block record; null otherwise (no
// owner, a held stand-alone record, an owner of another class or one that does not load).
ApiObject* BlockMarkerOwnerObject(EntityMarkerImpl* marker);

// The begin marker's binary write: the owner made resident, the entity header, then on the drawing-file
// filer the block record's name (empty without one). → the filer's status.
int BlockBeginWriteBinary(EntityBlockBeginImpl* marker, FilerBase* filer);
// The tagged forms (see the top of this header) → the filer's status.
int BlockBeginWriteTagged(EntityBlockBeginImpl* marker, FilerStub* filer);
int BlockEndWriteTagged(EntityBlockEndImpl* marker, FilerStub* filer);
// The end marker's tagged read: the entity header and the marker → the filer's status, or 0.
int BlockEndReadTagged(EntityBlockEndImpl* marker, FilerStub* filer);
// The begin marker's tagged read: the entity header and the marker, then the variant filer updates the
// marker's own block record (2 name, 3 path, 10 base point; 47 reported for a refused name or an empty
// path) and every other filer imports the named block of the current drawing, which becomes the block
// under definition: 1 path (empty: 47), 2 compared with the record's name (another name ends the read
// with 50), 10 base point, 70 flags (bit value 4 drops 0x20; the legacy flags applied; the three flags set
// from 1, 4 and 2; 128 reports 80). No code 2 reports 48; a block the table lacks reports 47. → the
// filer's status, or the report's.
int BlockBeginReadTagged(EntityBlockBeginImpl* marker, FilerStub* filer);

}  // namespace drafter
