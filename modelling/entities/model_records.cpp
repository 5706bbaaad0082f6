// The tagged group-code records of the model entities (model_records.h).
#include "modelling/entities/model_records.h"

#include <cstring>

#include "database/core/typed_value.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "foundation/message_file.h"
#include "geometry/point_arrays.h"
#include "modelling/entities/model_body.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_entity.h"
#include "modelling/entities/model_region.h"
#include "modelling/entities/model_solid.h"
#include "modelling/entities/model_spline.h"
#include "modelling/kernel/body_transfer.h"

namespace drafter {

// ---- Body text --------------------------------------------------------------------------------------------

namespace {

// The printable characters the first transformation pairs: space to '~' without the caret (94 of them).
constexpr char kFirstPrintable = ' ';
// Both ends of the range are themselves paired, so space and '~' are exchanged with each other.
constexpr char kLastPrintable = '~';
// The caret lies inside the printable range but has no partner. The index arithmetic closes the
// gap it leaves, and the transformation passes it through as it is.
constexpr char kEscapeCaret = '^';

// The position of a character among the paired ones, or -1.
int PairIndex(char c) {
    // Control characters, tabs, newlines and bytes above '~' get -1 as well, whether char is
    // signed or not, since a negative value falls below the space.
    if (c < kFirstPrintable || c > kLastPrintable || c == kEscapeCaret) return -1;
    // Characters after the caret move down by one so that the indexes run from 0 to 93 without a
    // hole: ']' (93) gives 61 and '_' (95) gives 62.
    return c < kEscapeCaret ? c - kFirstPrintable : c - kFirstPrintable - 1;
}
// Inverse of PairIndex for 0 to 93. Index 61 gives code 93, ']'. Index 62 gives 94, which is the
// caret's place, so it is raised to 95, '_'.
char PairChar(int index) {
    const int code = kFirstPrintable + index;
    return static_cast<char>(code < kEscapeCaret ? code : code + 1);
}
constexpr int kPairCount = kLastPrintable - kFirstPrintable;  // 95 printable less the caret

}  // namespace

// Mirrors each paired character within the 94: index i becomes 93 - i. 'A' has index 33, becomes
// 60 and so turns into a backslash, and the backslash turns back into 'A'. Being its own inverse,
// the same call encodes on writing and decodes on reading. The length of the piece never changes.
void BodyTextTransformFirst(std::string* piece) {
    for (char& c : *piece) {
        const int index = PairIndex(c);
        if (index >= 0) c = PairChar(kPairCount - 1 - index);
    }
}

// Leaves the piece as it is. BodyRecordRead undoes only the first transformation, so any change
// made to the text here would need its inverse there.
void BodyTextTransformSecond(std::string*) {}

// Cuts the body text into the strings of the record. The newline is not stored but told by the
// piece's code. With the limit of 255, a line of 300 characters and its newline gives a piece of
// 255 that goes on and one of 45 that ends the line. Empty text gives no pieces.
std::vector<BodyTextPiece> BodyTextPieces(const std::string& text, int encode) {
    std::vector<BodyTextPiece> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        // A piece is what a line read with a 256-byte buffer gives: up to 255 characters, newline included.
        std::size_t end = at;
        while (end < text.size() && end - at < static_cast<std::size_t>(kBodyTextPieceMax)) {
            // The newline is counted into the piece before the loop stops. A line of exactly 255
            // characters therefore fills one piece without its newline, and the next piece is an
            // empty string with the line-end code.
            if (text[end++] == '\n') break;
        }
        std::string piece = text.substr(at, end - at);
        at = end;
        const bool endsLine = !piece.empty() && piece.back() == '\n';
        if (endsLine) piece.pop_back();
        if (encode) {
            BodyTextTransformFirst(&piece);
            BodyTextTransformSecond(&piece);
        }
        // Text that does not finish with a newline ends in a piece that goes on, so the reader
        // adds no newline that was not there.
        pieces.push_back({endsLine ? kBodyCodeLineEnd : kBodyCodeLineGoesOn, std::move(piece)});
    }
    return pieces;
}

