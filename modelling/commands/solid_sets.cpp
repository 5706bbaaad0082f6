// The solid set commands and the combining commands (solid_sets.h).
#include "modelling/commands/solid_sets.h"

#include <cmath>
#include <cstring>

#include "database/api/api_model_entities.h"
#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "display/entity_redraw.h"
#include "display/viewport_chain.h"
#include "editing/selection_set.h"
#include "entities/geometry_helpers.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/csg_kernel.h"
#include "geometry/line_plane.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/model_entity.h"

namespace drafter {

// ---- Texts ----------------------------------------------------------------------------------------------

namespace {

// The number of "%s" in the text, or -1 when it holds another conversion.
int TextConversions(const char* text) {
    // Returning -1 for a foreign conversion works because the caller compares the result with a
    // vector size, which no negative count can equal. A lone percent sign at the end of the text
    // also gives -1, since the character after it is the terminator.
    int count = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        // Both characters of a doubled percent are stepped over together; otherwise "%%s" would be
        // read as a literal percent followed by a conversion. "%s%% done." therefore counts 1.
        if (p[1] == '%') {
            ++p;
        } else if (p[1] == 's') {
            ++count;
            ++p;
        } else {
            return -1;
        }
    }
    return count;
}

// Reads the same grammar as TextConversions, but builds the text: "%s%% done." with the value "40"
// becomes "40% done.". Inserted values are not scanned again, so a percent sign inside a value
// stays as it is.
std::string Substitute(const char* text, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (*p == '%' && p[1] == 's') {
            // With more conversions than values, the surplus ones vanish from the text instead of
            // reading past the end of the vector.
            if (next < values.size()) out += values[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSolidSetsMessageGroup, item, fallback);
}

}  // namespace

// Builds a message from the message file's text, or from the fallback when that text does not fit
// the values. The result is finished text, not a format; SolidSetsPrint escapes it before it
// reaches the console.
std::string SolidSetsFormat(int group, int item, const char* fallback, const std::vector<std::string>& values) {
    const char* text = MsgTextOr(group, item, fallback);
    // A message text is used when its number of "%s" equals the number of values. With one value,
    // "%d done" counts -1 and "done" counts 0, so both give way to the fallback. The fallback
    // itself is not checked, so each call must keep its fallback and its values in step.
    if (!text || TextConversions(text) != static_cast<int>(values.size())) text = fallback;
    return Substitute(text, values);
}

// Doubles each percent sign so that a later formatting pass turns it back into one: "40% done"
// goes out as "40%% done" and prints as "40% done". Apply it once, to finished text; a second pass
// would show two signs.
std::string PrintableAsIs(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

void SolidSetsPrint(int group, int item, const char* fallback, const std::vector<std::string>& values) {
    // The console print takes its text as a format: a percent sign of the finished text is doubled.
    MessagePrint(PrintableAsIs(SolidSetsFormat(group, item, fallback, values)).c_str());
}

// ---- Appending ------------------------------------------------------------------------------------------

int SolidSpaceAppend(ApiEntity* entity, ObjectId* id) {
    // Success is judged by whether an id was handed out, not by the status of the call. The caller
    // gives up the entity here whatever the answer, and must not use or delete the pointer
    // afterwards.
    ObjectId made = kNullObjectId;
    const int status = EntityAddToSpaceOrFree(entity, &made);
    // Written on failure too, so the caller's id is then null rather than stale.
    if (id) *id = made;
    // The space's close may answer that readers still hold it: the entity is the drawing's all the same.
    if (made != kNullObjectId) return 0;
    // A zero status without an id is turned into a failure, so an answer of 0 guarantees a real
    // id.
    return status != 0 ? status : kModelFailed;
}

// ---- Selection and reports ------------------------------------------------------------------------------

int SelectSolids(const char* prompt, PtrArray* solids, int openMode) {
    // Fills the array with open solids that the caller must close, normally through
    // SolidArrayClose. A cancel answers kSolidSetsCancelled, while an empty selection answers 0
    // with a count of 0, so callers have to test both the status and the count.
    solids->count = 0;
    if (prompt) MessagePrint(prompt);
    const int selected = SelectObjects(0, nullptr);
    if (selected <= 0 && InputWasCancelled()) return kSolidSetsCancelled;
    if (selected > 0) {
        // The ids are gathered before anything is opened, so the closing and reopening below does
        // not happen in the middle of stepping through the selection set.
        std::vector<ObjectId> ids;
        SelectionMember member;
        for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;)
            ids.push_back(member.entity);
        // Each object is opened, closed until no holder is left, and then opened again in the
        // requested mode. Objects that cannot be opened are passed over silently, and those that
        // are not solids are closed again at once.
        for (ObjectId id : ids) {
            ApiObject* object = nullptr;
            if (OpenObjectOfKind(&object, id, openMode, 0) != 0 || !object) continue;
            // An object some other holder still has open is closed down first, so the set's open is the
            // only one and closing it at the end leaves the object closed.
            for (int guard = 0; DbObjectIsOpen(object) && guard < 16; ++guard)
                if (ObjectClose(object) != 0) break;
            // The closing loop has also given up the open made just above, so the pointer is
            // dropped and fetched afresh by id.
            object = nullptr;
            if (OpenObjectOfKind(&object, id, openMode, 0) != 0 || !object) continue;
            if (ModelEntityKindOfDesc(object->ClassDesc()) == kModelClassSolid)
                PtrArrayPush(solids, object);
            else
                ObjectClose(object);
        }
    }
    // Having no solids is reported to the user but still answers 0; the empty array is what tells
    // the caller to stop.
    if (solids->count == 0) {
        MessagePrint(Text(kSolidSetsMsgNoSolids, "No solids selected.\n"));
        return 0;
    }
    return 0;
}

// Null slots are allowed, because the slice and section walks clear a slot once its solid is
// closed. Resetting the count makes a second call do nothing, which InterferenceCheck relies on
// when its clean-up runs after the sets were closed early.
void SolidArrayClose(PtrArray* solids) {
    for (int i = 0; i < solids->count; ++i)
        if (solids->items[i]) ObjectClose(static_cast<ApiObject*>(solids->items[i]));
    solids->count = 0;
}

// Words the report by how many solids failed out of how many: 1 of 1 is "the solid", 1 of 3 is
// "one solid", and 2 of 3 gives the number. No failures print nothing, so callers may call it
// unconditionally.
void FailureCountReport(const char* label, int failures, int total) {
    const std::string l = label ? label : "";
    if (failures == 1 && total == 1)
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgFailedOnly, "The %s of the solid failed.\n", {l});
    else if (failures == 1)
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgFailedOne, "The %s of one solid failed.\n", {l});
    else if (failures >= 2)
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgFailedMany, "The %s of %s solids failed.\n",
                       {l, std::to_string(failures)});
}

