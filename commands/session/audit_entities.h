// The entity step of the drawing audit: every entity of both spaces read through the current-entity
// record, its common fields, its type's fields and, for paper-space viewports, the viewport numbering
// checked; repaired in fix mode and written back. Entities with problems go to the run's error list.
#pragma once

#include <cstdint>

#include "commands/session/audit.h"

namespace drafter {

// Results of AuditEntity.
constexpr int kAuditEntityClean = 0;
constexpr int kAuditEntityProblem = 1;
constexpr int kAuditEntityRepaired = 2;

// Modes of AuditEntity: 0 the entity read in place (repairs are committed), 1 a record checked on its own.
constexpr int kAuditModeInPlace = 0;
constexpr int kAuditModeRecord = 1;

// The fixed values of repairs and the tolerances.
constexpr double kAuditDefaultElevation = 0.0;
constexpr double kAuditDefaultThickness = 0.0;
constexpr double kAuditExtrusionTolerance = 1.0e-6;
constexpr double kAuditAngleTolerance = 1.0e-9;

// The entity's removal in fix mode (an invalid type code); null erases the current entity.
struct AuditEntityCallbacks {
    void (*remove)() = nullptr;
};

// The sequence context: the last header read and the last vertex.
struct AuditSequence {
    ObjectId header = kNullObjectId;
    std::int16_t headerType = 0;
    std::int16_t polylineFlags = 0;
    int open = 0;  // a header whose sub-entities are being read
    int children = 0;
};

// The entity step → non-zero when it stopped.
int AuditEntities(AuditRunState* state);
// Checks the current entity (EntityRecord()) → kAuditEntityClean, kAuditEntityProblem or
// kAuditEntityRepaired.
int AuditEntity(AuditRunState* state, int mode, const AuditEntityCallbacks* callbacks);
// Adds an entity (by id, with its space) to the error list once; erased entities and the overall viewport
// are the caller's to leave out.
void AuditErrorListAdd(AuditRunState* state, ObjectId entity, int space);
// Updates the context from the entity just read → the header the entity belongs to.
ObjectId AuditSequenceContext(AuditSequence* context);
// The checks of vertices, attributes and sequence ends against their header → 1 when one failed.
int AuditSequenceChecks(AuditRunState* state, AuditSequence* context);
// Checks a paper-space viewport entity → the AuditEntity result of its checks.
int AuditViewportEntity(AuditRunState* state, int mode);
void AuditViewportsBegin(AuditRunState* state, int skip);
void AuditViewportsEnd(AuditRunState* state, int skip);

// Runs the checks of the entity type on the current entity's record (repairs written back in fix mode) → 1
// when one failed, 0 when none did or the type has none.
int AuditEntityTypeChecks(int type, AuditRunState* state);

// The attributes that follow the current block reference, read one by one up to their sequence end: check
// runs on each attribute, close on the entity that ends the sequence (each sets its stop word to end the
// walk); when attributes were seen, message (33, 7) gives their count. Answers one of the results below.
struct AuditAttributeCallbacks {
    int (*check)(void* context, int* stop) = nullptr;
    int (*close)(void* context, int* stop) = nullptr;
    void* context = nullptr;
};
constexpr int kAuditAttributesDone = 0;
constexpr int kAuditAttributesStopped = 1;    // a callback asked to stop
constexpr int kAuditAttributesSpaceEnded = 2;  // the space's entities ended before a sequence end
int AuditAttributes(const AuditAttributeCallbacks& callbacks, AuditRunState* state);

// The error list of the last run (ids of the entities listed, in order).
const std::vector<std::pair<ObjectId, int>>& AuditLastErrorList();

}  // namespace drafter
