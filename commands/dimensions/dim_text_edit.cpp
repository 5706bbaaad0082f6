// The dimension text edits, the leader and the install of the mode's handlers (dim_text_edit.h).
#include "commands/dimensions/dim_text_edit.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_layout.h"
#include "commands/dimensions/dim_linear.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_radial.h"
#include "commands/dimensions/dim_text.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "display/entity_redraw.h"
#include "display/regen.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Falls back to the built-in English wording. The Home/New/Rotate/Oblique menu below reads its
// texts from the mode's own group instead.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDimTextEditMessages, item, fallback);
}

// Each dimension of the previous set loaded in turn, changed by the step, committed and drawn.
template <typename Step>
void EachDimension(Step step) {
    // Callers run DimSelectDimensions first and stop when it returns 0, so the previous set holds
    // what the user has just chosen.
    SelectionSet* set = SelectionPreviousSet();
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &member) == 0;) {
        // A member that cannot be loaded, or is no dimension, is skipped without ending the loop.
        // The type can be tested only after the load, which fills the shared current record.
        if (EntityLoadById(member.entity) != 0) continue;
        if (EntityRecord().TypeCode != kTypeCodeDimension) continue;
        // The step edits the shared record in place. The commit must follow before the next load
        // replaces that record, and before the redraw, which goes by entity id.
        step(EntityRecord());
        IgnoreResult(CurrentEntityCommit());
        EntityRedraw(member.entity);
    }
}

}  // namespace

int DimTextEditCommand() {
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.prompt =
        MsgTextOr(kDimModeMessages, kDimTextEditPromptItem, "Text option [Home/New/Rotate/Oblique] <Home>: ");
    // The switch below goes by position in this list, so a translated message must keep the order
    // Home, New, Rotate, Oblique.
    request.keywords = MsgTextOr(kDimModeMessages, kDimTextEditKeywordsItem, "Home New Rotate Oblique");
    switch (InputGetOption(&request)) {
        case 2:
            return DimTextNew();
        case 3:
            return DimTextRotate();
        case 4:
            return DimOblique();
        case kInputCancel:
            return kInputCancel;
        default:
            // Home is keyword 1 and has no case of its own: it arrives here together with Enter.
            return DimTextHome();
    }
}

// Asks for the angle before the selection, so one angle serves all the chosen dimensions and a
// cancelled angle ends the command with nothing selected or changed.
int DimTextRotate() {
    double angle = 0.0;
    const int result = DimAngleInput(&angle);
    if (result != kInputOk) return result;
    if (DimSelectDimensions(1) == 0) return 0;
    EachDimension([angle](LegacyEntityRecord& r) { r.DimTextRotation = angle; });
    return 0;
}

int DimTextHome() {
    if (DimSelectDimensions(1) == 0) return 0;
    EachDimension([](LegacyEntityRecord& r) {
        // Clears just the user-placement bit; the low four bits of the same word hold the
        // dimension's sub-type and must survive.
        r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags & ~kDimFlagUserText);
        r.DimTextRotation = kDimLinBase;
    });
    return 0;
}

int DimTextNew() {
    // This record only gives the text prompt a dimension holding the default text. It is not
    // committed here, and the loads in EachDimension later take its place.
    EntityNewOfType(kTypeCodeDimension);
    StrDupInto(kDimDefaultText, &EntityRecord().DimensionText);
    // Emptied first so that a text left by an earlier command cannot be taken for the new one.
    DimTextKept().clear();
    if (!DimTextInput(kDimTextKindNew, kDimLinBase, 1)) return 0;
    // A local copy keeps the text fixed while the selection and the loop run through shared state.
    const std::string kept = DimTextKept();
    if (DimSelectDimensions(1) == 0) return 0;
    EachDimension([&kept](LegacyEntityRecord& r) {
        // An empty text (the default text typed, or Enter) brings the measured value back.
        if (kept.empty()) {
            StrDupInto(nullptr, &r.DimensionText);
        } else {
            StrDupInto(kept.c_str(), &r.DimensionText);
        }
    });
    return 0;
}

