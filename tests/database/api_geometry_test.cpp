#include "database/api_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/lists.h"
#include "foundation/typed_collections.h"

namespace drafter {
namespace api_geometry_test {

// ---- A fake programming interface ------------------------------------------------------------------------

struct Recorded {
    std::int16_t fromCode;
    std::int16_t toCode;
    double fromValue[3];
    double toValue[3];
    int displacement;
};
std::vector<Recorded> g_translations;
int g_translateAnswer = kApiRtNormal;

int FakeTranslate(const double* point, const TypedValueNode* from, const TypedValueNode* to, int displacement,
                  double* out) {
    Recorded r{from->item.code, to->item.code, {}, {}, displacement};
    std::memcpy(r.fromValue, from->item.value.point, sizeof r.fromValue);
    std::memcpy(r.toValue, to->item.value.point, sizeof r.toValue);
    g_translations.push_back(r);
    if (g_translateAnswer != kApiRtNormal) return g_translateAnswer;
    out[0] = point[0] + 10.0;
    out[1] = point[1] + 20.0;
    out[2] = point[2] + 30.0;
    return kApiRtNormal;
}

struct Setting {
    std::string name;
    int answer;
    std::int16_t type;
    double value[3];
};
std::vector<Setting> g_settings;
std::vector<std::string> g_asked;

int FakeGetVariable(const char* name, TypedValueNode* out) {
    g_asked.emplace_back(name);
    for (const Setting& s : g_settings) {
        if (s.name != name) continue;
        if (s.answer != kApiRtNormal) return s.answer;
        out->item.code = s.type;
        std::memcpy(out->item.value.point, s.value, sizeof s.value);
        return kApiRtNormal;
    }
    return kApiRtError;
}

class ApiGeometryHooksTest : public testing::Test {
protected:
    void SetUp() override {
        g_translations.clear();
        g_settings.clear();
        g_asked.clear();
        g_translateAnswer = kApiRtNormal;
        ApiSetTranslatePointHook(&FakeTranslate);
        ApiSetGetVariableHook(&FakeGetVariable);
    }
    void TearDown() override {
        ApiSetTranslatePointHook(nullptr);
        ApiSetGetVariableHook(nullptr);
    }
};

TEST(ApiGeometryDefaultsTest, WithoutTheProgrammingInterfaceEverythingFails) {
    Point3 p{1, 2, 3};
    const Vector3 normal{0, 0, 1};
    EXPECT_EQ(0, PointToNormalCoords(&p, &p, &normal, 0));
    EXPECT_EQ(1.0, p.x);
    TypedValueNode value{};
    EXPECT_EQ(kApiRtError, ApiGetVariable(kUcsOriginSetting, &value));
    Matrix44 m;
    m.At(0, 3) = 5.0;
    EXPECT_EQ(0, CurrentUcsMatrix(&m));
    EXPECT_EQ(0.0, m.At(0, 3));
}

TEST_F(ApiGeometryHooksTest, NormalCoordinatesPassWorldAndNormalDesignatorsBothWays) {
    const Vector3 normal{0, 1, 0};
    Point3 p{1, 2, 3};
    ASSERT_EQ(1, PointToNormalCoords(&p, &p, &normal, 1));
    EXPECT_EQ(11.0, p.x);
    EXPECT_EQ(33.0, p.z);
    Point3 q{};
    ASSERT_EQ(1, PointFromNormalCoords(&p, &q, &normal, 0));
    EXPECT_EQ(22.0 + 20.0, q.y);
    ASSERT_EQ(2u, g_translations.size());
    EXPECT_EQ(kApiTypeShort, g_translations[0].fromCode);
    EXPECT_EQ(kApiTypePoint, g_translations[0].toCode);
    EXPECT_EQ(1.0, g_translations[0].toValue[1]);
    EXPECT_EQ(1, g_translations[0].displacement);
    EXPECT_EQ(kApiTypePoint, g_translations[1].fromCode);
    EXPECT_EQ(kApiTypeShort, g_translations[1].toCode);
    EXPECT_EQ(0, g_translations[1].displacement);

    g_translateAnswer = kApiRtError;
    Point3 kept{7, 7, 7};
    EXPECT_EQ(0, PointToNormalCoords(&kept, &kept, &normal, 0));
    EXPECT_EQ(7.0, kept.x);
}

TEST_F(ApiGeometryHooksTest, UcsMatrixTakesOriginAndAxesAndCrossesThemForZ) {
    g_settings = {{kUcsOriginSetting, kApiRtNormal, kApiTypePoint, {1, 2, 3}},
                  {kUcsXAxisSetting, kApiRtNormal, kApiTypePoint, {0, 1, 0}},
                  {kUcsYAxisSetting, kApiRtNormal, kApiTypePoint, {-1, 0, 0}}};
    Matrix44 m;
    ASSERT_EQ(1, CurrentUcsMatrix(&m));
    Point3 origin;
    Vector3 x;
    Vector3 y;
    Vector3 z;
    Matrix44GetAxes(&m, &origin, &x, &y, &z);
    EXPECT_EQ(3.0, origin.z);
    EXPECT_EQ(1.0, x.y);
    EXPECT_EQ(-1.0, y.x);
    EXPECT_EQ(0.0, z.x);
    EXPECT_EQ(0.0, z.y);
    EXPECT_EQ(1.0, z.z);
}

TEST_F(ApiGeometryHooksTest, UcsMatrixStopsAtTheFirstFailedLookupWithTheIdentity) {
    struct Case {
        const char* failing;
        std::size_t asked;
    };
    const Case cases[] = {{kUcsOriginSetting, 1}, {kUcsXAxisSetting, 2}, {kUcsYAxisSetting, 3}};
    for (const Case& c : cases) {
        g_asked.clear();
        g_settings = {{kUcsOriginSetting, kApiRtNormal, kApiTypePoint, {1, 2, 3}},
                      {kUcsXAxisSetting, kApiRtNormal, kApiTypePoint, {1, 0, 0}},
                      {kUcsYAxisSetting, kApiRtNormal, kApiTypePoint, {0, 1, 0}}};
        for (Setting& s : g_settings) {
            if (s.name == c.failing) s.answer = kApiRtError;
        }
        Matrix44 m;
        m.At(0, 3) = 9.0;
        EXPECT_EQ(0, CurrentUcsMatrix(&m)) << c.failing;
        EXPECT_EQ(0.0, m.At(0, 3)) << c.failing;
        EXPECT_EQ(c.asked, g_asked.size()) << c.failing;
    }
}

TEST_F(ApiGeometryHooksTest, UcsSettingOfAnotherTypeIsLoggedAndUsed) {
    g_settings = {{kUcsOriginSetting, kApiRtNormal, kApiTypeShort, {4, 5, 6}},
                  {kUcsXAxisSetting, kApiRtNormal, kApiTypePoint, {1, 0, 0}},
                  {kUcsYAxisSetting, kApiRtNormal, kApiTypePoint, {0, 1, 0}}};
    Matrix44 m;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, CurrentUcsMatrix(&m));
    testing::internal::GetCapturedStderr();
    Point3 origin;
    Matrix44GetAxes(&m, &origin, nullptr, nullptr, nullptr);
    EXPECT_EQ(4.0, origin.x);
}

// ---- ListKeepFirst
// -----------------------------------------------------------------------------------------

TEST(ApiGeometryListTest, KeepFirstCutsTheTail) {
    struct Case {
        std::uint32_t keep;
        std::vector<int> left;
    };
    const Case cases[] = {{5, {0, 1, 2}}, {3, {0, 1, 2}}, {1, {0}}, {0, {}}};
    for (const Case& c : cases) {
        LinkedList list;
        for (int i = 0; i < 3; ++i) list.Append(new IntValue(i));
        ListKeepFirst(&list, c.keep, 1);  // deleting: the sanitizer sees any leak or double free
        std::vector<int> left;
        for (ListIter it(&list, 1); it.Valid(); it.Next())
            left.push_back(static_cast<IntValue*>(it.Value())->Get());
        EXPECT_EQ(c.left, left) << c.keep;
        for (ListIter it(&list, 1); it.Valid(); it.Next()) delete it.Value();
    }
    // Without the delete flag the removed items stay the caller's.
    LinkedList list;
    IntValue kept(1);
    IntValue removed(2);
    list.Append(&kept);
    list.Append(&removed);
    ListKeepFirst(&list, 1, 0);
    EXPECT_EQ(1u, list.Count());
    EXPECT_EQ(2, removed.Get());
}

}  // namespace api_geometry_test
}  // namespace drafter
