// Picture snapshots of the raster display driver (tests only).
//
//     RasterDisplayDriver driver(256, 192);
//     ... draw ...
//     ExpectMatchesSnapshot(driver, "lines");   // against tests/fixtures/display/lines.png
//
// Tolerance: a pixel differs when one of its channels differs by more than 32; a picture matches when the
// sizes are equal and at most 8 pixels differ. On a mismatch NAME.actual.png and NAME.diff.png (the
// reference at a quarter of its intensity, differing pixels red) are written under
// build/test/test-output/display/ (or the folder DRAFTER_TEST_OUTPUT names), and the test fails naming both
// files, the count of differing pixels and the largest channel difference. A missing or unreadable reference
// fails with its path and the update rule.
//
// Update rule: with DRAFTER_UPDATE_SNAPSHOTS=1 the references are written instead of compared and the test
// is skipped; refused (a failure) when CI is set. A reference changes only with a display change that
// explains it: look at each new picture and its diff before committing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

class RasterDisplayDriver;

// A pixel differs when a channel differs by more than this; a picture matches with at most kSnapshotPixels
// differing pixels.
constexpr int kSnapshotChannelTolerance = 32;
constexpr int kSnapshotPixels = 8;

struct SnapshotOutcome {
    bool matched = false;
    int differing = 0;  // pixels that differ
    int largest = 0;    // the largest channel difference
    std::string actualPath;
    std::string diffPath;
    std::string message;  // why it did not match (empty when it matched)
};

// Compares the driver's image with the PNG at referencePath; on a mismatch writes NAME.actual.png and
// NAME.diff.png into outputDir (made when missing).
SnapshotOutcome SnapshotCompare(const RasterDisplayDriver& driver, const std::string& referencePath,
                                const std::string& outputDir, const std::string& name);

// The reference of a picture (tests/fixtures/display/NAME.png in the source tree) and the folder of the
// failure outputs.
std::string SnapshotReferencePath(const std::string& name);
std::string SnapshotOutputDir();

// Reads a PNG into its size and pixels (0xRRGGBB, row 0 the top) → false when it cannot be read.
bool SnapshotReadPng(const std::string& path, int* width, int* height, std::vector<std::uint32_t>* pixels);

// The snapshot check of a test, with the update rule (see the head of this file).
void ExpectMatchesSnapshot(const RasterDisplayDriver& driver, const std::string& name);

}  // namespace drafter