// ---- The interference walk ------------------------------------------------------------------------------

InterferenceResult InterferenceWalk(int n, int m, ClashTest test, void* context,
                                    void (*highlight)(void* context, int set, int index)) {
    InterferenceResult r;
    r.firstMarks.assign(n, kClashMarkFresh);
    r.secondMarks.assign(m, kClashMarkFresh);
    const bool twoSets = m > 0;
    // With two sets each solid meets each of the other set, so 3 against 2 makes 6 tests. With one
    // set each unordered pair counts once, so 4 solids make 4 * 3 / 2 = 6 tests.
    const long total = twoSets ? static_cast<long>(n) * m : static_cast<long>(n) * (n - 1) / 2;
    long counter = 0;
    int lastPrinted = -1;
    // Tests one pair and answers false to stop the whole walk. Results go into r as they are
    // found, so after a stop r still holds the shared solids made so far, and the caller has to
    // delete them.
    auto visit = [&](int i, int k) -> bool {
        if (total > 1) {
            // The share is taken before the pair is counted, so it tells what is already finished:
            // 6 pairs give 0, 16, 33, 50, 66 and 83, and 100 is not printed.
            const int percent = static_cast<int>(100 * counter / total);
            // Prints when the whole percentage has risen, so 1000 pairs give at most 100 lines.
            // The start value of -1 lets the 0 through.
            if (percent > lastPrinted) {
                SolidSetsPrint(kSolidSetsMessageGroup, twoSets ? kSolidSetsMsgPercentTwo : kSolidSetsMsgPercentOne,
                               "%s%% done.\n", {std::to_string(percent)});
                r.percentages.push_back(percent);
                lastPrinted = percent;
            }
        }
        ++counter;
        int clash = 0;
        ApiSolid* made = nullptr;
        // The break is looked for before the test, while no solid has been made for this pair, so
        // there is nothing to delete on this way out.
        if (CheckUserBreak()) {
            r.status = kSolidSetsCancelled;
            return false;
        }
        // The test may have made a solid even though it failed; it is not yet in the result, so it
        // has to be deleted here.
        if (test(context, i, k, &clash, &made) != 0) {
            delete made;
            r.status = kModelFailed;
            return false;
        }
        if (!clash) {
            delete made;
            return true;
        }
        // In a one-set walk both indices refer to the first set, so both solids are marked in the
        // same list.
        std::vector<int>& secondMarks = twoSets ? r.secondMarks : r.firstMarks;
        // The marks make a solid count and light up once, however many pairs it is in. Pairs (0,1)
        // and (0,2) of one set give 3 solids but 2 pairs.
        if (r.firstMarks[i] == kClashMarkFresh) {
            r.firstMarks[i] = kClashMarkFound;
            ++r.firstCount;
            if (highlight) highlight(context, 0, i);
        }
        if (secondMarks[k] == kClashMarkFresh) {
            secondMarks[k] = kClashMarkFound;
            if (twoSets)
                ++r.secondCount;
            else
                ++r.firstCount;
            if (highlight) highlight(context, twoSets ? 1 : 0, k);
        }
        // The three lists run in parallel: entry p of each belongs to the same clash. The solid is
        // stored even when it is null, so that the size of the list is the number of clashing
        // pairs. Ownership of the solid passes to the result.
        r.pairFirst.push_back(i);
        r.pairSecond.push_back(k);
        r.made.push_back(made);
        return true;
    };
    if (twoSets) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                if (!visit(i, j)) return r;
    } else {
        // Starting at i + 1 visits each pair once and keeps a solid from being tested against
        // itself.
        for (int i = 0; i < n; ++i)
            for (int k = i + 1; k < n; ++k)
                if (!visit(i, k)) return r;
    }
    return r;
}

// ---- Highlights -----------------------------------------------------------------------------------------

