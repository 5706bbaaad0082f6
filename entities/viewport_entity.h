// The paper-space viewport entity: the rectangle on the paper layout through which a view of the model
// is shown.
//
// EntityViewportImpl keeps the rectangle (centre, width, height) and the id of the viewport-number record
// (the kind-11 table) that carries its legacy viewport number; the number is that record's position in
// its table. The view itself lives in the display layer's viewport of the same number: the twenty view
// parameters declared here are placeholders that answer fixed defaults and store nothing.
//
// When the entity is erased in a write open, its record is erased with it at the close (and the display
// takes the viewport away through the hook display/ installs); when it is unerased, the record is
// unerased. Undo of the entity's erase takes the record back the same way.
//
// Getters check the open. The height, width and centre setters assert a write open with the whole object
// recorded; the corner and number setters assert a write open and record nothing.
#pragma once

#include <cstdint>

#include "database/entity/entity_impl.h"
#include "database/core/object_model.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;

// ---- Constants ----------------------------------------------------------------------------------------

// The default width and height of a new viewport entity, also the z of both corners and the value of the
// real view-parameter placeholders.
inline constexpr double kViewportDefaultSize = 0.0;
// Group codes of the tagged record (interchange files: never change).
inline constexpr std::int16_t kViewportCodeCentre = 10;
inline constexpr std::int16_t kViewportCodeWidth = 40;
inline constexpr std::int16_t kViewportCodeHeight = 41;
inline constexpr std::int16_t kViewportCodeStatus = 68;
inline constexpr std::int16_t kViewportCodeNumber = 69;

// ---- Services of higher layers ------------------------------------------------------------------------

// The 16-bit status of viewport n (programming/): its position in the stacking order of the shown
// viewports (1 for the first), -1 when its legacy entry is off, else 0. Without a hook: 0.
using ViewportStatusHook = std::int16_t (*)(int number);
ViewportStatusHook ViewportStatusHookSet(ViewportStatusHook hook);
std::int16_t ViewportStatus(int number);

// The display step of a viewport entity's erase (display/): when the drawing's layout value is 0 and the
// display has an active viewport numbered n, records the views for undo, stores the viewport's settings
// in the entity's extended data, redraws and takes the viewport off the display. Called after the record
// was erased, with the entity still open for write. Without a hook nothing happens.
using ViewportEraseDisplayHook = void (*)(ApiObject* entity, int number);
ViewportEraseDisplayHook ViewportEraseDisplayHookSet(ViewportEraseDisplayHook hook);

// ---- EntityViewportImpl -------------------------------------------------------------------------------

class EntityViewportImpl : public EntityImpl {
public:
    explicit EntityViewportImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // 1, 2: the number (the linked record's position in its table; 0 for a null link or a record that
    // cannot be opened) and its setter (the id at that position of the entity's kind-11 table, null when
    // there is none).
    virtual std::int16_t ViewportGetNumber();
    virtual int ViewportSetNumber(int number);
    // 3-6: the corners (centre -/+ half the size, z the default size); the setters move the centre so
    // that the corner lies on the point's x and y, keeping the size.
    virtual int ViewportGetFirstCorner(Point3* outPoint);
    virtual int ViewportSetFirstCorner(const Point3& point);
    virtual int ViewportGetSecondCorner(Point3* outPoint);
    virtual int ViewportSetSecondCorner(const Point3& point);
    // 7-12.
    virtual double ViewportGetHeight();
    virtual int ViewportSetHeight(double height);
    virtual double ViewportGetWidth();
    virtual int ViewportSetWidth(double width);
    virtual Point3 ViewportGetCentre();
    virtual int ViewportSetCentre(const Point3& centre);
    // 13-52: the view-parameter placeholders (getters answer the fixed default after the open check,
    // setters ignore their argument and answer 0).
    virtual Point3 ViewportGetViewTarget();
    virtual int ViewportSetViewTarget(const Point3& value);
    virtual Vector3 ViewportGetViewDirection();
    virtual int ViewportSetViewDirection(const Vector3& value);
    virtual double ViewportGetViewHeight();
    virtual int ViewportSetViewHeight(double value);
    virtual double ViewportGetLensLength();
    virtual int ViewportSetLensLength(double value);
    virtual double ViewportGetFrontClip();
    virtual int ViewportSetFrontClip(double value);
    virtual double ViewportGetBackClip();
    virtual int ViewportSetBackClip(double value);
    virtual std::int32_t ViewportGetViewMode();
    virtual int ViewportSetViewMode(std::int32_t value);
    virtual std::int32_t ViewportGetCircleSides();
    virtual int ViewportSetCircleSides(std::int32_t value);
    virtual std::int32_t ViewportGetFastZoom();
    virtual int ViewportSetFastZoom(std::int32_t value);
    virtual std::int32_t ViewportGetUcsIcon();
    virtual int ViewportSetUcsIcon(std::int32_t value);
    virtual std::int32_t ViewportGetSnapOn();
    virtual int ViewportSetSnapOn(std::int32_t value);
    virtual std::int32_t ViewportGetGridOn();
    virtual int ViewportSetGridOn(std::int32_t value);
    virtual std::int32_t ViewportGetSnapStyle();
    virtual int ViewportSetSnapStyle(std::int32_t value);
    virtual std::int32_t ViewportGetHiddenLines();
    virtual int ViewportSetHiddenLines(std::int32_t value);
    virtual std::int16_t ViewportGetSnapIsoPair();
    virtual int ViewportSetSnapIsoPair(std::int16_t value);
    virtual double ViewportGetTwistAngle();
    virtual int ViewportSetTwistAngle(double value);
    virtual Point3 ViewportGetSnapBase();
    virtual int ViewportSetSnapBase(const Point3& value);
    virtual Vector3 ViewportGetSnapSpacing();
    virtual int ViewportSetSnapSpacing(const Vector3& value);
    virtual Vector3 ViewportGetGridSpacing();
    virtual int ViewportSetGridSpacing(const Vector3& value);
    virtual std::int16_t ViewportGetViewState();
    virtual int ViewportSetViewState(std::int16_t value);

    // The box of the two corners.
    int GetExtents(Point3* outPair) override;
    // The transform: the centre as a point, width and height by the lengths of the images of the x and y
    // axes; 3 (nothing changes) when the matrix turns the rectangle off the axes.
    int TransformBy(const Matrix44& matrix) override;
    // The close step: the linked record follows an erase or unerase of this open, then the graphics
    // notification of the entity base.
    void AfterClose() override;
    // Filing: the entity header, centre, width, height, the link id.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // 100 marker, 10, 40, 41, 68 (variant filer, or in paper space), 69.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks.
    ObjectId LinkField() const { return viewportLinkId_; }
    void SetLinkField(ObjectId id) { viewportLinkId_ = id; }

private:
    void AssertWriteOnly();
    // Whether the entity lies in paper space (see WriteGroupCodes).
    int InPaperSpace();

    Point3 centre_;
    double width_ = kViewportDefaultSize;
    double height_ = kViewportDefaultSize;
    ObjectId viewportLinkId_ = kNullObjectId;
};
template <>
struct ClassTraits<EntityViewportImpl> {
    static ClassDescriptor* Desc() { return EntityViewportImplClassDesc(); }
};

// Sets the number of a viewport entity open for write (ViewportSetNumber); 3 for another object.
int ViewportEntitySetNumber(ApiObject* viewport, int number);

// The maker of ApiViewport's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityViewportImplCreate(ApiObject* object);

}  // namespace drafter
