// LEADER: the leader command.
#include "commands/dimensions/leader_command.h"

#include <cmath>
#include <string>

#include "commands/dimensions/dim_mode.h"
#include "commands/draw/mtext_command.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/undo_log.h"
#include "entities/geometry_helpers.h"
#include "entities/leader.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace leader_command_detail {

// The command's state while it runs.
struct LeaderModule {
    ApiLeader* leader = nullptr;  // the leader being drawn, the command's until appended or deleted
    // Set before each vertex input; the drag callback clears it while a trailing vertex follows the cursor.
    int rubberBand = 0;
    InputRequest request{};  // the request of the first and of the vertex prompts
};
LeaderModule g;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kLeaderGroup, item, fallback);
}

// The z axis of the current UCS in world coordinates, normalised.
Vector3 UcsNormal() {
    const Point3 origin(0, 0, 0), tip(0, 0, 1);
    Point3 a, b;
    PointUcsPlaneToWorld(&origin, &a);
    PointUcsPlaneToWorld(&tip, &b);
    Vector3 n(b.x - a.x, b.y - a.y, b.z - a.z);
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return length > 0.0 ? Vector3(n.x / length, n.y / length, n.z / length) : Vector3(0, 0, 1);
}

void RequestSet(unsigned flags, const char* prompt, const char* keywords) {
    g.request = InputRequest{};
    g.request.flags = flags | kInputCallerPrompt;
    g.request.keywords = keywords;
    g.request.prompt = PromptTextFormat(prompt, nullptr);
}

// An input that ended without a point: the trailing vertex goes.
void TrailingVertexRemove() {
    if (g.rubberBand) return;
    IgnoreResult(ApiLeaderRemoveLastVertex(g.leader));
    g.rubberBand = 1;
}

// The drag callback: the point read becomes the trailing vertex (appended the first time, moved after);
// while the point is on the last vertex given there is no trailing vertex. Other answers pass through.
int LeaderDrag(DragPointBlock* block) {
    Point3 p;
    const int got = InputGetPoint(&g.request, &p);
    if (got != kInputOk) return got;
    Point3 w;
    PointUcsPlaneToWorld(&p, &w);
    if (g.rubberBand) {
        if (ApiLeaderAppendVertex(g.leader, w) == 1) g.rubberBand = 0;
    } else if (ApiLeaderSetVertexAt(g.leader, ApiLeaderVertexCount(g.leader) - 1, w) != 1) {
        TrailingVertexRemove();
    }
    if (block) block->current = p;
    return kInputOk;
}

// The format step: straight or spline path, arrow or none; returns to the vertex loop.
void FormatStep(ApiLeader* leader) {
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords = Text(kLeaderFormatKeywords, "Spline STraight Arrow None Exit");
    request.prompt = PromptTextFormat(
        Text(kLeaderFormatPrompt, "Leader format [Spline/STraight/Arrow/None] <exit>"), nullptr);
    switch (InputGetOption(&request)) {
        case 1:
            IgnoreResult(ApiLeaderSetFlag72(leader));
            break;
        case 2:
            IgnoreResult(ApiLeaderClearFlag72(leader));
            break;
        case 3:
            IgnoreResult(ApiLeaderSetFlag71(leader));
            break;
        case 4:
            IgnoreResult(ApiLeaderClearFlag71(leader));
            break;
        default:
            break;
    }
}

// The annotation step: a typed line (and the lines after it) becomes a multi-line text at the last vertex
// → its id and 0; an empty first line → -1 (the picking form runs); a cancel → -4.
int AnnotationStep(const Point3& at, ObjectId* id) {
    int status = 0;
    ApiMText* text = MTextCreateEntity(
        &status, 0,
        PromptTextFormat(Text(kLeaderTextPrompt, "First line of annotation text <pick an object>"), nullptr));
    if (!text) return status == kInputCancel ? kInputCancel : kInputEmpty;
    ApiMTextSetLocation(text, at);
    if (EntityAddToSpaceOrFree(text, id) != kStatusOk) return kInputCancel;
    return 0;
}

// The second form: an annotation picked → 1 with its id, 0 when none.
int AnnotationPick(ObjectId* id) {
    if (PickEntity(Text(kLeaderPickPrompt, "Select an annotation object: "), "", 1, nullptr) == 0) return 0;
    PickRecord pick{};
    const int found = ResolvePickDefault(&pick, 0);
    PickQueryRelease();
    if (found == 0 || pick.entity == kNullObjectId) return 0;
    *id = pick.entity;
    return 1;
}

// Failures of the database after the leader was appended: the drawing no longer matches the command.
[[noreturn]] void Fatal(int status) {
    FatalReport("%s", StatusText(status));
}

// The appended leader opened by id; anything but a leader is fatal.
ApiLeader* OpenLeader(ObjectId id, int mode) {
    ApiObject* object = nullptr;
    if (const int status = ObjectOpen(&object, id, mode, 0); status != kStatusOk) Fatal(status);
    auto* leader = KindCast<ApiLeader>(static_cast<ObjectBase*>(object));
    if (!leader) Fatal(kStatusWrongClass);
    return leader;
}

