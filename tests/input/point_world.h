// The fixture of the point input tests: InputWorld with pointer events among the typed keys.
//
// Pick(p) queues a pick; the character kPickKey in the typed keys says where it comes among them (a
// pick is taken when the next key is kPickKey). The point services record cursor moves and edges, and
// the module state of the point input starts clean.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "input/drag_input.h"
#include "input/object_snap.h"
#include "input/point_input.h"
#include "tests/input/input_world.h"

namespace drafter {

class PointWorld : public InputWorld {
public:
    static constexpr char kPickKey = '\x01';

protected:
    void SetUp() override {
        InputWorld::SetUp();
        PointInputReset();
        picks_.clear();
        edges_.clear();
        erased_ = 0;
        ObjectSnapHooksSet({});
        ObjectSnapStateGet() = ObjectSnapState{};
        DragInputActiveWord() = 0;
        InputPointServices services{};
        services.pointerEvent = [](Point3* p, int* modifiers) {
            if (picks_.empty() || !TakeKey(kPickKey)) return 0;
            *p = picks_.front().point;
            *modifiers = picks_.front().modifiers;
            picks_.pop_front();
            return 1;
        };
        services.edgeDraw = [](int x1, int y1, int x2, int y2, int highlight, int erase) {
            if (erase)
                ++erased_;
            else
                edges_.push_back({x1, y1, x2, y2, highlight});
        };
        InputPointServicesSet(services);
        *SpaceSettings() = SpaceSettingsRecord{};
    }
    void TearDown() override {
        InputPointServicesSet({});
        ObjectSnapHooksSet({});
        PointInputReset();
        *SpaceSettings() = SpaceSettingsRecord{};
        InputWorld::TearDown();
    }

    static void Pick(const Point3& p, int modifiers = 0) { picks_.push_back({p, modifiers}); }
    // How often part stands in text (console output).
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    static Point3 Last() {
        const SpaceSettingsRecord* s = SpaceSettings();
        return Point3(s->lastPoint[0], s->lastPoint[1], s->lastPoint[2]);
    }
    static void SetLast(const Point3& p) {
        SpaceSettings()->lastPoint[0] = p.x;
        SpaceSettings()->lastPoint[1] = p.y;
        SpaceSettings()->lastPoint[2] = p.z;
    }

    struct Edge {
        int x1, y1, x2, y2, highlight;
    };
    static const std::vector<Edge>& Edges() { return edges_; }
    static int Erased() { return erased_; }

private:
    struct QueuedPick {
        Point3 point;
        int modifiers;
    };
    static inline std::deque<QueuedPick> picks_;
    static inline std::vector<Edge> edges_;
    static inline int erased_ = 0;
};

}  // namespace drafter