namespace {

// Pairs an id with the node that EntityHighlight returned for it, because both are needed to take
// the highlight off again.
struct Highlight {
    ObjectId id;
    ViewportSetNode* node;
};
// Shared by the helpers below and by InterferenceCheck. An entry has to stay here for as long as
// its highlight is shown, since HighlightsClear can undo just what is listed.
std::vector<Highlight> g_highlights;

void HighlightAddId(ObjectId id) {
    if (id == kNullObjectId) return;
    g_highlights.push_back({id, EntityHighlight(id)});
}

// Goes through the id, so the highlight can be removed after the object has been closed.
void HighlightAdd(ApiObject* object) {
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    HighlightAddId(id);
}

void HighlightsClear() {
    for (const Highlight& h : g_highlights) EntityUnhighlight(h.id, h.node);
    g_highlights.clear();
}

ApiSolid* SolidAt(const PtrArray& solids, int i) {
    return static_cast<ApiSolid*>(solids.items[i]);
}

// The set reconciliation: a solid of the first set is not checked again as a member of the second.
void ReconcileSets(const PtrArray& first, PtrArray* second) {
    // Compacts the array in place: the write index never passes the read index, so no unread item
    // is overwritten. With A, B, C in the second set and B in the first, A and C remain. A dropped
    // pointer is not closed here, because the first set still holds it.
    int kept = 0;
    for (int j = 0; j < second->count; ++j) {
        bool inFirst = false;
        for (int i = 0; i < first.count; ++i)
            if (first.items[i] == second->items[j]) inFirst = true;
        if (inFirst)
            continue;
        second->items[kept++] = second->items[j];
    }
    second->count = kept;
}

// Carries the two sets through the untyped context pointer of InterferenceWalk to SolidsClash and
// HighlightMember. It points at the caller's arrays, which must stay open and unchanged during the
// walk.
struct WalkContext {
    PtrArray* first;
    PtrArray* second;
};

int SolidsClash(void* context, int i, int k, int* clash, ApiSolid** made) {
    auto* c = static_cast<WalkContext*>(context);
    ApiSolid* a = SolidAt(*c->first, i);
    // An empty second set means a one-set walk, where k is an index into the first set too. This
    // must agree with InterferenceWalk, which makes the same choice from m.
    ApiSolid* b = c->second->count > 0 ? SolidAt(*c->second, k) : SolidAt(*c->first, k);
    return ApiSolidInterfere(a, b, 1, clash, made);
}

void HighlightMember(void* context, int set, int index) {
    auto* c = static_cast<WalkContext*>(context);
    HighlightAdd(static_cast<ApiObject*>((set == 0 ? c->first : c->second)->items[index]));
}

// Asks a question with two keywords: 1 or 2 the keyword, -1 empty, else a cancel.
int AskOption(int promptItem, const char* promptFallback, int keywordsItem, const char* keywordsFallback) {
    InputRequest request{};
    // Allowing empty input lets callers treat Enter as the default shown in angle brackets; it
    // comes back as kInputEmpty and not as a keyword number.
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords = Text(keywordsItem, keywordsFallback);
    request.prompt = PromptTextFormat(Text(promptItem, promptFallback), nullptr);
    return InputGetOption(&request);
}

// The three-point plane input: a point on the plane and its unit normal (world). 0, or non-zero when the
// input ended otherwise.
int PlaneInput(int promptItem, const char* promptFallback, Point3* point, Vector3* normal) {
    // Asks for three points and takes the plane through them. Both outputs are written after the
    // last check, so on a non-zero answer the caller's point and normal are untouched.
    MessagePrint((std::string(Text(promptItem, promptFallback)) + ":\n").c_str());
    const int items[3] = {kSolidSetsMsgPlanePoint1, kSolidSetsMsgPlanePoint2, kSolidSetsMsgPlanePoint3};
    const char* fallbacks[3] = {"First point on plane", "Second point on plane", "Third point on plane"};
    Point3 points[3];
    for (int i = 0; i < 3; ++i) {
        InputRequest request{};
        request.flags = kInputCallerPrompt | kInput3D;
        request.prompt = PromptTextFormat(Text(items[i], fallbacks[i]), nullptr);
        Point3 p;
        const int got = InputGetPoint(&request, &p);
        // Zero means success to the callers, so an input result of 0 that is not kInputOk is
        // turned into -1.
        if (got != kInputOk) return got == 0 ? -1 : got;
        PointUcsPlaneToWorld(&p, &points[i]);
    }
    // The cross product of two edges is perpendicular to the plane, and the order of the points
    // decides which way it faces. Points (0,0,0), (1,0,0) and (0,2,0) give (0,0,2), which divided
    // by its length 2 is the unit normal (0,0,1).
    const Vector3 n = Vector3Cross(points[1] - points[0], points[2] - points[0]);
    const double length = Vector3Length(n);
    // Points that coincide or lie on one line span no plane and give a length near zero. Written
    // as a negated comparison, the test also turns away a length that is not a number.
    if (!(length > KernelResolution())) return -1;
    *point = points[0];
    *normal = Vector3(n.x / length, n.y / length, n.z / length);
    return 0;
}

}  // namespace

// ---- INTERFERE ------------------------------------------------------------------------------------------

