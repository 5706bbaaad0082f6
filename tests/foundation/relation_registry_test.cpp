// Typed maps and dictionaries, IntValue, NamedItem and the relation registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/char_class.h"
#include "foundation/dictionary.h"
#include "foundation/list_map.h"
#include "foundation/named_item.h"
#include "foundation/registry_names.h"
#include "foundation/relation_registry.h"
#include "foundation/service_registry.h"
#include "foundation/typed_collections.h"
#include "registry_test_support.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

using registry_test::StartedRegistry;

using TypedMapTest = StartedRegistry;
using TypedDictionaryTest = StartedRegistry;
using IntValueTest = StartedRegistry;
using NamedItemTest = StartedRegistry;

// ---- TypedMap -------------------------------------------------------------------------------------

TEST_F(TypedMapTest, NullValueIsNotStored) {
    // The two zeros make the map own neither keys nor values, so the stack objects below can be
    // stored in it.
    TypedMap map(0, 0, TextStringClassDesc(), IntValueClassDesc());
    TextString key("k");
    IntValue one(1);
    EXPECT_EQ(nullptr, map.Set(&key, nullptr));
    EXPECT_EQ(0u, map.Count());
    // A new pair also answers null, as there is no earlier value to give back. The result alone
    // therefore does not tell a stored value from a refused one, and the test looks at Count and
    // Find instead.
    EXPECT_EQ(nullptr, map.Set(&key, &one));
    // The free function follows the same rule as the method, here with a key that already has a
    // value.
    EXPECT_EQ(nullptr, TypedMapSet(&map, &key, nullptr));
    EXPECT_EQ(&one, map.Find(&key));  // the pair keeps its value
    EXPECT_EQ(1u, map.Count());
}

TEST_F(TypedMapTest, ClassChecksFollowTheDescriptors) {
    TypedMap map(0, 0, TextStringClassDesc(), IntValueClassDesc());
    TextString text("t");
    NamedItem named("n");
    IntValue value(1);
    ListMap other;
    struct Case {
        const ObjectBase* object;
        int key;
        int value;
    };
    // Each row gives the expected answers as key and as value. The NamedItem passes as a key
    // because its class is a kind of the text class, while null passes neither check.
    const Case cases[] = {{&text, 1, 0}, {&named, 1, 0}, {&value, 0, 1}, {&other, 0, 0}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.key, map.CheckKey(c.object));
        EXPECT_EQ(c.value, map.CheckValue(c.object));
    }
    TypedMap any;  // no classes: everything passes
    EXPECT_EQ(1, any.CheckKey(&other));
    EXPECT_EQ(1, any.CheckValue(&value));
}

TEST_F(TypedMapTest, EqualsNeedsEqualClassesAndCloneKeepsThem) {
    // Both flags are 1 here, so the map deletes its keys and values and they must come from new.
    TypedMap map(1, 1, TextStringClassDesc(), IntValueClassDesc());
    map.Set(new TextString("a"), new IntValue(1));
    map.Set(new TextString("b"), new IntValue(2));
    ObjectBase* copy = map.Clone();
    TypedMap* typedCopy = KindCast<TypedMap>(copy);
    ASSERT_NE(nullptr, typedCopy);
    EXPECT_EQ(TextStringClassDesc(), typedCopy->KeyClass());
    EXPECT_EQ(IntValueClassDesc(), typedCopy->ValueClass());
    EXPECT_EQ(1, map.Equals(copy));
    // The owned values were cloned, not shared.
    TextString a("a");
    // The lookup uses a fresh TextString, so keys are matched by content and not by address. The
    // two maps are equal although the values they hold are different objects.
    EXPECT_NE(map.Find(&a), typedCopy->Find(&a));
    // The copy goes first and the original is used again below, so deleting the copy must not
    // touch the pairs of the original.
    delete copy;

    // The same pairs are offered as in the first map, but under another value class, and Equals
    // has to answer 0.
    TypedMap otherClasses(1, 1, TextStringClassDesc(), TextStringClassDesc());
    otherClasses.Set(new TextString("a"), new IntValue(1));
    otherClasses.Set(new TextString("b"), new IntValue(2));
    EXPECT_EQ(0, map.Equals(&otherClasses));
    ListMap plain(1, 1);
    // A ListMap that is no TypedMap has no classes to compare and is never equal to one.
    EXPECT_EQ(0, map.Equals(&plain));
}

// ---- TypedDictionary ------------------------------------------------------------------------------

