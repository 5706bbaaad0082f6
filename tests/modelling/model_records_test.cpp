// Tests of the tagged records of the model entities: the pieces of body text at the 255-character limit,
// the encoding's involution, every class written and read back equal, and the refusals of damaged records
// (form 2, no ratio, no degree, weights that do not match, fit points that override control data).
#include "modelling/entities/model_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "geometry/point_arrays.h"
#include "modelling/entities/model_body.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_spline.h"
#include "modelling/kernel/body_transfer.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/primitives.h"
#include "tests/database/group_filers.h"
#include "tests/modelling/model_drawing_world.h"

namespace drafter {
namespace model_records_test {

using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using group_filers_test::GroupServer;

// ---- Body text ------------------------------------------------------------------------------------------

struct PieceCase {
    const char* name;
    std::string text;
    // Lengths count the piece's text without the newline. Code 1 closes a line and code 3 says the
    // line carries on in the next piece.
    std::vector<std::pair<short, std::size_t>> pieces;  // code, length
};

// The limit counts the newline too: 254 characters and a newline make 255 and fit one piece, while
// 255 and a newline make 256, so a full piece of code 3 is followed by an empty one of code 1. In
// the same way 600 characters split as 255 + 255 + 90.
TEST(BodyTextPieces, LinesAreCutAt255CharactersNewlineIncluded) {
    const std::vector<PieceCase> cases = {
        {"254 and its newline: one piece", std::string(254, 'a') + "\n", {{1, 254}}},
        {"255: a full piece that goes on, then an empty end",
         std::string(255, 'a') + "\n",
         {{3, 255}, {1, 0}}},
        {"256: 255 then 1", std::string(256, 'a') + "\n", {{3, 255}, {1, 1}}},
        {"two short lines", "ab\ncd\n", {{1, 2}, {1, 2}}},
        {"an empty line", "\n", {{1, 0}}},
        {"a last line without newline goes on", "ab\ncd", {{1, 2}, {3, 2}}},
        {"600 in one line", std::string(600, 'b') + "\n", {{3, 255}, {3, 255}, {1, 90}}},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BodyTextPiece> pieces = BodyTextPieces(c.text, 0);
        // Stops the case on a count mismatch, because the loop below indexes the expected pieces
        // by the position of the actual ones.
        ASSERT_EQ(c.pieces.size(), pieces.size());
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(c.pieces[i].first, pieces[i].code);
            EXPECT_EQ(c.pieces[i].second, pieces[i].text.size());
            joined += pieces[i].text;
            // The newline is never part of a piece; code 1 alone stands for it. A last line
            // without a newline ends in code 3, so "ab\ncd" joins back without gaining one.
            if (pieces[i].code == kBodyCodeLineEnd) joined += '\n';
        }
        EXPECT_EQ(c.text, joined);
    }
}

// Since applying the transformation twice gives the input back, the same function serves to encode
// and to decode, and the record tests below rely on that.
TEST(BodyTextEncoding, FirstTransformationIsAnInvolutionThatMakesNoNewlineCaretOrSpace) {
    std::string all;
    // Runs through the codes 1 to 127, so control characters, the caret and code 127 are covered
    // beside the printable range.
    for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
    std::string once = all;
    BodyTextTransformFirst(&once);
    std::string twice = once;
    BodyTextTransformFirst(&twice);
    EXPECT_EQ(all, twice);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char in = all[i], out = once[i];
        SCOPED_TRACE(static_cast<int>(in));
        if (in >= ' ' && in <= '~' && in != '^') {
            EXPECT_NE(in, out) << "no printable character stays itself";
            EXPECT_NE('^', out);
            EXPECT_NE('\n', out);
            EXPECT_TRUE(out >= ' ' && out <= '~');
            // A space can come out for '~' only. As the transformation undoes itself, a space in
            // turn becomes '~', so spaces in the text do not survive as spaces.
            if (out == ' ') {
                EXPECT_EQ('~', in) << "only '~' becomes a space";
            }
        } else {
            EXPECT_EQ(in, out) << "control characters and the caret are left alone";
        }
    }
    std::string second = "x y";
    BodyTextTransformSecond(&second);
    EXPECT_EQ("x y", second);
}

// ---- Records ----------------------------------------------------------------------------------------------