void InterferenceCheck() {
    // Selects the sets, walks the pairs, reports, and then offers to keep the shared volumes and
    // to step through the pairs. From the walk onwards, the ways out before the sets are used up
    // go through cleanUp, which owns both sets and the solids made.
    PtrArray first, second;
    if (SelectSolids(Text(kSolidSetsMsgFirstSet, "Select the first set of solids:\n"), &first, kOpenForRead) != 0 ||
        first.count == 0)
        return;
    MessagePrint(Text(kSolidSetsMsgSecondSet, "Select the second set of solids:\n"));
    const int selected = SelectObjects(0, nullptr);
    // A cancel ends the command, but simply selecting nothing goes on with an empty second set,
    // which means checking the first set against itself.
    if (selected <= 0 && InputWasCancelled()) {
        SolidArrayClose(&first);
        return;
    }
    if (selected > 0) {
        SelectionMember member;
        std::vector<ObjectId> ids;
        for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;)
            ids.push_back(member.entity);
        // Solids already in the first set are recognised by id before opening, so that they are
        // not opened a second time.
        for (ObjectId id : ids) {
            bool inFirst = false;
            for (int i = 0; i < first.count; ++i) {
                ObjectId have = kNullObjectId;
                DbObjectGetId(static_cast<ApiObject*>(first.items[i]), &have);
                if (have == id) inFirst = true;
            }
            // A solid of both sets is the first set's: it is not opened twice.
            if (inFirst) continue;
            ApiObject* object = nullptr;
            if (OpenObjectOfKind(&object, id, kOpenForRead, 0) != 0 || !object) continue;
            if (ModelEntityKindOfDesc(object->ClassDesc()) == kModelClassSolid)
                PtrArrayPush(&second, object);
            else
                ObjectClose(object);
        }
        ReconcileSets(first, &second);
        // Something was selected but no solid of its own is left, for example when each pick was
        // already in the first set. The command ends here rather than falling back to a one-set
        // check that the user did not ask for.
        if (second.count == 0) {
            MessagePrint(Text(kSolidSetsMsgNoSolids, "No solids selected.\n"));
            SolidArrayClose(&first);
            return;
        }
    }
    if (first.count == 1 && second.count == 0) {
        MessagePrint(Text(kSolidSetsMsgOneSolid, "One solid alone cannot interfere.\n"));
        SolidArrayClose(&first);
        return;
    }
    const int n = first.count, m = second.count;
    if (m == 0) {
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgCheckingOne, "Checking %s solids for interference.\n",
                       {std::to_string(n)});
    } else {
        auto word = [](int count) {
            return std::string(count == 1 ? Text(kSolidSetsMsgSolidWord, "solid") : Text(kSolidSetsMsgSolidsWord, "solids"));
        };
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgCheckingTwo, "Checking %s %s against %s %s.\n",
                       {std::to_string(n), word(n), std::to_string(m), word(m)});
    }
    WalkContext context{&first, &second};
    InterferenceResult r = InterferenceWalk(n, m, &SolidsClash, &context, &HighlightMember);
    // Can run after the sets were closed or the made solids handed over: closed arrays have a
    // count of 0, and a handed-over solid leaves a null pointer, whose deletion does nothing.
    auto cleanUp = [&] {
        for (ApiSolid* made : r.made) delete made;
        SolidArrayClose(&first);
        SolidArrayClose(&second);
    };
    if (r.status != 0) {
        HighlightsClear();
        cleanUp();
        return;
    }
    MessagePrint(kSolidSetsSeparator);
    const int pairs = static_cast<int>(r.made.size());
    if (pairs == 0) {
        MessagePrint(Text(kSolidSetsMsgNoClash, "The solids do not interfere.\n"));
        cleanUp();
        return;
    }
    if (m == 0) {
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgClashSolids, "Interfering solids: %s\n",
                       {std::to_string(r.firstCount)});
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgClashPairs, "Interfering pairs: %s\n",
                       {std::to_string(pairs)});
    } else {
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgClashFirst, "Interfering solids of the first set: %s\n",
                       {std::to_string(r.firstCount)});
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgClashSecond,
                       "Interfering solids of the second set: %s\n", {std::to_string(r.secondCount)});
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgClashPairsTwo, "Interfering pairs: %s\n",
                       {std::to_string(pairs)});
    }
    int answer = AskOption(kSolidSetsMsgCreate, "Create solids of the shared volumes? [Yes/No] <No>",
                           kSolidSetsMsgCreateKeywords, "Yes No");
    // The pair cycle highlights the solids by id: the sets are closed before the shared volumes are added,
    // since the space does not open for write while solids of it are open.
    std::vector<ObjectId> firstIds(n), secondIds(m);
    // The ids must be read while the solids are open, because the pointers are not usable once the
    // arrays are closed. The lists keep the array order, so the pair indices of the walk fit them
    // unchanged.
    for (int i = 0; i < n; ++i) DbObjectGetId(static_cast<ApiObject*>(first.items[i]), &firstIds[i]);
    for (int j = 0; j < m; ++j) DbObjectGetId(static_cast<ApiObject*>(second.items[j]), &secondIds[j]);
    if (answer == 1) {
        HighlightsClear();
        SolidArrayClose(&first);
        SolidArrayClose(&second);
        for (ApiSolid*& made : r.made) {
            // A clash may have been recorded without a solid; such an entry counts as a pair but
            // adds nothing to the drawing.
            if (!made) continue;
            ApiEntitySetDatabaseDefaults(made, CurrentDatabaseWrapper());
            ObjectId id = kNullObjectId;
            const int appended = SolidSpaceAppend(made, &id);
            // Cleared before the status is looked at, because SolidSpaceAppend has taken the solid
            // either way and cleanUp would otherwise delete it a second time.
            made = nullptr;
            if (appended == 0) g_highlights.push_back({id, EntityHighlight(id)});
        }
    } else if (answer != 2 && answer != kInputEmpty) {
        // Any answer other than Yes, No or Enter is a cancel: the shared solids are deleted by
        // cleanUp and the pair cycle is not offered.
        HighlightsClear();
        cleanUp();
        return;
    }
    if (pairs > 1) {
        answer = AskOption(kSolidSetsMsgCycle, "Highlight the pairs in turn? [Yes/No] <No>", kSolidSetsMsgCycleKeywords,
                           "Yes No");
        if (answer == 1) {
            int at = -1;
            for (;;) {
                HighlightsClear();
                // Starts from -1 so that the first round shows pair 0, then wraps: with 3 pairs
                // the order is 0, 1, 2, 0 and so on until the user leaves.
                at = (at + 1) % pairs;
                HighlightAddId(firstIds[r.pairFirst[at]]);
                // In a one-set check the second index also belongs to the first set, and secondIds
                // is empty, so it must not be used there.
                HighlightAddId(m > 0 ? secondIds[r.pairSecond[at]] : firstIds[r.pairSecond[at]]);
                const int next = AskOption(kSolidSetsMsgNextPair, "Next pair [Next/eXit] <Next>",
                                           kSolidSetsMsgNextKeywords, "Next eXit");
                // Enter counts as Next, the default; eXit or a cancel takes off the highlight and
                // ends the cycle.
                if (next != 1 && next != kInputEmpty) {
                    HighlightsClear();
                    break;
                }
            }
        } else if (answer != 2 && answer != kInputEmpty) {
            HighlightsClear();
        }
    }
    cleanUp();
}

