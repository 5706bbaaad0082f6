// The object server: the embedding switch, drawing names, the callback tables, the state refresh before
// every command, blocking and unblocking, the update question and native data in chunks. (The main window
// shown to a client: host_startup_test.cpp.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/drawing_operations.h"
#include "app/services/dde_server.h"
#include "app/services/file_name_prompt.h"
#include "app/window_helpers.h"
#include "devices/command_queue.h"
#include "foundation/message_file.h"
#include "foundation/profile.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "ui/framework/window_utils.h"
#include "ui/server/object_server.h"

namespace drafter {
namespace object_server_test {

// ---- Helpers --------------------------------------------------------------------------------------------

void Put16(std::vector<std::uint8_t>* out, std::uint32_t v) {
    // The low byte goes first and bits above the sixteenth are dropped: 0x0102 becomes 02 01.
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    // Four bytes, low byte first, so 13 is written as 0D 00 00 00.
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<std::uint8_t>* out, const std::string& text) {
    // A text is its byte count in 16 bits and then the bytes, without a terminating zero: "[LINE]"
    // becomes 06 00 and six characters. A text over 65535 bytes would get a wrong count.
    Put16(out, static_cast<std::uint32_t>(text.size()));
    out->insert(out->end(), text.begin(), text.end());
}

// The boxes shown, answered with a chosen button.
std::vector<std::string> g_boxes;
// Read when a box is shown, so a test sets it before the call that is expected to ask. SetUp puts
// it back to OK.
int g_boxAnswer = kBoxAnswerOk;
int BoxRecord(const char* text, const char*, unsigned) {
    // A null text is recorded as an empty one, so the number of entries still equals the number of
    // boxes.
    g_boxes.emplace_back(text ? text : "");
    return g_boxAnswer;
}

// Each test starts with a registered server, an empty command queue, no pending file name, an
// untitled drawing and a new directory for its files. The server, the queue and the drawing's
// record are process-wide, so TearDown resets them or puts the saved values back. Call sends one
// callback straight to the server as conversation 7 unless told otherwise, without going through
// the command server's holding of requests.
class ObjectServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            openedMessages_ = true;
        }
        box_ = MessageBoxSetHook(&BoxRecord);
        g_boxes.clear();
        g_boxAnswer = kBoxAnswerOk;
        // Copied before Unnamed changes the record at the end of SetUp; TearDown writes the whole
        // copy back.
        op_ = DrawingOperation();
        ObjectServerReset();
        CommandQueueClear();
        FileNamePromptReset();
        ASSERT_EQ(1, DdeServerInit());
        ASSERT_EQ(1, OleServerRegister());
        char pattern[] = "/tmp/object-server-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        Unnamed();
    }
    void TearDown() override {
        ObjectServerReset();
        DdeServerStop();
        CommandQueueClear();
        FileNamePromptReset();
        DrawingOperation() = op_;
        // The update question test marks the drawing as changed, and the mark would otherwise
        // remain for the tests that follow.
        ChangeWordMark(0);
        MessageBoxSetHook(box_);
        if (openedMessages_) MsgTableClose(0);
        std::string command = "rm -rf '" + dir_ + "'";
        (void)std::system(command.c_str());
    }
    // The current drawing: none of its own, or a file.
    void Unnamed() {
        // The flag and the path are changed together here and in Named, so the record never says
        // untitled while it still holds an old path.
        DrawingOperation().unnamed = 1;
        DrawingOperation().path[0] = '\0';
    }
    void Named(const std::string& path) {
        DrawingOperation().unnamed = 0;
        // The path is cut to the size of the record's buffer and always ends with a zero.
        std::snprintf(DrawingOperation().path, sizeof DrawingOperation().path, "%s", path.c_str());
    }
    std::string MakeFile(const std::string& name) {
        const std::string path = dir_ + "/" + name;
        // The contents do not matter, only that the file exists. The stream is a temporary and
        // closes at the end of this statement, so the file is on disk when the path is returned.
        std::ofstream(path) << "x";
        return path;
    }
    int Call(const char* item, const std::vector<std::uint8_t>& data,
             std::vector<std::uint8_t>* answer = nullptr, std::uint32_t conversation = 7) {
        // Takes the answer when the caller does not want it, so the callback gets a vector in
        // every case.
        std::vector<std::uint8_t> ignored;
        return OleCallbackRun(conversation, item, data.data(), data.size(), answer ? answer : &ignored);
    }
    std::uint32_t GetObject(const std::string& item, std::uint32_t conversation = 7) {
        std::vector<std::uint8_t> data, answer;
        PutText(&data, item);
        // Zero stands for failure, either a status other than kOleOk or an answer too short for
        // the handle. The tests therefore compare with 0 before they use the result.
        if (Call("document/GetObject", data, &answer, conversation) != kOleOk || answer.size() < 4) return 0;
        return static_cast<std::uint32_t>(answer[0] | (answer[1] << 8) | (answer[2] << 16) |
                                          (answer[3] << 24));
    }
    // Built from pointer and size because the queue holds zero bytes: a queued OPEN is five bytes
    // long, and a string made from the pointer alone would lose the last one.
    std::string Queued() { return std::string(CommandQueuePeek(), CommandQueueSize()); }

    MessageBoxHook box_ = nullptr;
    bool openedMessages_ = false;
    DrawingOperationState op_;
    std::string dir_;
};

// ---- The embedding switch and drawing names ---------------------------------------------------------------

