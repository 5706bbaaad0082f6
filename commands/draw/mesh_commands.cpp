// MESH and POLYFACE (mesh_commands.h).
#include "commands/draw/mesh_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "commands/common/entity_prep.h"
#include "database/core/logical_colour.h"
#include "database/tables/legacy_table.h"
#include "editing/current_entity.h"
#include "editing/legacy_tables.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_services.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace {

// Gathers all input for a polygon or polyface mesh first and builds the entities afterwards.
// MeshCommand and PolyfaceCommand put each answer into a ScratchStream, test Open() after the last
// write, rewind, and read the values back in the order they were written. The append helpers share
// the one current-entity record, so each prepares it, fills its fields and appends it before the
// next helper starts. The polyline header carries the counts and has to come first, which is why
// it waits until the input is over.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kMeshGroup, item, fallback);
}

// Sets the keyword flag only when there is a keyword list, so callers pass null for a plain
// prompt. The prompt is formatted here without a default, so callers hand over bare text.
InputRequest MakeRequest(std::uint32_t flags, const char* keywords, const char* prompt) {
    InputRequest r{};
    r.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    r.keywords = keywords;
    r.prompt = PromptTextFormat(prompt, nullptr);
    return r;
}

// The command's private scratch stream: created exclusively in the program's private temporary directory
// and unlinked at once, so that nothing is left behind whatever ends the command. Values are written
// field by field, little-endian.
class ScratchStream {
public:
    ScratchStream() {
        // Static, so that two streams made by one process, or two attempts of one stream, never
        // try the same file name.
        static unsigned serial = 0;
        const char* dir = TempDirPrivate(nullptr);
        // Without a directory fd_ stays -1 and Open() reports false, which is how both commands
        // learn of the failure.
        if (!dir) return;
        char name[64], path[4096];
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            std::snprintf(name, sizeof name, "mesh%ld-%u.tmp", static_cast<long>(getpid()), ++serial);
            fd_ = TempFileCreate(dir, name, path, sizeof path);
        }
        // On POSIX systems an unlinked file lives on until its last descriptor is closed, so the
        // stream still works while the name is already gone.
        if (fd_ >= 0) unlink(path);
    }
    ~ScratchStream() {
        // Closing frees the file's space, so the early returns of the commands need no cleanup of
        // their own.
        if (fd_ >= 0) close(fd_);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    ScratchStream(const ScratchStream&) = delete;
    ScratchStream& operator=(const ScratchStream&) = delete;

    // ok_ is never set back to true, so one test after a long run of writes tells whether any of
    // them failed.
    bool Open() const { return fd_ >= 0 && ok_; }
    long Tell() const { return fd_ >= 0 ? static_cast<long>(lseek(fd_, 0, SEEK_CUR)) : -1; }
    // Reads and writes share one file position. A caller that goes back to rewrite something must
    // seek to the end again before it adds more.
    void Seek(long at) {
        if (fd_ < 0 || lseek(fd_, at, SEEK_SET) < 0) ok_ = false;
    }
    void Int16(std::int16_t v) {
        // The unsigned copy keeps the bit pattern of negative values: -4 becomes 0xFFFC, is stored
        // as FC FF, and ReadInt16 turns it back into -4.
        const auto u = static_cast<std::uint16_t>(v);
        const unsigned char b[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
        Write(b, 2);
    }
    void Point(const Point3& p) {
        const double v[3] = {p.x, p.y, p.z};
        for (double d : v) {
            std::uint64_t u;
            std::memcpy(&u, &d, sizeof u);
            unsigned char b[8];
            // Shifting the 64-bit pattern gives the same byte order on any host; ReadPoint
            // reverses it exactly, so no digit of a coordinate is lost.
            for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
            Write(b, 8);
        }
    }
    std::int16_t ReadInt16() {
        // Zeroed beforehand, so a read that delivers nothing yields 0 instead of stray memory.
        unsigned char b[2] = {0, 0};
        Read(b, 2);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
    }
    Point3 ReadPoint() {
        double v[3];
        for (double& d : v) {
            unsigned char b[8] = {};
            Read(b, 8);
            std::uint64_t u = 0;
            for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(b[i]) << (8 * i);
            std::memcpy(&d, &u, sizeof d);
        }
        return Point3{v[0], v[1], v[2]};
    }

private:
    void Write(const unsigned char* b, std::size_t n) {
        // A short write counts as a failure too, since later values would otherwise be read from
        // the wrong offsets.
        if (fd_ < 0 || ::write(fd_, b, n) != static_cast<ssize_t>(n)) ok_ = false;
    }
    void Read(unsigned char* b, std::size_t n) {
        if (fd_ < 0 || ::read(fd_, b, n) != static_cast<ssize_t>(n)) ok_ = false;
    }
    int fd_ = -1;
    bool ok_ = true;
};

// The stream could not be made or written: said once, nothing appended.
int ScratchFailed() {
    MessagePrint(Text(10, "The mesh cannot be built: no temporary file could be written.\n"));
    // Reported as a cancel, so callers need no separate case for a stream failure.
    return kInputCancel;
}

// A header of polyline flags with the counts, in world coordinates with the world Z normal.
void HeaderAppend(std::int16_t flags, int m, int n) {
    // Must come before the field assignments, because it prepares the same record that they fill.
    EntityNewOfTypeRaw(kTypeCodePolyline);
    LegacyEntityRecord& r = EntityRecord();
    r.EntitiesFollow = 1;
    r.PolylineFlags = flags;
    r.MeshCountM = static_cast<std::int16_t>(m);
    r.MeshCountN = static_cast<std::int16_t>(n);
    r.SmoothCountM = r.SmoothCountN = 0;
    r.CurveKind = 0;
    r.DefaultStartWidth = r.DefaultEndWidth = 0.0;
    r.Elevation = 0.0;
    r.Normal[0] = kDefaultNormal.x;
    r.Normal[1] = kDefaultNormal.y;
    r.Normal[2] = kDefaultNormal.z;
    IgnoreResult(EntityAppendAndDraw());
}

// Nothing here names the polyline: a vertex belongs to the header appended before it purely by
// order, so no other entity may be appended in between.
void VertexAppend(std::int16_t flags, const Point3& at) {
    EntityNewOfType(kTypeCodeVertex);
    LegacyEntityRecord& r = EntityRecord();
    r.VertexFlags = flags;
    r.P2 = at;
    r.Elevation = 0.0;
    r.VertexStartWidth = r.VertexEndWidth = r.Bulge = 0.0;
    IgnoreResult(EntityAppendAndDraw());
}

// The colour and layer arrive as copies, so a caller may pass fields of the shared record although
// the first line prepares that record anew.
void SequenceEndAppend(int colour, int layer) {
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    EntityRecord().Color = static_cast<std::int16_t>(colour);
    EntityRecord().LayerIndex = static_cast<std::int16_t>(layer);
    IgnoreResult(EntityAppendAndDraw());
}

// A face is also stored as a vertex entity. Its flags 0x80 lack the 0x40 that polyface vertices
// carry as well, and its four slots hold vertex numbers, with 0 for an unused slot. Colour and
// layer are set after EntityNewOfType, which fills in the current ones.
void FaceAppend(const std::array<std::int16_t, 4>& slots, int colour, int layer) {
    EntityNewOfType(kTypeCodeVertex);
    LegacyEntityRecord& r = EntityRecord();
    r.VertexFlags = kPolyfaceFaceFlags;
    r.Color = static_cast<std::int16_t>(colour);
    r.LayerIndex = static_cast<std::int16_t>(layer);
    r.P2 = kPolyfaceFaceLocation;
    r.Elevation = 0.0;
    for (int i = 0; i < 4; ++i) r.FaceVertex[i] = slots[i];
    IgnoreResult(EntityAppendAndDraw());
}

// Returns a string of its own, because the name lies in a local table entry. An unknown index
// shows as "?".
std::string LayerName(int index) {
    LegacyTableEntry entry{};
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (layers && LegacyTableFetchAltInTables(layers, index, &entry) == 0) return entry.name;
    return "?";
}

// The colour question of a face: → 0 with *colour, or the input result (empty keeps the colour).
int FaceColourAsk(int* colour) {
    char current[48], prompt[160];
    PolyfaceColourText(*colour, current, sizeof current);
    std::snprintf(prompt, sizeof prompt, "%s <%s>", Text(7, "Face colour"), current);
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputCallerPrompt;
    r.prompt = PromptTextFormat(prompt, nullptr);
    int value = *colour;
    const int got = InputGetColour(&r, kColourAllowByBlock | kColourAllowByLayer, &value);
    if (got == kInputOk) *colour = value;
    // An empty answer becomes kInputOk, so the caller only has to tell success from an end of the
    // command.
    return got == kInputEmpty ? kInputOk : got;
}

// The layer question of a face: → 0 with *layer, or the input result (empty keeps the layer).
int FaceLayerAsk(int* layer) {
    char said[200];
    std::snprintf(said, sizeof said, Text(8, "Face layer: %s\n"), LayerName(*layer).c_str());
    MessagePrint(said);
    for (;;) {
        InputRequest r = MakeRequest(kInputAllowEmpty, nullptr, Text(9, "Layer name"));
        LegacyTableEntry entry{};
        int index = -1;
        const int got = InputGetTableRecordName(&r, Text(15, "layer"), LegacyTableHandleOf(kLegacyTableLayer),
                                                &entry, 1, &index, 0);
        if (got == kInputEmpty) return kInputOk;
        if (got != kInputOk) return got;
        // A successful answer without a valid index changes nothing, and the name is asked again.
        if (index >= 0) {
            *layer = index;
            return kInputOk;
        }
    }
}

}  // namespace