// ---- Shared steps -----------------------------------------------------------------------------------------

namespace {

// The item number indexes the fallback table directly, so it must lie between 0 and 17, and the
// order of the strings must stay in step with the kRecordMsg numbers.
const char* Text602(int item) {
    static const char* const kFallback[] = {
        "",
        "The body text cannot be held for reading.",
        "The body text could not be kept.",
        "The body could not be restored from its text.",
        "The body record holds no body.",
        "The body record holds more than one body: %d.",
        "The body record holds something that is not a body.",
        "The ellipse record has no centre.",
        "The ellipse record has no major axis.",
        "The ellipse record has no radius ratio.",
        "The ellipse record's data is refused.",
        "The spline record's degree is not above zero.",
        "The spline record has no degree.",
        "The spline record's fit data is refused.",
        "The spline record has no knots.",
        "The spline record's weights do not match its control points.",
        "The spline record's control data is refused.",
        "The spline record has no control points.",
    };
    return MsgTextOr(kRecordMessageGroup, item, kFallback[item]);
}

// A refusal through the filer's report: its result is the record's answer.
int Refuse(FilerStub* filer, int item) {
    return filer->Report(kRecordRefused, Text602(item));
}
// The number fills the %d of the message, so this form belongs to the item that has one, the count
// of bodies.
int RefuseWith(FilerStub* filer, int item, int number) {
    return filer->Report(kRecordRefused, Text602(item), number);
}
// Keeps the status of the call that failed. A zero is replaced by kRecordRefused so that a refusal
// is not reported with a success code.
int RefuseStatus(FilerStub* filer, int status, int item) {
    return filer->Report(status ? status : kRecordRefused, Text602(item));
}

// The header of a read: the entity's common subsection, then the record's marker. 0 or the filer's status.
int ReadHead(EntityImpl* entity, FilerStub* filer, const char* marker) {
    // The filer's own status is the better answer when it has one; kRecordFailed stands in when
    // the entity's read failed without leaving a status there.
    if (EntityImplReadTagged(entity, filer) != kStatusOk)
        return filer->Status() ? filer->Status() : kRecordFailed;
    // The common subsection may have stopped by running out of data. That is its normal end, so
    // the status is cleared before the marker is looked for.
    if (filer->Status() == kStatusEndOfData) filer->SetStatus(kStatusOk);
    if (!GroupCodeSubclassAccept(filer, marker)) return filer->Status() ? filer->Status() : kRecordFailed;
    return kStatusOk;
}

// The next item of the record: 1 with an item, 0 at the record's end, -1 on a read error.
int NextItem(FilerStub* filer, TypedValueNode* node) {
    // The code is cleared first because a read can return kStatusOk without filling the node.
    // Otherwise the code of the item before would still stand there and be taken for a new item.
    node->item.code = kNoGroupCode;
    const int status = filer->ReadNext(node);
    if (status == kStatusOk && node->item.code != kNoGroupCode) return 1;
    if (status == kStatusOk || status == kStatusEndOfData) return 0;
    return -1;
}

// After a new body or new data: the colour is set again when the entity is in a database and its colour
// changed while the header was read, so that the colour tags hang on the new body.
void ColourAgain(EntityImpl* entity, int remembered) {
    // An entity outside a database is left alone, whatever its colour.
    if (!entity->Database()) return;
    const int now = entity->GetColorIndex();
    // Sets the value the entity already reports. With colour 7 before the header and 1 after it, 1
    // is set once more, this time with the new body in place.
    if (now != remembered) entity->SetColorIndex(now);
}

Point3 ItemPoint(const TypedValueNode& node) {
    return Point3(node.item.value.point[0], node.item.value.point[1], node.item.value.point[2]);
}
Vector3 ItemVector(const TypedValueNode& node) {
    return Vector3(node.item.value.point[0], node.item.value.point[1], node.item.value.point[2]);
}

// An exact comparison without tolerance: a very short tangent still counts as given and is
// written.
bool IsZero(const Vector3& v) {
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// Deletes the kernel bodies and empties the list, so that the pointers are not used again through
// its count. Null entries are skipped.
void DeleteBodies(PtrArray* bodies) {
    for (int i = 0; i < bodies->count; ++i)
        if (bodies->items[i])
            KernelDeleteEntity(KernelBodyEntity(static_cast<KernelBody*>(bodies->items[i])));
    bodies->count = 0;
}

}  // namespace

// ---- Body record ------------------------------------------------------------------------------------------

int BodyRecordWrite(ModelEntity* entity, FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(entity->Entity(), filer)) return status;
    // The marker must come straight after the common subsection, since ReadHead asks for it there.
    // It has already been written when an entity without a body fails on the next line.
    filer->WriteGroupText(kGroupCodeSubclass, kBodyRecordSubclassMarker);
    if (entity->HasNoBody()) return kRecordFailed;
    // The form goes before the text because the reader accepts it only as the first item after the
    // marker, and needs it to know whether to decode the pieces.
    filer->WriteGroupInt16(kBodyCodeForm, kBodyTextEncoded);
    PtrArray bodies;
    PtrArrayPush(&bodies, entity->Body());
    std::string text;
    if (const int status = KernelBodiesToBytes(&bodies, 1, &text)) return status;
    for (const BodyTextPiece& piece : BodyTextPieces(text, 1))
        filer->WriteGroupText(piece.code, piece.text.c_str());
    // The single writes are not tested; the filer's status after the last one is the answer for
    // the whole record.
    return filer->Status();
}

