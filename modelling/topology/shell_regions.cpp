// Solid regions and shell containment: shell classification during the mirror build, the grouping into
// the exterior and cavity regions, and the non-manifold split with its ray-parity placement.
#include "modelling/topology/shell_regions.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modelling/kernel/topology.h"

namespace drafter {
namespace {

// Which array the non-manifold group iteration reads (1: the second), and the group index at which the
// second array began. Reset by the request for group 0, entry 0.
int g_groupsInSecond = 0;
int g_groupsSecondOffset = 0;

// Makes the record on demand, with outer at its default of 1. RegionsGroup passes over a shell
// that has no record, so asking for one here also brings a listed shell into the grouping.
ShellClassification* RecordOf(MirrorShell* shell) {
    if (!shell->classification) shell->classification = new ShellClassification();
    return shell->classification;
}

}  // namespace

// The void flag and the chain pointer are taken over as they are, so both records then name the
// same following shell. The two lists are built anew because each record's destructor frees its
// own.
ShellClassification::ShellClassification(const ShellClassification& other)
    : outer(other.outer), chain(other.chain) {
    containers.Copy(other.containers);
    contents.Copy(other.contents);
}

ShellClassification::~ShellClassification() {
    containers.FreeAndClear();
    contents.FreeAndClear();
}

// --- Points --------------------------------------------------------------------------------------------

int ShellPoint(TopologyMirror* root, MirrorShell* shell, Point3* out) {
    KernelEntity* face = nullptr;
    // Mirrored faces are preferred. The kernel's table is the fallback for a shell that has none
    // yet, as when ShellClassify runs before the faces are mirrored; a shell index outside the
    // table, or a shell without faces, answers 1.
    if (shell->firstFace) {
        face = shell->firstFace->kernelFace;
    } else {
        const KernelTopology* t = KernelTopologyOf(root->body);
        if (!t || shell->kernelShell < 0 || shell->kernelShell >= static_cast<int>(t->shells.size())) return 1;
        const KernelTopology::Shell& s = t->shells[static_cast<std::size_t>(shell->kernelShell)];
        if (s.faceCount <= 0) return 1;
        face = t->faces[static_cast<std::size_t>(s.firstFace)].handle;
    }
    // The kernel merges a body's transform into its geometry (KernelBodyHasTransform is 0), so the point
    // is already in world coordinates.
    return KernelFaceInnerPoint(face, out) == kModelOk ? 0 : 1;
}

// --- Classification ------------------------------------------------------------------------------------

int ShellClassify(TopologyMirror* root, MirrorShell* shell, MirrorShell* previous, NodeList* shells) {
    // Whatever record the shell already carries is dropped together with the containment noted in
    // it. Entries about this shell in the records of other shells are not touched.
    delete shell->classification;
    ShellClassification* record = new ShellClassification();
    shell->classification = record;
    const KernelTopology* t = KernelTopologyOf(root->body);
    // Either sign is enough to ask the kernel: a previous shell passed in, or a lump that the
    // kernel's table counts with more than one shell. Without them the record keeps outer at 1 and
    // the query is saved.
    bool several = previous != nullptr;
    if (t && shell->kernelShell >= 0 && shell->kernelShell < static_cast<int>(t->shells.size())) {
        const int lump = t->shells[static_cast<std::size_t>(shell->kernelShell)].lump;
        if (t->lumps[static_cast<std::size_t>(lump)].shellCount > 1) several = true;
    }
    if (several) {
        int outer = 1;
        // On failure the pointer has to be cleared along with the record, because RecordOf and
        // RegionsGroup decide by testing it for null.
        if (KernelShellClassify(root->body, shell->kernelShell, &outer) != kModelOk) {
            delete record;
            shell->classification = nullptr;
            return 1;
        }
        if (outer == 0) record->outer = 0;
    }
    Point3 point;
    // A missing point is not a failure: the record stays, with its void flag but without
    // containment. The first shell also leaves here, having nothing to be compared with; shells
    // made later add their relation to it from their side.
    if (shells->count == 0 || ShellPoint(root, shell, &point) != 0) return 0;
    for (NodeList::Cell* c = shells->head; c; c = c->next) {
        MirrorShell* earlier = static_cast<MirrorShell*>(c->node);
        if (earlier == shell) continue;
        ShellClassification* other = RecordOf(earlier);
        const int inside = KernelPointInShell(root->body, earlier->kernelShell, point);
        // RegionsGroup reads containers to pick the exterior shells and contents to fill a cavity,
        // so this case and the next write both records. Example: void V is made after outer shell
        // A and V's point is inside A; V's containers gain A, A's contents gain V, and V stays out
        // of the exterior region.
        if (inside && other->outer) {
            record->containers.Append(earlier, 1);
            other->contents.Append(shell, 1);
        } else if (inside) {
            // The kernel's inside of a void is the material around the cavity: this shell encloses it.
            record->contents.Append(earlier, 1);
            other->containers.Append(shell, 1);
        } else if (!other->outer) {
            other->contents.Append(shell, 1);  // in the void's cavity
        }
    }
    return 0;
}

// --- Regions -------------------------------------------------------------------------------------------

int RegionsGroup(TopologyMirror* root, NodeList* shells) {
    // The regions are hung behind the material lumps, so the list reads material lumps, exterior,
    // cavities. The exterior is made even when no shell ends up in it.
    MirrorLump* last = root->firstLump;
    while (last && last->next) last = last->next;
    MirrorLump* exterior = new MirrorLump();
    exterior->root = root;
    exterior->bounded = 0;
    exterior->primary = 0;
    if (last)
        last->next = exterior;
    else
        root->firstLump = exterior;
    MirrorLump* lastRegion = exterior;
    MirrorShell* exteriorTail = nullptr;
    for (NodeList::Cell* c = shells->head; c; c = c->next) {
        MirrorShell* shell = static_cast<MirrorShell*>(c->node);
        ShellClassification* record = shell->classification;
        // A shell without a record either never got one or has already joined the group of an
        // earlier shell, which used its record up. Passing over it keeps it from being linked a
        // second time.
        if (!record) continue;
        if (record->containers.count == 0) {
            MirrorShellSetLump(shell, exterior, 0);
            shell->second.next = nullptr;
            if (exteriorTail)
                exteriorTail->second.next = shell;
            else
                exterior->firstShell = shell;
            exteriorTail = shell;
            // The shells of its chain join its group.
            MirrorShell* member = shell;
            // The chain is followed for at most as many steps as there are shells, so a chain that
            // runs back into itself still ends.
            int guard = shells->count;
            for (MirrorShell* joining = record->chain; joining && guard-- > 0;) {
                // The follower has to be read first, since the record that names it is deleted
                // further down in the same step.
                MirrorShell* following = joining->classification ? joining->classification->chain : nullptr;
                member->second.next = joining;
                member->second.stop = 0;
                MirrorShellSetLump(joining, exterior, 0);
                joining->groupHead = shell;
                joining->second.next = nullptr;
                delete joining->classification;
                joining->classification = nullptr;
                member = joining;
                exteriorTail = joining;
                joining = following;
            }
        }
        if (record->outer == 0) {
            MirrorLump* cavity = new MirrorLump();
            cavity->root = root;
            cavity->bounded = 1;
            cavity->primary = 0;
            // Inserting behind the last region keeps the cavities in the order of their voids: for
            // voids V1 and V2 the list ends with exterior, cavity of V1, cavity of V2.
            cavity->next = lastRegion->next;
            lastRegion->next = cavity;
            lastRegion = cavity;
            MirrorShellSetLump(shell, cavity, 0);
            cavity->firstShell = shell;
            shell->second.next = nullptr;
            MirrorShell* member = shell;
            // The void heads its region and the shells it encloses follow in list order, linked
            // through second. The void itself is passed over, as linking it behind itself would
            // close the chain into a ring.
            for (NodeList::Cell* k = record->contents.head; k; k = k->next) {
                MirrorShell* inner = static_cast<MirrorShell*>(k->node);
                if (inner == shell) continue;
                MirrorShellSetLump(inner, cavity, 0);
                member->second.next = inner;
                inner->second.next = nullptr;
                member = inner;
            }
        }
        // The grouping uses the records up, so it has to run after classification and splitting
        // have filled them. A second call would find no records and would just add another empty
        // exterior region.
        delete record;
        shell->classification = nullptr;
    }
    return 0;
}

// --- Non-manifold split --------------------------------------------------------------------------------

KernelEntity* NonManifoldGroupEntry(const KernelEntityGroups& first, const KernelEntityGroups& second,
                                    int group, int entry) {
    // A walk has to begin with this request and go through the groups in rising order. Both values
    // are shared by all callers, so a second walk started before the first has ended would upset
    // it.
    if (group == 0 && entry == 0) {
        g_groupsInSecond = 0;
        g_groupsSecondOffset = 0;
    }
    if (group < 0 || entry < 0) return nullptr;
    if (!g_groupsInSecond) {
        if (static_cast<std::size_t>(group) < first.size() && !first[static_cast<std::size_t>(group)].empty()) {
            const auto& g = first[static_cast<std::size_t>(group)];
            return static_cast<std::size_t>(entry) < g.size() ? g[static_cast<std::size_t>(entry)] : nullptr;
        }
        // The first missing or empty group moves the walk to the second array for good. Example:
        // with two filled groups in first, the request for group 2 sets the offset to 2 and reads
        // second[0], group 3 reads second[1], and groups 0 and 1 answer null until the reset.
        g_groupsInSecond = 1;
        g_groupsSecondOffset = group;
    }
    const int k = group - g_groupsSecondOffset;
    if (k < 0 || static_cast<std::size_t>(k) >= second.size()) return nullptr;
    const auto& g = second[static_cast<std::size_t>(k)];
    return static_cast<std::size_t>(entry) < g.size() ? g[static_cast<std::size_t>(entry)] : nullptr;
}

int NonManifoldSplit(TopologyMirror* root, const KernelEntityGroups& faceSets, const KernelEntityGroups& first,
                     const KernelEntityGroups& second, NodeList* faces, NodeList* shells) {
    // The groups and sets name kernel faces, while the relinking below works on mirror faces; this
    // map leads from one to the other.
    std::unordered_map<const KernelEntity*, MirrorFace*> faceOf;
    for (NodeList::Cell* c = faces->head; c; c = c->next) {
        MirrorFace* face = static_cast<MirrorFace*>(c->node);
        faceOf.emplace(face->kernelFace, face);
    }
    // The set of each face: the first set, up to the first empty one, that holds it.
    std::unordered_map<const KernelEntity*, int> setOf;
    for (std::size_t i = 0; i < faceSets.size() && !faceSets[i].empty(); ++i)
        for (KernelEntity* f : faceSets[i]) setOf.emplace(f, static_cast<int>(i));
    // The lumps are noted before any relinking, because the loop overwrites their next pointers
    // and can cut some of them off the list.
    std::vector<MirrorLump*> original;
    for (MirrorLump* lump = root->firstLump; lump; lump = lump->next) original.push_back(lump);

    // Both lists belong to the lump in hand: pieces holds the shells already split off it, and
    // pending holds the shells its head enclosed, which wait until the pieces exist and the
    // nearest one can be chosen.
    NodeList pieces, pending;
    MirrorLump* lastHandled = nullptr;
    MirrorShell* current = nullptr;
    std::unordered_set<const MirrorFace*> placed;  // faces already made part of a piece
    int result = 0;
    for (int g = 0; result == 0 && NonManifoldGroupEntry(first, second, g, 0); ++g) {
        // Entry 0 is the group's head and only tells that the group exists; the faces to be
        // handled start at entry 1.
        for (int e = 1; result == 0; ++e) {
            KernelEntity* entry = NonManifoldGroupEntry(first, second, g, e);
            if (!entry) break;
            const auto found = faceOf.find(entry);
            if (found == faceOf.end()) {
                result = 1;
                break;
            }
            MirrorFace* face = found->second;
            // A face already made part of a piece is passed over: in the pieces of this lump, or of an
            // earlier lump (moving it again would leave that piece's chain running through it). Until it
            // is placed, a face still hangs on its kernel shell, which may itself be a piece.
            if (placed.count(face)) continue;
            MirrorShell* head = face->shell->groupHead;
            MirrorLump* lump = head->ActiveLump();
            if (lump && lump->fresh) {
                // Arriving at a new lump closes the previous one: its waiting voids go to its own
                // pieces before both lists are emptied, and the new lump is linked behind the last
                // lump made from the previous one.
                if (lastHandled) {
                    if (pending.count && VoidsToNearestShell(root, &pending, &pieces) != 0) {
                        result = 1;
                        break;
                    }
                    pending.FreeAndClear();
                    lastHandled->next = lump;
                    pieces.FreeAndClear();
                }
                lump->next = nullptr;
                // The lump's first piece reuses the existing head shell. It is cut loose from the
                // shells linked behind it, and what it enclosed moves to pending, since it is not
                // yet known which piece will enclose those shells.
                current = head;
                current->ActiveLink().next = nullptr;
                ShellClassification* record = RecordOf(current);
                pending.Copy(record->contents);
                record->contents.FreeAndClear();
                lump->fresh = 0;
                lastHandled = lump;
            } else if (current) {
                // Further pieces are copies of the piece before. The copy joins the shell list so
                // that RegionsGroup meets it, and the chain pointer lets it follow its predecessor
                // into the exterior region.
                MirrorShell* copy = new MirrorShell(*current);
                copy->ActiveLink().next = nullptr;
                shells->Append(copy);
                RecordOf(current)->chain = copy;
                current = copy;
            } else {
                result = 1;
                break;
            }
            const auto set = setOf.find(entry);
            if (set == setOf.end()) {
                result = 1;
                break;
            }
            MirrorFace* lastFace = nullptr;
            // The whole face set moves to the piece, linked in the order of the set. This has to
            // come before the containment test, which walks the faces through firstFace; in a copy
            // that pointer is also replaced here.
            for (KernelEntity* member : faceSets[static_cast<std::size_t>(set->second)]) {
                const auto m = faceOf.find(member);
                if (m == faceOf.end()) {
                    result = 1;
                    break;
                }
                MirrorFace* mf = m->second;
                mf->shell = current;
                mf->next = nullptr;
                if (lastFace)
                    lastFace->next = mf;
                else
                    current->firstFace = mf;
                lastFace = mf;
                placed.insert(mf);
            }
            if (result != 0) break;
            int out = 0;
            ShellRayContainment(root, current, &pieces, &out);
            // A piece that neither lies in an earlier piece nor encloses one becomes a body of its
            // own: the last handled lump is cloned and the clone inserted behind it. The clone's
            // fresh is 0, so it is not taken for a lump still to be started.
            if (!out) {
                MirrorLump* own = new MirrorLump(*lastHandled);
                own->next = lastHandled->next;
                lastHandled->next = own;
                own->firstShell = current;
                MirrorShellSetLump(current, own, 1);
                own->fresh = 0;
                lastHandled = own;
            }
            // Added only after its test, so that a piece is compared with earlier ones and an
            // empty list marks the first piece of a lump.
            pieces.Append(current);
        }
    }
    // The last lump has no successor whose arrival would place its waiting voids, so that is done
    // here.
    if (result == 0 && pending.count && VoidsToNearestShell(root, &pending, &pieces) != 0) result = 1;
    pending.FreeAndClear();
    pieces.FreeAndClear();
    // Lumps cut off the chain without being handled go back at its end, so that nothing is lost.
    std::unordered_set<const MirrorLump*> chained;
    MirrorLump* tail = nullptr;
    // The walk stops at the first lump met twice, and ending the list at tail then opens such a
    // ring.
    for (MirrorLump* lump = root->firstLump; lump && chained.insert(lump).second; lump = lump->next) tail = lump;
    if (tail) tail->next = nullptr;
    // Example: of lumps A, B and C the groups touch just A, which gains one clone. Starting A cut
    // B and C off, leaving A and the clone; B and C are now appended, giving A, clone, B, C.
    for (MirrorLump* lump : original) {
        if (chained.count(lump)) continue;
        lump->next = nullptr;
        if (tail)
            tail->next = lump;
        else
            root->firstLump = lump;
        tail = lump;
        chained.insert(lump);
    }
    return result;
}

// --- Ray parity ----------------------------------------------------------------------------------------

int ShellTestRay(TopologyMirror*, MirrorShell* piece, Point3* origin, Vector3* direction) {
    MirrorFace* face = piece->firstFace;
    if (!face) return 1;
    if (face->next) face = face->next;
    double ul = 0, vl = 0, uh = 0, vh = 0;
    if (KernelFaceParameterBox(face->kernelFace, &ul, &vl, &uh, &vh) != kModelOk) return 1;
    // Example: a box with u from 0 to 2 and v from 0 to 1 gives u = 1 + 0.0246 = 1.0246 and v =
    // 0.5 - 0.0217 = 0.4783.
    const double u = (ul + uh) / 2 + kRayParameterShiftU * (uh - ul);
    const double v = (vl + vh) / 2 - kRayParameterShiftV * (vh - vl);
    // The body's transform is merged into its geometry (KernelBodyHasTransform is 0): no transform here.
    return KernelFaceSurfacePoint(face->kernelFace, u, v, origin, direction) == kModelOk ? 0 : 1;
}

int FaceCrossingCount(TopologyMirror*, const Point3& origin, const Vector3& direction, KernelEntity* face) {
    Point3 low, high;
    if (KernelFaceBox(face, &low, &high) != kModelOk) return 0;
    // h becomes the farthest reach of the box along the ray, taken over its eight corners; the
    // bits of corner choose high or low for x, y and z, so corner 5 is high x, low y, high z.
    double h = -1e300;
    for (int corner = 0; corner < 8; ++corner) {
        const Point3 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        const double along = (p.x - origin.x) * direction.x + (p.y - origin.y) * direction.y +
                             (p.z - origin.z) * direction.z;
        if (along > h) h = along;
    }
    const double r = KernelResolution();
    // Example with a resolution of 1e-6 and a unit direction: for h = 5 the segment runs from
    // 0.0001 to 5.0001 and passes the whole box. For a face behind the origin, h = -2, it ends at
    // -1.9999, just short of the box.
    const double a = r * kRayOffsetFactor, b = r * kRayOffsetFactor + h;
    const Point3 from(origin.x + a * direction.x, origin.y + a * direction.y, origin.z + a * direction.z);
    const Point3 to(origin.x + b * direction.x, origin.y + b * direction.y, origin.z + b * direction.z);
    KernelEntity* edge = KernelStraightEdge(from, to);
    if (!edge) return 0;
    std::vector<Point3> crossings;
    KernelEdgeFaceCrossings(edge, face, &crossings);
    int count = 0;
    for (const Point3& p : crossings) {
        const double dx = p.x - origin.x, dy = p.y - origin.y, dz = p.z - origin.z;
        // The squared distance is compared with the resolution itself: crossings within its square root
        // of the origin are the ray's own start.
        if (dx * dx + dy * dy + dz * dz > r) ++count;
    }
    KernelDeleteEntity(edge);
    return count;
}

int ShellRayContainment(TopologyMirror* root, MirrorShell* piece, NodeList* pieces, int* out) {
    if (pieces->count == 0) {
        *out = 1;
        return 0;
    }
    *out = 0;
    Point3 origin;
    Vector3 direction;
    // A piece without a test ray can still be placed, by the rays of the other pieces.
    const bool hasRay = ShellTestRay(root, piece, &origin, &direction) == 0;
    for (NodeList::Cell* c = pieces->head; c; c = c->next) {
        MirrorShell* other = static_cast<MirrorShell*>(c->node);
        if (other == piece) continue;
        MirrorShell* inner = nullptr;
        MirrorShell* outer = nullptr;
        int sum = 0;
        if (hasRay)
            for (MirrorFace* f = other->firstFace; f; f = f->next)
                sum += FaceCrossingCount(root, origin, direction, f->kernelFace);
        // A ray that starts inside a closed shell leaves it through an odd number of crossings,
        // one that starts outside crosses an even number of times. An even count only shows that
        // the piece is not in the other, so the reverse is then tested with the other's ray.
        if (hasRay && sum % 2 == 1) {
            inner = piece;
            outer = other;
        } else {
            Point3 otherOrigin;
            Vector3 otherDirection;
            if (ShellTestRay(root, other, &otherOrigin, &otherDirection) != 0) continue;
            int back = 0;
            for (MirrorFace* f = piece->firstFace; f; f = f->next)
                back += FaceCrossingCount(root, otherOrigin, otherDirection, f->kernelFace);
            if (back % 2 == 0) continue;
            inner = other;
            outer = piece;
        }
        *out = 1;
        // The inner piece becomes a void whatever it was before, so RegionsGroup gives it a cavity
        // region, and its non-empty containers keep it out of the exterior.
        RecordOf(inner)->outer = 0;
        RecordOf(outer)->contents.Append(inner, 1);
        RecordOf(inner)->containers.Append(outer, 1);
        // The piece is inserted directly behind the other in the same lump and takes over its
        // group head, whichever of the two is the inner one.
        MirrorShellLink& link = other->ActiveLink();
        piece->ActiveLink().next = link.next;
        link.next = piece;
        link.stop = 0;
        piece->groupHead = other->groupHead;
        MirrorShellSetLump(piece, other->ActiveLump(), 0);
    }
    return 0;
}

int VoidsToNearestShell(TopologyMirror* root, NodeList* voids, NodeList* candidates) {
    for (NodeList::Cell* v = voids->head; v; v = v->next) {
        MirrorShell* shell = static_cast<MirrorShell*>(v->node);
        Point3 point;
        // A failure stops the search at once; voids placed before it keep their new places.
        if (ShellPoint(root, shell, &point) != 0) return 1;
        double best = kNearestShellStart;
        MirrorShell* kept = nullptr;
        for (NodeList::Cell* c = candidates->head; c; c = c->next) {
            MirrorShell* candidate = static_cast<MirrorShell*>(c->node);
            if (candidate == shell) continue;
            for (MirrorFace* f = candidate->firstFace; f; f = f->next) {
                Point3 near;
                if (KernelFaceClosestPoint(f->kernelFace, point, &near) != kModelOk) return 1;
                const double d = std::sqrt((near.x - point.x) * (near.x - point.x) +
                                           (near.y - point.y) * (near.y - point.y) +
                                           (near.z - point.z) * (near.z - point.z));
                // The strict comparison lets the earlier candidate win a tie: with distances 3, 2
                // and 2 the second is kept.
                if (d < best) {
                    best = d;
                    kept = candidate;
                }
            }
        }
        // Nothing is kept when the candidate list is empty or none of its shells has a face.
        if (!kept) return 1;
        RecordOf(kept)->contents.Append(shell, 1);
        RecordOf(shell)->containers.Append(kept, 1);
        MirrorShellLink& link = kept->ActiveLink();
        shell->ActiveLink().next = link.next;
        link.next = shell;
        MirrorShellSetLump(shell, kept->ActiveLump(), 0);
    }
    return 0;
}

}  // namespace drafter