// Splits a face into a fan around its first vertex. Numbers 1 2 3 4 5 6 give {1, 2, 3, -4}, {-1,
// 4, -5, 0} and {-1, 5, 6, 0}: the edges 4-1 and 5-1 lie inside the face and are hidden on both
// sides. Three numbers give the single record {1, 2, 3, 0}.
std::vector<std::array<std::int16_t, 4>> PolyfaceFaceRecords(const std::vector<std::int16_t>& numbers) {
    std::vector<std::array<std::int16_t, 4>> out;
    if (numbers.empty()) return out;
    const std::size_t k = numbers.size();
    std::array<std::int16_t, 4> first{0, 0, 0, 0};
    for (std::size_t i = 0; i < k && i < 4; ++i) first[i] = numbers[i];
    // abs comes first because the user may have typed the number negative already; a bare minus
    // would show the edge again.
    if (k > 4) first[3] = static_cast<std::int16_t>(-std::abs(first[3]));
    out.push_back(first);
    for (std::size_t i = 4; i < k; ++i) {
        const bool last = i + 1 == k;
        out.push_back({static_cast<std::int16_t>(-std::abs(numbers[0])), numbers[i - 1],
                       last ? numbers[i] : static_cast<std::int16_t>(-std::abs(numbers[i])), 0});
    }
    return out;
}

