// The tagged group-code records of the model entities: the body record of regions, solids and bodies, the
// ellipse record and the spline record. Each follows the common entity header and opens with its own
// subclass marker (code 100); the classes' WriteGroupCodes and ReadGroupCodes call these after the header.
//
// Body record: 100 marker, 70 the text form (0 plain, 1 encoded; written 1), then the body's saved text
// (the kernel text of modelling/kernel/body_transfer.h) line by line in pieces of at most 255 characters,
// newline included: a piece that ends its line goes out without the newline as code 1, a piece whose line
// goes on as code 3. The text goes through memory, never through a scratch file.
//
// Reads refuse damaged records through the filer's report with a message of group 602 and leave the
// entity as it was unless the read reached its setting step.
#pragma once

#include <string>
#include <vector>

#include "geometry/point_vector.h"

namespace drafter {

class FilerStub;
class ModelEntity;
class ModelEllipse;
class ModelSpline;

// ---- Constants (the codes and markers are written in interchange files: never change) -------------------

inline constexpr const char* kBodyRecordSubclassMarker = "DrModelerGeometry";
inline constexpr const char* kEllipseSubclassMarker = "DrEllipse";
inline constexpr const char* kSplineSubclassMarker = "DrSpline";

constexpr int kBodyTextPlain = 0;
constexpr int kBodyTextEncoded = 1;
// The most characters of one piece of body text, its newline included.
constexpr int kBodyTextPieceMax = 255;
constexpr short kBodyCodeForm = 70;
constexpr short kBodyCodeLineEnd = 1;
constexpr short kBodyCodeLineGoesOn = 3;

constexpr short kEllipseCodeCentre = 10;
constexpr short kEllipseCodeMajorAxis = 11;
constexpr short kEllipseCodeNormal = 210;
constexpr short kEllipseCodeRatio = 40;
constexpr short kEllipseCodeStart = 41;
constexpr short kEllipseCodeEnd = 42;

constexpr short kSplineCodeNormal = 210;
constexpr short kSplineCodeFlags = 70;
constexpr short kSplineCodeDegree = 71;
constexpr short kSplineCodeKnotCount = 72;
constexpr short kSplineCodeControlCount = 73;
constexpr short kSplineCodeFitCount = 74;
constexpr short kSplineCodeKnotTolerance = 42;
constexpr short kSplineCodeControlTolerance = 43;
constexpr short kSplineCodeFitTolerance = 44;
constexpr short kSplineCodeStartTangent = 12;
constexpr short kSplineCodeEndTangent = 13;
constexpr short kSplineCodeKnot = 40;
constexpr short kSplineCodeControlPoint = 10;
constexpr short kSplineCodeWeight = 41;
constexpr short kSplineCodeFitPoint = 11;
// Flag bits of code 70.
constexpr int kSplineRecordClosed = 1;
constexpr int kSplineRecordPeriodic = 2;
constexpr int kSplineRecordRational = 4;
constexpr int kSplineRecordPlanar = 8;
constexpr int kSplineRecordLinear = 16;

// Filer precisions: 16 places, and the filer's default.
constexpr int kRecordPrecisionFull = 16;
constexpr int kRecordPrecisionDefault = -1;

// The reader's defaults.
constexpr double kRecordZero = 0.0;
constexpr double kRecordDefaultWeight = 1.0;
constexpr double kRecordFullTurn = 6.283185307179586;
inline const Point3 kRecordOrigin{0.0, 0.0, 0.0};
inline const Vector3 kRecordDefaultVector{0.0, 0.0, 0.0};
inline const Vector3 kRecordDefaultMajorAxis{1.0, 0.0, 0.0};
inline const Vector3 kRecordDefaultNormal{0.0, 0.0, 1.0};

// The status the reads report a refused record with (a value no reader takes), and a failed record.
constexpr int kRecordRefused = 51;
constexpr int kRecordFailed = 150;

// Messages of the reads, group 602.
constexpr int kRecordMessageGroup = 602;
constexpr int kRecordMsgNoScratch = 1;
constexpr int kRecordMsgTextLost = 2;
constexpr int kRecordMsgNotRestored = 3;
constexpr int kRecordMsgNoBody = 4;
constexpr int kRecordMsgManyBodies = 5;  // with the number
constexpr int kRecordMsgNotABody = 6;
constexpr int kRecordMsgNoCentre = 7;
constexpr int kRecordMsgNoMajorAxis = 8;
constexpr int kRecordMsgNoRatio = 9;
constexpr int kRecordMsgEllipseRefused = 10;
constexpr int kRecordMsgBadDegree = 11;
constexpr int kRecordMsgNoDegree = 12;
constexpr int kRecordMsgFitRefused = 13;
constexpr int kRecordMsgNoKnots = 14;
constexpr int kRecordMsgWeightCount = 15;
constexpr int kRecordMsgControlRefused = 16;
constexpr int kRecordMsgNoControlPoints = 17;

// ---- Body text --------------------------------------------------------------------------------------------

// The first line transformation of encoded body text: an involution over the printable characters but the
// caret (the interchange file's escape), pairing the first with the last of them and so on inwards. Space
// and '~' trade places; no character becomes a newline or a caret; text without '~' (the kernel's saved
// text has none) never gains a space. Applying it twice gives the text back.
void BodyTextTransformFirst(std::string* piece);
// The second line transformation: the identity.
void BodyTextTransformSecond(std::string* piece);

// One piece of body text as it is filed: the text without its newline and its code (1 or 3).
struct BodyTextPiece {
    short code;
    std::string text;
};
// The pieces of a saved text (both transformations applied when encode is set).
std::vector<BodyTextPiece> BodyTextPieces(const std::string& text, int encode);

// ---- The records ------------------------------------------------------------------------------------------

// Body record of a region, solid or body entity. Write: 0, 150 without a body, or the save's status.
int BodyRecordWrite(ModelEntity* entity, FilerStub* filer);
int BodyRecordRead(ModelEntity* entity, FilerStub* filer);
int EllipseRecordWrite(ModelEllipse* ellipse, FilerStub* filer);
int EllipseRecordRead(ModelEllipse* ellipse, FilerStub* filer);
int SplineRecordWrite(ModelSpline* spline, FilerStub* filer);
int SplineRecordRead(ModelSpline* spline, FilerStub* filer);

}  // namespace drafter
