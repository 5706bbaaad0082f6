// Object entities as typed-value lists: objects to lists and back, changes refused or made against the
// program error number, records made from lists, dictionary walks and the current object entity's stream
// form.
#include "editing/object_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/dictionary_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/open_helpers.h"
#include "drawingfile/new_drawing.h"
#include "editing/typed_value_filers.h"
#include "foundation/pool.h"
#include "foundation/stream.h"
#include "editing/legacy_tables.h"
#include "entities/ext_data_filing.h"
#include "database/api/api_entity_classes.h"
#include "entities/viewport_entity.h"
#include "database/filing/object_reader.h"
#include "input/channel_filer.h"
#include "input/request_channel.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace {

// ---- Lists -------------------------------------------------------------------------------------------------

struct ListHolder {
    // Owned by the holder. Code that changes the head must write the new head back here, as
    // Remove(&holder.list, ...) does, or the destructor frees the wrong chain.
    TypedValueNode* list = nullptr;
    explicit ListHolder(TypedValueNode* l = nullptr) : list(l) {}
    ~ListHolder() { TypedValueFilerListFree(list); }
    // Two holders of one list would free it twice, so copying is ruled out.
    ListHolder(const ListHolder&) = delete;
    ListHolder& operator=(const ListHolder&) = delete;
    // The old list is freed before the new one is stored, so the argument must not be a node of
    // the list already held.
    void Reset(TypedValueNode* l) {
        TypedValueFilerListFree(list);
        list = l;
    }
};

// One node as a comparable text: the code and the value by its kind.
std::string Show(const TypedValueNode* node) {
    const int code = node->item.code;
    const TypedValueData& v = node->item.value;
    std::string text = std::to_string(code) + "=";
    // The group code alone decides which field of the value is read; a node carries no other tag.
    // Code 2 holding the text WALLS shows as "2=WALLS".
    switch (GroupCodeValueKind(code)) {
        case kGroupKindText:
        case kGroupKindHandle:
            return text + (v.text ? v.text : "(null)");
        case kGroupKindInt16:
        case kGroupKindInt16Small:
            return text + std::to_string(v.int16);
        case kGroupKindInt32:
            return text + std::to_string(v.int32);
        case kGroupKindReal:
            // std::to_string prints six decimals, so 3.0 shows as "3.000000" and reals that differ
            // by less than that compare as equal.
            return text + std::to_string(v.real);
        case kGroupKindPoint:
            return text + std::to_string(v.point[0]) + "," + std::to_string(v.point[1]) + "," +
                   std::to_string(v.point[2]);
        case kGroupKindChunk:
            // The length is passed along, so zero bytes inside a chunk are kept. Without bytes the
            // length is forced to 0, whatever the count says.
            return text + std::string(reinterpret_cast<const char*>(v.chunk.bytes), v.chunk.bytes ? v.chunk.count : 0);
        default: {
            // Any other kind is shown by its first four bytes only, read as an id. A difference in
            // the bytes behind them does not show in a comparison.
            std::uint32_t id = 0;
            std::memcpy(&id, v.bytes, 4);
            return text + "#" + std::to_string(id);
        }
    }
}
// The order of the nodes is kept, so two lists compare as equal only when the same items come in
// the same order. Codes in skip are left out of the comparison altogether.
std::vector<std::string> Shown(const TypedValueNode* list, std::vector<int> skip = {}) {
    std::vector<std::string> out;
    for (; list; list = list->next) {
        bool skipped = false;
        for (const int code : skip) skipped = skipped || list->item.code == code;
        if (!skipped) out.push_back(Show(list));
    }
    return out;
}
// Gives the first match or null. Several callers use the result without a check, so they rely on
// the code being in the list.
TypedValueNode* FindNode(TypedValueNode* list, int code) {
    for (; list; list = list->next)
        if (list->item.code == code) return list;
    return nullptr;
}
// Replaces the text of the first node of the code.
void SetText(TypedValueNode* list, int code, const char* text) {
    TypedValueNode* node = FindNode(list, code);
    // ASSERT leaves only this helper, not the test that called it. The test is marked as failed
    // but runs on with the old text.
    ASSERT_NE(nullptr, node) << code;
    // The node owns its text, so the old block is released and the new one comes from MemAlloc,
    // the allocator whose blocks MemFree takes. The text passed in must not be the node's own,
    // since it would be gone before the copy.
    MemFree(node->item.value.text);
    node->item.value.text = static_cast<char*>(MemAlloc(std::strlen(text) + 1));
    std::strcpy(node->item.value.text, text);
}
// Removes every node of the code.
void Remove(TypedValueNode** list, int code) {
    // The walk holds the address of the link, not the node, so the head is removed in the same way
    // as a node in the middle and the caller's pointer is updated.
    while (*list) {
        if ((*list)->item.code == code) {
            TypedValueNode* gone = *list;
            *list = gone->next;
            // Cut off from its successors first, because TypedValueFilerListFree frees a whole
            // chain and would take the rest of the list with it.
            gone->next = nullptr;
            TypedValueFilerListFree(gone);
        } else {
            // The walk steps on only past a node that stays. After a removal the same link already
            // points at the successor, so two neighbours of the same code both go.
            list = &(*list)->next;
        }
    }
}
// Appends a node of a 16-bit value.
void AppendShort(TypedValueNode* list, int code, int value) {
    while (list->next) list = list->next;
    // The new node goes to the tail. The list must have at least one node, since the walk to the
    // tail reads list->next straight away.
    list->next = TypedValueFilerNodeAlloc(code);
    list->next->item.value.int16 = static_cast<std::int16_t>(value);
}

