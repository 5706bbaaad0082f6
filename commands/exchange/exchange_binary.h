// Binary exchange file import (message group 156): a compact stream of drawing primitives (lines, points,
// circles, arcs, traces, solids, three-dimensional lines and faces, polylines) mixed with state records
// (scale, layer, colour, number mode, block base point). Every primitive record becomes one entity of the
// current space, or of the block under definition; the whole import is one undoable step.
//
//     ExchangeBinaryImportCommand();                  // asks for the file, imports into the current space
//     ExchangeBinaryImportFile(name, 1, 0);           // into the block the caller has begun; ends it
//
// The file (ours: every byte below is fixed by files already written: never change):
//   offset 0, 19 bytes: the signature text kExchangeBinarySignature, then zero bytes up to 19;
//   then records: a one-byte code and its fields; code 0 ends the file.
// Field kinds, little-endian: an integer is 16 bits signed; a coordinate, an angle (radians) and a real are
// an IEEE double in number mode 0 and an IEEE float in number mode 1; any other mode fails like an unknown
// code. Layer names are bytes up to a zero byte. A polyline (19): integer flags (bit value 1 closed),
// integer vertex count (2 to kExchangeBinaryMaxVertices), then per vertex x, y (coordinates) and the bulge
// (a real).
//
// ExchangeBinaryWriter writes every record kind; tests, fuzz seeds and the benchmark make files with it.
#pragma once

#include <cstdint>
#include <string>

namespace drafter {

constexpr int kExchangeBinaryGroup = 156;
// (156,1) file-dialog title, (156,2) prompt, (156,3) header refused, (156,4) layer name too long,
// (156,5) layer cannot be made, (156,6) base point after an entity, (156,7) unknown record code,
// (156,8) failure at a byte position. Ours: (156,9) the file ends inside a record, (156,10) a value that is
// not finite, (156,11) a polyline vertex count out of range.
constexpr int kExchangeBinaryMsgTitle = 1;
constexpr int kExchangeBinaryMsgPrompt = 2;
constexpr int kExchangeBinaryMsgHeader = 3;
constexpr int kExchangeBinaryMsgLayerLong = 4;
constexpr int kExchangeBinaryMsgLayerFail = 5;
constexpr int kExchangeBinaryMsgBaseAfter = 6;
constexpr int kExchangeBinaryMsgUnknown = 7;
constexpr int kExchangeBinaryMsgFailedAt = 8;
constexpr int kExchangeBinaryMsgCut = 9;
constexpr int kExchangeBinaryMsgNotFinite = 10;
constexpr int kExchangeBinaryMsgVertexCount = 11;

// The header: 19 bytes, the signature and zero bytes (written in every file: never change).
constexpr int kExchangeBinaryHeaderSize = 19;
constexpr const char* kExchangeBinarySignature = "Drafter exchange 1";
// Layer names: at most this many bytes (a longer name fails).
constexpr int kExchangeBinaryLayerMax = 248;
// A polyline record's vertex count range (ours).
constexpr int kExchangeBinaryMinVertices = 2;
constexpr int kExchangeBinaryMaxVertices = 32767;
// The unit scale and the neutral value of thickness and block base point.
constexpr double kExchangeBinaryUnitScale = 1.0;
constexpr double kExchangeBinaryDefault = 0.0;
// Search flags of the file (40: record the directories tried, with the default extension only).
constexpr int kExchangeBinarySearchFlags = 40;

// Record codes (fixed by files already written: never change).
enum ExchangeRecordCode : int {
    kExbEnd = 0,
    kExbLine = 1,
    kExbPoint = 2,
    kExbCircle = 3,
    kExbArc = 8,
    kExbTrace = 9,
    kExbSolid = 11,
    kExbPolyline = 19,
    kExbLine3d = 21,
    kExbFace = 22,
    kExbScale = 128,
    kExbLayer = 129,
    kExbLineTo = 130,
    kExbTraceOn = 131,
    kExbBase = 132,
    kExbNumberMode = 135,
    kExbColor = 136,
    kExbLine3dTo = 137,
};

// Asks for a file ((156,1), (156,2)) and imports it into the current space → 0 when nothing was asked for
// (cancel or an empty reply), else 1.
int ExchangeBinaryImportCommand();
// Imports the file (block mode: into the block under definition, closed with a block end; deletion: the
// file is removed after the read when it lies in the program's private temporary directory) → the result
// of the final UndoHoldOn(0). CommandErrorFlag is set when the import failed (everything it added is
// taken back).
int ExchangeBinaryImportFile(const char* name, std::int16_t blockMode, std::int16_t deletion);

// The block base point of the last import (record 132; the neutral value when none).
void ExchangeBinaryBasePoint(double* x, double* y);

// Writes binary exchange files field by field (tests, fuzz seeds, benchmark).
class ExchangeBinaryWriter {
public:
    // Starts with the header (or a given header text; the header is always 19 bytes).
    ExchangeBinaryWriter();
    explicit ExchangeBinaryWriter(const std::string& signature);

    void Code(int code);
    void Int(int value);
    // A coordinate, angle or real in the writer's number mode.
    void Real(double value);
    void NumberMode(int mode);  // writes record 135 and switches the writer's field form
    void Bytes(const std::string& raw);

    void Line(double x1, double y1, double x2, double y2);
    void Point(double x, double y);
    void Circle(double x, double y, double r);
    void Arc(double x, double y, double r, double start, double end);
    void Quad(int code, const double corners[8]);  // 9 or 11
    void Polyline(int flags, int count, const double* xyBulge);
    void Line3d(const double p[6]);
    void Face(const double p[12]);
    void Scale(double s);
    void Layer(const std::string& name);
    void LineTo(double x, double y);
    void TraceOn(double x3, double y3, double x4, double y4);
    void Base(double x, double y);
    void Color(int color);
    void Line3dTo(double x, double y, double z);
    void End();

    const std::string& Data() const { return data_; }
    // Writes the bytes to a file → true when all were written.
    bool Save(const std::string& path) const;

private:
    std::string data_;
    int mode_ = 0;
};

}  // namespace drafter