int BodyRecordRead(ModelEntity* entity, FilerStub* filer) {
    EntityImpl* impl = entity->Entity();
    // Taken before the header is read, since the header can change the colour and ColourAgain
    // compares the two values.
    const int colour = impl->GetColorIndex();
    if (const int status = ReadHead(impl, filer, kBodyRecordSubclassMarker)) return status;
    TypedValueNode node{};
    // Stays -1 unless the first item is a form code with one of the two known values.
    int form = -1;
    const int first = NextItem(filer, &node);
    if (first < 0) return kRecordFailed;
    if (first > 0 && node.item.code == kBodyCodeForm &&
        (node.item.value.int16 == kBodyTextPlain || node.item.value.int16 == kBodyTextEncoded))
        form = node.item.value.int16;
    else if (first > 0)
        filer->PushBack();
    // A missing form, an unknown value and a different first item all end here, the last two after
    // the item was pushed back.
    if (form < 0) return kRecordFailed;
    std::string text;
    for (;;) {
        const int got = NextItem(filer, &node);
        if (got < 0) return kRecordFailed;
        if (got == 0) break;
        // The text has no count or end mark. The first item with another code ends it and is
        // pushed back for whoever reads next.
        if (node.item.code != kBodyCodeLineEnd && node.item.code != kBodyCodeLineGoesOn) {
            filer->PushBack();
            break;
        }
        // A null string counts as an empty piece, so a blank line still gets its newline below.
        std::string piece = node.item.value.text ? node.item.value.text : "";
        // Decoding works piece by piece because the transformation looks at one character at a
        // time. A piece "~" with the line-end code gives back a space and a newline.
        if (form == kBodyTextEncoded) BodyTextTransformFirst(&piece);
        text += piece;
        if (node.item.code == kBodyCodeLineEnd) text += '\n';
    }
    // The new body is built beside the one the entity holds. The refusals below return before
    // SetBody, so they do not replace the held body.
    PtrArray bodies;
    if (const int status = KernelBodiesFromBytes(text.data(), text.size(), &bodies))
        return RefuseStatus(filer, status, kRecordMsgNotRestored);
    if (bodies.count == 0) return Refuse(filer, kRecordMsgNoBody);
    if (bodies.count > 1) {
        // Saved first because DeleteBodies sets the count to zero and the message has to name it.
        const int count = bodies.count;
        // None of the restored bodies is handed to the entity here, so they have to be deleted
        // before returning.
        DeleteBodies(&bodies);
        return RefuseWith(filer, kRecordMsgManyBodies, count);
    }
    auto* restored = static_cast<KernelBody*>(bodies.items[0]);
    if (!restored) return Refuse(filer, kRecordMsgNotABody);
    // SetBody announces the change and deletes the body held before.
    entity->SetBody(restored);
    // Has to follow SetBody: set earlier, the colour would go to the body that SetBody deletes.
    ColourAgain(impl, colour);
    return kStatusOk;
}

