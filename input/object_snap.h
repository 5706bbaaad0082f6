// Object snap: the snap words, the snap-mode names typed at a prompt and the search for a snap point near
// a pick.
//
// When a point is picked while snap modes are active (the running modes of the drawing, or a mode name
// typed at the point prompt), SnapEntry replaces the pick by a characteristic point of a nearby entity:
//
//     Point3 p = pick;
//     InputDerivation* how = nullptr;
//     if (SnapEntry(&how, kSnapModeEnd | kSnapModeMid, &p, 0, 0, nullptr, 0)) ... p is snapped ...
//
// The search asks the entity index for the entities inside the aperture around the pick (the snap
// services below), loads each into the current-entity record and lets SnapTypeCandidates offer its points
// under the active modes; SnapCandidateOffer keeps the best (nearest in the view; at a tie the one whose z
// lies strictly nearer the elevation). Block references are searched through their block's entities with
// the reference's transform. Pieces met by the intersection modes are kept and intersected at the end.
//
// A mode name typed at a point prompt is parsed by SnapModePrompt from the command-line buffer:
//
//     InputReadLine(0);
//     const int mask = SnapModePrompt(1, ViewIsPerspective(), 1);   // -1: not a mode name
//
// Texts come from message group 245; the mode keywords from group 0 (items 11 and 12).
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"
#include "input/snap_report.h"