class RecordsWorld : public ModelDrawingWorld {
protected:
    // A current drawing: the header's layer and linetype are its records.
    void SetUp() override {
        // The base fixture comes up first, then a new database becomes the current one. The setter
        // hands back the wrapper that was current before, which is kept so that TearDown can put
        // it back.
        ModelDrawingWorld::SetUp();
        previous_ = CurrentDatabaseWrapperSet(Keep(new ApiDatabase(1)));
    }
    // Undoes SetUp in reverse: the objects go while this fixture's database is still current, then
    // the former one is restored, and the base fixture is torn down last.
    void TearDown() override {
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        CurrentDatabaseWrapperSet(previous_);
        ModelDrawingWorld::TearDown();
    }
    // Hands the object to the fixture, which deletes it in TearDown, so a test must not delete it
    // itself. A null pointer fails the test but is still returned, and is not stored.
    template <class T>
    T* Own(T* object) {
        EXPECT_NE(nullptr, object);
        if (object) owned_.push_back(object);
        return object;
    }
    // The record from the entity's subclass marker on (the object's type and handle go before it).
    static std::vector<GroupItem> Write(ApiObject* object) {
        // The header names the layer and linetype: those of the current drawing.
        static_cast<EntityImpl*>(ObjectImpl(object))->SetDatabaseDefaults();
        GroupRecorder out;
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
        // cannot stand in a function that returns one. A failed write therefore still hands back
        // what was recorded so far.
        EXPECT_EQ(kStatusOk, ObjectImpl(object)->WriteGroupCodes(&out));
        return out.Own();
    }
    // Takes the items by value, since they are moved into the server; the caller's list stays
    // usable for further reads. The status is returned unchecked so that tests can expect a
    // refusal.
    static int Read(ApiObject* object, std::vector<GroupItem> items) {
        GroupServer in(std::move(items));
        return ObjectImpl(object)->ReadGroupCodes(&in);
    }
    // The items with the first item of the code replaced (or removed when replacement is null).
    static std::vector<GroupItem> Changed(std::vector<GroupItem> items, int code,
                                          const GroupItem* replacement) {
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->code == code) {
                if (replacement)
                    *it = *replacement;
                else
                    items.erase(it);
                // Ends the search at the first match. It is also needed for safety, as erase makes
                // the iterator invalid and the loop must not advance it.
                break;
            }
        return items;
    }
    // Drops every item of the code, where Changed touches only the first. This is what removes a
    // repeated group such as the knots or the weights entirely.
    static std::vector<GroupItem> Without(std::vector<GroupItem> items, int code) {
        std::vector<GroupItem> kept;
        for (GroupItem& item : items)
            if (item.code != code) kept.push_back(std::move(item));
        return kept;
    }
    // The kernel text of a model entity's body.
    static std::string BodyText(ApiObject* object) {
        // Turns the body into its kernel text, so two bodies can be compared as strings. An object
        // that is no model entity puts a null pointer in the array instead of being dereferenced.
        ModelEntity* model = ModelEntityOf(object);
        PtrArray bodies;
        PtrArrayPush(&bodies, model ? model->Body() : nullptr);
        std::string text;
        EXPECT_EQ(kModelOk, KernelBodiesToBytes(&bodies, 1, &text));
        return text;
    }
    // The sides 2, 3 and 4 set this box apart from the 1 by 1 by 1 box that the damaged-record
    // test uses as its target.
    ApiSolid* Box() {
        ApiSolid* solid = Own(ApiSolidCreate());
        EXPECT_EQ(kModelOk, ApiSolidMakeBox(solid, 2, 3, 4));
        return solid;
    }
    ApiRegion* Square() {
        // The first corner is repeated as the fifth point to close the outline, which is then
        // covered to make a face before the region takes it.
        const Point3 points[5] = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 0), Point3(0, 2, 0),
                                  Point3(0, 0, 0)};
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelWireFromPoints(5, points, nullptr, &wire));
        EXPECT_EQ(kModelOk, KernelCoverWires(wire, 0));
        ApiRegion* region = Own(ApiRegionCreate());
        EXPECT_EQ(kModelOk, ApiRegionAttachBody(region, wire));
        return region;
    }
    ApiBody* Wire() {
        // An open polyline of two segments, the second rising from z = 0 to z = 1. It is attached
        // as a bare wire, without being covered.
        const Point3 points[3] = {Point3(0, 0, 0), Point3(3, 0, 0), Point3(3, 4, 1)};
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelPolylineWire(3, points, &wire));
        ApiBody* body = Own(ApiBodyEntityCreate());
        EXPECT_EQ(kModelOk, ModelBodyEntityOf(body)->BodyEntityAttachBody(wire));
        return body;
    }
    // A zero vector for start or end means that no tangent is given at that end.
    ApiSpline* FitSpline(const Vector3& start, const Vector3& end) {
        Point3Array points;
        for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0), Point3(5, 3, 0)})
            points.Append(p);
        ApiSpline* spline = Own(ApiSplineFromFitDataTangents(points, start, end, 4, 0.0));
        EXPECT_EQ(0, ApiSplineStatus(spline));
        return spline;
    }
    // The four control points lie in no common plane: taken from the first point, the other three
    // have the determinant 2 - 12 + 4 = -6, which is not zero.
    ApiSpline* ControlSpline(int rational) {
        Point3Array points;
        for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 1), Point3(3, 1, 0), Point3(5, 3, 2)})
            points.Append(p);
        // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. Four zeros and four ones clamp
        // both ends and leave a single span.
        DoubleArray knots, weights;
        for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) knots.Append(k);
        // Rational gives the weights 1, 0.5, 2, 1; otherwise all four are 1, which has no effect
        // on the shape.
        for (double w : {1.0, rational ? 0.5 : 1.0, rational ? 2.0 : 1.0, 1.0}) weights.Append(w);
        ApiSpline* spline =
            Own(ApiSplineFromControlData(3, rational, 0, 0, points, knots, weights, 0.0, 0.0));
        EXPECT_EQ(0, ApiSplineStatus(spline));
        return spline;
    }