// ---- Ellipse record ---------------------------------------------------------------------------------------

int EllipseRecordWrite(ModelEllipse* ellipse, FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(ellipse, filer)) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kEllipseSubclassMarker);
    if (ellipse->HasNoBody()) return kRecordFailed;
    Point3 centre;
    Vector3 normal, major;
    double ratio = 0.0, start = 0.0, end = 0.0;
    // The data is fetched in full before the first value is written, so a failure leaves no
    // half-written set of ellipse items behind the marker.
    if (const int status = ellipse->EllipseGetData(&centre, &normal, &major, &ratio, &start, &end))
        return status;
    filer->WriteGroupPoint(kEllipseCodeCentre, centre.Data(), kRecordPrecisionDefault);
    // The major axis and the two parameters are written with full precision, the centre, normal
    // and ratio with the default one.
    filer->WriteGroupPoint(kEllipseCodeMajorAxis, major.Data(), kRecordPrecisionFull);
    filer->WriteGroupPoint(kEllipseCodeNormal, normal.Data(), kRecordPrecisionDefault);
    filer->WriteGroupReal(kEllipseCodeRatio, ratio, kRecordPrecisionDefault);
    filer->WriteGroupReal(kEllipseCodeStart, start, kRecordPrecisionFull);
    filer->WriteGroupReal(kEllipseCodeEnd, end, kRecordPrecisionFull);
    return filer->Status();
}

int EllipseRecordRead(ModelEllipse* ellipse, FilerStub* filer) {
    const int colour = ellipse->GetColorIndex();
    if (const int status = ReadHead(ellipse, filer, kEllipseSubclassMarker)) return status;
    // The normal, start and end have usable defaults, so a record may leave them out. The centre,
    // major axis and ratio may not, unless the entity supplies them below.
    Point3 centre = kRecordOrigin;
    Vector3 major = kRecordDefaultMajorAxis, normal = kRecordDefaultNormal;
    double ratio = 0.0, start = kRecordZero, end = kRecordFullTurn;
    bool hasCentre = false, hasAxis = false, hasRatio = false;
    // An ellipse already in a database with a body starts from its present data. The record then
    // works as a change: one that carries only a new centre keeps the old axis, ratio and
    // parameters.
    if (ellipse->Database() && !ellipse->HasNoBody() &&
        ellipse->EllipseGetData(&centre, &normal, &major, &ratio, &start, &end) == kModelOk)
        hasCentre = hasAxis = hasRatio = true;
    TypedValueNode node{};
    // The items may come in any order, and a repeated code overwrites the earlier value. Nothing
    // reaches the ellipse until the loop is over.
    for (;;) {
        const int got = NextItem(filer, &node);
        if (got < 0) return kRecordFailed;
        if (got == 0) break;
        switch (node.item.code) {
            case kEllipseCodeCentre:
                centre = ItemPoint(node);
                hasCentre = true;
                // In this switch, continue fetches the next item, while break leaves the switch
                // and reaches the break after it, which ends the loop.
                continue;
            case kEllipseCodeMajorAxis:
                major = ItemVector(node);
                hasAxis = true;
                continue;
            case kEllipseCodeRatio:
                ratio = node.item.value.real;
                hasRatio = true;
                continue;
            case kEllipseCodeStart:
                start = node.item.value.real;
                continue;
            case kEllipseCodeEnd:
                end = node.item.value.real;
                continue;
            case kEllipseCodeNormal:
                normal = ItemVector(node);
                continue;
            default:
                // An item that is not part of the ellipse closes the record and is left for the
                // next reader.
                filer->PushBack();
                break;
        }
        break;
    }
    // Presence is kept in flags and not judged from the values, because the variables hold
    // defaults that look like data.
    if (!hasCentre) return Refuse(filer, kRecordMsgNoCentre);
    if (!hasAxis) return Refuse(filer, kRecordMsgNoMajorAxis);
    if (!hasRatio) return Refuse(filer, kRecordMsgNoRatio);
    // All six values are set in one call, so the ellipse judges them together and not one by one
    // as they are read.
    if (const int status = ellipse->EllipseSetData(centre, normal, major, ratio, start, end))
        return RefuseStatus(filer, status, kRecordMsgEllipseRefused);
    ColourAgain(ellipse, colour);
    return kStatusOk;
}