void PolyfaceColourText(int colour, char* out, int size) {
    if (colour == kColourByBlock) {
        std::snprintf(out, size, "%s", Text(12, "BYBLOCK"));
    } else if (colour == kColourByLayer) {
        std::snprintf(out, size, "%s", Text(13, "BYLAYER"));
    } else if (colour >= 1 && colour <= kColourNamedLast) {
        // The names of colours 1 to 7, one word each.
        const std::string names = Text(14, "red yellow green cyan blue magenta white");
        // Steps over one word per round. For colour 3 the start moves from 0 to 4 to 11, where
        // "green" begins.
        std::size_t at = 0;
        for (int i = 1; i < colour && at != std::string::npos; ++i) at = names.find(' ', at) + 1;
        // After the last word find returns npos, and the resulting large length makes substr take
        // the rest of the string.
        const std::string name = names.substr(at, names.find(' ', at) - at);
        std::snprintf(out, size, "%d (%s)", colour, name.c_str());
    } else {
        std::snprintf(out, size, "%d", colour);
    }
}

int MeshCommand() {
    int m = 0, n = 0;
    InputRequest r = MakeRequest(kMeshFlagsSize, nullptr, Text(1, "Mesh M size"));
    int got = InputGetIntegerInRange(&r, &m, kMeshSizeMin, kMeshSizeMax);
    if (got != kInputOk) return got;
    r = MakeRequest(kMeshFlagsSize, nullptr, Text(2, "Mesh N size"));
    got = InputGetIntegerInRange(&r, &n, kMeshSizeMin, kMeshSizeMax);
    if (got != kInputOk) return got;

    ScratchStream stream;
    // Tested before the first vertex prompt, so the user does not type a whole mesh that cannot be
    // stored.
    if (!stream.Open()) return ScratchFailed();
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            char prompt[96];
            std::snprintf(prompt, sizeof prompt, Text(3, "Vertex (%d, %d)"), i, j);
            r = MakeRequest(kMeshFlagsPoint, nullptr, prompt);
            Point3 p;
            got = InputGetPoint(&r, &p);
            if (got != kInputOk) return got;  // nothing was appended
            Point3 world;
            // Stored in world coordinates to match the header, which has the world Z normal and
            // zero elevation.
            PointUcsPlaneToWorld(&p, &world);
            stream.Point(world);
        }
    }
    if (!stream.Open()) return ScratchFailed();

    HeaderAppend(kMeshHeaderFlags, m, n);
    stream.Seek(0);
    // Reads in the order of the prompts, with j running fastest: in a 3 x 2 mesh, vertex (2, 1) is
    // number 2 * 2 + 1 = 5, counted from 0.
    for (int k = 0; k < m * n; ++k) VertexAppend(kMeshVertexFlags, stream.ReadPoint());
    // The record still holds the last vertex, whose colour and layer the sequence end takes over.
    // Both sizes are at least 2, so there is one.
    const LegacyEntityRecord& prepared = EntityRecord();
    SequenceEndAppend(prepared.Color, prepared.LayerIndex);
    return kInputOk;
}