TEST_F(TypedDictionaryTest, RefusesNullValuesAndChecksItsClass) {
    TypedDictionary dictionary(IntValueClassDesc());
    EXPECT_EQ(0, dictionary.IsIndexed());
    EXPECT_EQ(0, dictionary.IsOwning());
    IntValue one(1);
    IntValue two(2);
    TextString text("x");
    // Positions count from 1: this first entry is the one that ValueAt(1) answers below.
    dictionary.AddText("one", &one, nullptr);
    EXPECT_EQ(nullptr, dictionary.SetValueAt(1, nullptr));
    EXPECT_EQ(&one, dictionary.ValueAt(1));
    // Replacing a value hands back the old one. The dictionary does not own its values, so the old
    // one stays with the caller.
    EXPECT_EQ(&one, TypedDictionarySetValueAt(&dictionary, 1, &two));
    EXPECT_EQ(&two, dictionary.ValueAt(1));
    EXPECT_EQ(1, dictionary.Check(&one));
    // Check looks at the class of an object, not at whether the object is in the dictionary.
    EXPECT_EQ(0, dictionary.Check(&text));
}

TEST_F(TypedDictionaryTest, EqualsComparesElementClassesFirst) {
    IntValue one(1);
    TypedDictionary a(IntValueClassDesc());
    TypedDictionary b(IntValueClassDesc());
    TypedDictionary c(TextStringClassDesc());
    Dictionary plain;
    // All four dictionaries get the same key and the same object, so a difference in Equals can
    // only come from the dictionary's type or element class. The casts give the braced list a
    // single element type.
    for (Dictionary* d :
         {static_cast<Dictionary*>(&a), static_cast<Dictionary*>(&b), static_cast<Dictionary*>(&c), &plain})
        d->AddText("one", &one, nullptr);
    EXPECT_EQ(1, a.Equals(&b));
    EXPECT_EQ(0, a.Equals(&c));
    EXPECT_EQ(0, a.Equals(&plain));
    ObjectBase* copy = a.Clone();
    // The copy must be a typed dictionary again; a plain one would fail the Equals that follows.
    EXPECT_EQ(TypedDictionaryClassDesc(), copy->ClassDesc());
    EXPECT_EQ(1, a.Equals(copy));
    delete copy;
}

// ---- IntValue -------------------------------------------------------------------------------------

TEST_F(IntValueTest, EqualsAndDuplicateKeepTheNumber) {
    IntValue seven(7);
    IntValue alsoSeven(7);
    IntValue eight(8);
    TextString text("7");
    EXPECT_EQ(1, seven.Equals(&alsoSeven));
    EXPECT_EQ(0, seven.Equals(&eight));
    // The text reads the same as the number, but an object of another class is never equal.
    EXPECT_EQ(0, seven.Equals(&text));
    ObjectBase* copy = seven.Clone();  // through the class's factory
    ASSERT_NE(nullptr, copy);
    // The factory's default instance holds 0, so reading 7 here shows that Clone carried the
    // number over after making the object.
    EXPECT_EQ(7, KindCast<IntValue>(copy)->Get());
    delete copy;
}

// ---- Pair -----------------------------------------------------------------------------------------

TEST_F(IntValueTest, PairDumpPrintsTheFirstAsANumberAndTheSecondItself) {
    IntValue first(1);
    IntValue second(2);
    char address[32];
    // The address differs from run to run, so the expected line is built from it: 16 upper-case
    // hexadecimal digits with leading zeros. With the terminator that takes 17 of the 32 bytes.
    const auto bits = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&first));
    std::snprintf(address, sizeof address, "%016llX", bits);
    struct Case {
        Pair pair;
        std::string expected;
    };
    // The first row ends in two newlines and the null row in one. A null first member still prints
    // as 16 zeros.
    const Case cases[] = {
        {{&first, &second}, std::string("Pair: ") + address + ", IntValue 2\n\n"},
        {{nullptr, nullptr}, "Pair: 0000000000000000, (null)\n"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that the output of one case does not run into the next.
        ConsoleCapture capture;
        PairDump(&c.pair);
        EXPECT_EQ(c.expected, capture.Text());
    }
}

// ---- NamedItem ------------------------------------------------------------------------------------

TEST_F(NamedItemTest, EqualsIsCaseBlindForSingleByteLetters) {
    struct Case {
        const char* a;
        const char* b;
        int equal;
    };
    const Case cases[] = {{"Layer", "LAYER", 1}, {"abc", "abd", 0},  {"", "", 1},
                          {"a b", "A B", 1},     {"abc", "abcd", 0}, {"x_1", "X_1", 1}};
    for (const Case& c : cases) {
        NamedItem a(c.a);
        NamedItem b(c.b);
        EXPECT_EQ(c.equal, a.Equals(&b)) << c.a << " / " << c.b;
        // Swaps the operands and uses the free function, so that both the symmetry and the second
        // way in are checked.
        EXPECT_EQ(c.equal, NamedItemEquals(&b, &a)) << c.b << " / " << c.a;
    }
    NamedItem named("abc");
    TextString text("abc");
    EXPECT_EQ(0, named.Equals(&text));  // the other must be a NamedItem
}