// The tests share process-wide state: the list hooks, the dictionary walk positions, the held
// objects and the program error number. The fixture clears the first three before and after each
// test, while a test that depends on the old error number sets it itself.
class ObjectListsTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        // A fatal failure in the base only returns from the base's own SetUp. This wrapper stops
        // here too, before first_ is used.
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        LegacyDatabaseBind(first_, 0);
        // New view records take the plain defaults, whatever display state other tests left.
        viewBlockInit_ = ViewBlockInitHookSet(nullptr);
        ObjectListHooksInstall({});
        DictionaryWalkStatesClear();
        ObjectArrayRelease();
    }
    void TearDown() override {
        // The fixture's own state is undone first and the base comes last, the reverse of SetUp.
        ObjectListHooksInstall({});
        DictionaryWalkStatesClear();
        ObjectArrayRelease();
        ChannelFilerHooksRemove();
        LegacyDatabaseForget();
        // Puts back the hook that SetUp took out, so that tests outside this fixture find it
        // again.
        ViewBlockInitHookSet(viewBlockInit_);
        EntityWalkWorld::TearDown();
    }

    // The id of the record of that name in the current drawing's table (null when none).
    ObjectId IdOf(int kind, const char* name) const {
        // EXPECT is used here and in the other helpers that return a value, because a fatal ASSERT
        // works only in functions returning void.
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kind), kOpenForRead, 0));
        ObjectId id = kNullObjectId;
        // A failed lookup counts as null whatever it left in id, so callers can test for "no such
        // record" with one comparison.
        if (ApiSymbolTableGetRecordId(table, name, &id, 0) != kStatusOk) id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    static std::string NameOf(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        // The name comes back as a block the caller owns: it is copied into a std::string and then
        // released with MemFree.
        char* name = nullptr;
        EXPECT_EQ(kStatusOk, ApiTableRecordGetName(KindCast<ApiTableRecord>(object), &name));
        std::string result = name ? name : "";
        MemFree(name);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return result;
    }
    // The ids of the entries go to entries_, which the tests index in the order of the keys given:
    // entries_[0] belongs to the first key.
    ObjectId Dictionary(const char* key, const std::vector<const char*>& entries) {
        return AddDictionary(key, entries, &entries_);
    }
    // The entity name of a dictionary-walk result.
    static ObjectId NameIn(const TypedValueNode* list) {
        // A missing list and a list that does not start with an entity name both give null, which
        // is how the walk tests recognise the end of a dictionary.
        if (!list || list->item.code != -1) return kNullObjectId;
        std::uint32_t id = 0;
        std::memcpy(&id, list->item.value.bytes, 4);
        return id;
    }
    std::vector<ObjectId> entries_;
    // The hook that was in place before SetUp, kept only to be restored in TearDown.
    ViewBlockInitHook viewBlockInit_ = nullptr;
};

// ---- Round trip ---------------------------------------------------------------------------------------------

