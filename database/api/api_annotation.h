// Public multiline-style operations, and the public multi-line text, tolerance-frame, multiline and group
// classes.
//
// Each operation asks the object factory for the implementation for reading (getters) or writing (setters
// and changes) and forwards its arguments unchanged. The multiline style's implementation is MlineStyleImpl
// (mline_style_impl.h). The multi-line text, the tolerance frame, the multiline and the group are implemented
// in higher folders, which derive from the interfaces declared here and install a maker for their ApiClass
// (ObjectFactoryMakerInstall); the interfaces' bodies check the open and answer "not supported"
// (kStatusFailed; out records untouched).
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "foundation/object_id.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

namespace drafter {

// Copies source into destination: source's elements are added to destination's (whose own elements stay;
// callers reset it first), then description, name and the eleven properties in declaration order.
void ApiMlineStyleCopy(ApiMlineStyle* destination, const ApiMlineStyle* source);
void ApiMlineStyleReset(ApiMlineStyle* style);
int ApiMlineStyleSetDescription(ApiMlineStyle* style, const char* text);
const char* ApiMlineStyleGetDescription(const ApiMlineStyle* style);
int ApiMlineStyleSetName(ApiMlineStyle* style, const char* text);
const char* ApiMlineStyleGetName(const ApiMlineStyle* style);

// The eleven property pairs, in declaration order. Yes/no setters answer 0 (callers ignore it).
int ApiMlineStyleSetShowMiters(ApiMlineStyle* style, int on);
int ApiMlineStyleGetShowMiters(const ApiMlineStyle* style);
int ApiMlineStyleSetStartLineCap(ApiMlineStyle* style, int on);
int ApiMlineStyleGetStartLineCap(const ApiMlineStyle* style);
int ApiMlineStyleSetStartOuterArcs(ApiMlineStyle* style, int on);
int ApiMlineStyleGetStartOuterArcs(const ApiMlineStyle* style);
int ApiMlineStyleSetStartInnerArcs(ApiMlineStyle* style, int on);
int ApiMlineStyleGetStartInnerArcs(const ApiMlineStyle* style);
int ApiMlineStyleSetEndLineCap(ApiMlineStyle* style, int on);
int ApiMlineStyleGetEndLineCap(const ApiMlineStyle* style);
int ApiMlineStyleSetEndOuterArcs(ApiMlineStyle* style, int on);
int ApiMlineStyleGetEndOuterArcs(const ApiMlineStyle* style);
int ApiMlineStyleSetEndInnerArcs(ApiMlineStyle* style, int on);
int ApiMlineStyleGetEndInnerArcs(const ApiMlineStyle* style);
int ApiMlineStyleSetFillColor(ApiMlineStyle* style, int colour);
int ApiMlineStyleGetFillColor(const ApiMlineStyle* style);
int ApiMlineStyleSetFillOn(ApiMlineStyle* style, int on);
int ApiMlineStyleGetFillOn(const ApiMlineStyle* style);
int ApiMlineStyleSetStartAngle(ApiMlineStyle* style, double angle);
double ApiMlineStyleGetStartAngle(const ApiMlineStyle* style);
int ApiMlineStyleSetEndAngle(ApiMlineStyle* style, double angle);
double ApiMlineStyleGetEndAngle(const ApiMlineStyle* style);

int ApiMlineStyleAddElement(ApiMlineStyle* style, int* outPosition, double offset, int colour, int linetype);
int ApiMlineStyleRemoveElement(ApiMlineStyle* style, int position);
int ApiMlineStyleElementCount(const ApiMlineStyle* style);
int ApiMlineStyleSetElement(ApiMlineStyle* style, int* position, double offset, int colour, int linetype);
int ApiMlineStyleGetElement(const ApiMlineStyle* style, int position, double* outOffset, int* outColour,
                            int* outLinetype);

// ---- Multi-line text ------------------------------------------------------------------------------------

// Behind ApiMText, in the implementations' table order. On the entity base: the formatted text is a
// full entity (entities/formatted_text/formatted_text.h).
class MTextImplInterface : public EntityImpl {
public:
    explicit MTextImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    virtual Point3* MTextGetLocation(Point3* outLocation);
    virtual int MTextSetLocation(const Point3& location);
    virtual Vector3* MTextGetNormal(Vector3* outNormal);
    virtual int MTextSetNormal(const Vector3& normal);
    virtual Vector3* MTextGetDirection(Vector3* outDirection);
    virtual int MTextSetDirection(const Vector3& direction);
    virtual double MTextGetRotation();
    virtual int MTextSetRotation(double rotation);
    virtual double MTextGetWidth();
    virtual int MTextSetWidth(double width);
    virtual ObjectId* MTextGetStyle(ObjectId* outId);
    virtual int MTextSetStyle(ObjectId id);
    virtual double MTextGetHeight();
    virtual int MTextSetHeight(double height);
    virtual int MTextGetAttachment();
    virtual int MTextSetAttachment(int attachment);
    virtual int MTextGetDrawingDirection();
    virtual int MTextSetDrawingDirection(int direction);
    // The contents stay the implementation's.
    virtual const char* MTextGetContents();
    virtual int MTextSetContents(const char* text);
    virtual double MTextRealProperty();
    virtual double MTextGetActualWidth();
    // Non-zero when an edit was taken.
    virtual int MTextEditContents();
    virtual int MTextAction2();
    virtual int MTextGetExtents(Point3Array* outPoints);
    virtual int MTextQuery2(std::uintptr_t word1, std::uintptr_t word2);
};

class ApiMText : public ApiEntity {
public:
    ApiMText();
    ~ApiMText() override;
    ClassDescriptor* ClassDesc() const override;
};
ClassDescriptor* ApiMTextClassDesc();
template <>
struct ClassTraits<ApiMText> {
    static ClassDescriptor* Desc() { return ApiMTextClassDesc(); }
};

// Getters go through the implementation for reading, the rest for writing.
Point3* ApiMTextGetLocation(const ApiMText* text, Point3* outLocation);
int ApiMTextSetLocation(ApiMText* text, const Point3& location);
Vector3* ApiMTextGetNormal(const ApiMText* text, Vector3* outNormal);
int ApiMTextSetNormal(ApiMText* text, const Vector3& normal);
Vector3* ApiMTextGetDirection(const ApiMText* text, Vector3* outDirection);
int ApiMTextSetDirection(ApiMText* text, const Vector3& direction);
double ApiMTextGetRotation(const ApiMText* text);
int ApiMTextSetRotation(ApiMText* text, double rotation);
double ApiMTextGetWidth(const ApiMText* text);
int ApiMTextSetWidth(ApiMText* text, double width);
int ApiMTextGetAttachment(const ApiMText* text);
int ApiMTextSetAttachment(ApiMText* text, int attachment);
int ApiMTextGetDrawingDirection(const ApiMText* text);
int ApiMTextSetDrawingDirection(ApiMText* text, int direction);
// The drawing direction under the name some callers use.
inline int ApiMTextSetFlowDirection(ApiMText* text, int direction) {
    return ApiMTextSetDrawingDirection(text, direction);
}
ObjectId* ApiMTextGetStyle(const ApiMText* text, ObjectId* outId);
int ApiMTextSetStyle(ApiMText* text, ObjectId id);
double ApiMTextGetHeight(const ApiMText* text);
int ApiMTextSetHeight(ApiMText* text, double height);
const char* ApiMTextGetContents(const ApiMText* text);
int ApiMTextSetContents(ApiMText* text, const char* contents);
int ApiMTextEditContents(ApiMText* text);
int ApiMTextAction2(ApiMText* text);
int ApiMTextGetExtents(const ApiMText* text, Point3Array* outPoints);
int ApiMTextQuery2(const ApiMText* text, std::uintptr_t word1, std::uintptr_t word2);
double ApiMTextRealProperty(const ApiMText* text);
double ApiMTextGetActualWidth(const ApiMText* text);

// ---- Tolerance frame ------------------------------------------------------------------------------------

// Behind ApiToleranceFrame. The dimension-style id is a field of the interface itself.
class ToleranceFrameImplInterface : public EntityImpl {
public:
    explicit ToleranceFrameImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    virtual void ToleranceFrameReset();
    virtual int ToleranceFrameSetText(const char* text);
    virtual int ToleranceFrameSetLocation(const Point3& location);
    virtual Point3* ToleranceFrameGetLocation(Point3* outLocation);
    virtual int ToleranceFrameSetOrientation(const Vector3& normal, const Vector3& direction);
    virtual Vector3* ToleranceFrameGetNormal(Vector3* outNormal);
    virtual Vector3* ToleranceFrameGetDirection(Vector3* outDirection);
    // Points 0-1 span the width, 0-3 the height.
    virtual int ToleranceFrameGetBoundary(Point3Array* outPoints);
    virtual int ToleranceFrameAction();
    // Stores the id after the write assertion (1, 1, 64); 0.
    int SetDimStyleId(ObjectId id);
    // The open check (fatal report 44 when closed), then the id.
    ObjectId GetDimStyleId() const;
    // The id without checks or undo (the implementation's filing).
    ObjectId DimStyleIdField() const { return dimStyleId_; }
    void StoreDimStyleIdField(ObjectId id) { dimStyleId_ = id; }

private:
    ObjectId dimStyleId_ = kNullObjectId;
};

class ApiToleranceFrame : public ApiEntity {
public:
    ApiToleranceFrame();
    // A frame with contents: made with the frame's implementation; with a text, the frame is reset and
    // takes the text, the location and the orientation, in that order. A null text leaves it as made.
    ApiToleranceFrame(const char* text, const Point3& location, const Vector3& normal,
                      const Vector3& direction);
    ~ApiToleranceFrame() override;
    ClassDescriptor* ClassDesc() const override;
};
ClassDescriptor* ApiToleranceFrameClassDesc();
template <>
struct ClassTraits<ApiToleranceFrame> {
    static ClassDescriptor* Desc() { return ApiToleranceFrameClassDesc(); }
};

// Every operation goes through the implementation for writing, the getters too.
int ApiToleranceFrameSetText(ApiToleranceFrame* frame, const char* text);
int ApiToleranceFrameSetLocation(ApiToleranceFrame* frame, const Point3& location);
Point3* ApiToleranceFrameGetLocation(ApiToleranceFrame* frame, Point3* outLocation);
int ApiToleranceFrameSetOrientation(ApiToleranceFrame* frame, const Vector3& normal,
                                    const Vector3& direction);
Vector3* ApiToleranceFrameGetNormal(ApiToleranceFrame* frame, Vector3* outNormal);
Vector3* ApiToleranceFrameGetDirection(ApiToleranceFrame* frame, Vector3* outDirection);
int ApiToleranceFrameGetBoundary(ApiToleranceFrame* frame, Point3Array* outPoints);
// |p1 - p0| and |p3 - p0| of the boundary points (0 when the boundary has too few points).
double ApiToleranceFrameWidth(ApiToleranceFrame* frame);
double ApiToleranceFrameHeight(ApiToleranceFrame* frame);
int ApiToleranceFrameSetDimStyle(ApiToleranceFrame* frame, ObjectId id);
ObjectId* ApiToleranceFrameGetDimStyle(ApiToleranceFrame* frame, ObjectId* outId);
int ApiToleranceFrameAction(ApiToleranceFrame* frame);

// ---- Multiline ------------------------------------------------------------------------------------------

// Behind ApiMultiline.
class MultilineImplInterface : public EntityImpl {
public:
    explicit MultilineImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    virtual int MultilineSetStyle(const ObjectId* styleId);
    virtual int MultilineSetJustification(std::int16_t justification);
    virtual int MultilineSetScale(double scale);
    virtual int MultilineSetNormal(const Vector3& normal);
    virtual int MultilineAppendVertex(const Point3& vertex);
    virtual int MultilineChange5(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                                 std::uintptr_t word4, std::uintptr_t word5);
    virtual int MultilineChange2(std::uintptr_t word1, std::uintptr_t word2);
    // The other entity arrives as its implementation. Relate3's operation stands before Relate2's.
    virtual int MultilineRelate1(std::uintptr_t a, DbObjectImpl* other, std::uintptr_t c, std::uintptr_t d);
    virtual int MultilineRelate3(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* other, std::uintptr_t d,
                                 std::uintptr_t e);
    virtual int MultilineRelate2(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* other, std::uintptr_t d,
                                 std::uintptr_t e);
    // The operations known by shape only, in the public class's order: queries answer the implementation's
    // result, changes a status.
    virtual int MultilineQueryA(std::uintptr_t word);
    virtual int MultilineQueryB(std::uintptr_t word);
    virtual int MultilineChangeA(std::uintptr_t word);
    virtual int MultilineChangeB(std::uintptr_t word);
    virtual int MultilineQueryC();
    virtual int MultilineQueryD(std::uintptr_t word);
    virtual int MultilineQueryE(std::uintptr_t word);
    virtual int MultilineChangeC(std::uintptr_t word);
    virtual int MultilineChangeD(std::uintptr_t word1, std::uintptr_t word2);
    virtual int MultilineGetValueA();
    virtual int MultilineSetValueA(std::uintptr_t word);
    virtual int MultilineGetValueB();
    virtual int MultilineSetValueB(std::uintptr_t word);
    virtual int MultilineGetValueC();
    virtual int MultilineSetValueC(std::uintptr_t word);
    virtual int MultilineQueryF(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                                std::uintptr_t word4);
    virtual int MultilineQueryG(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                                std::uintptr_t word4, std::uintptr_t word5);
};

// The multiline entity. Its own operations are virtual, the first five standing right after the entity's.
class ApiMultiline : public ApiEntity {
public:
    ApiMultiline();
    ~ApiMultiline() override;
    ClassDescriptor* ClassDesc() const override;
    virtual int SetStyle(const ObjectId* styleId);
    virtual int SetJustification(std::int16_t justification);
    virtual int SetScale(double scale);
    virtual int SetNormal(const Vector3& normal);
    virtual int AppendVertex(const Point3& vertex);
    // Three words; the implementation receives two further words, both 0.
    virtual int Change3(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3);
    virtual int Change2(std::uintptr_t word1, std::uintptr_t word2);
    // The other public entity is replaced by its implementation (asked for reading).
    virtual int Relate1(std::uintptr_t a, ApiEntity* other, std::uintptr_t c, std::uintptr_t d);
    virtual int Relate2(std::uintptr_t a, std::uintptr_t b, ApiEntity* other, std::uintptr_t d,
                        std::uintptr_t e);
    virtual int Relate3(std::uintptr_t a, std::uintptr_t b, ApiEntity* other, std::uintptr_t d,
                        std::uintptr_t e);
    // The entity's open check, re-declared (ApiEntityCheckOpen).
    virtual int CheckOpen();
    // Known by shape only: queries through the implementation for reading, changes for writing.
    virtual int QueryA(std::uintptr_t word);
    virtual int QueryB(std::uintptr_t word);
    virtual int ChangeA(std::uintptr_t word);
    virtual int ChangeB(std::uintptr_t word);
    virtual int QueryC();
    virtual int QueryD(std::uintptr_t word);
    virtual int QueryE(std::uintptr_t word);
    virtual int ChangeC(std::uintptr_t word);
    virtual int ChangeD(std::uintptr_t word1, std::uintptr_t word2);
    virtual int GetValueA();
    virtual int SetValueA(std::uintptr_t word);
    virtual int GetValueB();
    virtual int SetValueB(std::uintptr_t word);
    virtual int GetValueC();
    virtual int SetValueC(std::uintptr_t word);
    virtual int QueryF(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                       std::uintptr_t word4);
    virtual int QueryG(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3, std::uintptr_t word4,
                       std::uintptr_t word5);
    // Two entity queries, re-declared (ApiEntityQueryWord, ApiEntitySubentityAtMarker).
    virtual int QueryWord(std::uintptr_t word);
    virtual int SubentityAtMarker(std::uintptr_t spare, std::uintptr_t marker, std::uintptr_t pickPoint,
                                  std::uintptr_t viewData, std::uintptr_t outCount, std::uintptr_t outPath);
};
ClassDescriptor* ApiMultilineClassDesc();
template <>
struct ClassTraits<ApiMultiline> {
    static ClassDescriptor* Desc() { return ApiMultilineClassDesc(); }
};
// The name some callers use for the multiline class.
using ApiMlineStyleBase = ApiMultiline;

inline int ApiMultilineSetStyle(ApiMultiline* m, const ObjectId* styleId) {
    return m->SetStyle(styleId);
}
inline int ApiMultilineSetJustification(ApiMultiline* m, std::int16_t justification) {
    return m->SetJustification(justification);
}
inline int ApiMultilineSetScale(ApiMultiline* m, double scale) {
    return m->SetScale(scale);
}
inline int ApiMultilineSetNormal(ApiMultiline* m, const Vector3& normal) {
    return m->SetNormal(normal);
}
inline int ApiMultilineAppendVertex(ApiMultiline* m, const Point3& vertex) {
    return m->AppendVertex(vertex);
}
inline int ApiMultilineChange3(ApiMultiline* m, std::uintptr_t w1, std::uintptr_t w2, std::uintptr_t w3) {
    return m->Change3(w1, w2, w3);
}
inline int ApiMultilineRelate1(ApiMultiline* m, std::uintptr_t a, ApiEntity* other, std::uintptr_t c,
                               std::uintptr_t d) {
    return m->Relate1(a, other, c, d);
}
inline int ApiMultilineRelate2(ApiMultiline* m, std::uintptr_t a, std::uintptr_t b, ApiEntity* other,
                               std::uintptr_t d, std::uintptr_t e) {
    return m->Relate2(a, b, other, d, e);
}
inline int ApiMultilineRelate3(ApiMultiline* m, std::uintptr_t a, std::uintptr_t b, ApiEntity* other,
                               std::uintptr_t d, std::uintptr_t e) {
    return m->Relate3(a, b, other, d, e);
}

// ---- Group ----------------------------------------------------------------------------------------------

// Behind ApiGroup; its one operation is known by shape only.
class GroupImplInterface : public DbObjectImpl {
public:
    explicit GroupImplInterface(ApiObject* publicObject) : DbObjectImpl(publicObject) {}
    virtual int GroupObjectOp(std::uintptr_t word1, std::uintptr_t word2);
};

class ApiGroup : public ApiObject {
public:
    ApiGroup();
    ~ApiGroup() override;
    ClassDescriptor* ClassDesc() const override;
};
ClassDescriptor* ApiGroupClassDesc();
template <>
struct ClassTraits<ApiGroup> {
    static ClassDescriptor* Desc() { return ApiGroupClassDesc(); }
};

// The two-word object operation, through the implementation for writing.
int ApiGroupObjectOp(ApiGroup* group, std::uintptr_t word1, std::uintptr_t word2);

}  // namespace drafter
