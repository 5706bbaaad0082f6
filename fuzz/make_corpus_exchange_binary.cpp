// Seeds of the binary exchange import target, written by our writer: every record code, both number modes,
// block mode, and a few damaged files (the first byte of each seed is the target's mode byte).
#include <cmath>
#include <string>
#include <vector>

#include "commands/exchange/exchange_binary.h"

namespace make_corpus {

using Bytes = std::vector<unsigned char>;
void Write(const std::string& target, const std::string& name, const Bytes& bytes);

namespace {

// Shared by three seeds, so a record added here reaches the double, float, block and truncated
// files alike. LineTo and Line3dTo pass only an end point, so keep each right after the line it
// continues.
void Every(drafter::ExchangeBinaryWriter& w) {
    w.Scale(2.0);
    w.Layer("walls");
    w.Color(3);
    w.Line(0, 0, 1, 1);
    w.LineTo(2, 0);
    w.Point(3, 3);
    w.Circle(5, 5, 1);
    w.Arc(5, 5, 2, 0.5, 2.5);
    const double quad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    w.Quad(9, quad);
    w.Quad(11, quad);
    w.TraceOn(0, 2, 1, 2);
    // Three values per vertex: x, y, bulge. The bulge of 1 at (4, 0) makes the segment to (4, 4) a
    // half circle.
    const double xyBulge[9] = {0, 0, 0, 4, 0, 1, 4, 4, 0};
    w.Polyline(1, 3, xyBulge);
    const double line3d[6] = {1, 2, 3, 4, 5, 6};
    w.Line3d(line3d);
    w.Line3dTo(7, 8, 9);
    const double face[12] = {0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    w.Face(face);
    // 257 does not fit in one byte, unlike the 3 above.
    w.Color(257);
    w.Point(0, 0);
}

// The mode goes in front as a single byte, so it must stay within 0 to 255.
void Seed(const std::string& name, int mode, const std::string& data) {
    Bytes bytes;
    bytes.push_back(static_cast<unsigned char>(mode));
    bytes.insert(bytes.end(), data.begin(), data.end());
    Write("exchange_binary", name, bytes);
}

}  // namespace

void ExchangeBinarySeeds() {
    drafter::ExchangeBinaryWriter doubles;
    Every(doubles);
    doubles.End();
    Seed("seed-00", 0, doubles.Data());
    drafter::ExchangeBinaryWriter floats;
    // Set before Every so that the mode is in place for all its numbers.
    floats.NumberMode(1);
    Every(floats);
    floats.End();
    Seed("seed-01", 0, floats.Data());
    drafter::ExchangeBinaryWriter block;
    block.Base(1, 2);
    Every(block);
    block.Base(3, 4);
    block.End();
    Seed("seed-02", 1, block.Data());
    drafter::ExchangeBinaryWriter empty;
    empty.End();
    Seed("seed-03", 0, empty.Data());
    // Cut from the finished stream, so the half that End closed is lost.
    Seed("seed-04", 0, doubles.Data().substr(0, doubles.Data().size() / 2));
    drafter::ExchangeBinaryWriter odd;
    odd.Code(4);
    odd.Layer(std::string(249, 'x'));
    // NaN as the first y coordinate, among otherwise ordinary numbers.
    odd.Line(0, std::nan(""), 1, 1);
    odd.End();
    Seed("seed-05", 0, odd.Data());
    // Twelve characters of plain text with no writer behind them, so no record follows.
    Seed("seed-06", 0, "Drafter exch");
}

}  // namespace make_corpus
