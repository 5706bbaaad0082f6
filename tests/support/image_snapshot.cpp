// Picture snapshots of the raster display driver (image_snapshot.h).
#include "tests/support/image_snapshot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "devices/raster_driver.h"

namespace drafter {

namespace {

// ExpectMatchesSnapshot either writes a picture as the new reference PNG or hands it to
// SnapshotCompare, which counts differing pixels and builds a diff picture in the same pass. Both
// pictures are compared as 0xRRGGBB words, the reference's taken from cairo's buffer by
// SurfacePixel. Files are written only on a mismatch, and the outcome's message becomes the test
// failure. The rule text here ends the message for a missing or unreadable reference.
constexpr const char* kUpdateRule =
    "make the references with DRAFTER_UPDATE_SNAPSHOTS=1 (not under CI), look at each picture and commit it";

// Needs a format of 4 bytes a pixel and a position inside the surface, as neither is checked here.
// The mask drops the top byte, which is alpha in ARGB32 and unused in RGB24, so that it cannot
// count as a difference.
std::uint32_t SurfacePixel(cairo_surface_t* surface, int x, int row) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::uint32_t value;
    std::memcpy(&value,
                data + static_cast<std::ptrdiff_t>(row) * cairo_image_surface_get_stride(surface) + x * 4, 4);
    return value & 0xFFFFFFu;
}

// The largest of the three channel differences, not their sum: 0x102030 against 0x152010 gives 5,
// 0 and 32, so 32, which is still within the tolerance.
int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        largest = std::max(largest, d);
    }
    return largest;
}

// A variable set to the empty string counts as not set, but "0" counts as set.
bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::string SnapshotReferencePath(const std::string& name) {
    return std::string(DRAFTER_SOURCE_DIR) + "/tests/fixtures/display/" + name + ".png";
}

// The variable replaces the whole path; no display subfolder is added to it.
std::string SnapshotOutputDir() {
    if (EnvSet("DRAFTER_TEST_OUTPUT")) return std::getenv("DRAFTER_TEST_OUTPUT");
    return std::string(DRAFTER_BINARY_DIR) + "/test-output/display";
}

