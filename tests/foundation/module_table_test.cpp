// The module table, module records and items, and the registry listing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/char_class.h"
#include "foundation/console.h"
#include "foundation/dictionary.h"
#include "foundation/lists.h"
#include "foundation/message_file.h"
#include "foundation/module_table.h"
#include "foundation/path.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"
#include "foundation/typed_collections.h"
#include "registry_test_support.h"

namespace drafter {
namespace module_table_test {
namespace {

using registry_test::StartedRegistry;
using testing::ExitedWithCode;

// What the fake programming interfaces were asked, in order.
std::vector<std::string> g_calls;

// Answers 1 for each name but loaded.so. The loader goes on to the initialise hook only after a 1,
// which is why the expected log of the list test has a load line for loaded.so but no init or told
// line.
int FakeLoad(ModuleTable*, const char* name, int report) {
    g_calls.push_back(std::string("load ") + name + (report ? " loud" : " quiet"));
    return std::string(name) == "loaded.so" ? 0 : 1;
}
// Finding "good" at position 0 makes this a prefix test: good1.so and good.so answer 1, while
// bad.so answers 0, which the table follows with an unload.
int FakeInitialise(const char* name, int a, int b) {
    g_calls.push_back(std::string("init ") + name + " " + std::to_string(a) + " " + std::to_string(b));
    return std::string(name).rfind("good", 0) == 0 ? 1 : 0;
}
void FakeUnload(const char* name) {
    g_calls.push_back(std::string("unload ") + name);
}
void FakeNotify(const char* name, int argument) {
    g_calls.push_back(std::string("notify ") + name + " " + std::to_string(argument));
}
// Adding one makes the result differ from the argument, so a caller that sees 8 for 7 knows that
// the value went in and the answer came back.
int FakeProgramA(void*, int value) {
    return value + 1;
}

// The log line carries the module name but not which listener heard it, so two listeners leave
// identical lines and only their grouping can be checked.
class LogModuleListener : public ModuleListener {
public:
    void ModuleLoaded(const char* name) override { g_calls.push_back(std::string("told ") + name); }
};

// Must outlive each lookup, because SupportPathSetting returns a pointer into this string rather
// than a copy. Assigning a new path may invalidate pointers handed out before.
std::string g_supportPath;
const char* SupportPathSetting(const char* name) {
    return std::string(name) == "SupportPath" ? g_supportPath.c_str() : nullptr;
}

class ModuleTableTest : public StartedRegistry {
protected:
    // The base fixture is set up first and torn down last, so the table is fetched and the hooks
    // are swapped inside its lifetime.
    void SetUp() override {
        StartedRegistry::SetUp();
        g_calls.clear();
        ModuleTableHooks hooks;
        hooks.load = &FakeLoad;
        hooks.initialise = &FakeInitialise;
        hooks.unload = &FakeUnload;
        hooks.notify = &FakeNotify;
        hooks.programCallA = &FakeProgramA;
        // The hooks are process-wide. The set that was installed before comes back as the result
        // and is kept so that TearDown can restore it.
        previous_ = ModuleTableHooksSet(hooks);
        table_ = ModuleTableGet();
        ASSERT_NE(nullptr, table_);
    }
    void TearDown() override {
        ModuleTableHooksSet(previous_);
        SettingLookupSet(nullptr);
        // The files go first because rmdir removes a folder only when it is empty.
        for (const std::string& file : files_) std::remove(file.c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
        StartedRegistry::TearDown();
    }
    // A private folder with the given files; it becomes the support path.
    void MakeFolder(const std::vector<std::pair<std::string, std::string>>& files) {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/drafter-modules-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        for (const auto& [name, text] : files) {
            const std::string path = dir_ + "/" + name;
            std::FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_NE(nullptr, f);
            std::fputs(text.c_str(), f);
            std::fclose(f);
            // Noted once the file is written, so that TearDown deletes it and can then remove the
            // folder.
            files_.push_back(path);
        }
        g_supportPath = dir_;
        SettingLookupSet(&SupportPathSetting);
    }
    // Reads the list that hangs as the shared object on the loaded-modules entry and copies the
    // texts out, so the result stays valid if the list changes later. The cast of each item relies
    // on the list holding text strings.
    static std::vector<std::string> LoadedNames() {
        std::vector<std::string> out;
        ServiceEntry* entry = ServiceEntryFind(kModuleServicesDirectoryName, kLoadedModulesEntryName);
        auto* names = KindCast<ListCollection>(entry->SharedObject());
        for (ListCollectionIter it(names); it.Valid(); it.Next())
            out.push_back(static_cast<TextString*>(it.Current())->Text());
        return out;
    }

    ModuleTableHooks previous_;
    ModuleTable* table_ = nullptr;
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(ModuleTableTest, LoadListLoadsInitialisesAndTellsListeners) {
    // The list mixes line ends (\n, \r\n and a lone \r), a blank line and names padded with
    // spaces, and each name must still come out bare. The file missing.so is named but not created
    // in the folder, and the expected log has no load line for it.
    MakeFolder({{"startup.txt", "good1.so\nbad.so\r\n\nmissing.so\n  good2.so  \rloaded.so\n"},
                {"good1.so", ""},
                {"bad.so", ""},
                {"good2.so", ""},
                {"loaded.so", ""}});
    LogModuleListener first;
    LogModuleListener second;
    table_->AddListener(&first);
    table_->AddListener(&second);
    // The answer is 1 even though bad.so was refused and missing.so was not found, so it does not
    // mean that each listed module is in use.
    EXPECT_EQ(1, table_->LoadList("startup.txt"));
    const std::vector<std::string> expected = {
        "load good1.so quiet", "init good1.so 1 0",   "load bad.so quiet", "init bad.so 1 0",
        "unload bad.so",       "load good2.so quiet", "init good2.so 1 0", "load loaded.so quiet",
        "told good1.so",       "told good2.so",       "told good1.so",     "told good2.so"};
    // Listeners hear nothing until the whole list has been worked through: the first told line
    // follows the last load. The sequence good1, good2, good1, good2 shows that one listener gets
    // the full set of names before the next one is called.
    EXPECT_EQ(expected, g_calls);
    EXPECT_EQ((std::vector<std::string>{"good1.so", "good2.so"}), LoadedNames());
    // Both listeners live on the stack while the table holds their addresses, so they are taken
    // out before the test returns.
    table_->RemoveListener(&first);
    table_->RemoveListener(&second);
    EXPECT_EQ(0u, table_->Listeners()->Count());
}

TEST_F(ModuleTableTest, LoadListWithoutListFileDoesNothing) {
    // The folder exists and is the support path, but it is empty, so the lookup runs and finds no
    // list file. The startup call below meets the same empty folder.
    MakeFolder({});
    EXPECT_EQ(0, table_->LoadList("absent.txt"));
    EXPECT_EQ(0, table_->LoadList(nullptr));
    EXPECT_EQ(0, ModuleTableLoadAtStartup());
    EXPECT_TRUE(g_calls.empty());
}

// Adding zeta before alpha tells the two orders apart: sorted by key alpha comes first, by slot
// zeta does. The buffered object was there before either, so it leads the slot order and falls
// between them in key order.
TEST_F(ModuleTableTest, ForEachWalksInKeyOrderUnloadAllInSlotOrder) {
    // The module dictionary owns its records.
    table_->AddText("zeta", new ModuleRecord());
    table_->AddText("alpha", new ModuleRecord());
    EXPECT_EQ(0, ModuleManagerCall(ModuleCall::kForEach));
    // The foundation's buffered object sits in the same dictionary under its own name.
    EXPECT_EQ((std::vector<std::string>{"notify alpha 3",
                                        std::string("notify ") + kFoundationBufferedObjectName + " 3",
                                        "notify zeta 3"}),
              g_calls);
    g_calls.clear();
    ModuleManagerCall(ModuleCall::kUnloadAll);
    EXPECT_EQ((std::vector<std::string>{std::string("unload ") + kFoundationBufferedObjectName, "unload zeta",
                                        "unload alpha"}),
              g_calls);
    EXPECT_EQ(8, ModuleManagerCall(ModuleCall::kProgramA, nullptr, 7));
    EXPECT_EQ(0, ModuleManagerCall(ModuleCall::kProgramB, nullptr));  // no hook installed
}

// Without a name the record returns null and 0 and does not reach the initialise hook, so the log
// checked at the end holds just the one call made after the name was set.
TEST_F(ModuleTableTest, RecordCachesItsNameCopyAndAsksTheTable) {
    ModuleRecord* record = new ModuleRecord();
    EXPECT_EQ(nullptr, record->NameCopy());
    EXPECT_EQ(0, record->Ask(1, 0));
    record->name = new TextString("good.so");
    const char* copy = record->NameCopy();
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("good.so", copy);
    // Comparing the pointers, not the texts, proves that the second call returns the stored copy
    // instead of making another.
    EXPECT_EQ(copy, record->NameCopy());
    EXPECT_EQ(1, record->Ask(4, 5));
    EXPECT_EQ((std::vector<std::string>{"init good.so 4 5"}), g_calls);
    record->further = new IntValue(1);
    delete record;  // frees name, copy and the further object (ASan watches)
}

TEST_F(ModuleTableTest, ItemRegisterHandsARecordToTheHolder) {
    int module = 0;
    // The address of a local int serves as the module handle. It is only compared, to show that
    // the new record carries the handle its item was built with.
    PluginItem item(&module);
    EXPECT_EQ(1, ModuleItemRegister("Gizmo", &item));
    ASSERT_NE(nullptr, item.Record());
    EXPECT_EQ(&module, item.Record()->moduleHandle);
    EXPECT_EQ(&item, TypedServiceTableGet()->FindText("GIZMO"));
    EXPECT_EQ(0, ModuleItemRegister("Other", nullptr));
    // The item is a local that the table still points to, so the table is emptied before the item
    // goes out of scope.
    TypedServiceTableClear(TypedServiceTableGet());
}

using ModuleTableDeathTest = ModuleTableTest;

// EXPECT_EXIT runs its statement in a child process, so this process keeps the first item alone.
// The report quotes the spelling of the second call, gizmo, which clashes with Gizmo because the
// names match case-blind.
TEST_F(ModuleTableDeathTest, ItemRegisteredTwiceIsAFatalReport) {
    PluginItem item;
    PluginItem again;
    ModuleItemRegister("Gizmo", &item);
    EXPECT_EXIT(ModuleItemRegister("gizmo", &again), ExitedWithCode(1),
                "module item gizmo is already registered");
    TypedServiceTableClear(TypedServiceTableGet());
}

void* NoHandle() {
    return nullptr;
}

TEST_F(ModuleTableDeathTest, TableWithoutOwnHandleIsAFatalReport) {
    EXPECT_NE(nullptr, table_->OwnHandle());
    // The handle source is replaced only in the child process, so nothing has to be restored here
    // afterwards.
    EXPECT_EXIT(
        {
            ModuleSelfHandleSourceSet(&NoHandle);
            delete new ModuleTable();
        },
        ExitedWithCode(1), "own module handle");
}

std::string g_console;
// Drops carriage returns, so the tests can compare with text that has plain \n line ends whatever
// the console adds.
void CaptureConsole(void*, int c) {
    if (c != '\r') g_console += static_cast<char>(c);
}

TEST_F(ModuleTableTest, TableDeletedWithListenersOnlyWarns) {
    LogModuleListener listener;
    // A separate table is made here, since deleting the shared one would pull it from under the
    // fixture.
    ModuleTable* table = new ModuleTable();
    table->AddListener(&listener);
    table->AddListener(&listener);  // once only
    EXPECT_EQ(1u, table->Listeners()->Count());
    g_console.clear();
    ConsoleWriterSet(&CaptureConsole, nullptr);
    delete table;
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_NE(std::string::npos, g_console.find("Warning")) << g_console;
    // The leading space keeps counts such as 11 or 21 from matching, so the listener added twice
    // must be reported once.
    EXPECT_NE(std::string::npos, g_console.find(" 1 listener")) << g_console;
}

// ---- The registry listing -------------------------------------------------------------------------

std::vector<int> g_paging;
// Both paging hooks write to one log, the length when paging starts and 0 when it stops, so {20,
// 0} shows the values and the order together.
void PagingReset(int length) {
    g_paging.push_back(length);
}
void PagingOff() {
    g_paging.push_back(0);
}
// Consumes the iterator it is given and answers 1 for success. FailPrinting answers 0, which
// ServiceListPrint turns into a fatal report.
int PrintNames(DictionaryIter* it) {
    for (; it->Valid(); it->Next())
        g_console += std::string("[") + static_cast<TextString*>(it->Key())->Text() + "]";
    return 1;
}
int FailPrinting(DictionaryIter*) {
    return 0;
}

using RegistryListingTest = StartedRegistry;

TEST_F(RegistryListingTest, ListingIsFramedByItsMessagesAndPaged) {
    PluginItem b;
    PluginItem a;
    ModuleItemRegister("Beta", &b);
    ModuleItemRegister("Alpha", &a);
    g_console.clear();
    g_paging.clear();
    ConsoleWriterSet(&CaptureConsole, nullptr);
    ConsolePagingHooksSet(&PagingReset, &PagingOff);
    RegistryPrintEntriesHook previous = RegistryPrintEntriesHookSet(&PrintNames);
    ServiceListPrint();
    ConsoleWriterSet(nullptr, nullptr);
    ConsolePagingHooksSet(nullptr, nullptr);
    RegistryPrintEntriesHookSet(previous);
    const std::string head = ServiceMessageText(kServiceListGroup, kServiceListHeadItem);
    const std::string tail = ServiceMessageText(kServiceListGroup, kServiceListTailItem);
    EXPECT_FALSE(head.empty());
    EXPECT_FALSE(tail.empty());
    // Beta was registered before Alpha and is listed first, so the listing follows registration
    // order and is not sorted by name.
    EXPECT_EQ(head + "[Beta][Alpha]" + tail, g_console);
    EXPECT_EQ((std::vector<int>{20, 0}), g_paging);
    TypedServiceTableClear(TypedServiceTableGet());
}

TEST_F(RegistryListingTest, FailedListingIsAFatalReport) {
    RegistryPrintEntriesHookSet(&FailPrinting);
    EXPECT_EXIT(ServiceListPrint(), ExitedWithCode(1), "cannot be listed");
    RegistryPrintEntriesHookSet(nullptr);
}

TEST(RegistryMessagesTest, TextsComeFromTheMessageFile) {
    ASSERT_FALSE(MsgTableLoaded());
    // Held as a std::string, so the built-in text can still be compared after the message table
    // has been opened. This first read needs the table closed, hence the assertion above it.
    const std::string builtin = ServiceMessageText(kModuleItemGroup, kModuleItemDuplicateItem);
    ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
    EXPECT_EQ(builtin, ServiceMessageText(kModuleItemGroup, kModuleItemDuplicateItem));
    EXPECT_STREQ("Registered module items:\n", ServiceMessageText(kServiceListGroup, kServiceListHeadItem));
    EXPECT_STREQ("End of the registered module items.\n",
                 ServiceMessageText(kServiceListGroup, kServiceListTailItem));
    MsgTableClose(0);
    CharClassResetDefault();
}

}  // namespace
}  // namespace module_table_test
}  // namespace drafter
