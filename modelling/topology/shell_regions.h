// Solid regions and shell containment: what the mirror build of a solid (kind 0, mirror.h) adds to the
// kernel's lumps.
//
// Each shell is classified as it is made (outer shell or void, and which earlier shells enclose it or lie
// in its cavity); after the build the shells are grouped into regions of empty space: one exterior region
// (bounded 0) holding every shell that nothing encloses, and one cavity region per void holding the void
// and the shells in its cavity. A shell thus belongs to its material lump (first lump) and to a region
// (second lump). For a non-manifold solid the kernel's shells are first split along the connected face sets
// the body check reports, and the pieces are placed by ray parity (a piece inside another becomes a void of
// it) or given lumps of their own.
#pragma once

#include <vector>

#include "geometry/point_vector.h"
#include "modelling/kernel/shell_facts.h"
#include "modelling/topology/mirror.h"

namespace drafter {

// The record a shell carries during the build (freed when the grouping has used it).
struct ShellClassification {
    int outer = 1;                 // 0 when the kernel reports the shell as a void
    MirrorShell* chain = nullptr;  // the next shell to join this shell's group in the exterior region
    NodeList containers;           // shells that enclose this shell
    NodeList contents;             // shells this shell encloses (for a void: the shells in its cavity)
    ShellClassification() = default;
    // A deep copy: new lists with the same members.
    ShellClassification(const ShellClassification& other);
    ShellClassification& operator=(const ShellClassification&) = delete;
    ~ShellClassification();
};

// The offset factor of the test segment: it starts this many kernel resolutions along the ray.
constexpr double kRayOffsetFactor = 100.0;
// The fractions that move the test parameter off the middle of a face's parameter box (u up, v down), so
// that the ray seldom meets an edge or a vertex of another piece.
constexpr double kRayParameterShiftU = 0.0123;
constexpr double kRayParameterShiftV = 0.0217;
// The starting distance of the nearest-shell search (larger than any distance met).
constexpr double kNearestShellStart = 1.0e300;

// Classifies a new shell of a solid (before its faces are mirrored) against the shells made so far:
// attaches its record, asks the kernel whether it is a void when its lump has more than one shell, and
// records containment against each earlier shell. 0, or 1 when the kernel's classification fails.
int ShellClassify(TopologyMirror* root, MirrorShell* shell, MirrorShell* previous, NodeList* shells);
// Groups the classified shells into the exterior region and one cavity region per void; frees the
// records. Always 0.
int RegionsGroup(TopologyMirror* root, NodeList* shells);
// Splits the shells of a non-manifold solid along the connected face sets. The groups are the edge groups
// up to their first empty group, then the vertex groups. 0, or 1 on failure.
int NonManifoldSplit(TopologyMirror* root, const KernelEntityGroups& faceSets, const KernelEntityGroups& first,
                     const KernelEntityGroups& second, NodeList* faces, NodeList* shells);
// Places a piece against the pieces already placed by ray parity; *out := 1 when it was placed with
// another piece (or when there is none). Always 0.
int ShellRayContainment(TopologyMirror* root, MirrorShell* piece, NodeList* pieces, int* out);
// The test ray of a piece: from a point of its second face (its first when it has only one), moved off
// the middle of the face's parameter box, along the surface normal there. 0, or 1 when the face has none.
int ShellTestRay(TopologyMirror* root, MirrorShell* piece, Point3* origin, Vector3* direction);
// The crossings of the ray with the kernel face that are farther than the squared-distance limit (the
// kernel's resolution itself) from the origin.
int FaceCrossingCount(TopologyMirror* root, const Point3& origin, const Vector3& direction, KernelEntity* face);
// Places each void with the candidate shell whose faces come nearest to a point of the void. 0, or 1 when
// a closest-point query fails or there is no candidate.
int VoidsToNearestShell(TopologyMirror* root, NodeList* voids, NodeList* candidates);
// A point of the shell: inside its first face (the kernel shell's first face before faces are mirrored).
// 0 or 1.
int ShellPoint(TopologyMirror* root, MirrorShell* shell, Point3* out);

// The entry of a non-manifold group (entry 0: the group's head) across both arrays, null past the end.
// The group index is read through two process-wide values (whether the second array is being read, and
// the group offset into it), reset by the request for group 0, entry 0.
KernelEntity* NonManifoldGroupEntry(const KernelEntityGroups& first, const KernelEntityGroups& second,
                                    int group, int entry);

}  // namespace drafter