// ---- Spline record ----------------------------------------------------------------------------------------

int SplineRecordWrite(ModelSpline* spline, FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(spline, filer)) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kSplineSubclassMarker);
    if (spline->HasNoBody()) return kRecordFailed;
    int degree = 0, rational = 0, closed = 0, periodic = 0;
    Point3Array points;
    DoubleArray knots, weights;
    double knotTolerance = 0.0, controlTolerance = 0.0;
    // Control data is fetched and written even when the spline has fit data, although
    // SplineRecordRead then builds the curve from the fit points.
    if (const int status = spline->SplineGetControlData(&degree, &rational, &closed, &periodic, &points,
                                                        &knots, &weights, &knotTolerance, &controlTolerance))
        return status;
    Point3Array fitPoints;
    int fitDegree = 0, fitFlag = 0;
    double fitTolerance = 0.0;
    Vector3 startTangent, endTangent;
    // Without fit data the fit array stays empty: the fit count is written as 0 and the fit items
    // are left out.
    const int hasFit = spline->SplineHasFitData();
    if (hasFit) {
        if (const int status = spline->SplineGetFitData(&fitPoints, &fitDegree, &fitTolerance, &fitFlag,
                                                        &startTangent, &endTangent))
            return status;
    }
    Point3 planePoint;
    Vector3 planeVector;
    const int kind = spline->PlaneOrLine(&planePoint, &planeVector);
    const int planar = spline->IsPlanar();
    // The flags are independent bits: a closed curve lying in a plane carries both the closed and
    // the planar bit. The reader uses only closed, periodic and rational.
    int flags = 0;
    if (closed) flags |= kSplineRecordClosed;
    if (periodic) flags |= kSplineRecordPeriodic;
    if (rational) flags |= kSplineRecordRational;
    if (planar) flags |= kSplineRecordPlanar;
    if (kind == kCurveStraight) flags |= kSplineRecordLinear;
    // planeVector is written as a normal only when PlaneOrLine reports a plane. A straight curve
    // gets the linear flag and no normal, even if it also counts as planar.
    if (planar && kind == kCurvePlanar)
        filer->WriteGroupPoint(kSplineCodeNormal, planeVector.Data(), kRecordPrecisionDefault);
    filer->WriteGroupInt16(kSplineCodeFlags, static_cast<short>(flags));
    filer->WriteGroupInt16(kSplineCodeDegree, static_cast<short>(degree));
    // The three counts are information for other readers of the record; SplineRecordRead passes
    // over them and takes the length of the arrays it has gathered.
    filer->WriteGroupInt16(kSplineCodeKnotCount, static_cast<short>(knots.Count()));
    filer->WriteGroupInt16(kSplineCodeControlCount, static_cast<short>(points.Count()));
    filer->WriteGroupInt16(kSplineCodeFitCount, static_cast<short>(fitPoints.Count()));
    filer->WriteGroupReal(kSplineCodeKnotTolerance, knotTolerance, kRecordPrecisionFull);
    filer->WriteGroupReal(kSplineCodeControlTolerance, controlTolerance, kRecordPrecisionFull);
    if (fitPoints.Count() > 0) {
        filer->WriteGroupReal(kSplineCodeFitTolerance, fitTolerance, kRecordPrecisionFull);
        // A zero tangent is left out, and the reader then keeps kRecordDefaultVector for it. The
        // two ends are decided separately, so one may be written without the other.
        if (!IsZero(startTangent))
            filer->WriteGroupPoint(kSplineCodeStartTangent, startTangent.Data(), kRecordPrecisionFull);
        if (!IsZero(endTangent))
            filer->WriteGroupPoint(kSplineCodeEndTangent, endTangent.Data(), kRecordPrecisionFull);
    }
    for (int i = 0; i < knots.Count(); ++i)
        filer->WriteGroupReal(kSplineCodeKnot, knots.Get(i), kRecordPrecisionFull);
    // Weights are written for all control points or for none. When they are missing, the reader
    // gives each point kRecordDefaultWeight.
    const bool withWeights = rational && weights.Count() == points.Count();
    for (int i = 0; i < points.Count(); ++i) {
        filer->WriteGroupPoint(kSplineCodeControlPoint, points.Get(i).Data(), kRecordPrecisionFull);
        // Each weight follows its point, but the reader gathers points and weights in separate
        // arrays and pairs them by index, so both must keep the curve's order.
        if (withWeights) filer->WriteGroupReal(kSplineCodeWeight, weights.Get(i), kRecordPrecisionFull);
    }
    for (int i = 0; i < fitPoints.Count(); ++i)
        filer->WriteGroupPoint(kSplineCodeFitPoint, fitPoints.Get(i).Data(), kRecordPrecisionFull);
    return filer->Status();
}