TEST_F(ObjectListsTest, EveryObjectAndRecordClassGoesToAListAndBackUnchanged) {
    struct Case {
        const char* what;
        ObjectId id;
    };
    ApiDictionary* root = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseImplOf(first_)->OpenRootDictionary(&root, kOpenForRead));
    ObjectId styles = kNullObjectId;
    ObjectId groups = kNullObjectId;
    // The status of these lookups is not looked at. A key that is not found leaves the id null,
    // and the check at the top of the loop then fails with the name of the case.
    ApiDictionaryGetIdAt(root, kMlineStyleDictionaryKey, &styles);
    ApiDictionaryGetIdAt(root, kSecondDictionaryKey, &groups);
    ObjectId rootId = kNullObjectId;
    DbObjectGetId(root, &rootId);
    ASSERT_EQ(kStatusOk, ObjectClose(root));
    ObjectId standardStyle = kNullObjectId;
    ApiDictionary* styleDictionary = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsDictionary(&styleDictionary, styles, kOpenForRead, 0));
    ApiDictionaryGetIdAt(styleDictionary, kDefaultMlineStyleName, &standardStyle);
    ASSERT_EQ(kStatusOk, ObjectClose(styleDictionary));

    const std::vector<Case> cases = {
        {"layer", Add<ApiLayerRecord>(kRecordKindLayer, "WALLS")},
        {"text style", Add<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES")},
        {"linetype", Add<ApiLinetypeRecord>(kRecordKindLinetype, "DASHED")},
        {"application id", Add<ApiAppIdRecord>(kRecordKindAppId, "MYAPP")},
        {"dimension style", Add<ApiDimStyleRecord>(kRecordKindDimStyle, "DIMS")},
        {"viewport record", Add<ApiViewportRecord>(kRecordKindViewport, "VP1")},
        {"block record", Add<ApiBlockRecord>(kRecordKindBlock, "PARTS")},
        {"standard layer", IdOf(kRecordKindLayer, kLayerBaseName)},
        {"line", Line(3.0)},
        {"paper-space line", Line(4.0, 1)},
        {"polyline", Polyline({1.0, 2.0})},
        {"root dictionary", rootId},
        {"dictionary", styles},
        {"group dictionary", groups},
        {"multiline style", standardStyle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(kNullObjectId, c.id);
        ListHolder first(ObjectEntityToList(c.id, 0, nullptr, 1));
        ASSERT_NE(nullptr, first.list);
        // The first node must be the entity name (-1), and it must lead back to the object asked
        // for; ObjectEntityModifyFromList has no other argument to find its object by.
        EXPECT_EQ(NameIn(first.list), c.id);
        // The list goes back without any edit. Zero means success here, and the error number is
        // printed only if the call fails.
        ASSERT_EQ(0, ObjectEntityModifyFromList(first.list)) << ProgramErrorNumber;
        EXPECT_EQ(0, ProgramErrorNumber);
        // Read again from the object, not reused, so the comparison shows what the change really
        // left behind. Handles and entity name are compared too, as nothing is skipped.
        ListHolder second(ObjectEntityToList(c.id, 0, nullptr, 1));
        EXPECT_EQ(Shown(first.list), Shown(second.list));
    }
}

// One list serves both paths for each record class: it is renamed and written back to its own
// record, then renamed again and used to make a second record in the same table.
TEST_F(ObjectListsTest, RecordsChangedAndMadeFromTheirListsComeBackEqual) {
    struct Case {
        const char* what;
        int kind;
        ObjectId id;
    };
    const std::vector<Case> cases = {
        {"layer", kRecordKindLayer, Add<ApiLayerRecord>(kRecordKindLayer, "WALLS")},
        {"text style", kRecordKindTextStyle, Add<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES")},
        {"linetype", kRecordKindLinetype, Add<ApiLinetypeRecord>(kRecordKindLinetype, "DASHED")},
        {"application id", kRecordKindAppId, Add<ApiAppIdRecord>(kRecordKindAppId, "MYAPP")},
        {"dimension style", kRecordKindDimStyle, Add<ApiDimStyleRecord>(kRecordKindDimStyle, "DIMS")},
        {"viewport record", kRecordKindViewport, Add<ApiViewportRecord>(kRecordKindViewport, "VP1")},
        {"block record", kRecordKindBlock, Add<ApiBlockRecord>(kRecordKindBlock, "PARTS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListHolder list(ObjectEntityToList(c.id, 0, nullptr, 1));
        ASSERT_NE(nullptr, list.list);
        // Changed: a new name.
        SetText(list.list, 2, "RENAMED");
        ASSERT_EQ(0, ObjectEntityModifyFromList(list.list)) << ProgramErrorNumber;
        EXPECT_EQ("RENAMED", NameOf(c.id));
        ListHolder changed(ObjectEntityToList(c.id, 0, nullptr, 1));
        // The edited list is the expected result: the new name must have arrived and everything
        // else must have stayed.
        EXPECT_EQ(Shown(list.list), Shown(changed.list));

        // Made: a copy under another name, without the entity name and the handle.
        SetText(list.list, 2, "COPY");
        // The handle belongs to the record already in the drawing. It is looked for under two
        // codes because dimension styles carry it under 105 and the other records under 5.
        Remove(&list.list, 5);
        Remove(&list.list, 105);
        // Making reports success with 1, whereas ObjectEntityModifyFromList reports it with 0.
        // Mixing up the two turns a check round.
        ASSERT_EQ(1, ObjectEntityMakeFromList(list.list)) << ProgramErrorNumber;
        const ObjectId made = IdOf(c.kind, "COPY");
        ASSERT_NE(kNullObjectId, made);
        ListHolder back(ObjectEntityToList(made, 0, nullptr, 1));
        // The entity name and the handles identify one particular record, and 360 refers to an
        // object that a record owns, so these cannot be expected to agree between the original and
        // its copy. All other items must.
        EXPECT_EQ(Shown(list.list, {-1, 5, 105, 360}), Shown(back.list, {-1, 5, 105, 360}));
    }
}

// ---- Changes refused ----------------------------------------------------------------------------------------

TEST_F(ObjectListsTest, ModifyInputsAgainstTheProgramErrorNumber) {
    const ObjectId continuous = IdOf(kRecordKindLinetype, kLinetypeContinuousName);
    const ObjectId layer0 = IdOf(kRecordKindLayer, kLayerBaseName);
    const ObjectId walls = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    const ObjectId appId = IdOf(kRecordKindAppId, kProgramAppIdName);
    ASSERT_NE(kNullObjectId, continuous);
    ASSERT_NE(kNullObjectId, appId);

    struct Case {
        const char* what;
        ObjectId id;
        // Takes the address of the list so that a case may remove the head as well. The lambdas
        // capture nothing, which lets them be stored as plain function pointers.
        void (*change)(TypedValueNode** list);
        int result;
        int error;
        bool changed;  // the object's list differs afterwards
    };
    const Case cases[] = {
        {"protected kind 0 (a special linetype) refuses any change", continuous,
         [](TypedValueNode** l) { SetText(*l, 3, "other"); }, 1, kProgramErrorProtected, false},
        {"protected kind 0 (our application id)", appId, [](TypedValueNode** l) { AppendShort(*l, 70, 0); }, 1,
         kProgramErrorProtected, false},
        {"protected kind 1: a change but the name succeeds", layer0,
         [](TypedValueNode** l) { FindNode(*l, 62)->item.value.int16 = 5; }, 0, 0, true},
        {"protected kind 1: renamed fails with 0", layer0, [](TypedValueNode** l) { SetText(*l, 2, "ZERO"); }, 1, 0,
         false},
        {"another handle: 33", walls, [](TypedValueNode** l) { SetText(*l, 5, "FFFF"); }, 1,
         kProgramErrorOtherHandle, false},
        {"no handle item: accepted", walls,
         [](TypedValueNode** l) {
             // Without the handle item nothing is compared against the object's handle, and the
             // object is found by its entity name. The colour is changed too, so that the case can
             // prove the list was really applied.
             Remove(l, 5);
             FindNode(*l, 62)->item.value.int16 = 4;
         },
         0, 0, true},
        {"a record that fails its validation (a linetype not in the drawing): abandoned", walls,
         [](TypedValueNode** l) { SetText(*l, 6, "NOSUCH"); }, 1,
         kProgramErrorStatusBase + kStatusLayerLinetypeNotFound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case because the cases build on one another: the colour written to
        // WALLS by one case is still there when the next one runs.
        ListHolder before(ObjectEntityToList(c.id, 0, nullptr, 1));
        ListHolder list(ObjectEntityToList(c.id, 0, nullptr, 1));
        ASSERT_NE(nullptr, list.list);
        c.change(&list.list);
        // A value that no case expects. A case that expects 0 therefore shows that the call
        // cleared the number, and did not merely leave it alone.
        ProgramErrorNumber = 77;
        EXPECT_EQ(c.result, ObjectEntityModifyFromList(list.list));
        EXPECT_EQ(c.error, ProgramErrorNumber);
        ListHolder after(ObjectEntityToList(c.id, 0, nullptr, 1));
        // Checks the object itself and not just the result: a refused change must leave no part of
        // the list behind in the record.
        EXPECT_EQ(c.changed, Shown(before.list) != Shown(after.list));
    }

    // No list; a special drawing mode; a forged entity name (no number of its own).
    EXPECT_EQ(1, ObjectEntityModifyFromList(nullptr));
    EXPECT_EQ(kProgramErrorNoList, ProgramErrorNumber);
    ListHolder list(ObjectEntityToList(walls, 0, nullptr, 1));
    ObjectListHooks hooks;
    hooks.drawModeFlags = [] { return 1; };
    ObjectListHooksInstall(hooks);
    EXPECT_EQ(1, ObjectEntityModifyFromList(list.list));
    EXPECT_EQ(kProgramErrorDrawMode, ProgramErrorNumber);
    // Taken out before the next case, or the drawing mode would refuse the call first and the
    // entity name would never be looked at.
    ObjectListHooksInstall({});
    // NameIn reads the id from bytes 0 to 3, so byte 4 lies behind it: the id stays right while
    // the name as a whole no longer is. The exclusive or changes the byte whatever it held.
    list.list->item.value.bytes[4] ^= 0x11;
    EXPECT_EQ(1, ObjectEntityModifyFromList(list.list));
    EXPECT_EQ(0, ProgramErrorNumber);
}

// Code 67 with the value 1 stands for paper space, and its absence for model space. Both
// directions are tried, and the result is read from the owner of the line rather than from its
// list.
TEST_F(ObjectListsTest, AnEntityMovesToTheSpaceItsListNames) {
    const ObjectId model = Line(1.0);
    const ObjectId paper = Line(2.0, 1);
    auto ownerOf = [](ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        ObjectId owner = kNullObjectId;
        ApiObjectGetOwnerId(object, &owner);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return owner;
    };
    ListHolder list(ObjectEntityToList(model, 0, nullptr, 1));
    // A model-space entity writes no 67 at all, so the node appended next is the only one in the
    // list.
    ASSERT_EQ(nullptr, FindNode(list.list, 67));
    AppendShort(list.list, 67, 1);
    ASSERT_EQ(0, ObjectEntityModifyFromList(list.list)) << ProgramErrorNumber;
    EXPECT_EQ(PaperSpaceId(), ownerOf(model));

    // A list without 67 names model space.
    list.Reset(ObjectEntityToList(paper, 0, nullptr, 1));
    // Makes sure there is something to remove; otherwise the second half could pass without having
    // tested the missing item.
    ASSERT_NE(nullptr, FindNode(list.list, 67));
    Remove(&list.list, 67);
    ASSERT_EQ(0, ObjectEntityModifyFromList(list.list)) << ProgramErrorNumber;
    EXPECT_EQ(ModelSpaceId(), ownerOf(paper));
}

// ---- Making ---------------------------------------------------------------------------------------------

TEST_F(ObjectListsTest, MakeInputsAgainstTheProgramErrorNumber) {
    const ObjectId walls = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    // Counted after WALLS was added. The refused attempts below are held against this number, so a
    // record slipping into the table is noticed.
    const int layers = CountOf(kRecordKindLayer);
    ListHolder layer(ObjectEntityToList(walls, 0, nullptr, 1));
    Remove(&layer.list, 5);

    // A record of that name exists: 1095, nothing added.
    ProgramErrorNumber = 0;
    EXPECT_EQ(0, ObjectEntityMakeFromList(layer.list));
    EXPECT_EQ(1095, ProgramErrorNumber);
    EXPECT_EQ(layers, CountOf(kRecordKindLayer));

    // Not its business: an entity's list, a list without type name.
    ListHolder line(ObjectEntityToList(Line(1.0), 0, nullptr, 1));
    EXPECT_EQ(0, ObjectEntityMakeFromList(line.list));
    // The case before left 1095, so the 0 shows that the number is cleared. A caller can tell
    // "this list is not a record" from a real failure, although both return 0.
    EXPECT_EQ(0, ProgramErrorNumber);
    EXPECT_EQ(0, ObjectEntityMakeFromList(nullptr));
    EXPECT_EQ(kProgramErrorNoList, ProgramErrorNumber);

    // A type name naming no table: 1015, the record deleted.
    SetText(layer.list, 2, "ELSEWHERE");
    ObjectListHooks hooks;
    hooks.tableForTypeName = [](const char*) -> LegacyTableHandle* { return nullptr; };
    ObjectListHooksInstall(hooks);
    // Counted after the new name was allocated and the hook set, so that the only blocks left to
    // account for are those of the call itself.
    const std::ptrdiff_t blocks = PoolCount(DefaultPoolInit());
    EXPECT_EQ(0, ObjectEntityMakeFromList(layer.list));
    // A failure reported as a database status reaches the caller as that status added to
    // kProgramErrorStatusBase.
    EXPECT_EQ(kProgramErrorStatusBase + kStatusNullArgument, ProgramErrorNumber);
    EXPECT_EQ(blocks, PoolCount(DefaultPoolInit())) << "the record made is deleted";
    // The default table lookup must be back before the next case, which should fail for its empty
    // name and not for a missing table.
    ObjectListHooksInstall({});
    EXPECT_EQ(kNullObjectId, IdOf(kRecordKindLayer, "ELSEWHERE"));

    // A nameless record is never added.
    SetText(layer.list, 2, "");
    EXPECT_EQ(0, ObjectEntityMakeFromList(layer.list));
    EXPECT_EQ(kProgramErrorStatusBase + kStatusInvalidName, ProgramErrorNumber);
    EXPECT_EQ(layers, CountOf(kRecordKindLayer));
}

TEST_F(ObjectListsTest, TheLastTypeNameOfAListChoosesTheRecord) {
    ListHolder list(ObjectEntityToList(Add<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES"), 0, nullptr, 1));
    ListHolder layer(ObjectEntityToList(Add<ApiLayerRecord>(kRecordKindLayer, "WALLS"), 0, nullptr, 1));
    // A text style's list headed by a layer's type name: the second type name makes a text style.
    Remove(&list.list, -1);
    Remove(&list.list, 5);
    SetText(list.list, 2, "SECOND");
    TypedValueNode* head = TypedValueFilerNodeAlloc(0);
    // Only borrowed from the layer's list. The text is copied into the new node, because each
    // holder frees the texts of its own list.
    const char* layerType = FindNode(layer.list, 0)->item.value.text;
    head->item.value.text = static_cast<char*>(MemAlloc(std::strlen(layerType) + 1));
    std::strcpy(head->item.value.text, layerType);
    head->next = list.list;
    // The holder takes over the new head, and with it the whole chain.
    list.list = head;
    ASSERT_EQ(1, ObjectEntityMakeFromList(list.list)) << ProgramErrorNumber;
    EXPECT_NE(kNullObjectId, IdOf(kRecordKindTextStyle, "SECOND"));
    // Looked up in both tables: had the first type name won, the record would sit among the
    // layers.
    EXPECT_EQ(kNullObjectId, IdOf(kRecordKindLayer, "SECOND"));
}

// ---- To list ----------------------------------------------------------------------------------------------

TEST_F(ObjectListsTest, ErasedObjectsGiveNoListAndForwardedNamesAreFollowed) {
    const ObjectId line = Line(1.0);
    Erase(line);
    EXPECT_EQ(nullptr, ObjectEntityToList(line, 0, nullptr, 1));
    EXPECT_EQ(nullptr, ObjectEntityToList(kNullObjectId, 0, nullptr, 1));
}

TEST_F(ObjectListsTest, ChannelModeWritesRecordsAndAFailureAnEmptyAnswer) {
    ChannelFilerHooksInstall();
    RequestChannel& channel = RequestChannelMain();
    ChannelReset(channel);
    const ObjectId walls = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    // With 0 as the last argument the answer goes into the request channel and the function
    // returns null even when it succeeds. Success must therefore be read from the channel's
    // records.
    EXPECT_EQ(nullptr, ObjectEntityToList(walls, 0, nullptr, 0));
    EXPECT_EQ(0x1000, ChannelRecordType(channel, 1)) << "record 1: the type name";
    // ChannelValueOffset turns a record index into a byte offset in the buffer. The text there is
    // read up to its terminating zero.
    EXPECT_EQ(std::string("WALLS"),
              std::string(reinterpret_cast<const char*>(channel.buffer + ChannelValueOffset(5))));

    ChannelReset(channel);
    // Record 0 gets a type other than 0 beforehand, so that finding 0 afterwards proves the failed
    // call emptied the answer.
    ChannelRecordTypeSet(channel, 0, 6);
    const ObjectId line = Line(1.0);
    Erase(line);
    EXPECT_EQ(nullptr, ObjectEntityToList(line, 0, nullptr, 0));
    EXPECT_EQ(0, ChannelRecordType(channel, 0));
}

TEST_F(ObjectListsTest, ExtendedDataOfTheApplicationsAskedForGoesIntoTheListAndBack) {
    // ExtDataHooksInstall changes hooks that the fixture does not look after, so the test keeps
    // the old ones and puts them back at its end.
    const DbObjectRootHooks rootBefore = DbObjectRootGetHooks();
    const ObjectReaderHooks readerBefore = ObjectReaderGetHooks();
    // Setting a hook returns the one before it, so this call both removes the content hook and
    // saves it.
    const ExtDataHasContentHook contentBefore = DbObjectSetExtDataContentHook(nullptr);
    ExtDataHooksInstall();
    const ObjectId walls = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    {
        ApiObject* object = nullptr;
        // Open for writing, since the extended data is stored in the object. It is closed again
        // within this block, before any list is made from it.
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, walls, kOpenForWrite, 0));
        // The holder frees this list at the end of the block, while the object goes on being used:
        // the items passed to DbObjectSetExtDataItems stay the test's property.
        ListHolder items(TypedValueFilerNodeAlloc(1001));
        // sizeof of a literal counts the terminating zero, giving 8 bytes here. The name copied in
        // below is kProgramAppIdName, which has to fit.
        items.list->item.value.text = static_cast<char*>(MemAlloc(sizeof "DRAFTER"));
        std::strcpy(items.list->item.value.text, kProgramAppIdName);
        // Item order matters: 1001 names the application, and the values after it, here a 1000
        // text, belong to that application.
        items.list->next = TypedValueFilerNodeAlloc(1000);
        items.list->next->item.value.text = static_cast<char*>(MemAlloc(sizeof "hello"));
        std::strcpy(items.list->next->item.value.text, "hello");
        ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(object), items.list));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    // An ApplicationSet holds a pointer and a size, so these two vectors must live as long as the
    // sets made from them. All bytes set asks for every application, all zero for none.
    std::vector<std::uint8_t> all(64, 0xFF), none(64, 0);
    const ApplicationSet every{all.data(), all.size()};
    const ApplicationSet nothing{none.data(), none.size()};
    ListHolder plain(ObjectEntityToList(walls, 0, &every, 1));
    EXPECT_EQ(nullptr, FindNode(plain.list, -3)) << "without withApplications no extended data";
    ListHolder unasked(ObjectEntityToList(walls, 1, &nothing, 1));
    EXPECT_EQ(nullptr, FindNode(unasked.list, -3));
    ListHolder with(ObjectEntityToList(walls, 1, &every, 1));
    // Fatal, because the lines below use the nodes of the extended data without checking for null.
    ASSERT_NE(nullptr, FindNode(with.list, -3));
    EXPECT_STREQ(kProgramAppIdName, FindNode(with.list, 1001)->item.value.text);
    EXPECT_STREQ("hello", FindNode(with.list, 1000)->item.value.text);

    // Changed in the list, changed in the object.
    SetText(with.list, 1000, "bye");
    ASSERT_EQ(0, ObjectEntityModifyFromList(with.list)) << ProgramErrorNumber;
    ListHolder back(ObjectEntityToList(walls, 1, &every, 1));
    // The extended data takes part in this comparison, as both lists were made with the
    // applications asked for.
    EXPECT_EQ(Shown(with.list), Shown(back.list));

    ObjectReaderSetHooks(readerBefore);
    DbObjectRootSetHooks(rootBefore);
    DbObjectSetExtDataContentHook(contentBefore);
}

TEST_F(ObjectListsTest, APaperSpaceViewportHasEveryViewportWriteItsStateFirst) {
    auto* viewport = new ApiViewport();
    auto* impl = static_cast<EntityViewportImpl*>(ObjectImpl(viewport));
    // Layer and linetype are set before the viewport joins the drawing, both to records that the
    // drawing already has.
    impl->SetLayerField(IdOf(kRecordKindLayer, kLayerBaseName));
    EntityStoreLinetype(impl, IdOf(kRecordKindLinetype, kLinetypeContinuousName));
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, DatabaseImplOf(first_)->AddObject(&id, viewport));
    // After AddObject the drawing owns the viewport, so it is closed here and not deleted.
    ASSERT_EQ(kStatusOk, ObjectClose(viewport));
    // Static so that a lambda without captures can reach it. It is set to 0 again separately
    // because the initialiser runs only once, even if the test is repeated.
    static int saves = 0;
    saves = 0;
    ObjectListHooks hooks;
    hooks.viewportsSaveAll = [] { ++saves; };
    ObjectListHooksInstall(hooks);
    ListHolder list(ObjectEntityToList(id, 0, nullptr, 1));
    ASSERT_NE(nullptr, list.list);
    EXPECT_EQ(1, saves);
    ListHolder line(ObjectEntityToList(Line(1.0), 0, nullptr, 1));
    EXPECT_EQ(1, saves) << "only the paper-space viewport asks";
}

// ---- Dictionaries --------------------------------------------------------------------------------------

TEST_F(ObjectListsTest, DictionaryWalkGoesOnAfterASearchAndStaysEmptyPastTheEnd) {
    const ObjectId dictionary = Dictionary("MYDICT", {"A", "B", "C"});
    TypedValueNode* result = nullptr;
    // Frees the result of the previous step and clears the pointer, so a null afterwards comes
    // from this step. The return value must be 1 on each step, including those past the end.
    auto next = [&](int rewind) {
        TypedValueFilerListFree(result);
        result = nullptr;
        EXPECT_EQ(1, DictionaryNextEntry(rewind, dictionary, &result));
        return NameIn(result);
    };
    EXPECT_EQ(entries_[0], next(1));
    EXPECT_EQ(entries_[1], next(0));

    // A search with setNext: the walk goes on after the entry found.
    TypedValueFilerListFree(result);
    result = nullptr;
    // The walk has already given A and B and would go on with C. The search for A moves it back to
    // just behind A, so the next step gives B a second time and C after that.
    ASSERT_EQ(1, DictionarySearchEntry(dictionary, "A", 1, &result));
    EXPECT_EQ(entries_[0], NameIn(result));
    EXPECT_EQ(entries_[1], next(0));
    EXPECT_EQ(entries_[2], next(0));
    // Past the end: 1 and an empty result, again and again; a rewind starts over.
    EXPECT_EQ(kNullObjectId, next(0));
    // The end is a result of 1 with no list, unlike a failure, which returns 0 and sets the error
    // number.
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(kNullObjectId, next(0));
    EXPECT_EQ(entries_[0], next(1));
    // The lambda frees only the result before the current one, so the last one has to be released
    // here.
    TypedValueFilerListFree(result);

    // Failures: no such key, not a dictionary.
    ProgramErrorNumber = 0;
    // The pointer still holds the address of the freed list. It is cleared because the failures
    // below are expected to leave it null.
    result = nullptr;
    EXPECT_EQ(0, DictionarySearchEntry(dictionary, "NONE", 0, &result));
    EXPECT_EQ(kProgramErrorUnreadable, ProgramErrorNumber);
    ProgramErrorNumber = 0;
    EXPECT_EQ(0, DictionaryNextEntry(1, Line(1.0), &result));
    EXPECT_EQ(kProgramErrorUnreadable, ProgramErrorNumber);
    EXPECT_EQ(nullptr, result);
    ApiDictionary* out = nullptr;
    EXPECT_EQ(kStatusWrongClass, ObjectOpenAsDictionary(&out, Line(2.0), kOpenForRead, 0));
    // A refused open hands out nothing, so there is nothing to close.
    EXPECT_EQ(nullptr, out);
}

TEST_F(ObjectListsTest, DictionaryServicesInChannelMode) {
    ChannelFilerHooksInstall();
    RequestChannel& channel = RequestChannelMain();
    const ObjectId dictionary = Dictionary("MYDICT", {"A"});
    ChannelReset(channel);
    // In channel mode the result pointer may be null, since the entry name is written to the
    // channel instead.
    ASSERT_EQ(1, DictionaryNextEntry(1, dictionary, nullptr));
    EXPECT_EQ(6, ChannelRecordType(channel, 0)) << "record 0: the entry's name";
    EXPECT_EQ(static_cast<std::int32_t>(entries_[0]), ChannelGet32(channel, ChannelValueOffset(0)));
    // Past the end: an empty answer.
    ChannelReset(channel);
    // The dictionary has the single entry A, already given by the first call, so this step is past
    // the end. It still counts as success, and only the record type 0 tells the caller that no
    // entry came.
    ASSERT_EQ(1, DictionaryNextEntry(0, dictionary, nullptr));
    EXPECT_EQ(0, ChannelRecordType(channel, 0));
    // A failure: op word 5.
    ChannelReset(channel);
    EXPECT_EQ(0, DictionarySearchEntry(dictionary, "NONE", 0, nullptr));
    EXPECT_EQ(kChannelOpServiceRefused, ChannelOpGet(channel));
}

// ---- The stream form -------------------------------------------------------------------------------------

TEST_F(ObjectListsTest, TheCurrentObjectEntitySavesTo21BytesAndAForgedTokenIsRefused) {
    const ObjectId dictionary = Dictionary("MYDICT", {"A"});
    // The current entity: an owned copy of a dictionary (an object entity).
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, dictionary, kOpenForRead, 0));
    // The clone is independent of the opened dictionary, which can therefore be closed while the
    // copy serves as the current object.
    ApiObject* object = DbObjectClone(ObjectImpl(opened));
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    ASSERT_NE(nullptr, object);
    CurrentObjectSet(object, 1);
    // CurrentObjectEntityStreamWrite writes only when the current entity is an object entity; the
    // last part of the test shows the refusal for another type code.
    ASSERT_EQ(kTypeCodeObjectEntity, EntityRecord().TypeCode);
    // Set to 1 so that the value can be recognised in the stream, at byte 19, and again after
    // reading back.
    EntityRecord().PaperSpace = 1;

    PagedFile* stream = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(1, CurrentObjectEntityStreamWrite(0, stream));
    EXPECT_EQ(21, StreamTell(stream));
    // The stream carries no object data, only a token. The object itself is kept in the array of
    // held objects until the stream is read, so a stream is of use only while that array lasts.
    EXPECT_EQ(1, ObjectArrayCount());
    // The checks below follow the layout: a fixed head in bytes 0 to 12, the token in 13 to 16,
    // the group code 67 at 17 and the paper-space value at 19.
    std::uint8_t bytes[21] = {};
    ASSERT_EQ(0, StreamSeek(stream, 0, 0));
    ASSERT_EQ(21u, StreamRead(bytes, 1, 21, stream));
    const std::uint8_t head[] = {0, 0, 6, 0, 'D', 'R', 'O', 'B', 'J', 'T', 0, 0x2F, 0x04};
    EXPECT_EQ(0, std::memcmp(head, bytes, sizeof head));
    EXPECT_EQ(1, bytes[13]) << "the token: the first held object";
    EXPECT_EQ(67, bytes[17]);
    EXPECT_EQ(1, bytes[19]);

    // Read back and made current: the held copy becomes the current object.
    ASSERT_EQ(0, StreamSeek(stream, 0, 0));
    // Cleared so that the 1 found after reading can have come only from the stream.
    EntityRecord().PaperSpace = 0;
    ASSERT_EQ(1, CurrentObjectEntityStreamRead(stream, 1));
    EXPECT_EQ(1, EntityRecord().PaperSpace);
    // Reading takes the object out of the array, so a token can be redeemed once.
    EXPECT_EQ(0, ObjectArrayCount());
    // The current object has another address than the one written, which shows that the array held
    // a copy and not the object itself.
    EXPECT_NE(object, EntityRecord().CurrentObject);

    // A forged token: refused, every held object released.
    ASSERT_EQ(0, StreamSeek(stream, 0, 0));
    // Two writes in a row put records at bytes 0 to 20 and 21 to 41 and hold two objects. Only the
    // first record's token is overwritten, yet the refusal must release both objects.
    ASSERT_EQ(1, CurrentObjectEntityStreamWrite(0, stream));
    ASSERT_EQ(1, CurrentObjectEntityStreamWrite(0, stream));
    EXPECT_EQ(2, ObjectArrayCount());
    // Byte 13 is where the four-byte token of the first record begins, right behind the 13 bytes
    // of the head.
    ASSERT_EQ(0, StreamSeek(stream, 13, 0));
    const std::uint8_t forged[4] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(4u, StreamWrite(forged, 1, 4, stream));
    ASSERT_EQ(0, StreamSeek(stream, 0, 0));
    EXPECT_EQ(0, CurrentObjectEntityStreamRead(stream, 1));
    EXPECT_EQ(0, ObjectArrayCount());
    StreamClose(stream);

    // No object entity: nothing held, nothing written.
    IgnoreResult(CurrentObjectRelease());
    // The type code alone is changed to that of a line. The call must return 0 before it needs a
    // stream, which is why null can be passed.
    EntityRecord().TypeCode = kTypeCodeLine;
    EXPECT_EQ(0, CurrentObjectEntityStreamWrite(0, nullptr));
}

// ---- Protected records ----------------------------------------------------------------------------------

TEST_F(ObjectListsTest, AKindOneRecordMayChangeButNotBeRenamed) {
    // This record is never added to a drawing, so the test owns it and deletes it at the end.
    auto* record = new ApiTextStyleRecord();
    ASSERT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(kDefaultTextStyleName));
    ProtectedRecordResult result{};
    // Must come before ProtectedRecordRenamed, which judges the record against what this check put
    // into result. The same result gives 0 while the name is unchanged and non-zero once it is
    // another.
    ProtectedRecordCheck(&result, record);
    EXPECT_EQ(2, result.row);
    EXPECT_EQ(0, result.protectedFlag) << "kind 1: may be changed";
    EXPECT_EQ(0, ProtectedRecordRenamed(&result, record));
    ASSERT_EQ(kStatusOk, TableRecordImplOf(record)->SetName("NOTES"));
    EXPECT_NE(0, ProtectedRecordRenamed(&result, record));
    ProtectedRecordResultFree(&result);
    delete record;
}