namespace drafter {

struct InputDerivation;

// ---- Modes
// -------------------------------------------------------------------------------------------------

// The mode bits not in derivation.h.
constexpr std::uint32_t kSnapPerpendicular = 128;
constexpr std::uint32_t kSnapTangent = 256;
constexpr std::uint32_t kSnapNearest = 512;
constexpr std::uint32_t kSnapQuick = 0x400;  // stop at the first candidate
// Only these bits count as modes; 0x400 and 0x10000, 0x80000, 0x100000 are modifiers.
constexpr std::uint32_t kSnapModeMask = 0xFFE6FBFF;
constexpr std::uint32_t kSnapModifierBits = 0x400 | 0x10000 | 0x80000 | 0x100000;
// The modes that need the piece buffer and a second try.
constexpr std::uint32_t kSnapIntersectionModes = 32 | 2048;
// Bits of the snap-active word that keep result flag 1 of a point (a z from the snap).
constexpr std::uint32_t kSnapKeepsZBits = 0x4 | 0x40;

// The modes an entity type can answer at all.
constexpr std::uint32_t kSnapPointGate = 0x208;     // node, nearest
constexpr std::uint32_t kSnapCircleGate = 0x14;     // centre, quadrant
constexpr std::uint32_t kSnapArcGate = 0x17;        // end, mid, centre, quadrant
constexpr std::uint32_t kSnapCurveModes = 0xBA0;    // intersection, perpendicular, tangent, nearest, apparent
constexpr std::uint32_t kSnapInsertionGate = 0x40;  // insertion
constexpr std::uint32_t kSnapEdgeModes = 0xAA3;  // end, mid, intersection, perpendicular, nearest, apparent

// ---- Limits and texts
// --------------------------------------------------------------------------------------

constexpr int kSnapCandidateLimit = 50;  // more candidates than this: 245/1 and no snap
constexpr int kSnapAperturePixels = 10;  // the aperture's half size
constexpr double kSnapRelativeTolerance = 1e-10;
constexpr int kSnapMeshReportLimit = 200;  // larger meshes are reported (245/6, 245/7)
constexpr int kSnapMessageGroup = 245;
constexpr int kSnapMsgTooMany = 1;
constexpr int kSnapMsgPromptOf = 2;
constexpr int kSnapMsgPromptTo = 3;
constexpr int kSnapMsgPerspective = 4;
constexpr int kSnapMsgNotAllowed = 5;
constexpr int kSnapMsgMesh = 6;
constexpr int kSnapMsgPolyfaceMesh = 7;
// The mode keywords: (0, 12) the keyword list, (0, 11) per keyword {mask low, mask high, prompt item}.
constexpr int kSnapKeywordGroup = 0;
constexpr int kSnapKeywordTableItem = 11;
constexpr int kSnapKeywordListItem = 12;

// ---- Module state
// ------------------------------------------------------------------------------------------

// The program-wide snap words.
struct ObjectSnapState {
    std::uint32_t active;        // the snap-active word: the modes in force for the pick being read
    std::uint32_t runningModes;  // the running modes
    int runningFlag;             // running snap is on
    int firstCandidateKept;      // an intersection search kept one candidate and waits for a second
    int secondTry;               // the point input asks again for the second object of an intersection
    int suspended;               // while positive no search runs (SnapCandidatesSearch answers 0)
    int lastModeEntry;           // the keyword number SnapModeParse matched last (0: none)
    Point3 snapped;              // the point the last search found, and its entity type
    std::int16_t snappedType;
};
ObjectSnapState& ObjectSnapStateGet();

// One piece an intersection mode met, in world coordinates: a segment a-b, or an arc of the points
// centre + cos(t) xAxis + sin(t) yAxis for t from start to end (a full circle runs 0 to 2 pi).
constexpr int kSnapPieceSegment = 1;
constexpr int kSnapPieceArc = 2;
struct SnapPiece {
    std::int32_t kind;
    ObjectId entity;
    std::int32_t subEntity;
    Point3 a, b;
    Point3 centre;
    Vector3 xAxis, yAxis;
    double start, end;
};

// The record of one candidate (the Part's 240-byte kept candidate; in memory a plain struct).
struct SnapCandidate {
    std::int32_t mode;
    std::int16_t typeCode;
    ObjectId entity;
    std::int32_t value1, value2, extra;
    Point3 point;  // user coordinates
    Point3 eye;    // eye coordinates
    SnapPiece piece;
    std::int32_t valid;
};
// Copies a kept candidate field by field.
void SnapCandidateCopy(const SnapCandidate* source, SnapCandidate* out);
// The candidate an intersection override kept for the second try (valid 0 when none).
SnapCandidate& SnapKeptCandidate();

// ---- Services of the display and the entity index
// ----------------------------------------------------------

// What the search takes from the layers above input. A member left null answers its least form.
struct ObjectSnapServices {
    // The entities whose drawing in the current viewport meets the square of halfPixels pixels around
    // the pick (user coordinates): up to max ids into out → their count. Left null: the entity index's
    // box query with the display-list candidate test (input/pick_query.h).
    int (*apertureEntities)(const Point3* pick, int halfPixels, ObjectId* out, int max);
    // Saves and restores the drawing attributes around a search.
    void (*drawAttrSave)();
    void (*drawAttrRestore)();
    // The entity transform of block contents mirrored on the display's entity-matrix stack: pushed with the
    // composed transform when the search enters a block reference, popped when it leaves.
    void (*entityMatrixSet)(const Transform34* t);
    int (*entityMatrixPop)();
    // 1 while invisible edges of faces are shown.
    int (*showInvisibleEdges)();
    // The paper layout's model viewports: their count, and making viewport i (0-based) current for the
    // pick (paper-space user coordinates) → 1 with the pick and the last point in its model space, 0 when
    // its rectangle does not hold the pick or it is a perspective view. The leave call makes the paper
    // viewport current again and maps a model point back into paper space.
    int (*modelViewportCount)();
    int (*modelViewportEnter)(int index, const Point3* pick, const Point3* last, Point3* modelPick,
                              Point3* modelLast);
    void (*modelViewportLeave)(const Point3* modelPoint, Point3* paperPoint);
};
void ObjectSnapServicesSet(const ObjectSnapServices& services);
ObjectSnapServices ObjectSnapServicesGet();

// The object-entity hook: offers the candidates of the object entity in the current-entity record (its
// intersection pieces through SnapPieceAdd). The object-entity operations install it.
using SnapObjectEntityFn = void (*)(std::uint32_t modes, const Point3* pick, const Point3* last);
SnapObjectEntityFn SnapObjectEntityHookSet(SnapObjectEntityFn hook);

// ---- Test seams
// --------------------------------------------------------------------------------------------

struct ObjectSnapHooks {
    // SnapModePrompt in place of the module's: the mode mask of a mode name, -1 when the text names none.
    int (*modePrompt)(const char* text, int snapAllowed, int perspective, int scriptCheck) = nullptr;
    // SnapEntry in place of the module's: 1 with the snap point and its derivation (owned by the caller).
    int (*entry)(const Point3* pick, std::uint32_t modes, Point3* out,
                 InputDerivation** derivation) = nullptr;
};
// Installs the hooks (null members take the module's own forms) and returns the previous ones.
ObjectSnapHooks ObjectSnapHooksSet(const ObjectSnapHooks& hooks);

// ---- Mode names
// --------------------------------------------------------------------------------------------

// Parses the command-line buffer as mode names cut at "," and "+": the mask, the pending flag cleared;
// or 0 with the text left pending when it names no mode (empty text: 0).
std::uint32_t SnapModeParse(int scriptCheck);
// A mode name typed at a point prompt: its mask after showing the mode's prompt; -1 when the text names
// none, or (245/4, 245/5, the text left pending) in a perspective view or where snap is not allowed.
int SnapModePrompt(int snapAllowed, int perspective, int scriptCheck);
// With the running flag set: makes the running modes the active ones; 1 when a mode is then active.
int PointSnapNormalise();

// ---- The search
// --------------------------------------------------------------------------------------------

// Looks for a snap point near the pick (user coordinates, replaced on success) under the modes; with
// derivationOut a snapped-point derivation with one item {entity, sub-entity, mode}, two for an
// intersection. keptCandidate (may be null) receives an intersection override's single candidate; with
// secondTry the candidate kept before takes part. findOnly searches even without a mode (findArg unused
// here). → 1 when a point was found.
int SnapEntry(InputDerivation** derivationOut, std::uint32_t modes, Point3* point, int findOnly, int findArg,
              SnapCandidate* keptCandidate, int secondTry);
// The point engine's form: the pick in, the snap point and its derivation out (the kept candidate and the
// second-try flag are the module's).
int SnapEntry(const Point3* pick, std::uint32_t modes, Point3* out, InputDerivation** derivation);
// The search itself, on the current viewport: point in eye coordinates, replaced on success.
int SnapCandidatesSearch(std::uint32_t modes, Point3* point, int findOnly, int findArg,
                         const Point3* lastPoint, SnapCandidate* keptCandidate, int secondTry);
// The candidates of the entity in the current-entity record (pick and last point in eye coordinates).
void SnapTypeCandidates(std::uint32_t modes, const Point3* point, const Point3* lastPoint, int extra);
// Offers one candidate (world coordinates before the entity transform); an entity with thickness offers
// the point moved by the thickness vector too.
void SnapCandidateOffer(std::uint32_t mode, ObjectId entity, int value1, int value2, int extra,
                        const Point3* point);
// Adds a piece for the intersection modes (world coordinates before the entity transform).
void SnapPieceAdd(const SnapPiece* piece);

// ---- The entity transform of nested entities
// ---------------------------------------------------------------

// The transform of the entity being examined (block contents: the references' transforms composed), and
// its inverse, computed once per installed transform.
const Transform34& SnapEntityMatrix();
void TransformByEntityInverse(const Point3* point, Point3* out);

}  // namespace drafter