// ---- SLICE and SECTION ----------------------------------------------------------------------------------

void SliceCommand() {
    PtrArray solids;
    // The solids are opened for read here, and each is upgraded to write just before it is cut.
    if (SelectSolids(nullptr, &solids, kOpenForRead) != 0 || solids.count == 0) return;
    Point3 point;
    Vector3 normal;
    if (PlaneInput(kSolidSetsMsgPlane, "Cutting plane", &point, &normal) != 0) {
        SolidArrayClose(&solids);
        return;
    }
    int keepBoth = 0;
    // Repeats the question just for a point lying on the plane, which cannot tell the two sides
    // apart. The Both keyword or a usable point leaves the loop, and any other input ends the
    // command.
    for (;;) {
        InputRequest request{};
        request.flags = kInputCallerPrompt | kInputKeywords | kInput3D;
        request.keywords = Text(kSolidSetsMsgBothKeyword, "Both");
        request.prompt = PromptTextFormat(Text(kSolidSetsMsgSidePoint, "Point on the side to keep [Both]"), nullptr);
        Point3 side;
        const int got = InputGetPoint(&request, &side);
        if (got == 1) {
            keepBoth = 1;
            break;
        }
        if (got != kInputOk) {
            SolidArrayClose(&solids);
            return;
        }
        Point3 world;
        PointUcsPlaneToWorld(&side, &world);
        // The normal has unit length, so this is the signed distance from the plane. For a plane
        // through the origin with normal (0,0,1), a side point at z = -3 gives -3.
        const double distance = Vector3Dot(world - point, normal);
        if (std::fabs(distance) < KernelResolution()) {
            MessagePrint(Text(kSolidSetsMsgOnPlane, "The point lies on the cutting plane.\n"));
            continue;
        }
        // Turns the normal towards the chosen point, so that the side to keep is the positive side
        // of the plane passed to ApiSolidSlice. With Both the normal stays as the three points
        // gave it.
        if (distance < 0) normal = Vector3(-normal.x, -normal.y, -normal.z);
        break;
    }
    MessagePrint(kSolidSetsStart);
    const Plane plane = PlaneFromPointNormal(point, normal);
    int uncut = 0, failures = 0, total = solids.count;
    // The second halves join the drawing once every solid of the walk is closed.
    std::vector<ApiSolid*> halves;
    for (int i = 0; i < solids.count; ++i) {
        ApiSolid* solid = SolidAt(solids, i);
        ModelEntity* model = ModelEntityOf(solid);
        // Read before the open is upgraded, so that the difference taken after the slice covers
        // all that happened to the solid in between.
        const std::uint32_t before = model ? model->ChangeStamp() : 0;
        ApiSolid* half = nullptr;
        // A solid that cannot be upgraded to write is counted as a failure, and the slice is not
        // tried.
        int status = DbObjectUpgradeOpen(solid) != 0 ? kModelFailed : ApiSolidSlice(solid, plane, keepBoth, &half);
        // On a cancel the current solid and those after it are still open and are closed here; the
        // earlier ones already are. Setting the total to 0 suppresses the reports, but halves from
        // finished cuts are still appended below.
        if (status == kSolidSetsCancelled || CheckUserBreak()) {
            delete half;
            for (int k = i; k < solids.count; ++k) DbObjectForceClose(static_cast<ApiObject*>(solids.items[k]));
            solids.count = 0;
            total = 0;
            break;
        }
        if (status != 0) {
            ++failures;
        } else {
            const std::uint32_t after = model ? model->ChangeStamp() : 0;
            // A rise of at most 1 counts as not cut: a stamp going from 7 to 8 is uncut, from 7 to
            // 9 is cut. The subtraction is unsigned, so it stays right when the stamp wraps past
            // its largest value.
            if (after - before <= 1) ++uncut;
            // The half moves to the list and the local pointer is cleared, so the delete below
            // frees just a half that nobody kept.
            if (keepBoth && half) {
                halves.push_back(half);
                half = nullptr;
            }
        }
        delete half;
        ObjectClose(solid);
        solids.items[i] = nullptr;
    }
    solids.count = 0;
    for (ApiSolid* made : halves) IgnoreResult(SolidSpaceAppend(made, nullptr));
    if (total == 0) return;
    if (uncut == 1 && total == 1)
        MessagePrint(Text(kSolidSetsMsgNotCutOnly, "The solid was not cut.\n"));
    else if (uncut == 1)
        MessagePrint(Text(kSolidSetsMsgNotCutOne, "One of the solids was not cut.\n"));
    else if (uncut > 1)
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgNotCutMany, "%s solids were not cut.\n",
                       {std::to_string(uncut)});
    // The separator is for telling two reports apart, so it is printed when both an uncut report
    // and a failure report appear.
    if (uncut > 0 && failures > 0) MessagePrint(kSolidSetsSeparator);
    FailureCountReport(Text(kSolidSetsMsgSliceLabel, "slice"), failures, total);
}