TEST_F(ObjectServerTest, TheSwitchIsADashOrSlashAndTheWordInAnyCaseFollowedByAFileThatExists) {
    const std::string file = MakeFile("linked.dfd");
    char fullPath[4096];
    // The server stores the resolved path, which differs from the one passed in when a directory
    // on the way is a symbolic link.
    ASSERT_NE(nullptr, realpath(file.c_str(), fullPath));
    // A bare switch gives 0x0201 and a switch with an existing file 0x0202. With a missing file
    // only 0x0200 stays, the result is 0 and one box names the file. The last row only asks (apply
    // is 0): it finds the switch behind another argument and returns 1 without recording anything.
    struct Case {
        std::vector<std::string> args;
        int apply;
        int result;
        std::uint32_t flags;  // of 0x0001, 0x0002, 0x0200
        const char* openName;
        int boxes;
    } cases[] = {
        {{"drafter", "-embedding"}, 1, 1, 0x0201, "", 0},
        {{"drafter", "/EMBEDDING"}, 1, 1, 0x0201, "", 0},
        {{"drafter", "-EmBedding", file}, 1, 1, 0x0202, fullPath, 0},
        {{"drafter", "-embedding", dir_ + "/missing.dfd"}, 1, 0, 0x0200, "", 1},
        {{"drafter", "embedding"}, 1, 0, 0, "", 0},
        {{"drafter", "--embedding"}, 1, 0, 0, "", 0},
        {{"drafter", "-embeddings"}, 1, 0, 0, "", 0},
        {{"-embedding"}, 1, 0, 0, "", 0},  // argument 0 is the program
        {{"drafter", "plan.dfd", "/embedding"}, 0, 1, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + (c.apply ? " applied" : " asked"));
        ServerDocumentGet() = ServerDocument{};
        ServerDocumentGet().flags = 0x0003;  // cleared first in every case
        g_boxes.clear();
        std::vector<char*> vector;
        for (const std::string& a : c.args) vector.push_back(const_cast<char*>(a.c_str()));
        // The array ends with a null pointer like the one main receives, and the count passed on
        // does not include it.
        vector.push_back(nullptr);
        EXPECT_EQ(c.result, OleEmbeddingSwitchParse(static_cast<int>(c.args.size()), vector.data(), c.apply));
        // Only the three bits of the switch are compared; other flags may have any value.
        EXPECT_EQ(c.flags, ServerDocumentGet().flags & 0x0203);
        EXPECT_EQ(c.openName, ServerDocumentGet().openName);
        ASSERT_EQ(c.boxes, static_cast<int>(g_boxes.size()));
        if (c.boxes) {
            EXPECT_NE(std::string::npos, g_boxes[0].find("missing.dfd")) << g_boxes[0];
        }
    }
}

