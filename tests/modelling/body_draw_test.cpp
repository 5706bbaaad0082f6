// Drawing a model entity's cached body into a graphics context: what each display mode draws, with which
// colours and markers, the poll, and a drag copy's draw from its cache alone.
#include <gtest/gtest.h>

#include <vector>

#include "display/graphics/graphics_context.h"
#include "modelling/commands/body_draw.h"
#include "modelling/display/body_cache.h"
#include "modelling/display/entity_lists.h"
#include "tests/modelling/display_probe.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {
namespace body_draw_test {

struct Drawn {
    char kind;  // 'p' polyline, 'c' circle, 'a' arc, 's' shell
    int count;
    int colour;
    int marker;
};

class RecordingAttributes : public GraphicsAttributes {
public:
    void SetColour(std::int16_t value) override { colour = value; }
    int SetMarker(std::int32_t value) override {
        marker = value;
        return 0;
    }
    int colour = 0;
    int marker = 0;
};

// Records what a body draws through either geometry sink (the same three calls), with the colour and marker
// current at each call.
template <class Sink>
class RecordingSink : public Sink {
public:
    explicit RecordingSink(RecordingAttributes* attributes) : attributes_(attributes) {}
    int Polyline(int count, const Point3*) override { return Add('p', count); }
    int CircleThrough3(const Point3&, const Point3&, const Point3&) override { return Add('c', 3); }
    int ArcThrough3(const Point3&, const Point3&, const Point3&, int) override { return Add('a', 3); }
    std::vector<Drawn> drawn;

protected:
    int Add(char kind, int count) {
        drawn.push_back({kind, count, attributes_->colour, attributes_->marker});
        return 0;
    }

private:
    RecordingAttributes* attributes_;
};

class RecordingGeometry : public RecordingSink<GraphicsGeometry> {
public:
    using RecordingSink::RecordingSink;
    int Shell(int count, const Point3*, int, const std::int32_t*, EdgeAttributesHandle*, FaceAttributesHandle*,
              VertexAttributesHandle*) override {
        return Add('s', count);
    }
};

// A context of a display mode, a fixed deviation and a poll that stops after a number of asks (-1: never).
class TestContext : public GraphicsContext {
public:
    explicit TestContext(int mode) : recorder(&marks) {
        regenKind = mode;
        attributes = &marks;
        geometry = &recorder;
    }
    ~TestContext() override {
        attributes = nullptr;
        geometry = nullptr;
    }
    std::int32_t DrawAborted() const override {
        if (stopAfter < 0) return 0;
        return asks++ >= stopAfter ? 1 : 0;
    }
    double Deviation(std::int32_t, const Point3&) const override { return 0.01; }
    RecordingAttributes marks;
    RecordingGeometry recorder;
    int stopAfter = -1;
    mutable int asks = 0;
};

class BodyDraw : public KernelSessionTest {};

TEST_F(BodyDraw, EachDisplayModeDrawsItsListsWithColoursAndMarkers) {
    KernelBody* box = Keep(display_probe::BoxBody(2));
    PtrArray faces;
    BodyFaces(box, &faces, 0);
    ASSERT_EQ(6, faces.count);
    SubentityTagsSet(static_cast<KernelEntity*>(faces.items[1]), 0x10009, 1);
    struct Case {
        int mode;
        char kind;
        int count;
    };
    for (const Case c : {Case{1, 'p', 12}, Case{2, 'p', 12}, Case{5, 'p', 12}, Case{3, 's', 6}, Case{4, 's', 6},
                         Case{0, 0, 0}, Case{6, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        BodyCache cache;
        TestContext context(c.mode);
        EXPECT_EQ(kModelOk, BodyDrawCached(box, &context, 4, &cache, nullptr));
        const std::vector<Drawn>& drawn = context.recorder.drawn;
        ASSERT_EQ(static_cast<std::size_t>(c.count), drawn.size());
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(c.kind, drawn[i].kind);
            if (c.kind == 'p') {
                EXPECT_EQ(i + 1, drawn[i].marker);  // edges 1 to 12
                EXPECT_EQ(2, drawn[i].count);
                EXPECT_EQ(4, drawn[i].colour);
            } else {
                EXPECT_EQ(-(i + 1), drawn[i].marker);  // faces -1 to -6
                EXPECT_EQ(i == 1 ? 9 : 4, drawn[i].colour);
                EXPECT_GE(drawn[i].count, 4);
            }
        }
        EXPECT_EQ(0, DrawContextPoll());  // outside a draw
    }
}

TEST_F(BodyDraw, CurvesDrawAsCirclesAndPolylinesAndIsolinesWhenAsked) {
    KernelBody* torus = Keep(display_probe::TorusBody(5, 1));
    BodyCache cache;
    TestContext context(1);
    BodyDrawCached(torus, &context, 2, &cache, nullptr);
    int circles = 0;
    for (const Drawn& d : context.recorder.drawn) circles += d.kind == 'c';
    EXPECT_GE(circles, 2);
    const std::size_t withoutIsolines = context.recorder.drawn.size();
    ASSERT_GT(CurveDisplayListCount(&cache.isolines), 0) << "the cache builds isolines at the default density";
    EXPECT_EQ(static_cast<std::size_t>(CurveDisplayListCount(&cache.faceEdges) +
                                       CurveDisplayListCount(&cache.wireEdges) +
                                       CurveDisplayListCount(&cache.isolines)),
              withoutIsolines);

    KernelBody* wire = Keep(display_probe::CurvedWireBody(3));
    BodyCache wireCache;
    TestContext arcs(1);
    BodyDrawCached(wire, &arcs, 2, &wireCache, nullptr);
    ASSERT_EQ(3u, arcs.recorder.drawn.size());
    for (const Drawn& d : arcs.recorder.drawn) {
        EXPECT_EQ('p', d.kind);  // kept wire edges are sampled: polylines of their points
        EXPECT_GT(d.count, 2);
    }
}

TEST_F(BodyDraw, ThePollStopsTheDrawAndADragCopyDrawsItsCacheAsItIs) {
    KernelBody* box = Keep(display_probe::BoxBody(1));
    BodyCache cache;
    {
        TestContext first(1);
        BodyDrawCached(box, &first, 3, &cache, nullptr);
        ASSERT_EQ(12u, first.recorder.drawn.size());
    }
    // No body: the cache as it is, without asking the kernel.
    TestContext drag(1);
    const long calls = BodyCacheKernelCalls();
    BodyDrawCached(nullptr, &drag, 3, &cache, nullptr);
    EXPECT_EQ(calls, BodyCacheKernelCalls());
    EXPECT_EQ(12u, drag.recorder.drawn.size());
    // A poll that says stop at once draws nothing.
    TestContext stopped(1);
    stopped.stopAfter = 0;
    BodyDrawCached(nullptr, &stopped, 3, &cache, nullptr);
    EXPECT_TRUE(stopped.recorder.drawn.empty());
    // Shaded: a stop between faces ends the shells early.
    BodyCache shadedCache;
    TestContext shaded(3);
    shaded.stopAfter = 3;
    BodyDrawCached(box, &shaded, 3, &shadedCache, nullptr);
    EXPECT_LT(shaded.recorder.drawn.size(), 6u);
}

// The view-dependent draw through a view context: a torus seen obliquely from a camera.
using RecordingViewGeometry = RecordingSink<ViewportGeometrySink>;

class CameraView : public GraphicsView {
public:
    void CameraPosition(Point3* out) const override { *out = Point3(10, -12, 8); }
    void CameraTarget(Point3* out) const override { *out = Point3(0, 0, 0); }
    void CameraUp(Vector3* out) const override { *out = Vector3(0, 0, 1); }
    int IsPerspective() const override { return 0; }
    int ViewportNumber() const override { return 1; }
};

class TestViewContext : public ViewGraphicsContext {
public:
    explicit TestViewContext(int mode) : recorder(&marks) {
        regenKind = mode;
        attributes = &marks;
        geometry = &recorder;
        view = &camera;
    }
    ~TestViewContext() override {
        attributes = nullptr;
        geometry = nullptr;
        view = nullptr;
    }
    std::int32_t DrawAborted() const override { return stop ? 1 : 0; }
    double Deviation(std::int32_t, const Point3&) const override { return 0.01; }
    std::int32_t ViewportLive(std::int32_t) override { return 1; }
    RecordingAttributes marks;
    RecordingViewGeometry recorder;
    CameraView camera;
    bool stop = false;
};

TEST_F(BodyDraw, OutlinesDrawThroughAViewContextInWireModesOnly) {
    KernelBody* torus = Keep(display_probe::TorusBody(5, 1));
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        BodyCache cache;
        TestViewContext context(mode);
        EXPECT_EQ(kModelOk, BodyDrawSilhouettes(torus, &context, 6, &cache));
        const CurveDisplayList* outlines = BodyCacheViewList(&cache);
        const int count = CurveDisplayListCount(outlines);
        ASSERT_GT(count, 0) << "a torus seen obliquely has outlines";
        const std::vector<Drawn>& drawn = context.recorder.drawn;
        ASSERT_EQ(static_cast<std::size_t>(count), drawn.size());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(6, drawn[i].colour);
            EXPECT_EQ(CurveDisplayListAt(outlines, i)->index, drawn[i].marker);
        }
        // The second entry draws the same outlines from the cache it filled.
        TestViewContext again(mode);
        const long calls = BodyCacheKernelCalls();
        EXPECT_EQ(kModelOk, BodyDrawViewDependent(torus, &again, 6, &cache));
        EXPECT_EQ(calls, BodyCacheKernelCalls());
        EXPECT_EQ(drawn.size(), again.recorder.drawn.size());
        EXPECT_EQ(0, DrawContextPoll());  // outside a draw
    }
    // Shaded and other modes draw no outlines; a poll that says stop draws nothing.
    for (int mode : {0, 3, 4, 5}) {
        BodyCache cache;
        TestViewContext context(mode);
        EXPECT_EQ(kModelOk, BodyDrawViewDependent(torus, &context, 6, &cache));
        EXPECT_TRUE(context.recorder.drawn.empty()) << mode;
        EXPECT_EQ(0, CurveDisplayListCount(BodyCacheViewList(&cache))) << mode;
    }
    BodyCache cache;
    TestViewContext stopped(1);
    stopped.stop = true;
    EXPECT_EQ(kModelOk, BodyDrawSilhouettes(torus, &stopped, 6, &cache));
    EXPECT_TRUE(stopped.recorder.drawn.empty());
}

}  // namespace body_draw_test
}  // namespace drafter