// A row applies only when both the class and the name match: a layer that bears the name of the
// continuous linetype finds no row. Having a row does not by itself set protectedFlag, as model
// space and layer 0 show.
TEST_F(ObjectListsTest, ProtectionRowsByClassAndName) {
    struct Case {
        const char* what;
        ObjectId id;
        int protectedFlag;
        // Index of the protection row that matched, or -1 when none did.
        int row;
    };
    const Case cases[] = {
        {"model space", IdOf(kRecordKindBlock, kBlockModelSpaceName), 0, 0},
        {"layer 0", IdOf(kRecordKindLayer, kLayerBaseName), 0, 1},
        {"by-block linetype", IdOf(kRecordKindLinetype, kLinetypeByBlockName), 1, 4},
        {"another layer", Add<ApiLayerRecord>(kRecordKindLayer, "WALLS"), 0, -1},
        {"a layer named like a linetype row", Add<ApiLayerRecord>(kRecordKindLayer, kLinetypeContinuousName), 0, -1},
        {"an entity", Line(1.0), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(kNullObjectId, c.id);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, c.id, kOpenForRead, 0));
        ProtectedRecordResult result{};
        ProtectedRecordCheck(&result, object);
        EXPECT_EQ(c.protectedFlag, result.protectedFlag);
        EXPECT_EQ(c.row, result.row);
        // Nothing was renamed since the check, so the answer must be 0 for the objects without a
        // row as well.
        EXPECT_EQ(0, ProtectedRecordRenamed(&result, object));
        // Each pass has its own result, so it is released within the pass.
        ProtectedRecordResultFree(&result);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

}  // namespace
}  // namespace drafter
