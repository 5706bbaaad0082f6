// Random quads with surfaces for the capture benchmarks, and an 800 x 600 viewport showing display
// coordinates one to one. The quads shrink as their number grows, so the total coverage stays the same.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "display/capture/capture.h"
#include "display/viewport.h"

namespace drafter {
namespace capture_bench {

struct Quad {
    double x[4], y[4];
    double z;
};

inline std::vector<Quad> MakeQuads(int count) {
    std::mt19937 random(42);
    const double side = 12.0 * std::sqrt(10000.0 / count);
    std::uniform_real_distribution<double> px(0.0, 800.0 - side), py(0.0, 600.0 - side), pz(0.0, 100.0),
        jitter(0.0, side * 0.3);
    std::vector<Quad> quads(static_cast<std::size_t>(count));
    for (Quad& q : quads) {
        const double x = px(random), y = py(random);
        q.x[0] = x + jitter(random);
        q.y[0] = y + jitter(random);
        q.x[1] = x + side;
        q.y[1] = y + jitter(random);
        q.x[2] = x + side - jitter(random);
        q.y[2] = y + side;
        q.x[3] = x;
        q.y[3] = y + side - jitter(random);
        q.z = pz(random);
    }
    return quads;
}

// The 800 x 600 viewport, current while the object lives.
class BenchView {
public:
    BenchView() {
        view_.screenWidth = 800;
        view_.screenHeight = 600;
        view_.virtualScaleX = view_.virtualScaleY = 1.0;
        view_.unitsPerPixelX = view_.unitsPerPixelY = 1.0;
        view_.limitWindow[1] = view_.marginWindow[1] = 800.0;
        view_.limitWindow[3] = view_.marginWindow[3] = 600.0;
        saved_ = CurrentViewport;
        CurrentViewport = &view_;
    }
    ~BenchView() { CurrentViewport = saved_; }
    BenchView(const BenchView&) = delete;
    BenchView& operator=(const BenchView&) = delete;

private:
    Viewport view_{};
    Viewport* saved_ = nullptr;
};

inline void NoAttr(int, int, int, ObjectId) {}
inline int NoEnd(int) {
    return 0;
}
inline void NoVector(int, int, int, int, int) {}

// Feeds the quads to the capture in hand: one attribute, then each quad with its flat surface.
inline void FeedQuads(const std::vector<Quad>& quads) {
    CaptureAttrHook(1, 1, 1, 1);
    for (const Quad& q : quads) {
        CaptureInputVertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = CaptureInputVertex{0, q.x[i], q.y[i], 0};
        const CaptureSurface surface{{0.0, 0.0, 1.0, -q.z}, 1};
        CapturePolygonHook(&surface, 4, v);
    }
}

}  // namespace capture_bench
}  // namespace drafter