private:
    // Objects handed over through Own, deleted in TearDown.
    std::vector<ApiObject*> owned_;
    ApiDatabase* previous_ = nullptr;
};

// Every class written and read into a new object of its class gives the same record again, and for the
// body classes the same kernel text.
TEST_F(RecordsWorld, EveryClassReadsBackWhatItWrote) {
    // The object is written, and its record is read into fresh, a new object of the same class.
    // The body flag adds the comparison of kernel text for the classes that carry a body.
    struct Case {
        const char* name;
        ApiObject* object;
        ApiObject* fresh;
        bool body;
    };
    // The first ellipse is an arc from 0.25 to 2.5; the second runs from 0 to two pi, with a
    // normal off the z axis but still at right angles to its major axis, as (0, 1, 1) and (2, 0,
    // 0) have the dot product 0.
    const std::vector<Case> cases = {
        {"ellipse arc",
         Own(ApiEllipseCreate(Point3(1, 2, 3), Vector3(0, 0, 1), Vector3(4, 0, 0), 0.5, 0.25, 2.5)),
         Own(new ApiEllipse()), false},
        {"full ellipse, tilted",
         Own(ApiEllipseCreate(Point3(0, 0, 0), Vector3(0, 1, 1), Vector3(2, 0, 0), 0.3, 0.0,
                              6.283185307179586)),
         Own(new ApiEllipse()), false},
        {"spline from fit points with tangents", FitSpline(Vector3(1, 0, 0), Vector3(0, 1, 0)),
         Own(new ApiSpline()), false},
        {"spline from fit points without tangents", FitSpline(Vector3(), Vector3()), Own(new ApiSpline()),
         false},
        {"rational spline", ControlSpline(1), Own(new ApiSpline()), false},
        {"plain spline off any plane", ControlSpline(0), Own(new ApiSpline()), false},
        {"region", Square(), Own(ApiRegionCreate()), true},
        {"solid", Box(), Own(ApiSolidCreate()), true},
        {"wire body", Wire(), Own(ApiBodyEntityCreate()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GroupItem> written = Write(c.object);
        ASSERT_EQ(kStatusOk, Read(c.fresh, written));
        // Write sets the database defaults on the fresh object as well, so both records carry the
        // same layer and linetype and any difference comes from the entity's own data.
        EXPECT_EQ(written, Write(c.fresh));
        if (c.body) {
            EXPECT_EQ(BodyText(c.object), BodyText(c.fresh));
        }
    }
}

TEST_F(RecordsWorld, BodyRecordIsEncodedTextInPiecesThatEndInCodeOne) {
    // The record is written by hand here instead of through Write, because the recorder itself is
    // needed to pick out the items after the body's subclass marker.
    ApiSolid* solid = Box();
    static_cast<EntityImpl*>(ObjectImpl(solid))->SetDatabaseDefaults();
    GroupRecorder out;
    ASSERT_EQ(kStatusOk, ObjectImpl(solid)->WriteGroupCodes(&out));
    const std::vector<GroupItem> own = out.After(kBodyRecordSubclassMarker);
    // Guards the access to the first and last items below: there must be the form and at least one
    // piece of text.
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(kBodyCodeForm, own[0].code);
    EXPECT_EQ(kBodyTextEncoded, own[0].value);
    EXPECT_EQ(kBodyCodeLineEnd, own.back().code);
    std::string decoded;
    // Starts at 1 to pass over the form item. Each piece can be decoded by itself, and the
    // newlines come back from the code that ends a line, so the result must match the kernel text
    // exactly.
    for (std::size_t i = 1; i < own.size(); ++i) {
        ASSERT_TRUE(own[i].code == kBodyCodeLineEnd || own[i].code == kBodyCodeLineGoesOn);
        EXPECT_LE(own[i].text.size(), static_cast<std::size_t>(kBodyTextPieceMax));
        std::string piece = own[i].text;
        BodyTextTransformFirst(&piece);
        decoded += piece;
        if (own[i].code == kBodyCodeLineEnd) decoded += '\n';
    }
    EXPECT_EQ(BodyText(solid), decoded);
}

// Refused records leave the entity as it was; the form code decides how the text is read.
TEST_F(RecordsWorld, DamagedBodyRecordsAreRefusedAndLeaveTheBody) {
    // Source and target hold boxes of different sizes, so a refused record that still changed the
    // target would show in its kernel text.
    ApiSolid* source = Box();
    const std::vector<GroupItem> written = Write(source);
    ApiSolid* target = Own(ApiSolidCreate());
    ASSERT_EQ(kModelOk, ApiSolidMakeBox(target, 1, 1, 1));
    const std::string before = BodyText(target);
    const GroupItem formTwo = group_filers_test::I(kBodyCodeForm, 2);
    struct Case {
        const char* name;
        std::vector<GroupItem> items;
    };
    std::vector<GroupItem> cut = written;
    // Keeps the first half of the items, so the body text breaks off before its end.
    cut.resize(cut.size() / 2);
    const std::vector<Case> cases = {
        {"form 2", Changed(written, kBodyCodeForm, &formTwo)},
        {"no form", Changed(written, kBodyCodeForm, nullptr)},
        {"text cut short", cut},
        {"no text", Without(Without(written, kBodyCodeLineEnd), kBodyCodeLineGoesOn)},
    };
    // All cases read into the same target, so its body has to outlast every refusal in turn, not
    // just one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(kStatusOk, Read(target, c.items));
        EXPECT_EQ(before, BodyText(target));
    }
    // A plain record (form 0) holds the text as it stands.
    std::vector<GroupItem> plain;
    // Each item is copied, then the form is switched to plain and the text pieces are decoded by
    // applying the transformation once more. The record then says the same as the encoded one,
    // with its text in the clear.
    for (GroupItem item : written) {
        if (item.code == kBodyCodeForm) item.value = kBodyTextPlain;
        if (item.code == kBodyCodeLineEnd || item.code == kBodyCodeLineGoesOn)
            BodyTextTransformFirst(&item.text);
        plain.push_back(item);
    }
    // The same target that refused the damaged records must accept this one, and its 1 by 1 by 1
    // box gives way to the source's 2 by 3 by 4.
    ASSERT_EQ(kStatusOk, Read(target, plain));
    EXPECT_EQ(BodyText(source), BodyText(target));
}

TEST_F(RecordsWorld, EllipseRecordNeedsCentreAxisAndRatio) {
    ApiEllipse* source =
        Own(ApiEllipseCreate(Point3(1, 2, 3), Vector3(0, 0, 1), Vector3(4, 0, 0), 0.5, 0.25, 2.5));
    const std::vector<GroupItem> written = Write(source);
    const std::vector<std::pair<int, int>> missing = {{kEllipseCodeCentre, kRecordMsgNoCentre},
                                                      {kEllipseCodeMajorAxis, kRecordMsgNoMajorAxis},
                                                      {kEllipseCodeRatio, kRecordMsgNoRatio}};
    for (const auto& [code, message] : missing) {
        SCOPED_TRACE(code);
        ApiEllipse* fresh = Own(new ApiEllipse());
        EXPECT_EQ(kRecordRefused, Read(fresh, Without(written, code)));
        // After a refusal the new ellipse must still be without a body, so nothing half read is
        // left in it.
        EXPECT_NE(0, ModelEntityOf(fresh)->HasNoBody());
    }
    // Start and end left out: the full ellipse.
    ApiEllipse* full = Own(new ApiEllipse());
    // The source is an open arc, so a closed curve here can only come from the defaults for the
    // missing start and end.
    ASSERT_EQ(kStatusOk, Read(full, Without(Without(written, kEllipseCodeStart), kEllipseCodeEnd)));
    EXPECT_EQ(1, ModelCurveOf(full)->IsClosed());
}

TEST_F(RecordsWorld, SplineRecordRefusalsAndDefaults) {
    const std::vector<GroupItem> control = Write(ControlSpline(0));
    const std::vector<GroupItem> rational = Write(ControlSpline(1));
    const GroupItem degreeZero = group_filers_test::I(kSplineCodeDegree, 0);
    struct Case {
        const char* name;
        std::vector<GroupItem> items;
        int status;
    };
    // One of four weights is removed, leaving three for four control points, which is refused. A
    // record with no weights at all is accepted, so a partial list is not filled up with defaults.
    std::vector<GroupItem> oneWeightShort = rational;
    for (auto it = oneWeightShort.begin(); it != oneWeightShort.end(); ++it)
        if (it->code == kSplineCodeWeight) {
            oneWeightShort.erase(it);
            break;
        }
    const std::vector<Case> cases = {
        {"degree 0", Changed(control, kSplineCodeDegree, &degreeZero), kRecordRefused},
        {"no degree", Without(control, kSplineCodeDegree), kRecordRefused},
        {"no knots", Without(control, kSplineCodeKnot), kRecordRefused},
        {"no control points", Without(control, kSplineCodeControlPoint), kRecordRefused},
        {"a weight short", oneWeightShort, kRecordRefused},
        {"no weights: default weights", Without(rational, kSplineCodeWeight), kStatusOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiSpline* fresh = Own(new ApiSpline());
        EXPECT_EQ(c.status, Read(fresh, c.items));
        // A refused record must leave the new spline without a body, and an accepted one must give
        // it a body.
        EXPECT_EQ(c.status == kStatusOk ? 0 : 1, ModelEntityOf(fresh)->HasNoBody());
    }
}

TEST_F(RecordsWorld, FitPointsOverrideControlDataAndZeroTangentsAreNotWritten) {
    ApiSpline* noTangents = FitSpline(Vector3(), Vector3());
    static_cast<EntityImpl*>(ObjectImpl(noTangents))->SetDatabaseDefaults();
    GroupRecorder out;
    ASSERT_EQ(kStatusOk, ObjectImpl(noTangents)->WriteGroupCodes(&out));
    EXPECT_EQ(nullptr, out.Find(kSplineCodeStartTangent));
    EXPECT_EQ(nullptr, out.Find(kSplineCodeEndTangent));
    // Finding the fit tolerance shows that the fit data was written, so the missing tangents were
    // left out on their own and not along with the rest.
    ASSERT_NE(nullptr, out.Find(kSplineCodeFitTolerance));
    // Control points, knots and weights of a record with fit points are not used: junk there changes nothing.
    std::vector<GroupItem> junk;
    // Moves every control point to (99, 99, 99) and drops the knots. Without fit points a record
    // with no knots is refused, so its acceptance below shows that the fit points decide.
    for (GroupItem item : Write(FitSpline(Vector3(1, 0, 0), Vector3(0, 1, 0)))) {
        if (item.code == kSplineCodeControlPoint) item.point = Point3(99, 99, 99);
        if (item.code == kSplineCodeKnot) continue;
        junk.push_back(item);
    }
    ApiSpline* fresh = Own(new ApiSpline());
    ASSERT_EQ(kStatusOk, Read(fresh, junk));
    Vector3 start, end;
    ASSERT_EQ(kModelOk, ModelSplineOf(fresh)->SplineFitTangents(&start, &end));
    EXPECT_NEAR(1.0, start.x, 1e-12);
    EXPECT_NEAR(1.0, end.y, 1e-12);
    // No fit point has an x above 5, so a control point below 99 was worked out from the fit
    // points and not taken from the junk.
    Point3 first;
    ModelSplineOf(fresh)->SplineControlPoint(1, &first);
    EXPECT_GT(99.0, first.x);
    // Read back without tangents, the tangents are the zero default.
    ApiSpline* plain = Own(new ApiSpline());
    // Reads the record made at the start of the test, the one without tangents.
    ASSERT_EQ(kStatusOk, Read(plain, out.Own()));
    ASSERT_EQ(kModelOk, ModelSplineOf(plain)->SplineFitTangents(&start, &end));
    // The start vector still held (1, 0, 0) from the read before, so it must have been
    // overwritten. The squared length is 0 only if all three components are.
    EXPECT_EQ(0.0, start.x * start.x + start.y * start.y + start.z * start.z);
}

}  // namespace model_records_test
}  // namespace drafter