void SectionCommand() {
    PtrArray solids;
    if (SelectSolids(nullptr, &solids, kOpenForRead) != 0 || solids.count == 0) return;
    Point3 point;
    Vector3 normal;
    if (PlaneInput(kSolidSetsMsgSectionPlane, "Sectioning plane", &point, &normal) != 0) {
        SolidArrayClose(&solids);
        return;
    }
    MessagePrint(kSolidSetsStart);
    const Plane plane = PlaneFromPointNormal(point, normal);
    int misses = 0, failures = 0, total = solids.count;
    // The section regions join the drawing once every solid of the walk is closed.
    std::vector<ApiRegion*> regions;
    for (int i = 0; i < solids.count; ++i) {
        ApiSolid* solid = SolidAt(solids, i);
        ApiRegion* region = nullptr;
        const int status = ApiSolidSection(solid, plane, &region);
        // Sectioning leaves nothing more to do with the solid, so it is closed before the result
        // is examined. A cancel therefore has to close just the solids from i + 1 onwards.
        ObjectClose(solid);
        solids.items[i] = nullptr;
        if (status == kSolidSetsCancelled || CheckUserBreak()) {
            // The region of the interrupted step is thrown away, while regions from earlier solids
            // are still added to the drawing before leaving without a report.
            delete region;
            for (int k = i + 1; k < solids.count; ++k) ObjectClose(static_cast<ApiObject*>(solids.items[k]));
            solids.count = 0;
            for (ApiRegion* made : regions) IgnoreResult(SolidSpaceAppend(made, nullptr));
            return;
        }
        if (status != 0) {
            // Three outcomes are kept apart: a non-zero status is a failure, a region is a result,
            // and success without a region means that the plane misses the solid.
            ++failures;
        } else if (region) {
            ApiEntitySetDatabaseDefaults(region, CurrentDatabaseWrapper());
            regions.push_back(region);
        } else {
            ++misses;
        }
    }
    solids.count = 0;
    for (ApiRegion* made : regions) IgnoreResult(SolidSpaceAppend(made, nullptr));
    if (misses == 1)
        MessagePrint(total == 1 ? Text(kSolidSetsMsgMissOnly, "The plane does not meet the solid.\n")
                                : Text(kSolidSetsMsgMissOne, "The plane does not meet one of the solids.\n"));
    else if (misses > 1)
        SolidSetsPrint(kSolidSetsMessageGroup, kSolidSetsMsgMissMany, "The plane does not meet %s solids.\n",
                       {std::to_string(misses)});
    if (misses > 0 && failures > 0) MessagePrint(kSolidSetsSeparator);
    FailureCountReport(Text(kSolidSetsMsgSectionLabel, "section"), failures, total);
}

// ---- EXPORTSOLID ----------------------------------------------------------------------------------------