int SplineRecordRead(ModelSpline* spline, FilerStub* filer) {
    const int colour = spline->GetColorIndex();
    if (const int status = ReadHead(spline, filer, kSplineSubclassMarker)) return status;
    // Unlike the ellipse, the spline does not start from its present data: the arrays begin empty
    // and the values at defaults, so a record with items must describe the whole curve.
    double knotTolerance = kRecordZero, controlTolerance = kRecordZero, fitTolerance = kRecordZero;
    Vector3 startTangent = kRecordDefaultVector, endTangent = kRecordDefaultVector;
    int flags = 0, degree = 0;
    bool hasDegree = false, readAny = false;
    Point3Array points, fitPoints;
    DoubleArray knots, weights;
    TypedValueNode node{};
    for (;;) {
        const int got = NextItem(filer, &node);
        if (got < 0) return kRecordFailed;
        if (got == 0) break;
        // Set before the code is examined, so an item that is pushed back below counts too.
        readAny = true;
        const short code = node.item.code;
        if (code == kSplineCodeControlPoint)
            points.Append(ItemPoint(node));
        else if (code == kSplineCodeFitPoint)
            fitPoints.Append(ItemPoint(node));
        else if (code == kSplineCodeStartTangent)
            startTangent = ItemVector(node);
        else if (code == kSplineCodeEndTangent)
            endTangent = ItemVector(node);
        else if (code == kSplineCodeKnot)
            knots.Append(node.item.value.real);
        else if (code == kSplineCodeWeight)
            weights.Append(node.item.value.real);
        else if (code == kSplineCodeKnotTolerance)
            knotTolerance = node.item.value.real;
        else if (code == kSplineCodeControlTolerance)
            controlTolerance = node.item.value.real;
        else if (code == kSplineCodeFitTolerance)
            fitTolerance = node.item.value.real;
        else if (code == kSplineCodeFlags)
            flags = node.item.value.int16;
        else if (code == kSplineCodeDegree) {
            // The degree is checked as soon as it is read; zero or less ends the read with the
            // remaining items unread.
            degree = node.item.value.int16;
            hasDegree = true;
            if (degree <= 0) return Refuse(filer, kRecordMsgBadDegree);
        } else if (code == kSplineCodeKnotCount || code == kSplineCodeControlCount ||
                   code == kSplineCodeFitCount || code == kSplineCodeNormal) {
            // Counts and the plane's normal follow from the data itself.
        } else {
            // The first code foreign to the spline ends the record and stays available to the next
            // reader.
            filer->PushBack();
            break;
        }
    }
    // A record with no item at all leaves a spline in a database as it is and succeeds. Outside a
    // database the same record goes on and is refused for its missing degree.
    if (!readAny && spline->Database()) return kStatusOk;
    if (!hasDegree) return Refuse(filer, kRecordMsgNoDegree);
    // The number of points read decides, not the fit count in the record. One fit point is enough
    // to take this branch.
    if (fitPoints.Count() > 0) {
        // Fit data decides the curve: control points, knots and weights of the record are not used.
        if (const int status =
                spline->SplineSetFitData(fitPoints, degree, fitTolerance, startTangent, endTangent))
            return RefuseStatus(filer, status, kRecordMsgFitRefused);
    } else {
        if (points.Count() == 0) return Refuse(filer, kRecordMsgNoControlPoints);
        if (knots.Count() == 0) return Refuse(filer, kRecordMsgNoKnots);
        // Only a complete lack of weights is filled up: four points without weights get four
        // defaults, while four points with three weights are refused below.
        if (weights.Count() == 0)
            for (int i = 0; i < points.Count(); ++i) weights.Append(kRecordDefaultWeight);
        if (weights.Count() != points.Count()) return Refuse(filer, kRecordMsgWeightCount);
        // The masked bits are turned into 0 or 1. Whether the curve is rational follows from the
        // flag alone, not from weights having been read.
        if (const int status = spline->SplineSetControlData(degree, (flags & kSplineRecordRational) ? 1 : 0,
                                                            (flags & kSplineRecordClosed) ? 1 : 0,
                                                            (flags & kSplineRecordPeriodic) ? 1 : 0, points,
                                                            knots, weights, knotTolerance, controlTolerance))
            return RefuseStatus(filer, status, kRecordMsgControlRefused);
    }
    // Reached only after new data was accepted; the refusals and the empty record return before
    // it.
    ColourAgain(spline, colour);
    return kStatusOk;
}