TEST_F(ObjectServerTest, DrawingNameCommandCutsAtTheFirstEqualsElseTheFirstComma) {
    // The result is the index of the cut, or -1 when there is neither sign. In "plan,x=y" the
    // equals sign at 6 wins over the comma at 4, so the name kept is "plan,x". The row of 300
    // characters shows the limit: 259 are kept and no cut is reported.
    struct Case {
        std::string name;
        int cut;
        std::string openName;
    } cases[] = {
        {"plan=proto,x", 4, "plan"},
        {"plan,x=y", 6, "plan,x"},
        {"plan,x", 4, "plan"},
        {"plan", -1, "plan"},
        {"", -1, ""},
        {std::string(300, 'a'), -1, std::string(259, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cut, DrawingNameCommand(c.name.c_str()));
        EXPECT_EQ(c.openName, ServerDocumentGet().openName);
    }
}

TEST_F(ObjectServerTest, TheClassKeyIsWrittenOnceAndItsFirstSevenCharactersMakeAClassOurOwn) {
    // The comparison ignores case and needs all seven characters: "Drafter" alone passes, while
    // "Drafte" with six does not. A null name is answered with 0.
    EXPECT_EQ(1, OleClassIsOwn("Drafter.Drawing"));
    EXPECT_EQ(1, OleClassIsOwn("DRAFTER.Other"));
    EXPECT_EQ(1, OleClassIsOwn("Drafter"));
    EXPECT_EQ(0, OleClassIsOwn("Drafte"));
    EXPECT_EQ(0, OleClassIsOwn("Writer.Document"));
    EXPECT_EQ(0, OleClassIsOwn(nullptr));
    EXPECT_EQ(std::string("application/x-drafter-objectlink"), OleClipFormatName(kOleFormatObjectLink));
    EXPECT_EQ(std::string("application/x-drafter-native"), OleClipFormatName(kOleFormatNative));
    EXPECT_NE(OleClipFormatId(kOleFormatOwnerLink), OleClipFormatId(kOleFormatNative));
    // One slot for each table, so a count written by the wrong call would show up in its own
    // check.
    std::size_t counts[3] = {0, 0, 0};
    OleServerTable(&counts[0]);
    OleDocumentTable(&counts[1]);
    OleObjectTable(&counts[2]);
    EXPECT_EQ(7u, counts[0]);
    EXPECT_EQ(8u, counts[1]);
    EXPECT_EQ(10u, counts[2]);
}

// The start: object word, formats, 0x0010, 0x0020 and 0x0400; the first document by the switch: a file for
// a client's link (state 3, blocked), the bare switch (blocked, nothing registered), the command line's file
// (state 1) or the untitled drawing (state 0).
TEST_F(ObjectServerTest, TheStartRegistersTheFirstDocumentByTheSwitch) {
    const std::string plan = MakeFile("plan.dfd");
    const std::string untitled = ServerTypeNameText();
    // The two rows with a switch flag expect the server to stay blocked after the start. The bare
    // switch also expects an empty log, because the document is to come from the client. In the
    // last two rows openFile decides between the file and the untitled name.
    struct Case {
        std::uint32_t flags;
        int openFile;
        std::vector<std::string> log;
        bool blocked;
    } cases[] = {
        {kServerSwitchFile | kServerByOle, 1, {"register " + plan}, true},
        {kServerSwitchAlone | kServerByOle, 0, {}, true},
        {0, 1, {"register " + plan}, false},
        {0, 0, {"register " + untitled}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ObjectServerReset();
        ServerDocumentGet().flags = c.flags | kServerNone;  // a failed start before: cleared by this one
        ServerDocumentGet().openName = plan;
        EXPECT_EQ(1, OleServerStart(nullptr, c.openFile));
        const ServerDocument& s = ServerDocumentGet();
        EXPECT_EQ(kServerObjectWord, s.objectWord);
        // Compared as a whole: the switch bits passed in survive, three bits are added, and
        // kServerNone, set just before the start, has to be gone.
        EXPECT_EQ(kServerNotRevoking | kServerEditFlag | kServerBitmapFormats | c.flags, s.flags);
        EXPECT_EQ(c.log, ServerRegistrationLog());
        EXPECT_EQ(c.blocked, ServerIsBlocked() != 0);
        // Ids are given from 0xC000 upwards in the order of registration, so Native as the third
        // format gets 0xC002. Registering the formats in another order would break this.
        EXPECT_EQ(0xC000u + 2, OleClipFormatId(kOleFormatNative)) << "registered in their order";
        EXPECT_EQ("Drawing", s.itemName);
        EXPECT_EQ("Client document", s.clientDocName);
    }
    // The class key is written into the registry store once; a key that is there is left as it is.
    char saved[4096] = {};
    ProfileDirectory(false, saved);
    // The registry store lies in the profile directory, so pointing that at the test's directory
    // keeps the user's own store untouched. The saved directory is put back at the end.
    ProfileDirectorySet(dir_.c_str());
    EXPECT_EQ(1, OleClassRegistrationEnsure(0));
    char value[128];
    const std::string registry = dir_ + "/" + kRegistryFileName;
    // The default is empty, so a key that was not written cannot pass the comparison below.
    IniReadString(registry.c_str(), kRegistryClassSection, kServerClassKey, "", value, sizeof value);
    EXPECT_EQ(untitled, value);
    ASSERT_TRUE(IniWriteString(registry.c_str(), kRegistryClassSection, kServerClassKey, "Kept"));
    EXPECT_EQ(1, OleClassRegistrationEnsure(0));
    IniReadString(registry.c_str(), kRegistryClassSection, kServerClassKey, "", value, sizeof value);
    EXPECT_STREQ("Kept", value);
    ProfileDirectorySet(saved);
}

// The start-up's part: a later instance refuses the switch with its message; the first records it and takes
// the switch word out of the arguments, leaving the file for the engine to open.
TEST_F(ObjectServerTest, OnlyTheFirstInstanceTakesTheSwitch) {
    const std::string file = MakeFile("linked.dfd");
    AppEmbeddingSwitch embedding;
    // The start-up code reaches the server only through these two functions, so the test installs
    // them itself and puts the earlier pair back at the end.
    embedding.parse = &OleEmbeddingSwitchParse;
    embedding.index = &OleEmbeddingSwitchIndex;
    const AppEmbeddingSwitch old = AppEmbeddingSwitchSet(embedding);
    const int instance = AppGet().instanceNumber;
    std::string a0 = "drafter", a1 = "-embedding", a2 = file;
    // The array points into the three strings, which therefore have to live as long as it does.
    // Taking the switch moves the pointers and leaves the strings alone.
    char* vector[] = {a0.data(), a1.data(), a2.data(), nullptr};
    int count = 3, embedded = -1;
    AppGet().instanceNumber = 2;
    EXPECT_EQ(0, AppEmbeddingSwitchTake(&count, vector, &embedded));
    EXPECT_EQ(0, embedded);
    ASSERT_EQ(1u, g_boxes.size());
    char refused[256];
    ResStringLoad(kTextEmbeddingRefused, "", refused, sizeof refused);
    EXPECT_EQ(refused, g_boxes[0]);
    // The same array is used again: the refused call has to leave the switch in it, or the first
    // instance would find nothing to take.
    AppGet().instanceNumber = 1;
    EXPECT_EQ(1, AppEmbeddingSwitchTake(&count, vector, &embedded));
    EXPECT_EQ(1, embedded);
    // Three arguments become two: the file moves from index 2 to 1 and the null pointer follows it
    // to index 2.
    ASSERT_EQ(2, count);
    EXPECT_EQ(file, vector[1]);
    EXPECT_EQ(nullptr, vector[2]);
    EXPECT_EQ(kServerSwitchFile | kServerByOle,
              ServerDocumentGet().flags & (kServerSwitchFile | kServerByOle));
    // Without the switch nothing changes.
    EXPECT_EQ(1, AppEmbeddingSwitchTake(&count, vector, &embedded));
    // The value was 1 from the call before, so 0 here shows that it is written even when there is
    // no switch.
    EXPECT_EQ(0, embedded);
    EXPECT_EQ(2, count);
    AppGet().instanceNumber = instance;
    (void)AppEmbeddingSwitchSet(old);
}

// ---- The callbacks ----------------------------------------------------------------------------------------

// One callback in a given state: its status, the flags afterwards, the text queued and whether the server
// ends blocked.
TEST_F(ObjectServerTest, EachCallbackAnswersItsStatusSetsItsFlagsAndQueuesOnlyACommandWord) {
    const std::string existing = MakeFile("other.dfd");
    const std::string current = MakeFile("current.dfd");
    // The name holds a blank, a line end and a command word. Its row expects just OPEN in the
    // queue and the whole name as the pending answer, so no part of a client's file name is read
    // as a command.
    const std::string odd = MakeFile("a b\nCIRCLE.dfd");
    const auto text = [](std::initializer_list<std::string> texts) {
        std::vector<std::uint8_t> data;
        for (const std::string& t : texts) PutText(&data, t);
        return data;
    };
    // Each row gives the state before a callback and what may change through it. A queued command
    // goes with a blocked server: OPEN and NEW block it until the drawing is there, while requests
    // that need no command leave it as it was. A refused callback must leave the flags alone, as
    // the row with 38 bytes shows next to the one with 37, which clears 0x0008.
    struct Case {
        const char* what;
        const char* item;
        std::vector<std::uint8_t> data;
        bool named;  // the current drawing is current.dfd
        int state;
        std::uint32_t flags;
        bool blocked;
        int status;
        std::uint32_t flagsSet, flagsClear;
        std::string queued;
        bool blockedAfter;
        std::string pendingAnswer;  // the name left for the command's file request ("-" none)
    } cases[] = {
        {"open another file", "server/Open", text({existing}), true, 1, 0, false, kOleOk, 0, 0,
         std::string("OPEN") + '\0', true, existing},
        {"open with a blank and a line end", "server/Open", text({odd}), true, 1, 0, false, kOleOk, 0, 0,
         std::string("OPEN") + '\0', true, odd},
        {"open while blocked", "server/Open", text({existing}), true, 1, 0, true, kOleBusy, 0, 0, "", true,
         "-"},
        {"open a missing file", "server/Open", text({dir_ + "/none.dfd"}), true, 1, 0, false, kOleErrorOpen,
         0, 0, "", false, "-"},
        {"open a % name", "server/Open", text({"%temp%\\x.dfd"}), true, 1, 0, false, kOleOk, 0, 0, "", false,
         "-"},
        {"open the current drawing", "server/Open", text({current}), true, 1, 0, false, kOleOk, 0, 0, "",
         false, "-"},
        {"create on the bare untitled drawing", "server/Create", text({"Drafter.Drawing", "Doc"}), false, 0,
         0x0201, false, kOleOk, 0x000C, 0, "", false, "-"},
        {"create over a named drawing", "server/Create", text({"Drafter.Drawing", "Doc"}), true, 1, 0, false,
         kOleOk, 0x000C, 0, std::string("NEW") + '\0', true, ""},
        {"edit", "server/Edit", text({"Drafter.Drawing", "Doc"}), true, 1, 0x0008, false, kOleOk, 0, 0x0008,
         "", false, "-"},
        {"create from a missing template", "server/CreateFromTemplate",
         text({"Drafter.Drawing", "Doc", dir_ + "/none.dft"}), true, 1, 0, false, kOleErrorTemplate, 0, 0, "",
         false, "-"},
        {"execute", "server/Execute", text({"[LINE]"}), true, 1, 0, false, kOleOk, 0, 0, "", false, "-"},
        {"save while embedded",
         "document/Save",
         {},
         true,
         2,
         0x0008,
         false,
         kOleOk,
         0,
         0x0008,
         "",
         false,
         "-"},
        {"save of a file drawing",
         "document/Save",
         {},
         true,
         1,
         0x0008,
         false,
         kOleErrorGeneric,
         0,
         0,
         "",
         false,
         "-"},
        {"an item of 37 bytes", "document/GetObject", text({std::string(37, 'v')}), true, 1, 0x0008, false,
         kOleOk, 0, 0x0008, "", false, "-"},
        {"an item of 38 bytes is never cut", "document/GetObject", text({std::string(38, 'v')}), true, 1,
         0x0008, false, kOleErrorMemory, 0, 0, "", false, "-"},
        {"an unknown callback",
         "server.Format",
         {},
         true,
         1,
         0,
         false,
         kOleErrorGeneric,
         0,
         0,
         "",
         false,
         "-"},
        {"a short argument list",
         "server/Open",
         {5, 0, 'a'},
         true,
         1,
         0,
         false,
         kOleErrorGeneric,
         0,
         0,
         "",
         false,
         "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectServerReset();
        ASSERT_EQ(1, OleServerRegister());
        CommandQueueClear();
        FileNamePromptReset();
        if (c.named)
            Named(current);
        else
            Unnamed();
        // Set before the refresh, which works from them, and once more after it, because the
        // refresh puts its own state in the record and may change flags.
        ServerDocumentGet().state = c.state;
        ServerDocumentGet().flags |= c.flags;
        // The title the current drawing shows.
        (void)AppStateRefresh(c.named ? 0 : 1);
        ServerDocumentGet().state = c.state;
        ServerDocumentGet().flags |= c.flags;
        // Blocking has to come after the refresh, since a refresh that succeeds unblocks the
        // server.
        if (c.blocked) ServerBlock();
        // Taken after the whole preparation, so the differences below come from the callback
        // alone.
        const std::uint32_t before = ServerDocumentGet().flags;
        EXPECT_EQ(c.status, Call(c.item, c.data));
        const std::uint32_t after = ServerDocumentGet().flags;
        // Bits that are on now and were off before. For a create that starts with 0x0201 the
        // result is 0x000C, and bits that were already set do not count.
        EXPECT_EQ(c.flagsSet, (after & ~before) & 0xFFFF);
        EXPECT_EQ(c.flagsClear, (before & ~after) & 0xFFFF);
        EXPECT_EQ(c.queued, Queued());
        EXPECT_EQ(c.blockedAfter, ServerIsBlocked() != 0);
        char answer[4096];
        // A dash means that no name is waiting. An empty string is different: the create over a
        // named drawing leaves an empty name, and the take then returns 1.
        if (c.pendingAnswer == "-") {
            EXPECT_EQ(0, FileDropPendingTake(answer, sizeof answer));
        } else {
            ASSERT_EQ(1, FileDropPendingTake(answer, sizeof answer));
            EXPECT_EQ(c.pendingAnswer, answer);
        }
    }
}

// The object is opened by conversation 7. The same handle used by conversation 8 gets the general
// error even with verb 0, which its own client may use, so ownership is checked and not just the
// handle.
TEST_F(ObjectServerTest, ObjectsAnswerTheVerbsFormatsAndProtocolOfTheirOwnClientOnly) {
    const std::uint32_t object = GetObject("");
    ASSERT_NE(0u, object);
    EXPECT_STREQ("Drawing", ServerObjectFind(object)->item) << "the default item";
    // An object's callback starts with the 32-bit handle, followed here by 16-bit arguments.
    const auto args = [object](std::initializer_list<std::uint16_t> words) {
        std::vector<std::uint8_t> data;
        Put32(&data, object);
        for (std::uint16_t w : words) Put16(&data, w);
        return data;
    };
    EXPECT_EQ(kOleErrorDoVerb, Call("object/DoVerb", args({2, 1, 1})));
    // Read as a signed number 0xFFFF would be -1 and could pass a test for verbs above 1; as 65535
    // it is refused like verb 2.
    EXPECT_EQ(kOleErrorDoVerb, Call("object/DoVerb", args({0xFFFF, 1, 1}))) << "the verb is unsigned";
    EXPECT_EQ(kOleOk, Call("object/DoVerb", args({1, 0, 0})));
    EXPECT_EQ(kOleOk, Call("object/DoVerb", args({0, 1, 1})));
    EXPECT_EQ(kOleOk, Call("object/SetBounds", args({1, 0, 1, 0, 1, 0, 1, 0})));
    std::vector<std::uint8_t> data;
    Put32(&data, object);
    PutText(&data, "StdFileEditing");
    std::vector<std::uint8_t> answer;
    EXPECT_EQ(kOleOk, Call("object/QueryProtocol", data, &answer));
    ASSERT_EQ(4u, answer.size());
    // Only the two low bytes are put together, so the comparison holds for handles below 65536.
    EXPECT_EQ(object, answer[0] | (answer[1] << 8u));
    data.clear();
    Put32(&data, object);
    PutText(&data, "text/plain");
    Put32(&data, 0);
    EXPECT_EQ(kOleErrorFormat, Call("object/GetData", data)) << "text is no format of the server";
    // The formats by name: Native first, OwnerLink after it; nothing after a name outside the sequence.
    const auto next = [&](const std::string& previous) {
        std::vector<std::uint8_t> args;
        Put32(&args, object);
        PutText(&args, previous);
        EXPECT_EQ(kOleOk, Call("object/EnumFormats", args, &answer));
        // The name starts after six bytes, of which the first four are the format id read by the
        // checks below. An answer must have these six bytes even when the name is empty.
        return std::string(answer.begin() + 6, answer.end());
    };
    // An empty previous name asks for the start of the sequence; each name returned is then passed
    // back to get the one after it.
    EXPECT_EQ(OleClipFormatName(kOleFormatNative), next(""));
    // Reads the answer left by the call just above, since the lambda fills the shared vector. The
    // check must stay before the next call.
    EXPECT_EQ(OleClipFormatId(kOleFormatNative), answer[0] | (answer[1] << 8u));
    EXPECT_EQ(OleClipFormatName(kOleFormatOwnerLink), next(OleClipFormatName(kOleFormatNative)));
    EXPECT_EQ("", next("image/bmp"));
    // An unknown name gets a format id of 0 and an empty name with status kOleOk, the way the
    // sequence reports its end.
    EXPECT_EQ(0u, answer[0] | answer[1] | answer[2] | answer[3]);
    // Another conversation does not reach the object.
    EXPECT_EQ(kOleErrorGeneric, Call("object/DoVerb", args({0, 0, 0}), nullptr, 8));
    // A palette needs at least one entry.
    data.clear();
    Put32(&data, object);
    // An entry count of 0 and no entries after it.
    Put16(&data, 0);
    EXPECT_EQ(kOleErrorPalette, Call("object/SetColorScheme", data));
    // Its conversation's end frees it.
    ServerConversationEnded(7);
    EXPECT_EQ(nullptr, ServerObjectFind(object));
}

// Native data in chunks {offset, total}: complete, it opens the drawing as the embedded one; a gap, a total
// over the bound or a format other than native is refused and leaves no file.
TEST_F(ObjectServerTest, NativeDataArrivesInChunksAndOnlyAWholeBlockOpensADrawing) {
    const std::uint32_t object = GetObject("");
    ASSERT_NE(0u, object);
    const std::string drawing = "drawing bytes";
    std::vector<std::uint8_t> block;
    // The block is the drawing's length in four bytes and then the drawing: 4 + 13 gives 17 bytes
    // in all.
    Put32(&block, static_cast<std::uint32_t>(drawing.size()));
    block.insert(block.end(), drawing.begin(), drawing.end());
    // The offset that is announced and the bytes that are sent are separate arguments, so a test
    // can announce a place that does not follow the data already received.
    const auto chunk = [&](const char* format, std::uint32_t offset, std::uint32_t total, std::size_t from,
                           std::size_t count) {
        std::vector<std::uint8_t> data;
        Put32(&data, object);
        PutText(&data, format);
        Put32(&data, offset);
        Put32(&data, total);
        data.insert(data.end(), block.begin() + static_cast<long>(from),
                    block.begin() + static_cast<long>(from + count));
        return Call("object/SetData", data);
    };
    const char* native = OleClipFormatName(kOleFormatNative);
    const auto total = static_cast<std::uint32_t>(block.size());
    // The data is whole and correct here, so the refusal can only come from the format's name.
    EXPECT_EQ(kOleErrorFormat, chunk(OleClipFormatName(kOleFormatOwnerLink), 0, total, 0, block.size()));
    // A gap: the second chunk skips a byte.
    EXPECT_EQ(kOleOk, chunk(native, 0, total, 0, 2));
    // Copied now, while the transfer is open, because the path is needed after the refusal to see
    // that the file is gone.
    const std::string leftover = ServerObjectFind(object)->nativePath;
    EXPECT_FALSE(leftover.empty());
    // Two bytes have arrived, so the next offset has to be 2; announcing 3 ends the transfer.
    EXPECT_EQ(kOleErrorFormat, chunk(native, 3, total, 3, 4));
    EXPECT_NE(0, access(leftover.c_str(), F_OK)) << "the part written is removed";
    // Only four bytes are sent, so it is the announced total that is checked, before the data
    // could grow to that size.
    EXPECT_EQ(kOleErrorFormat, chunk(native, 0, kServerNativeMax + 1, 0, 4));
    // None of the refused transfers may mark native data as received or queue a command.
    EXPECT_EQ(0u, ServerDocumentGet().flags & kServerNativeReceived);
    EXPECT_EQ("", Queued());
    // In three chunks, the 4-byte length split between the first two.
    EXPECT_EQ(kOleOk, chunk(native, 0, total, 0, 3));
    // The offsets follow from the sizes: 0 + 3 = 3, 3 + 5 = 8 and 8 + 9 = 17, the total. The first
    // byte of this chunk completes the length field, so the server has to keep a partial length
    // between calls.
    EXPECT_EQ(kOleOk, chunk(native, 3, total, 3, 5));
    EXPECT_EQ(kOleOk, chunk(native, 8, total, 8, block.size() - 8));
    EXPECT_NE(0u, ServerDocumentGet().flags & kServerNativeReceived);
    const std::string path = ServerDocumentGet().tempPath;
    std::ifstream in(path);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file holds the 13 bytes of the drawing without the length in front of them.
    EXPECT_EQ(drawing, written);
    EXPECT_EQ(std::string("OPEN") + '\0', Queued());
    ASSERT_FALSE(ServerPendingOpens().empty());
    // The queue carries only the word OPEN; the path and the embedded state travel in this node,
    // which the refresh matches by name once the drawing is open.
    EXPECT_EQ(path, ServerPendingOpens().back().name);
    EXPECT_EQ(kServerStateEmbedded, ServerPendingOpens().back().state);
    // The server chose this path, and the fixture removes only its own directory.
    unlink(path.c_str());
}

// ---- The state refresh before every command ---------------------------------------------------------------

TEST_F(ObjectServerTest, TheRefreshTakesThePendingNodesStateAndRegistersOnlyFilesAndUntitledDrawings) {
    const std::string plan = MakeFile("plan.dfd");
    char full[4096];
    ASSERT_NE(nullptr, realpath(plan.c_str(), full));
    // The log names the drawing by its resolved path, although the record is given the path as it
    // was made.
    const std::string title = full;
    const std::string untitled = ServerTypeNameText();
    // The state comes from the flags, from a refresh that is pending or from a node with the
    // drawing's name. Only states 0 and 1 of a drawing that belongs to no client are registered. A
    // node for another file changes nothing: the drawing gets state 1 and is registered like any
    // file.
    struct Case {
        const char* what;
        std::uint32_t flags;
        int refreshPending;
        bool named;
        const char* pendingName;  // null: no node; "title": the drawing's title
        int pendingState;
        int result;
        int state;
        std::vector<std::string> log;
    } cases[] = {
        {"untitled", 0, 0, false, nullptr, 0, 1, 0, {"register " + untitled}},
        {"a file", 0, 0, true, nullptr, 0, 1, 1, {"register " + title}},
        {"a file for a client's link", 0x0002, 0, true, nullptr, 0, 1, 3, {}},
        {"a file created for a client", 0x0004, 0, true, nullptr, 0, 1, 2, {}},
        {"a client's create after a bare start", 0x0005, 0, false, nullptr, 0, 1, 2, {}},
        {"refresh pending after a bare start", 0x0001, 1, false, nullptr, 0, 1, 2, {}},
        {"refresh pending on a file", 0, 1, true, nullptr, 0, 1, 1, {}},
        {"the pending node of the file", 0, 0, true, "title", 2, 1, 2, {}},
        {"the pending node of the untitled drawing", 0, 0, false, "untitled", 3, 1, 3, {}},
        {"a node of another file", 0, 0, true, "/elsewhere/other.dfd", 3, 1, 1, {"register " + title}},
        {"no server", 0x2000, 0, true, nullptr, 0, 0, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectServerReset();
        ASSERT_EQ(1, OleServerRegister());
        // No row expects 9 from a refresh that succeeds, so the value shows whether the state was
        // written. The row without a server expects it unchanged.
        ServerDocumentGet().state = 9;
        ServerDocumentGet().flags |= c.flags;
        ServerRefreshPending() = c.refreshPending;
        if (c.named)
            Named(plan);
        else
            Unnamed();
        if (c.pendingName) {
            // The words "title" and "untitled" stand for names known only at run time; anything
            // else is used as the node's name itself.
            const std::string name = std::strcmp(c.pendingName, "title") == 0      ? title
                                     : std::strcmp(c.pendingName, "untitled") == 0 ? untitled
                                                                                   : c.pendingName;
            ServerShowDocument(name.c_str(), c.pendingState);  // queues OPEN and leaves the node
            // Showing the document leaves a command and possibly log entries behind. Both are
            // cleared so that the comparison below sees only what the refresh adds, while the node
            // stays.
            CommandQueueClear();
            ServerRegistrationLog().clear();
        }
        EXPECT_EQ(c.result, AppStateRefresh(c.named ? 0 : 1));
        EXPECT_EQ(c.state, ServerDocumentGet().state);
        EXPECT_EQ(c.log, ServerRegistrationLog());
        // The pending mark is used up in every row, including the one without a server.
        EXPECT_EQ(0, ServerRefreshPending());
        EXPECT_EQ(0u, ServerDocumentGet().flags & kServerUserCancelled);
        if (c.result == 1) {
            EXPECT_EQ(0, ServerIsBlocked()) << "unblocked";
        }
    }
}

TEST_F(ObjectServerTest, AnUnchangedDrawingIsRevokedBeforeItRegistersAgainButAClientsDocumentNever) {
    const std::string plan = MakeFile("plan.dfd");
    Named(plan);
    ASSERT_EQ(1, AppStateRefresh(0));
    ASSERT_EQ(1, AppStateRefresh(0));
    const std::vector<std::string>& log = ServerRegistrationLog();
    // The first refresh registers. The second revokes and registers the same name again, so the
    // log reads register, revoke, register.
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(log[0], log[2]);
    EXPECT_EQ("revoke 1", log[1]);
    EXPECT_NE(0u, ServerDocumentGet().flags & kServerNotRevoking) << "set again after the revocation";
    // Embedded: neither registered nor revoked, however often.
    ServerDocumentGet().flags |= kServerCreated;
    // The log is emptied after the created flag is set, so an entry from either of the next two
    // refreshes would be seen.
    ServerRegistrationLog().clear();
    ASSERT_EQ(1, AppStateRefresh(0));
    ASSERT_EQ(1, AppStateRefresh(0));
    EXPECT_EQ(kServerStateEmbedded, ServerDocumentGet().state);
    EXPECT_TRUE(ServerRegistrationLog().empty());
    // A direct call with the linked state does not write a revocation either, so the rule does not
    // depend on the refresh alone.
    OleServerDocRevoke(ServerCurrentDocument(), kServerStateLinked);
    EXPECT_TRUE(ServerRegistrationLog().empty());
}

// Requests that arrive while the server is blocked wait in the command server; unblocking delivers them
// one at a time, and a delivered request that blocks again stops the delivery with the rest still held.
TEST_F(ObjectServerTest, UnblockingStopsWhenADeliveredRequestBlocksTheServerAgain) {
    const std::string first = MakeFile("first.dfd");
    const std::string second = MakeFile("second.dfd");
    ObjectServerReset();
    DdeServerStop();
    ASSERT_EQ(1, DdeServerInit());
    ASSERT_EQ(1, OleServerRegister());
    Unnamed();
    ASSERT_EQ(1, AppStateRefresh(1));
    // Requests are served within a conversation, so number 5 connects to the documents topic
    // before it sends any.
    LocalMessage connect, reply;
    connect.type = kDdeTypeConnect;
    connect.topic = kDdeTopicDocuments;
    ASSERT_EQ(1, DdeServeMessage(5, connect, &reply));
    ServerBlock();
    ASSERT_EQ(1, ServerIsBlocked());
    for (const std::string& name : {first, second}) {
        LocalMessage open;
        open.type = kDdeTypeRequest;
        open.item = "server/Open";
        PutText(&open.data, name);
        // Cleared for each request; a type left from the connection or the request before would
        // hide that no reply was written.
        reply = LocalMessage{};
        ASSERT_EQ(1, DdeServeMessage(5, open, &reply));
        EXPECT_EQ(0u, reply.type) << "held: no reply yet";
    }
    ASSERT_EQ(2u, DdeDocumentsHeldCount());
    ServerUnblock();
    // The first open queued its command and blocked the server again: the second waits.
    ASSERT_EQ(1u, DdePushedMessages().size());
    EXPECT_EQ("server/Open", DdePushedMessages()[0].second.item);
    EXPECT_EQ(5u, DdePushedMessages()[0].first);
    EXPECT_EQ(std::vector<std::uint8_t>({0, 0, 0, 0}), DdePushedMessages()[0].second.data);
    EXPECT_EQ(1u, DdeDocumentsHeldCount());
    EXPECT_EQ(1, ServerBlockCount());
    EXPECT_EQ(std::string("OPEN") + '\0', Queued());
    // The editor opened the first drawing: the refresh takes its node's state and unblocks; the second
    // open is delivered and blocks again for its own command.
    CommandQueueClear();
    // The drawing is named first because the refresh finds the pending node by the drawing's name.
    // With the node's state it becomes linked; without it the drawing would count as a plain file.
    Named(first);
    ASSERT_EQ(1, AppStateRefresh(0));
    EXPECT_EQ(kServerStateLinked, ServerDocumentGet().state);
    // The pushed messages add up: one from the first delivery and one from this one. The block
    // count is 1 again because the second request queued a command of its own.
    EXPECT_EQ(2u, DdePushedMessages().size());
    EXPECT_EQ(0u, DdeDocumentsHeldCount());
    EXPECT_EQ(1, ServerBlockCount());
    // Never counts above one.
    ServerBlock();
    EXPECT_EQ(1, ServerBlockCount());
}

// ---- The update question ----------------------------------------------------------------------------------

TEST_F(ObjectServerTest, TheUpdateQuestionAsksOnlyWhenThereIsSomethingToUpdate) {
    // Without a changed or due flag the answer is No and no box appears, even with a client. If
    // the user says Yes but no object has a client, the answer is still Yes, with cannotUpdate set
    // to 1 and no notice sent. No and Cancel send nothing.
    struct Case {
        std::uint32_t flags;
        bool client;  // an object of the document has its client
        int box;      // the button pressed (0: no box expected)
        int answer;
        int cannotUpdate;
        int notices;
    } cases[] = {
        {0, true, 0, kServerAnswerNo, 0, 0},
        {kServerChanged, true, kBoxAnswerYes, kServerAnswerYes, 0, 1},
        {kServerUpdateDue, true, kBoxAnswerYes, kServerAnswerYes, 0, 1},
        {kServerChanged, false, kBoxAnswerYes, kServerAnswerYes, 1, 0},
        {kServerChanged, true, kBoxAnswerNo, kServerAnswerNo, 0, 0},
        {kServerChanged, true, kBoxAnswerCancel, kServerAnswerCancel, 0, 0},
    };
    ServerDocumentGet().clientDocName = "report.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " box " << c.box);
        // Frees the object that an earlier row may have opened, so that a row without a client
        // really has none.
        ServerConversationEnded(7);
        // Emptied for each row, so the count and the first entry belong to this row's question.
        DdePushedMessages().clear();
        ASSERT_EQ(1, OleServerDocRegister(0, "embedded", kServerStateEmbedded));
        LocalMessage connect, reply;
        connect.type = kDdeTypeConnect;
        connect.topic = kDdeTopicDocuments;
        (void)DdeServeMessage(7, connect, &reply);
        if (c.client) {
            ASSERT_NE(0u, GetObject(""));
        }
        // Replaces just the two bits that call for an update and keeps those set by the
        // registration.
        ServerDocumentGet().flags =
            (ServerDocumentGet().flags & ~(kServerChanged | kServerUpdateDue)) | c.flags;
        g_boxes.clear();
        g_boxAnswer = c.box;
        // Starts at -1 so that the expected 0 shows the value was written, also when no box came
        // up.
        int cannotUpdate = -1;
        EXPECT_EQ(c.answer, ServerUpdatePrompt(&cannotUpdate));
        EXPECT_EQ(c.cannotUpdate, cannotUpdate);
        ASSERT_EQ(c.box ? 1u : 0u, g_boxes.size());
        if (c.box) {
            EXPECT_NE(std::string::npos, g_boxes[0].find("report.txt")) << g_boxes[0];
        }
        EXPECT_EQ(static_cast<std::size_t>(c.notices), DdePushedMessages().size());
        if (c.notices) {
            const LocalMessage& notice = DdePushedMessages()[0].second;
            EXPECT_EQ(kDdeTypeNotice, notice.type);
            // Fatal, because the next line reads byte 4 and a shorter message would be read past
            // its end.
            ASSERT_GE(notice.data.size(), 8u);
            EXPECT_EQ(kOleSaved, notice.data[4]);
        }
    }
    // Through the state record: Cancel refuses the close and leaves the drawing, with 0x1000 set.
    ObjectServerInstall();
    // The question depends on the state, the created flag and the change mark, so all three are
    // set before it is asked.
    ServerDocumentGet().state = kServerStateEmbedded;
    ServerDocumentGet().flags |= kServerCreated;
    ChangeWordMark(1);
    g_boxAnswer = kBoxAnswerCancel;
    // The result 0 stops the close. The created flag is dropped at the same time, so the drawing
    // is no longer held as the client's document.
    EXPECT_EQ(0, ServerSaveQuestion());
    EXPECT_NE(0u, ServerDocumentGet().flags & kServerUserCancelled);
    EXPECT_EQ(0u, ServerDocumentGet().flags & kServerCreated);
    g_boxAnswer = kBoxAnswerYes;
    // The three outcomes have their own results: 0 for Cancel, 3 for Yes and 2 when there is no
    // server to ask for.
    EXPECT_EQ(3, ServerSaveQuestion());
    // Without a server nothing is asked.
    g_boxes.clear();
    // Set last, since from here on the question is passed over although the change mark is still
    // set.
    ServerDocumentGet().flags |= kServerNone;
    EXPECT_EQ(2, ServerSaveQuestion());
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace object_server_test
}  // namespace drafter