TEST_F(NamedItemTest, DoubleBytePairsAreLeftAsTheyAre) {
    // Two settings are needed: 0x81 has to be marked as a lead byte, and the code page has to be
    // switched to the double-byte kind.
    ASSERT_EQ(0, CharClassSet(0x81, kCharLeadByte, 0x81, 0x81));
    ASSERT_EQ(kCodePageKindDoubleByte, CodePageSetKind(kCodePageKindDoubleByte));
    // The literal is split because a hexadecimal escape takes every hex digit that follows.
    // Written in one piece, the letter a would become part of the escape.
    NamedItem lower(
        "\x81"
        "a");
    NamedItem upper(
        "\x81"
        "A");
    NamedItem plainLower("za");
    NamedItem plainUpper("ZA");
    // The bytes are 81 61 against 81 41. After a lead byte the 61 stays as it is, so the names
    // differ, while "za" and "ZA" have no lead byte and still match.
    EXPECT_EQ(0, lower.Equals(&upper));  // the trail byte is not upper-cased
    EXPECT_EQ(1, plainLower.Equals(&plainUpper));
    // The character table is shared by the whole process and has to be reset for later tests.
    // Afterwards 0x81 is an ordinary byte, so 61 is folded to 41 and the same two names become
    // equal.
    CharClassResetDefault();
    EXPECT_EQ(1, lower.Equals(&upper));
}

TEST_F(NamedItemTest, TextOperationsForwardToTheInnerName) {
    NamedItem item("Door");
    EXPECT_STREQ("Door", item.Text());
    EXPECT_EQ(4u, item.Length());
    TextString more("Frame");
    item.Append(&more);
    // Reading through Inner shows that Append changed the inner name itself and not a copy of it.
    EXPECT_STREQ("DoorFrame", item.Inner()->Text());
    NamedItem copy(item);
    // A copy gets an inner name of its own, so appending to one item cannot change the other.
    EXPECT_NE(copy.Inner(), item.Inner());
    EXPECT_STREQ("DoorFrame", copy.Text());
    NamedItem unnamed;
    EXPECT_STREQ(kNamedItemDefaultName, unnamed.Text());
    // As a TextString it compares by its name.
    TextString same("doorframe");
    // The comparison is not the same both ways: a TextString accepts a NamedItem, which is a kind
    // of text, but a NamedItem refuses a plain TextString.
    EXPECT_EQ(1, same.Equals(&item));
    NamedItemInterface* made = NamedItemMake("Window");
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(NamedItemClassDesc(), made->ClassDesc());
    EXPECT_STREQ("Window", made->Text());
    delete made;
}

// ---- RelationRegistry -----------------------------------------------------------------------------

class RelationRegistryTest : public StartedRegistry {
protected:
    void SetUp() override {
        // Has to come first: the relation registry exists only after the fixture has started the
        // service registry and its families.
        StartedRegistry::SetUp();
        registry_ = RelationRegistryGet();
        ASSERT_NE(nullptr, registry_);
    }
    // Each value in the list is a Pair whose first member is the group's name. The walk goes
    // forward, so the result starts with the front group.
    std::vector<std::string> GroupOrder(LinkedList* list) const {
        std::vector<std::string> out;
        for (ListIter it(list, 1); it.Valid(); it.Next())
            out.push_back(static_cast<TextString*>(KindCast<Pair>(it.Value())->First())->Text());
        return out;
    }
    // Borrowed from the service registry; the fixture's shut-down disposes of it, so the tests
    // must not delete it.
    RelationRegistry* registry_ = nullptr;
};

TEST_F(RelationRegistryTest, RegisteredRelationsAreFoundByEitherName) {
    EXPECT_EQ(0, RelationRegister(registry_, "Doors", "Door", "Frame", 3, 42));
    RelationRecord* byFirst = RelationLookupFirst(registry_, "DOOR");
    ASSERT_NE(nullptr, byFirst);
    // Both lists lead to one shared record, not to two copies.
    EXPECT_EQ(byFirst, RelationLookupSecond(registry_, "frame"));
    EXPECT_EQ(42, byFirst->Value());
    // The flags were given as 3, binary 11, so bit 0 reads as 1.
    EXPECT_EQ(1, byFirst->Flag());  // bit 0 of the flags
    EXPECT_STREQ("Door", RelationRecordFirstName(byFirst)->Text());
    EXPECT_STREQ("Frame", RelationRecordSecondName(byFirst)->Text());
    EXPECT_EQ(nullptr, RelationLookupFirst(registry_, "Frame"));  // list A is keyed by first names
    EXPECT_EQ(nullptr, RelationLookupSecond(registry_, "Door"));
}