// ---- The classes' tagged filing -----------------------------------------------------------------------

int ModelRegion::WriteGroupCodes(FilerStub* filer) {
    // Regions, solids and body entities share one record with the same marker, so the record
    // itself does not tell which of the three classes wrote it.
    return BodyRecordWrite(this, filer);
}
int ModelRegion::ReadGroupCodes(FilerStub* filer) {
    // The result is passed on unchanged, so the caller sees a kernel status or a refusal just as
    // the record reader returned it.
    return BodyRecordRead(this, filer);
}
int ModelSolid::WriteGroupCodes(FilerStub* filer) {
    return BodyRecordWrite(this, filer);
}
int ModelSolid::ReadGroupCodes(FilerStub* filer) {
    return BodyRecordRead(this, filer);
}
int ModelBodyEntity::WriteGroupCodes(FilerStub* filer) {
    return BodyRecordWrite(this, filer);
}
int ModelBodyEntity::ReadGroupCodes(FilerStub* filer) {
    return BodyRecordRead(this, filer);
}
// The ellipse and the spline are filed by their defining values and not as body text, so reading
// builds the curve again through its data setter.
int ModelEllipse::WriteGroupCodes(FilerStub* filer) {
    return EllipseRecordWrite(this, filer);
}
int ModelEllipse::ReadGroupCodes(FilerStub* filer) {
    return EllipseRecordRead(this, filer);
}
int ModelSpline::WriteGroupCodes(FilerStub* filer) {
    return SplineRecordWrite(this, filer);
}
// The answer kStatusOk does not prove that the curve changed, since an empty record also gives it
// for a spline in a database.
int ModelSpline::ReadGroupCodes(FilerStub* filer) {
    return SplineRecordRead(this, filer);
}

}  // namespace drafter