// Picks one dimension, loads it as the current record, then loops on the point prompt until a
// place, a keyword or an exit settles it. Changes go straight into the current record and are
// written by the commit at the end.
int DimTextMoveCommand() {
    // 1: the dimension.
    if (PickEntity(Text(kDimTextMovePickItem, "Select dimension: "), "", 1, nullptr) == 0)
        return kInputCancel;
    PickRecord record{};
    const int found = ResolvePickDefault(&record, 0);
    // Released before the tests below, so the rejecting exit needs no clean-up of its own.
    PickQueryRelease();
    // A pick on the picture names the dimension as the outer entity.
    const ObjectId picked = record.outer != kNullObjectId ? record.outer : record.entity;
    // The order counts: the load runs only for a found pick, and the type is read only from a
    // record that did load.
    if (found == 0 || EntityLoadById(picked) != 0 || EntityRecord().TypeCode != kTypeCodeDimension) {
        ConsolePrint("%s", Text(kDimTextNotDimItem, "That is not a dimension.\n"));
        InputStateGet().inputPending = 1;
        return kInputEmpty;
    }
    const ObjectId id = picked;
    LegacyEntityRecord& r = EntityRecord();
    // 2: the rubber band starts at the text point (an ordinate's at its leader end).
    Point3 start = (r.DimensionFlags & 0x0F) == kDimOrdinate ? r.P6 : r.TextMidpoint;
    // The stored height is replaced by the current elevation, or by 0 when there are no space
    // settings.
    start.z = InputSpaceSettings() ? InputSpaceSettings()->elevation : 0.0;
    InputLastPointSet(start);
    DimWork().savedPoints[0] = start;
    // 3, 4: the drag setting erases the dimension first; the dimension's own variables for the drag.
    const bool drag = DimVarsCurrentState().dragUpdate != 0;
    if (drag) EntityErase(id);
    static LegacyTableEntry saved;
    // Taken before DimOverridesLoad changes the variables. The buffer is static, so a nested call
    // would overwrite the saved values.
    std::memcpy(&saved, &CurrentDimVars(), sizeof saved);
    const std::int16_t savedStyle = CurrentDimStyle();
    IgnoreResult(DimOverridesLoad(r.DimStyleIndex, &r.ExtData));
    // Every exit after this point has to call it, otherwise the picked dimension's variables and
    // style would stay current.
    auto putBack = [&] {
        std::memcpy(&CurrentDimVars(), &saved, sizeof saved);
        CurrentDimStyle() = savedStyle;
    };
    // 5: the place.
    for (;;) {
        Point3 p = start;
        const int result =
            DimPointInput(Text(kDimTextMovePromptItem, "Enter text location (Left/Right/Home/Angle): "), &p,
                          kDimPointElevation | kDimPointFromLast | kInputKeywords,
                          Text(kDimTextMoveKeywordsItem, "Left Right Home Angle"), nullptr);
        if (result == kInputOk) {
            r.TextMidpoint = p;
            r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagUserText);
        } else if (result == 1 || result == 2) {
            // Left and right: the text beside the first or the second definition point.
            const Point3& end = result == 1 ? r.P5 : r.P6;
            // The x comes from the definition point and the height from P8. With P5 = (10, 0), P6
            // = (60, 0) and P8 = (60, 25), Left gives (10, 25) and Right gives (60, 25).
            r.TextMidpoint = Point3(end.x, r.P8.y, end.z);
            r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagUserText);
        } else if (result == 3) {
            // Home drops the user place only; unlike DimTextHome it leaves the text rotation as it
            // is.
            r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags & ~kDimFlagUserText);
        } else if (result == 4) {
            double angle = 0.0;
            // A cancelled angle returns to the location prompt instead of ending the command.
            if (DimAngleInput(&angle) != kInputOk) continue;
            r.DimTextRotation = angle;
        } else {
            // Reached with the record unchanged, so a redraw is enough to bring back the picture
            // erased for the drag.
            if (drag) EntityRedraw(id);
            putBack();
            return result;
        }
        break;
    }
    // 6.
    putBack();
    // Runs with the caller's variables already back. The redraw comes last because it must show
    // the committed record.
    CurrentEntityErase();
    IgnoreResult(CurrentEntityCommit());
    EntityRedraw(id);
    return 0;
}

