// LEADER: the leader command.
#include "commands/dimensions/leader_command.h"

#include <cmath>
#include <string>

#include "commands/common/entity_prep.h"
#include "commands/draw/mtext_command.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/undo_log.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "geometry/view_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace leader_command_detail {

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

int ReadPoint(unsigned flags, const char* prompt, const char* keywords, Point3* out) {
    InputRequest request{};
    request.flags = flags | kInputCallerPrompt;
    request.keywords = keywords;
    request.prompt = PromptTextFormat(prompt, nullptr);
    return InputGetPoint(&request, out);
}

// The format step: straight or spline path, arrow or none; returns to the vertex loop.
void FormatStep(ApiLeader* leader) {
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords = Text(kLeaderFormatKeywords, "Spline STraight Arrow None Exit");
    request.prompt = PromptTextFormat(Text(kLeaderFormatPrompt, "Leader format [Spline/STraight/Arrow/None] <exit>"), nullptr);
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
    ApiMText* text = MTextCreateEntity(&status, 0, PromptTextFormat(Text(kLeaderTextPrompt, "First line of annotation text <pick an object>"), nullptr));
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

void Fatal(int status) {
    FatalReport("%s", StatusText(status));
}

}  // namespace leader_command_detail

int LeaderCommand() {
    namespace lc = leader_command_detail;
    UndoRecordMark(2048);
    Point3 first;
    int got;
    for (;;) {
        got = lc::ReadPoint(kLeaderFirstFlags, lc::Text(kLeaderFirstPrompt, "Start point of leader"), nullptr, &first);
        if (got != kInputText) break;
        // No dimension text handler takes typed text here: it is invalid input and the prompt repeats.
        InputReportInvalid();
    }
    if (got != kInputOk) return got;
    ElevationPush(first.z);
    Point3 world;
    PointUcsPlaneToWorld(&first, &world);

    auto* leader = new ApiLeader();
    ApiEntitySetDatabaseDefaults(leader, CurrentDatabaseWrapper());
    IgnoreResult(ApiLeaderSetPlane(leader, PlaneFromPointNormal(world, lc::UcsNormal())));
    IgnoreResult(ApiLeaderAppendVertex(leader, world));

    bool done = false;
    while (!done) {
        const int count = ApiLeaderVertexCount(leader);
        Point3 last;
        ApiLeaderLastVertex(leader, &last);
        Point3 lastUcs;
        PointWorldToUcsPlane(&last, &lastUcs);
        InputLastPointSet(lastUcs);
        Point3 p;
        const int r = count < 2 ? lc::ReadPoint(kLeaderSecondFlags | kInputBasePoint,
                                                lc::Text(kLeaderSecondPrompt, "Next point"), nullptr, &p)
                                : lc::ReadPoint(kLeaderNextFlags | kInputBasePoint,
                                                lc::Text(kLeaderNextPrompt, "Next point or [Format/Annotation/Undo]"),
                                                lc::Text(kLeaderKeywords, "Format Annotation Undo"), &p);
        if (r == kInputOk) {
            Point3 w;
            PointUcsPlaneToWorld(&p, &w);
            IgnoreResult(ApiLeaderAppendVertex(leader, w));
        } else if (r == kInputText) {
            InputReportInvalid();
        } else if (r == kInputEmpty || (count >= 2 && r == kLeaderKeyAnnotation)) {
            done = true;
        } else if (count >= 2 && r == kLeaderKeyFormat) {
            lc::FormatStep(leader);
        } else if (count >= 2 && r == kLeaderKeyUndo) {
            if (ApiLeaderVertexCount(leader) > 1) IgnoreResult(ApiLeaderRemoveLastVertex(leader));
        } else if (r == kInputCancel) {
            delete leader;
            ElevationPop();
            return kInputCancel;
        }
    }
    ElevationPop();
    if (ApiLeaderVertexCount(leader) < 2) {
        delete leader;
        return 0;
    }
    IgnoreResult(ApiLeaderSetDimStyleCurrent(leader));
    Point3 end;
    ApiLeaderLastVertex(leader, &end);
    ObjectId leaderId = kNullObjectId;
    const int appended = EntityAddToSpaceOrFree(leader, &leaderId);
    if (appended != kStatusOk) lc::Fatal(appended);

    ObjectId annotation = kNullObjectId;
    int answer = lc::AnnotationStep(end, &annotation);
    if (answer == kInputEmpty) {
        if (lc::AnnotationPick(&annotation) == 0) {
            UndoRecordMark(4);
            return 0;
        }
        answer = 0;
    }
    if (answer == kInputCancel) {
        UndoRecordMark(4);
        return 0;
    }
    ApiObject* object = nullptr;
    int status = ObjectOpen(&object, leaderId, kOpenForWrite, 0);
    if (status != kStatusOk) lc::Fatal(status);
    auto* opened = KindCast<ApiLeader>(static_cast<ObjectBase*>(object));
    if (opened) IgnoreResult(ApiLeaderAttachAnnotation(opened, annotation));
    status = ObjectClose(object);
    if (status != kStatusOk) lc::Fatal(status);
    UndoRecordMark(4);
    return 0;
}

}  // namespace drafter
