// Seeds of the slide target, written by our slide writer: every record kind, both byte orders and the older
// header, a library of two slides, and a few damaged files (the first byte of each seed is the target's
// mode byte).
#include <string>
#include <vector>

#include "commands/view/slides.h"

namespace make_corpus {

using Bytes = std::vector<unsigned char>;
void Write(const std::string& target, const std::string& name, const Bytes& bytes);

namespace {

std::string Every(bool bigEndian, int level) {
    drafter::SlideWriter w(319, 199, 1.6, 1, bigEndian, level);
    w.Colour(2);
    w.Vector(10, 10, 300, 190);
    w.OffsetVector(5, -5, 20, 7);
    w.CommonEndVector(-3, 4);
    w.Word(0xFC07);
    w.Fill(1, {{20, 20}, {60, 20}, {60, 60}, {20, 60}});
    w.Fill(1, {{1, 1}, {2, 2}});
    return w.Finish();
}

Bytes WithMode(int mode, const std::string& bytes) {
    Bytes out{static_cast<unsigned char>(mode)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

void SlideSeeds() {
    const std::string little = Every(false, 2);
    Write("slide", "seed-little-endian", WithMode(0, little));
    Write("slide", "seed-big-endian", WithMode(0, Every(true, 2)));
    Write("slide", "seed-older-header", WithMode(0, Every(false, 1)));
    Write("slide", "seed-preload", WithMode(2, little));
    Write("slide", "seed-scaled", WithMode(3, little));
    Write("slide", "seed-cut", WithMode(0, little.substr(0, little.size() - 5)));
    drafter::SlideWriter small(99, 99, 1.0, 1);
    small.Vector(1, 2, 3, 4);
    Write("slide", "seed-library",
          WithMode(1, drafter::SlideLibraryBuild({{"one", little}, {"two", small.Finish()}})));
}

}  // namespace make_corpus