TEST_F(RelationRegistryTest, NamesAlreadyInTheGroupAreRefused) {
    struct Case {
        const char* group;
        const char* first;
        const char* second;
        int result;
    };
    // The rows build on each other. "A" clashes with the first name a, and "B" with the second
    // name b, both giving 23. The refused d is free again for the fourth row. G2 may reuse a and b
    // because names are unique per group only, and "g1" is the same group as G1.
    const Case cases[] = {
        {"G1", "a", "b", 0}, {"G1", "A", "c", 23}, {"G1", "d", "B", 23}, {"G1", "d", "e", 0},
        {"G2", "a", "b", 0}, {"g1", "a", "x", 23}, {"G2", "f", "e", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, registry_->Register(c.group, c.first, c.second, 0, 1))
            << c.group << " " << c.first << " " << c.second;
    }
    // A refused registration left nothing behind.
    EXPECT_EQ(nullptr, RelationLookupSecond(registry_, "c"));
    EXPECT_EQ(nullptr, RelationLookupFirst(registry_, "g1"));
}

TEST_F(RelationRegistryTest, NamesThatDifferOnlyInADoubleByteTrailAreTwoRelations) {
    // The trail byte of a double-byte character is not upper-cased: "\x81" "a" and "\x81" "A" are two
    // names, and each relation must stay reachable under both of its names.
    ASSERT_EQ(0, CharClassSet(0x81, kCharLeadByte, 0x81, 0x81));
    ASSERT_EQ(kCodePageKindDoubleByte, CodePageSetKind(kCodePageKindDoubleByte));
    EXPECT_EQ(0, registry_->Register("G", "\x81" "a", "x", 0, 1));
    EXPECT_EQ(0, registry_->Register("G", "\x81" "A", "y", 0, 2));
    RelationRecord* lower = RelationLookupFirst(registry_, "\x81" "a");
    RelationRecord* upper = RelationLookupFirst(registry_, "\x81" "A");
    ASSERT_NE(nullptr, lower);
    ASSERT_NE(nullptr, upper);
    // The values 1 and 2 tell the two records apart, which shows that the second registration did
    // not replace the first.
    EXPECT_EQ(1, lower->Value());
    EXPECT_EQ(2, upper->Value());
    EXPECT_EQ(lower, RelationLookupSecond(registry_, "x"));
    EXPECT_EQ(upper, RelationLookupSecond(registry_, "y"));
    // Removal has to follow the same comparison as the lookup: only the record with the lower-case
    // trail goes, from both lists, and its neighbour stays.
    EXPECT_EQ(0, RelationRemove(registry_, "G", "\x81" "a"));
    EXPECT_EQ(nullptr, RelationLookupSecond(registry_, "x"));
    EXPECT_EQ(upper, RelationLookupSecond(registry_, "y"));
    CharClassResetDefault();
}

TEST_F(RelationRegistryTest, SelectMovesAGroupToTheFrontOfBothLists) {
    for (const char* group : {"One", "Two", "Three"}) registry_->Register(group, group, group, 0, 0);
    // Each new group is put at the front, so the order is the reverse of registration.
    const std::vector<std::string> order = {"Three", "Two", "One"};
    EXPECT_EQ(order, GroupOrder(registry_->ListA()));
    EXPECT_EQ(order, GroupOrder(registry_->ListB()));
    // 22 reports an unknown group, and the order must be left as it was.
    EXPECT_EQ(22, RelationGroupSelect(registry_, "Four"));
    EXPECT_EQ(order, GroupOrder(registry_->ListA()));
    EXPECT_EQ(0, RelationGroupSelect(registry_, "ONE"));
    // The chosen group is taken out and put in front while the others keep their order. Swapping
    // it with the front group would give One, Two, Three instead.
    const std::vector<std::string> selected = {"One", "Three", "Two"};
    EXPECT_EQ(selected, GroupOrder(registry_->ListA()));
    EXPECT_EQ(selected, GroupOrder(registry_->ListB()));
    // The front group alone, or every group.
    EXPECT_NE(nullptr, registry_->Lookup("One", 1, 0));
    // With 0 as the last argument the search stops after the front group, which is now One. With 1
    // it goes on to the other groups.
    EXPECT_EQ(nullptr, registry_->Lookup("Two", 1, 0));
    EXPECT_NE(nullptr, registry_->Lookup("Two", 1, 1));
}