// Sets up the leader's style and frame, draws each segment as its point arrives, adds the text
// after Enter, then restores what it changed. Every path runs through the restoring block at the
// end, so an early return added in between would leave the leader's settings current.
int DimLeaderCommand() {
    // 1: the leader child style with the overrides of the current variables.
    static LegacyTableEntry saved;
    std::memcpy(&saved, &CurrentDimVars(), sizeof saved);
    const std::int16_t savedStyle = CurrentDimStyle();
    // The overrides are collected before the child style is loaded, because the load replaces the
    // variables they are read from; afterwards they are applied on top of the child.
    DimOverrideNode* nodes = DimOverridesCollect(savedStyle);
    const int child = DimStyleForSubtype(7);
    if (child >= 0 && child != savedStyle) IgnoreResult(DimStyleLoad(child));
    DimOverridesApply(nodes);
    DimOverridesFree(nodes);
    DimColours colours{};
    DimColoursSubstitute(&colours);
    // 2.
    EntityNewOfType(kTypeCodeDimension);
    LegacyEntityRecord& r = EntityRecord();
    r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags & ~kDimFlagUserText);
    const double keptFactor = DimVarReal(kDimVarLengthFactor);
    DimVarRealPut(kDimVarLengthFactor, kDimLeaderLengthFactor);
    DimPicture().preview = 0;
    // With the frame angle, rotation and line angle all zero, the input points can be handed to
    // the drawing pieces without being turned.
    DimPicture().frameAngle = 0.0;
    DimBlockBuilding() = 0;
    IgnoreResult(DimRotationSet(0.0));
    DimWork().lineAngle = 0.0;
    // Worked out once the child style and the overrides are in force; the arrow size and text gap
    // below are multiplied by it.
    DimWork().effectiveScale = DimEffectiveScale();
    // 3: the leader's points, drawn as they come.
    std::vector<Point3> points(1);
    int result = DimPointInput(Text(kDimLeaderStartItem, "Leader start: "), &points[0], kDimPointElevation,
                               nullptr, nullptr);
    if (result == kInputOk) {
        for (;;) {
            Point3 next = points.back();
            result = DimPointInput(Text(kDimLeaderToItem, "To point: "), &next,
                                   kDimPointElevation | kDimPointFromLast, nullptr, nullptr);
            if (result != kInputOk) break;
            // One stored point means this is the first segment, the only one that gets an arrow.
            if (points.size() == 1) {
                const double dx = next.x - points[0].x, dy = next.y - points[0].y;
                const double length = std::hypot(dx, dy);
                const double size = DimVarReal(kDimVarArrowSize) * DimWork().effectiveScale;
                // The segment must be longer than two arrow sizes: with size 3, a length of 6 gets
                // no arrow and 7 does. The test also keeps a zero length out of the division
                // below.
                if (length > 2.0 * size && size > 0.0) {
                    // The arrow at the start, pointing back along the first segment.
                    const double c = dx / length, s = dy / length;
                    // The two back corners lie one arrow size along the segment and this far to
                    // either side. From (0, 0) heading along x with size 3 they are (3, half) and
                    // (3, -half), with the tip at (0, 0).
                    const double half = size * kDimHalfWidthK3;
                    DimArrowSolidEmit(
                        Point3(points[0].x + size * c - half * s, points[0].y + size * s + half * c, 0.0),
                        Point3(points[0].x + size * c + half * s, points[0].y + size * s - half * c, 0.0),
                        points[0]);
                }
            }
            DimLinePieceEmit(points.back(), next, DimVarColour(kDimVarLineColour));
            points.push_back(next);
        }
    }
    // The text needs at least one segment and an ending by Enter. Any other ending skips it, and
    // the segments already drawn are not taken back here.
    if (points.size() > 1 && result == kInputEmpty) {
        const Point3 last = points.back();
        const Point3 before = points[points.size() - 2];
        // The text continues the way the last segment runs: right for (0, 0) to (5, 5) and for a
        // vertical segment, left for (5, 0) to (2, 4).
        const double direction = last.x >= before.x ? 1.0 : -1.0;
        DimTextKept().clear();
        if (DimTextInput(DimWork().textKind, DimWork().measuredValue, 1)) {
            // The build composes from this override, so it is set first; the box sizes in turn
            // need the built text, and the width is read after both.
            DimTextOverride() = DimTextKept();
            DimTextBuild(DimWork().textKind, DimWork().measuredValue);
            DimWork().arrowSide = -1;
            DimTextBoxSizes(kDimAngular2Line);
            DimPicture().textAligned = 1;
            // A negative gap asks for a frame around the text, so only its size counts as a
            // distance.
            const double a = std::fabs(DimVarReal(kDimVarTextGap)) * DimWork().effectiveScale;
            const double width = DimPicture().textWidth;
            if (DimWork().aboveLine)
                DimEmitLineXY(last.x, last.y, last.x + (a + width) * direction, last.y,
                              DimVarColour(kDimVarLineColour));
            EntityRecord().DimensionFlags = 0;
            // The text is centred past the gap. With last.x = 20, a = 1, width = 8 and direction 1
            // the centre is at x = 25, and the line under the text, when drawn, runs from 20 to
            // 29.
            DimTextPieceEmit(Point3(last.x + direction * (a + width / 2.0), last.y, last.z));
        }
    }
    // 4.
    DimVarRealPut(kDimVarLengthFactor, keptFactor);
    DimColoursRestore(colours);
    std::memcpy(&CurrentDimVars(), &saved, sizeof saved);
    CurrentDimStyle() = savedStyle;
    return 0;
}