void CloseLeader(ApiLeader* leader) {
    if (const int status = ObjectClose(leader); status != kStatusOk) Fatal(status);
}

// The leader as it is appended: the current colour setting, then the current dimension style with the
// variables as they stand now (typed ones included) as its overrides; taking the style recomputes the
// leader's look (gap, arrow, frame, line colour) from it.
void LeaderFinish(ApiLeader* leader) {
    ColorValue colour;
    ApiDatabaseCurrentColor(CurrentDatabaseWrapper(), &colour);
    IgnoreResult(ApiLeaderSetColorIndex(leader, colour.Get()));
    IgnoreResult(ApiLeaderSetDimStyleCurrent(leader));
}

// The leader placed against its annotation; when that worked, the annotation's id is stored and the
// annotation tells the leader of its changes (the attach itself only evaluates the leader).
void AnnotationLink(ApiLeader* leader, ObjectId annotation) {
    if (ApiLeaderAttachAnnotation(leader, annotation) != kStatusOk) return;
    if (auto* impl = KindCast<EntityLeaderImpl>(ObjectImpl(leader)))
        IgnoreResult(impl->LeaderSetAnnotation(annotation));
}

}  // namespace leader_command_detail

int LeaderCommand() {
    namespace lc = leader_command_detail;
    UndoRecordMark(2048);
    Point3 first;
    int got;
    for (;;) {
        lc::RequestSet(kLeaderFirstFlags, lc::Text(kLeaderFirstPrompt, "Start point of leader"), nullptr);
        got = InputGetPoint(&lc::g.request, &first);
        if (got != kInputText) break;
        DimTypedTextOffer();
    }
    if (got != kInputOk) return got;
    ElevationPush(first.z);
    Point3 world;
    PointUcsPlaneToWorld(&first, &world);

    lc::g.leader = new ApiLeader();
    ApiLeader* const leader = lc::g.leader;
    ApiEntitySetDatabaseDefaults(leader, CurrentDatabaseWrapper());
    IgnoreResult(ApiLeaderSetPlane(leader, PlaneFromPointNormal(world, lc::UcsNormal())));
    IgnoreResult(ApiLeaderAppendVertex(leader, world));

    bool done = false;
    while (!done) {
        const int count = ApiLeaderVertexCount(leader);
        // Typed and relative points count from the last vertex given.
        Point3 last;
        ApiLeaderLastVertex(leader, &last);
        Point3 lastUcs;
        PointWorldToUcsPlane(&last, &lastUcs);
        InputLastPointSet(lastUcs);
        if (count < 2)
            lc::RequestSet(kLeaderSecondFlags, lc::Text(kLeaderSecondPrompt, "Next point"), nullptr);
        else
            lc::RequestSet(kLeaderNextFlags,
                           lc::Text(kLeaderNextPrompt, "Next point or [Format/Annotation/Undo]"),
                           lc::Text(kLeaderKeywords, "Format Annotation Undo"));
        lc::g.rubberBand = 1;
        const int r = DragInput(0, &lc::LeaderDrag, nullptr, nullptr, 0);
        if (r == kInputOk || r == kDragNoInput) {
            // The trailing vertex, when there is one, is the new vertex.
            lc::g.rubberBand = 1;
            continue;
        }
        lc::TrailingVertexRemove();
        if (r == kInputText) {
            DimTypedTextOffer();
        } else if (r == kInputEmpty || r == kLeaderKeyAnnotation) {
            done = true;
        } else if (r == kLeaderKeyFormat) {
            lc::FormatStep(leader);
        } else if (r == kLeaderKeyUndo) {
            if (ApiLeaderVertexCount(leader) > 1) IgnoreResult(ApiLeaderRemoveLastVertex(leader));
        } else if (r == kInputCancel) {
            delete leader;
            lc::g.leader = nullptr;
            ElevationPop();
            return kInputCancel;
        }
    }
    ElevationPop();
    lc::g.leader = nullptr;
    if (ApiLeaderVertexCount(leader) < 2) {
        delete leader;
        return 0;
    }
    lc::LeaderFinish(leader);
    Point3 end;
    ApiLeaderLastVertex(leader, &end);
    ObjectId leaderId = kNullObjectId;
    if (const int appended = EntityAddToSpaceOrFree(leader, &leaderId); appended != kStatusOk)
        lc::Fatal(appended);

    // The appended object is checked as a leader, and closed before the annotation step: a text appended
    // after it must open it to link itself behind it.
    lc::CloseLeader(lc::OpenLeader(leaderId, kOpenForRead));
    ObjectId annotation = kNullObjectId;
    int answer = lc::AnnotationStep(end, &annotation);
    if (answer == kInputEmpty) answer = lc::AnnotationPick(&annotation) == 0 ? kInputCancel : 0;
    if (answer == kInputCancel) {
        UndoRecordMark(4);
        return 0;
    }
    ApiLeader* opened = lc::OpenLeader(leaderId, kOpenForWrite);
    lc::AnnotationLink(opened, annotation);
    lc::CloseLeader(opened);
    UndoRecordMark(4);
    return 0;
}

}  // namespace drafter
