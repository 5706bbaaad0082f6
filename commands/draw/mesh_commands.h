// The mesh commands: MESH builds a polygon mesh of M x N vertices typed or picked one by one, POLYFACE a
// polyface mesh of numbered vertices and faces that list vertex numbers (a negative number hides the edge
// that starts at that vertex), each face with its own colour and layer.
//
// Both gather every answer in a private temporary stream first (platform/temp_dir.h) and append nothing
// until the input is complete, so that a cancel at any prompt leaves the drawing as it was. Then the
// header, the vertices, the face records and the sequence end are appended and drawn:
//
//     MeshCommand();       // 0, or the input result that ended it
//     PolyfaceCommand();
//
// A face of more than four vertices becomes one four-vertex record with its fourth edge hidden, then one
// triangle per further vertex (PolyfaceFaceRecords).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Module constants
// ---------------------------------------------------------------------------------------

constexpr int kMeshGroup = 13;

// Mesh sizes: M and N each 2 to 256, read with zero and negative values refused.
constexpr int kMeshSizeMin = 2;
constexpr int kMeshSizeMax = 256;
constexpr std::uint32_t kMeshFlagsSize = 0x1800;
constexpr std::uint32_t kMeshFlagsPoint = 0x4000;
// Polyface vertices (empty input ends them) and face vertex numbers (keywords allowed).
constexpr std::uint32_t kPolyfaceFlagsVertex = 0x4004;
constexpr std::uint32_t kPolyfaceFlagsNumber = 0x0C;

// Record flags written (values of the drawing: never change).
constexpr std::int16_t kMeshHeaderFlags = 16;        // polygon mesh
constexpr std::int16_t kMeshVertexFlags = 64;        // mesh vertex
constexpr std::int16_t kPolyfaceHeaderFlags = 64;    // polyface mesh
constexpr std::int16_t kPolyfaceVertexFlags = 0xC0;  // polyface vertex
constexpr std::int16_t kPolyfaceFaceFlags = 0x80;    // face record

// The location every face record gets (a face record has no point of its own).
constexpr Point3 kPolyfaceFaceLocation{0.0, 0.0, 0.0};

// Bytes of the temporary stream: a point (x, y, z doubles), a face header {colour, layer index, count}, a
// vertex number.
constexpr int kMeshPointBytes = 24;
constexpr int kPolyfaceFaceHeaderBytes = 6;
constexpr int kPolyfaceNumberBytes = 2;

// Keywords of the face prompt (13, 6): 1 and 2 ask a colour, 3 a layer.
constexpr int kPolyfaceKeyColour = 1;
constexpr int kPolyfaceKeyColourToo = 2;
constexpr int kPolyfaceKeyLayer = 3;

// Colours 1 to 7 have names in the face colour prompt (0 by block and 256 by layer have theirs too).
constexpr int kColourNamedLast = 7;

// ---- Helpers
// ----------------------------------------------------------------------------------------------------

// The face records of one face as the user typed its vertex numbers (none zero): the first min(k, 4) numbers
// (the rest of the four slots 0), the fourth made negative when k > 4; then for each further vertex v_i a
// triangle {-|v_1|, v_(i-1) as typed, -|v_i| unless v_i is the last (then as typed), 0}.
std::vector<std::array<std::int16_t, 4>> PolyfaceFaceRecords(const std::vector<std::int16_t>& numbers);

// The colour as the face colour prompt shows it: "BYBLOCK", "BYLAYER", "3 (green)" or "12".
void PolyfaceColourText(int colour, char* out, int size);

// ---- Commands
// ---------------------------------------------------------------------------------------------------

int MeshCommand();
int PolyfaceCommand();

}  // namespace drafter