TEST_F(RelationRegistryTest, RemoveTakesTheRelationOutOfBothDictionaries) {
    registry_->Register("G", "a", "b", 0, 1);
    registry_->Register("G", "c", "d", 0, 2);
    registry_->Register("H", "e", "f", 0, 3);
    // The same code, 22, stands for an unknown group and for an unknown name in a known group.
    EXPECT_EQ(22, RelationRemove(registry_, "Nope", "a"));
    EXPECT_EQ(22, RelationRemove(registry_, "G", "zz"));
    // Group and name are both matched without regard to case, so this removes the relation a/b of
    // group G.
    EXPECT_EQ(0, RelationRemove(registry_, "g", "A"));
    EXPECT_EQ(nullptr, RelationLookupFirst(registry_, "a"));
    EXPECT_EQ(nullptr, RelationLookupSecond(registry_, "b"));
    ASSERT_NE(nullptr, RelationLookupSecond(registry_, "d"));
    EXPECT_EQ(2, RelationLookupSecond(registry_, "d")->Value());
    // The name can be registered again.
    EXPECT_EQ(0, registry_->Register("G", "a", "b", 0, 4));
    // The answer is the new record with 4. The old one with 1 would mean that the second
    // dictionary had kept it.
    EXPECT_EQ(4, RelationLookupSecond(registry_, "b")->Value());
    EXPECT_EQ(0, RelationGroupRemove(registry_, "G"));
    // The group itself is gone after the first call, so a second removal reports it as unknown.
    EXPECT_EQ(22, RelationGroupRemove(registry_, "G"));
    EXPECT_EQ(nullptr, RelationLookupFirst(registry_, "c"));
    EXPECT_NE(nullptr, RelationLookupFirst(registry_, "e"));
}

TEST_F(RelationRegistryTest, IteratorWalksEveryGroupFromTheFront) {
    registry_->Register("Empty", "x", "y", 0, 0);
    // Removing the last relation does not remove the group: it stays in the lists with nothing in
    // it, which the end of this test relies on.
    RelationRemove(registry_, "Empty", "x");
    registry_->Register("Back", "a", "b", 0, 1);
    registry_->Register("Back", "c", "d", 0, 2);
    registry_->Register("Front", "e", "f", 0, 3);
    RelationGroupSelect(registry_, "Empty");  // an empty group at the front is passed over
    std::vector<std::string> seen;
    RelationIter it(registry_);
    while (RelationIterValid(&it)) {
        // Read before the call to RelationIterNext, which moves the iterator on, possibly into
        // another group.
        const std::string group = RelationIterGroupName(&it)->Text();
        RelationRecord* r = RelationIterNext(&it);
        ASSERT_NE(nullptr, r);
        seen.push_back(group + ":" + std::to_string(r->Value()));
    }
    // Empty gives nothing. Front comes before Back because it was registered later, and within
    // Back the records keep their order of registration.
    EXPECT_EQ((std::vector<std::string>{"Front:3", "Back:1", "Back:2"}), seen);
    EXPECT_EQ(nullptr, RelationIterNext(&it));
    EXPECT_EQ(nullptr, RelationIterGroupName(&it));
    // This walk covers the groups themselves and does not pass over empty ones, so it starts at
    // Empty. The caller gets an iterator of its own and has to delete it.
    ListMapIter* groups = it.GroupPairs();
    ASSERT_NE(nullptr, groups);
    EXPECT_STREQ("Empty", static_cast<TextString*>(groups->Key())->Text());
    delete groups;
}

TEST(RelationRegistryAloneTest, WithoutItsServiceEntriesNothingIsMade) {
    RegistryInit();  // no services family: no relation entries
    RelationRegistry registry;
    Dictionary* a = nullptr;
    Dictionary* b = nullptr;
    // The failed call must leave both output pointers as they were, so that a caller cannot
    // mistake them for usable dictionaries.
    EXPECT_EQ(-1, registry.GroupFindOrCreate("G", &a, &b));
    EXPECT_EQ(nullptr, a);
    // Register passes the group failure on as kRelationNoMemory, and the counts below show that no
    // half-made group stays in either list.
    EXPECT_EQ(kRelationNoMemory, registry.Register("G", "a", "b", 0, 0));
    EXPECT_EQ(0u, registry.ListA()->Count());
    EXPECT_EQ(0u, registry.ListB()->Count());
    // The services family never ran, so there is no ServicesShutdown to call before this.
    RegistryShutdown();
}

}  // namespace
}  // namespace drafter