namespace {

// The output-file routine: the facet file's name (the extension added when none is typed) and the text
// mode (1 text, 0 binary). 0, or non-zero when the user gave no name.
int ExportFileAsk(std::string* name, int* textMode) {
    char buffer[4096] = "";
    int flags = 0x801;
    const int asked = InputFileName(Text(kSolidSetsMsgExportName, "Facet file name"), "", buffer, sizeof buffer,
                                    &flags, Text(kSolidSetsMsgExportName, "Facet file name"), kSolidFacetExtension);
    if (asked != 0 || buffer[0] == '\0') return -1;
    *name = buffer;
    // A dot counts as an extension just after the last slash, so a dot in a folder name is
    // ignored: "a.b/part" gets the extension added, while "a.b/part.x" stays as typed.
    const std::size_t slash = name->find_last_of('/');
    if (name->find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        *name += kSolidFacetExtension;
    // Enter takes the text mode shown as the default. A cancel answers -1, and the caller then
    // exports nothing even though a name was given.
    const int mode = AskOption(kSolidSetsMsgExportMode, "Text or binary facets [Text/Binary] <Text>",
                               kSolidSetsMsgExportModeKeywords, "Text Binary");
    if (mode == 2)
        *textMode = 0;
    else if (mode == 1 || mode == kInputEmpty)
        *textMode = 1;
    else
        return -1;
    return 0;
}

}  // namespace

void SolidExportCommand() {
    PtrArray solids;
    if (SelectSolids(Text(kSolidSetsMsgExportSelect, "Select the solid to export:\n"), &solids, kOpenForRead) != 0 ||
        solids.count == 0)
        return;
    // Selecting several solids is refused outright instead of exporting the first one.
    if (solids.count > 1) {
        MessagePrint(Text(kSolidSetsMsgExportOne, "Only one solid can be exported at a time.\n"));
        SolidArrayClose(&solids);
        return;
    }
    std::string name;
    int textMode = 1;
    if (ExportFileAsk(&name, &textMode) == 0) {
        MessagePrint(kSolidSetsStart);
        const int status = ApiSolidExport(SolidAt(solids, 0), name.c_str(), textMode);
        if (status != 0) FailureCountReport("export", 1, 1);
    }
    SolidArrayClose(&solids);
}

// ---- SUBTRACT, UNION, INTERSECT -------------------------------------------------------------------------

namespace {

const char* SubText(int item, const char* fallback) {
    return MsgTextOr(kSolidSubtractMessageGroup, item, fallback);
}

// Group 0 holds the solids, each further group the regions of one plane. Every member is open for write.
using Groups = std::vector<std::vector<void*>>;

// Closes what is still open. Null members are ones that GroupCombine has already erased and
// closed.
void GroupsFree(Groups* groups) {
    for (auto& group : *groups)
        for (void* member : group)
            if (member) ObjectClose(static_cast<ApiObject*>(member));
    groups->clear();
}

// The ids the user selects: 0 when nothing was selected (or cancelled).
int SelectIds(std::vector<ObjectId>* ids) {
    ids->clear();
    if (SelectObjects(0, nullptr) <= 0) return 0;
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;)
        ids->push_back(member.entity);
    return 1;
}

// The groups of the selected objects, opened for write: group 0 the solids, each further group the regions
// of one plane; an object another group list holds is left to it.
void GroupsOpen(Groups* groups, const std::vector<ObjectId>& ids, const Groups* opened) {
    // Group 0 is created up front and may stay empty, so callers can index it without a check.
    // Further groups are created with their first region, so they start with at least one member.
    groups->assign(1, {});
    for (ObjectId id : ids) {
        // An object the first selection holds is left to it.
        bool held = false;
        if (opened)
            for (const auto& group : *opened)
                for (void* have : group) {
                    // The comparison is by id and not by pointer, and is made before opening, so
                    // that an object held for write by the other list is not opened again.
                    ObjectId haveId = kNullObjectId;
                    DbObjectGetId(static_cast<ApiObject*>(have), &haveId);
                    if (haveId == id) held = true;
                }
        if (held) continue;
        ApiObject* object = nullptr;
        if (OpenObjectOfKind(&object, id, kOpenForWrite, 0) != 0 || !object) continue;
        const int kind = ModelEntityKindOfDesc(object->ClassDesc());
        if (kind == kModelClassSolid) {
            (*groups)[0].push_back(object);
        } else if (kind == kModelClassRegion) {
            auto* region = static_cast<ApiRegion*>(object);
            bool placed = false;
            for (std::size_t g = 1; g < groups->size() && !placed; ++g) {
                // A region is compared with the first member of each group, which stands for the
                // plane of the whole group. Regions at z = 0, 5 and 0 give one group with the
                // first and third and another with the second.
                if (ApiRegionCoplanarWith(static_cast<ApiRegion*>((*groups)[g][0]), region)) {
                    (*groups)[g].push_back(object);
                    placed = true;
                }
            }
            if (!placed) groups->push_back({object});
        } else {
            ObjectClose(object);
        }
    }
}

// The group selection: 0 when nothing was selected (or cancelled).
int GroupsSelect(Groups* groups, const Groups* opened) {
    groups->assign(1, {});
    std::vector<ObjectId> ids;
    if (!SelectIds(&ids)) return 0;
    GroupsOpen(groups, ids, opened);
    return 1;
}

// Joins the group into its first entity by the boolean type; the others are erased. Non-zero on failure.
int GroupCombine(std::vector<void*>* group, int solids, int type) {
    // Folds the group from left to right: with A, B and C, A becomes A with B, then that result
    // with C. Afterwards the group holds A alone, which is what SubtractCommand relies on when it
    // uses element 0.
    if (group->empty()) return 0;
    auto* first = static_cast<ApiObject*>((*group)[0]);
    for (std::size_t i = 1; i < group->size(); ++i) {
        auto* other = static_cast<ApiObject*>((*group)[i]);
        const int status = solids ? ApiSolidBoolean(static_cast<ApiSolid*>(first), type, static_cast<ApiSolid*>(other))
                                  : ApiRegionBoolean(static_cast<ApiRegion*>(first), type, static_cast<ApiRegion*>(other));
        // On a failure the members not yet combined remain in the group, still open, and
        // GroupsFree closes them. Those already folded in stay erased.
        if (status != 0) return status;
        // The other entity is erased once the boolean has succeeded, so a failed step does not
        // remove its operand. Its slot is then cleared so that GroupsFree does not close it again.
        DbObjectErase(other, 1);
        ObjectClose(other);
        (*group)[i] = nullptr;
    }
    group->resize(1);
    return 0;
}

// An object without a model, without a body, or with a body that holds nothing all count as empty.
int IsEmptyResult(void* object) {
    ModelEntity* model = ModelEntityOf(static_cast<ApiObject*>(object));
    return !model || model->HasNoBody() || BodyIsEmpty(model->Body());
}

}  // namespace

// One group that reaches the minimum is enough, but members are not added up across groups: with a
// minimum of 2, one solid and one region make two groups of 1 and are refused.
int SubtractGroupsCheck(int minimum, const std::vector<std::vector<void*>>& groups) {
    for (const auto& group : groups)
        if (static_cast<int>(group.size()) >= minimum) return 1;
    if (minimum == 1)
        MessagePrint(SubText(kSolidSubtractMsgAtLeastOne, "Select at least one solid or region.\n"));
    else
        SolidSetsPrint(kSolidSubtractMessageGroup, kSolidSubtractMsgAtLeast,
                       "Select at least %s solids or coplanar regions.\n", {std::to_string(minimum)});
    return 0;
}