SnapshotOutcome SnapshotCompare(const RasterDisplayDriver& driver, const std::string& referencePath,
                                const std::string& outputDir, const std::string& name) {
    SnapshotOutcome out;
    const int w = driver.Width(), h = driver.Height();
    // On failure cairo returns a surface in an error state, not null, so the status is what tells,
    // and the surface is still destroyed at the end.
    cairo_surface_t* reference = cairo_image_surface_create_from_png(referencePath.c_str());
    const bool readable = cairo_surface_status(reference) == CAIRO_STATUS_SUCCESS &&
                          (cairo_image_surface_get_format(reference) == CAIRO_FORMAT_RGB24 ||
                           cairo_image_surface_get_format(reference) == CAIRO_FORMAT_ARGB32);
    // An unreadable reference gets size 0 x 0, so the loop below reads no pixel from it and the
    // diff comes out wholly red.
    const int rw = readable ? cairo_image_surface_get_width(reference) : 0;
    const int rh = readable ? cairo_image_surface_get_height(reference) : 0;
    if (readable) cairo_surface_flush(reference);

    // The diff: the reference at a quarter of its intensity, differing pixels (and those the reference
    // lacks) red.
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(diff);
    unsigned char* diffData = cairo_image_surface_get_data(diff);
    const int diffStride = cairo_image_surface_get_stride(diff);
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            // Pixels beyond the reference stay red but are not added to the count; the size check
            // fails such a picture.
            std::uint32_t shown = 0xFF0000u;
            if (x < rw && row < rh) {
                const std::uint32_t want = SurfacePixel(reference, x, row);
                const int d = ChannelDifference(want, driver.ImagePixel(x, row));
                if (d > kSnapshotChannelTolerance) ++out.differing;
                out.largest = std::max(out.largest, d);
                // One shift quarters all three channels, and the mask clears the bits that slid in
                // from the channel above: 0xFF8040 becomes 0x3FE010, then 0x3F2010.
                shown = d > kSnapshotChannelTolerance ? 0xFF0000u : (want >> 2) & 0x3F3F3Fu;
            }
            std::memcpy(diffData + static_cast<std::ptrdiff_t>(row) * diffStride + x * 4, &shown, 4);
        }
    }
    // Cairo must be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(diff);

    // Equal sizes are required separately because a smaller reference that agrees where the two
    // overlap would give a count of 0.
    const bool sameSize = readable && rw == w && rh == h;
    out.matched = sameSize && out.differing <= kSnapshotPixels;
    if (!out.matched) {
        // A folder that cannot be made shows up as "(not written)" in the message. The two paths
        // are filled in even then.
        std::error_code ignored;
        std::filesystem::create_directories(outputDir, ignored);
        out.actualPath = outputDir + "/" + name + ".actual.png";
        out.diffPath = outputDir + "/" + name + ".diff.png";
        const bool actualWritten = RasterDriverWritePng(driver, out.actualPath.c_str()) == 0;
        const bool diffWritten =
            cairo_surface_write_to_png(diff, out.diffPath.c_str()) == CAIRO_STATUS_SUCCESS;
        if (!readable) {
            out.message = "the reference " + referencePath + " is missing or unreadable: " + kUpdateRule;
        } else if (!sameSize) {
            out.message = "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                          ", the reference " + referencePath + " " + std::to_string(rw) + " x " +
                          std::to_string(rh);
        } else {
            out.message = std::to_string(out.differing) + " pixels differ from " + referencePath +
                          " (at most " + std::to_string(kSnapshotPixels) +
                          " may), the largest channel difference " + std::to_string(out.largest);
        }
        out.message += "; actual: " + (actualWritten ? out.actualPath : "(not written)") +
                       ", diff: " + (diffWritten ? out.diffPath : "(not written)");
    }
    cairo_surface_destroy(diff);
    cairo_surface_destroy(reference);
    return out;
}

// On failure the three outputs are left untouched. On success the old pixels are replaced, and
// pixel (x, row) is at row * width + x.
bool SnapshotReadPng(const std::string& path, int* width, int* height, std::vector<std::uint32_t>* pixels) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
                    (cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24 ||
                     cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32);
    if (ok) {
        cairo_surface_flush(image);
        *width = cairo_image_surface_get_width(image);
        *height = cairo_image_surface_get_height(image);
        pixels->clear();
        for (int row = 0; row < *height; ++row)
            for (int x = 0; x < *width; ++x) pixels->push_back(SurfacePixel(image, x, row));
    }
    cairo_surface_destroy(image);
    return ok;
}

void ExpectMatchesSnapshot(const RasterDisplayDriver& driver, const std::string& name) {
    const std::string reference = SnapshotReferencePath(name);
    if (EnvSet("DRAFTER_UPDATE_SNAPSHOTS")) {
        if (EnvSet("CI")) {
            ADD_FAILURE() << "DRAFTER_UPDATE_SNAPSHOTS is refused while CI is set: references are made by a "
                             "developer who looks at them";
            return;
        }
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path(), ignored);
        if (RasterDriverWritePng(driver, reference.c_str()) != 0) {
            ADD_FAILURE() << "could not write the reference " << reference;
            return;
        }
        // The skip returns from this function, so the new reference is not compared with the
        // picture it was just made from.
        GTEST_SKIP() << "reference written: " << reference << " (look at it before committing it)";
    }
    const SnapshotOutcome outcome = SnapshotCompare(driver, reference, SnapshotOutputDir(), name);
    // The failure is not fatal, so the calling test goes on and can check further pictures.
    if (!outcome.matched) ADD_FAILURE() << "picture " << name << ": " << outcome.message;
}

}  // namespace drafter
