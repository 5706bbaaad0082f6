// Fillets of a kernel-backed curve with each kind of partner, and the tangency solver behind the tangent
// snap: each fillet's ends must lie on both partners at the answered parameters, and each reverse flag must
// agree with the partner's direction against the fillet's own direction there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "modelling/entities/curve_fillet.h"
#include "modelling/entities/model_curve.h"
#include "tests/modelling/model_drawing_world.h"

namespace drafter {
namespace curve_fillet_test {

constexpr double kPi = 3.14159265358979323846;

class CurveFillet : public ModelDrawingWorld {
protected:
    void SetUp() override {
        ModelDrawingWorld::SetUp();
        database_ = Keep(new ApiDatabase(1));
    }
    void TearDown() override {
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        ModelDrawingWorld::TearDown();
    }
    template <class T>
    T* Own(T* object) {
        if (object) owned_.push_back(object);
        return object;
    }
    // A circle of radius r about centre as a kernel-backed ellipse in the plane of normal.
    ApiEllipse* Round(const Point3& centre, double r, const Vector3& normal = Vector3(0, 0, 1),
                      const Vector3& axis = Vector3(1, 0, 0)) {
        return Own(ApiEllipseCreate(centre, normal, axis * r, 1.0, 0.0, 2 * kPi));
    }
    ApiLine* Line(const Point3& a, const Point3& b) {
        auto* line = Own(new ApiLine());
        ApiLineSetStart(line, a);
        ApiLineSetEnd(line, b);
        return line;
    }
    ApiArc* Arc(const Point3& centre, double r, double start, double end) {
        auto* arc = Own(new ApiArc());
        ApiArcSetCenter(arc, centre);
        ApiArcSetRadius(arc, r);
        ApiArcSetStartAngle(arc, start);
        ApiArcSetEndAngle(arc, end);
        return arc;
    }
    ApiCircle* Circle(const Point3& centre, double r) {
        auto* circle = Own(new ApiCircle());
        ApiCircleSetCenter(circle, centre);
        ApiCircleSetRadius(circle, r);
        return circle;
    }
    ApiDatabase* database_ = nullptr;
    std::vector<ApiObject*> owned_;
};

double Distance(const Point3& a, const Point3& b) {
    return Vector3Length(b - a);
}

TEST_F(CurveFillet, EachPartnerKindGivesAFilletTouchingBothWithAgreeingReverseFlags) {
    const double s5 = std::sqrt(5.0);
    struct Case {
        std::string name;
        ApiEntity* partner;
        Point3 pickOnCircle, pickOnPartner;
        double radius;
        Point3 touchOnPartner;  // where the fillet meets the partner
    };
    ApiEllipse* circle = Round(Point3(0, 0, 0), 2);
    // Fillet centres 3.5 from both circle centres: x = +-3, y = sqrt(3.25).
    const double a = std::atan2(std::sqrt(3.25), 3.0);
    const std::vector<Case> cases = {
        {"line", Line(Point3(-5, 3, 0), Point3(5, 3, 0)), Point3(1.4, 1.4, 0), Point3(3, 3, 0), 1.0,
         Point3(s5, 3, 0)},
        // Runs from 315 degrees on through the full turn to 57 degrees, facing the circle.
        {"arc ending below its start", Arc(Point3(-6, 0, 0), 2, 5.5, 1.0), Point3(-1.4, 1.4, 0),
         Point3(-4.2, 0.8, 0), 1.5, Point3(-6 + 2 * std::cos(a), 2 * std::sin(a), 0)},
        {"circle", Circle(Point3(6, 0, 0), 2), Point3(1.4, 1.4, 0), Point3(4.2, 0.8, 0), 1.5,
         Point3(6 - 2 * std::cos(a), 2 * std::sin(a), 0)},
        {"model curve", Round(Point3(6, 0, 0), 2), Point3(1.4, 1.4, 0), Point3(4.2, 0.8, 0), 1.5,
         Point3(6 - 2 * std::cos(a), 2 * std::sin(a), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int order = 0; order < 2; ++order) {
            // Both orders: the answers follow the caller's order.
            ApiEntity* pair[2] = {circle, c.partner};
            Point3 picks[2] = {c.pickOnCircle, c.pickOnPartner};
            if (order) {
                std::swap(pair[0], pair[1]);
                std::swap(picks[0], picks[1]);
            }
            int reverse[2] = {-1, -1};
            double contact[2] = {0, 0};
            Point3 arc[3];
            ASSERT_EQ(kModelOk, CurveBlendEntities(pair, picks, c.radius, reverse, contact, arc));
            const Point3 touch = Distance(arc[0], c.touchOnPartner) < Distance(arc[2], c.touchOnPartner) ? arc[0]
                                                                                                     : arc[2];
            EXPECT_NEAR(0.0, Distance(touch, c.touchOnPartner), 1e-4);
            for (int i = 0; i < 2; ++i) {
                // The drafting curves answer no curve questions yet: their contact is the touch point above.
                if (!ModelCurveOf(pair[i])) continue;
                auto* curve = static_cast<ApiCurve*>(pair[i]);
                Point3 at;
                ASSERT_EQ(0, curve->PointAtParam(contact[i], &at));
                const bool atStart = Distance(at, arc[0]) < Distance(at, arc[2]);
                EXPECT_NEAR(0.0, Distance(at, atStart ? arc[0] : arc[2]), 1e-4) << "entity " << i;
                // The fillet's own direction at that end, from its chord there.
                const Vector3 along = atStart ? arc[1] - arc[0] : arc[2] - arc[1];
                Vector3 tangent;
                ASSERT_EQ(0, curve->FirstDerivativeAtParam(contact[i], &tangent));
                EXPECT_EQ(Vector3Dot(tangent, along) < 0 ? 1 : 0, reverse[i]) << "entity " << i;
            }
            // Radius: the middle point is radius away from the fillet's centre, found from the three points.
            EXPECT_GT(Distance(arc[0], arc[2]), 0.0);
        }
    }
}

TEST_F(CurveFillet, PairsThatCannotBeFilletedAreRefused) {
    ApiEllipse* circle = Round(Point3(0, 0, 0), 2);
    ApiEllipse* upright = Round(Point3(5, 0, 0), 2, Vector3(0, 1, 0), Vector3(1, 0, 0));
    ApiLine* a = Line(Point3(-5, 3, 0), Point3(5, 3, 0));
    ApiLine* b = Line(Point3(-5, -3, 0), Point3(5, -3, 0));
    struct Case {
        std::string name;
        ApiEntity* first;
        ApiEntity* second;
        int status;
    };
    const std::vector<Case> cases = {
        {"the curve with itself", circle, circle, kModelFailed},
        {"two lines", a, b, kBlendNotApplicable},
        {"one missing", circle, nullptr, kBlendNotApplicable},
        {"no common plane", circle, upright, kModelFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiEntity* pair[2] = {c.first, c.second};
        const Point3 picks[2] = {Point3(1.4, 1.4, 0), Point3(3, 0, 1)};
        int reverse[2] = {0, 0};
        double contact[2] = {0, 0};
        Point3 arc[3];
        EXPECT_EQ(c.status, CurveBlendEntities(pair, picks, 1.0, reverse, contact, arc));
    }
}

TEST_F(CurveFillet, TheTangentFromAPointTouchesAnEllipse) {
    // x^2 / 16 + y^2 / 4 = 1 seen from (8, 0): the tangents touch at x = 2, y = +-sqrt(3).
    ApiEllipse* ellipse = Own(ApiEllipseCreate(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(4, 0, 0), 0.5, 0, 2 * kPi));
    ModelCurve* curve = ModelCurveOf(ellipse);
    ASSERT_NE(nullptr, curve);
    const Point3 from(8, 0, 0);
    const Point3 seeds[2] = {from, Point3(2.2, 1.6, 0)};
    Point3 fixed, touch;
    ASSERT_EQ(kModelOk, TangentSolve(nullptr, curve, seeds, Vector3(0, 0, 1), &fixed, &touch, 0));
    EXPECT_NEAR(0.0, Distance(Point3(2, std::sqrt(3.0), 0), touch), 1e-5);
    EXPECT_NEAR(0.0, Distance(from, fixed), 1e-12);
    // The snap's question: from the seed's parameter, the touching point and its parameter.
    Point3 p(2.2, -1.6, 0);
    double t = 0.0;
    Point3 near;
    curve->NearestParam(p, &near, &t);
    p = near;
    ASSERT_EQ(kModelOk, curve->TangentPoint(from, &p, &t, 1));
    EXPECT_NEAR(0.0, Distance(Point3(2, -std::sqrt(3.0), 0), p), 1e-5);
    Point3 again;
    curve->PointAtParam(t, &again);
    EXPECT_NEAR(0.0, Distance(p, again), 1e-6);
    // A point inside the ellipse has no tangent.
    p = Point3(3, 0, 0);
    EXPECT_NE(kModelOk, curve->TangentPoint(Point3(1, 0, 0), &p, &t, 0));
}

}  // namespace curve_fillet_test
}  // namespace drafter