int PolyfaceCommand() {
    // Prepared only to read the current colour and layer from it; nothing is appended here.
    EntityNewOfType(kTypeCodeVertex);
    const int currentColour = EntityRecord().Color;
    const int currentLayer = EntityRecord().LayerIndex;
    int colour = currentColour, layer = currentLayer;

    ScratchStream stream;
    if (!stream.Open()) return ScratchFailed();

    // Vertices until an empty answer.
    int count = 0;
    for (;;) {
        char prompt[96];
        std::snprintf(prompt, sizeof prompt, "%s %d", Text(4, "Vertex"), count + 1);
        InputRequest r = MakeRequest(kPolyfaceFlagsVertex, nullptr, prompt);
        Point3 p;
        const int got = InputGetPoint(&r, &p);
        if (got == kInputEmpty) break;
        if (got != kInputOk) return got;
        Point3 world;
        PointUcsPlaneToWorld(&p, &world);
        stream.Point(world);
        ++count;
    }
    // Face numbers refer to vertices, so without any vertex the command ends before the first face
    // prompt.
    if (count == 0) return kInputEmpty;

    // Faces: a placeholder header, the numbers, the header rewritten when the face is complete.
    const char* keywords = Text(6, "Color Colour Layer");
    int faces = 0;
    for (;;) {
        // The count is unknown until the face ends, and colour or layer may still change between
        // its numbers, so six bytes are reserved here and filled in later.
        const long headerAt = stream.Tell();
        stream.Int16(0);
        stream.Int16(0);
        stream.Int16(0);
        int k = 0;
        for (;;) {
            char prompt[96];
            std::snprintf(prompt, sizeof prompt, Text(5, "Face %d, vertex %d"), faces + 1, k + 1);
            InputRequest r = MakeRequest(kPolyfaceFlagsNumber, keywords, prompt);
            int number = 0;
            const int got = InputGetIntegerInRange(&r, &number, -count, count);
            if (got == kInputOk) {
                // The range -count to count includes 0, which has no vertex and no sign to hide an
                // edge with, so it is refused here.
                if (number == 0) {
                    MessagePrint(Text(11, "Vertex numbers start at 1; a negative number hides the edge.\n"));
                    continue;
                }
                stream.Int16(static_cast<std::int16_t>(number));
                ++k;
            } else if (got == kPolyfaceKeyColour || got == kPolyfaceKeyColourToo) {
                // The answer applies to the whole face, including numbers already typed, and stays
                // in force for the faces after it.
                const int asked = FaceColourAsk(&colour);
                if (asked != kInputOk) return asked;
            } else if (got == kPolyfaceKeyLayer) {
                const int asked = FaceLayerAsk(&layer);
                if (asked != kInputOk) return asked;
            } else if (got == kInputEmpty) {
                break;
            } else {
                return got;  // cancel: nothing was appended
            }
        }
        // An empty answer at the first vertex of a face ends the face list. With no face at all
        // the mesh is still appended, with its vertices only.
        if (k == 0) {
            stream.Seek(headerAt);  // the unused placeholder is dropped
            break;
        }
        const long end = stream.Tell();
        // After 4 vertices the first header lies at byte 96 and its numbers start at 102; three
        // numbers end at 108, where writing resumes for the next face.
        stream.Seek(headerAt);
        stream.Int16(static_cast<std::int16_t>(colour));
        stream.Int16(static_cast<std::int16_t>(layer));
        stream.Int16(static_cast<std::int16_t>(k));
        stream.Seek(end);
        ++faces;
    }
    if (!stream.Open()) return ScratchFailed();

    HeaderAppend(kPolyfaceHeaderFlags, count, faces);
    stream.Seek(0);
    for (int v = 0; v < count; ++v) VertexAppend(kPolyfaceVertexFlags, stream.ReadPoint());
    for (int f = 0; f < faces; ++f) {
        const int faceColour = stream.ReadInt16();
        const int faceLayer = stream.ReadInt16();
        const int k = stream.ReadInt16();
        std::vector<std::int16_t> numbers(static_cast<std::size_t>(k));
        for (std::int16_t& v : numbers) v = stream.ReadInt16();
        // One stored face can yield several records, all with the same colour and layer: six
        // numbers give three.
        for (const auto& slots : PolyfaceFaceRecords(numbers)) FaceAppend(slots, faceColour, faceLayer);
    }
    // Uses the values saved at the start, since the shared record now holds those of the last
    // face.
    SequenceEndAppend(currentColour, currentLayer);
    return kInputOk;
}

}  // namespace drafter