// ---- The mode's table -----------------------------------------------------------------------------------

namespace {

int RedrawHandler() {
    RedrawAllViewports();
    return 0;
}
// Each line of the mode ends with a nested-step marker: the first roll-back takes this line back to the
// previous line's marker, the second takes that line back to the marker before it.
int UndoHandler() {
    // The second roll-back runs only when the first returns 0; its own result does not change what
    // the handler returns.
    if (UndoReplay(0, 2) == 0) IgnoreResult(UndoReplay(0, 2));
    return 0;
}
int AngularHandler() {
    return DimAngularFromInput();
}

}  // namespace

void DimCreateCommandsInstall() {
    struct Row {
        int index;
        DimSubCommandHandler handler;
    };
    // Each row carries its own index, so the order of the rows does not matter.
    static const Row kRows[] = {
        {kDimSubHorizontal, &DimLinearHorizontal},
        {kDimSubVertical, &DimLinearVertical},
        {kDimSubAligned, &DimLinearAligned},
        {kDimSubRotated, &DimLinearRotated},
        {kDimSubOrdinate, &DimOrdinateCreate},
        {kDimSubRadius, &DimRadCommand},
        {kDimSubDiameter, &DimDiameterCommand},
        {kDimSubAngular, &AngularHandler},
        {kDimSubCenter, &DimCentreMarkCommand},
        {kDimSubLeader, &DimLeaderCommand},
        {kDimSubBaseline, &DimLinearBaseline},
        {kDimSubContinue, &DimLinearContinue},
        {kDimSubHomeText, &DimTextHome},
        {kDimSubNewText, &DimTextNew},
        {kDimSubTextEdit, &DimTextMoveCommand},
        {kDimSubTextRotate, &DimTextRotate},
        {kDimSubOblique, &DimOblique},
        {kDimSubRedraw, &RedrawHandler},
        {kDimSubUndo, &UndoHandler},
    };
    // Results are ignored, so an entry that is refused does not keep the later ones from being
    // installed.
    for (const Row& row : kRows) IgnoreResult(DimSubCommandHandlerSet(row.index, row.handler));
}

}  // namespace drafter