void SubtractCommand(int firstMode, int secondMode) {
    (void)firstMode;
    MessagePrint(SubText(kSolidSubtractMsgFirst, "Select the solids and regions to subtract from:\n"));
    Groups first, second;
    if (!GroupsSelect(&first, nullptr) || !SubtractGroupsCheck(1, first)) {
        GroupsFree(&first);
        return;
    }
    // The first selection is closed while the second is made (the selection draws and highlights what it
    // finds, which it cannot while objects are open for write), then opened again.
    std::vector<ObjectId> firstIds;
    for (const auto& group : first)
        for (void* member : group) {
            ObjectId id = kNullObjectId;
            DbObjectGetId(static_cast<ApiObject*>(member), &id);
            firstIds.push_back(id);
        }
    GroupsFree(&first);
    MessagePrint(secondMode ? SubText(kSolidSubtractMsgSecondOther, "Select the solids and regions to subtract:\n")
                            : SubText(kSolidSubtractMsgSecondSolids, "Select the solids and regions to subtract:\n"));
    std::vector<ObjectId> secondIds;
    // The answer is not needed: without a selection the id list is empty, the second groups come
    // out empty, and the check below ends the command with a message.
    SelectIds(&secondIds);
    // The first groups must be rebuilt before the second ones, because the second call leaves out
    // what the first holds. An object picked in both selections is therefore kept as one to
    // subtract from.
    GroupsOpen(&first, firstIds, nullptr);
    GroupsOpen(&second, secondIds, &first);
    bool any = false;
    for (const auto& group : second)
        if (!group.empty()) any = true;
    if (!any) {
        MessagePrint(SubText(kSolidSubtractMsgAtLeastOne, "Select at least one solid or region.\n"));
        GroupsFree(&first);
        GroupsFree(&second);
        return;
    }
    MessagePrint(kSolidSetsStart);
    bool partnered = false, failed = false;
    for (std::size_t i = 0; i < first.size() && !failed; ++i) {
        if (first[i].empty()) continue;
        std::vector<void*>* partner = nullptr;
        // Solids are paired with solids and each region group with a region group in its plane.
        // Group 0 exists on both sides, so its partner pointer is set even when no solid was
        // selected to subtract.
        if (i == 0) {
            partner = &second[0];
        } else {
            for (std::size_t g = 1; g < second.size() && !partner; ++g)
                if (!second[g].empty() && ApiRegionCoplanarWith(static_cast<ApiRegion*>(first[i][0]),
                                                                static_cast<ApiRegion*>(second[g][0])))
                    partner = &second[g];
        }
        if (!partner) continue;
        if (partner->empty()) {
            if (i != 0) MessagePrint(SubText(kSolidSubtractMsgNoPartner, "Nothing in the same plane to subtract.\n"));
            continue;
        }
        partnered = true;
        const int solids = i == 0 ? 1 : 0;
        // Both sides are first united into one entity each, so a single subtraction is enough:
        // from A and B less C and D, A becomes A with B, C becomes C with D, and then C is taken
        // from A.
        if (GroupCombine(&first[i], solids, kSolidCombineUnion) != 0 ||
            GroupCombine(partner, solids, kSolidCombineUnion) != 0) {
            failed = true;
            break;
        }
        auto* tool = static_cast<ApiObject*>((*partner)[0]);
        const int status = solids ? ApiSolidBoolean(static_cast<ApiSolid*>(first[i][0]), 2, static_cast<ApiSolid*>(tool))
                                  : ApiRegionBoolean(static_cast<ApiRegion*>(first[i][0]), 2, static_cast<ApiRegion*>(tool));
        if (status != 0) {
            failed = true;
            FailureCountReport("subtraction", 1, 1);
            break;
        }
        // Erasing leaves the tool open and still listed in its group, and GroupsFree on the second
        // groups closes it at the end.
        DbObjectErase(tool, 1);
        if (IsEmptyResult(first[i][0]))
            MessagePrint(solids ? SubText(kSolidSubtractMsgSolidEmpty, "The subtraction left the solid empty.\n")
                                : SubText(kSolidSubtractMsgRegionEmpty, "The subtraction left the region empty.\n"));
    }
    // Reached without a partner when, for example, solids were picked first and regions second.
    // After a failure this message is held back.
    if (!partnered && !failed) MessagePrint(SubText(kSolidSubtractMsgNothing, "Nothing was subtracted.\n"));
    GroupsFree(&first);
    GroupsFree(&second);
}

void CombineCommand(int type) {
    Groups groups;
    // At least two solids, or two regions in one plane, are needed; one group of that size lets
    // the command go on.
    if (!GroupsSelect(&groups, nullptr) || !SubtractGroupsCheck(2, groups)) {
        GroupsFree(&groups);
        return;
    }
    MessagePrint(kSolidSetsStart);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Groups with a single member have nothing to be combined with and are left as they are,
        // while the other groups are still worked on.
        if (groups[g].size() < 2) continue;
        if (GroupCombine(&groups[g], g == 0 ? 1 : 0, type) != 0) {
            // The first failure stops the command; groups combined before it keep their result.
            FailureCountReport(type == kSolidCombineUnion ? "union" : "intersection", 1, 1);
            break;
        }
    }
    GroupsFree(&groups);
}

// ---- Kernel work ----------------------------------------------------------------------------------------

int KernelPairOperation(KernelBody* first, KernelBody* second, KernelBody** out) {
    *out = nullptr;
    // Intersects copies of the two bodies, so the caller's bodies are not consumed by the boolean.
    // The output is null unless the answer is kModelOk.
    KernelBody* tool = nullptr;
    if (KernelCopyBody(first, &tool) != kModelOk || !tool) return kModelFailed;
    KernelBody* blank = nullptr;
    if (KernelCopyBody(second, &blank) != kModelOk || !blank) {
        KernelDeleteEntity(KernelBodyEntity(tool));
        return kModelFailed;
    }
    // The boolean takes the addresses of both pointers and may change them, so each is tested
    // again before it is deleted, on failure as well as on success.
    if (KernelBoolean(kCsgOpIntersect, &tool, &blank) != kModelOk) {
        if (tool) KernelDeleteEntity(KernelBodyEntity(tool));
        if (blank) KernelDeleteEntity(KernelBodyEntity(blank));
        return kModelFailed;
    }
    // The result is taken from the second operand's pointer and passes to the caller, who has to
    // delete it; whatever remains of the first copy is deleted here.
    if (tool) KernelDeleteEntity(KernelBodyEntity(tool));
    *out = blank;
    return kModelOk;
}

}  // namespace drafter
