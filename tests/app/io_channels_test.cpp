// Named I/O channels over pseudo-terminals: the record's file layout, ChannelOpen's choices without a
// prompt (kinds, a changed kind, redirected names by channel, the shared-name bit, a failed open), the
// serial set-up on the line, the device-channel operations with their replies and time-outs, the plot
// stream, and the library's callback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>

#include "app/services/io_channels.h"
#include "app/support/config_blocks.h"
#include "foundation/tree_store.h"
#include "devices/command_queue.h"
#include "devices/plot_stream.h"
#include "input/line_input.h"
#include "platform/message_box.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace io_channels_test {

using testing_support::TempFolder;

// A pseudo-terminal pair: the channel opens the slave by its name as if it were a port, and the
// test plays the device at the master. The slave is held open here as well, so the pair stays
// usable while the channel opens and closes its own end; on Linux a master whose slaves are all
// closed fails on read.
struct Pty {
    int master = -1, slave = -1;
    char name[128] = {};
    Pty() {
        EXPECT_EQ(0, openpty(&master, &slave, name, nullptr, nullptr));
        // Raw on the test's side too: what the channel writes arrives as it was written.
        termios t{};
        tcgetattr(master, &t);
        // Raw mode switches off echo and the handling of line ends. Otherwise bytes the test
        // writes could come back to it as if the channel had sent them.
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    // Closes both descriptors, so a Pty must not be copied: the copy would close them a second
    // time.
    ~Pty() {
        close(master);
        close(slave);
    }
};

// The name has to fit together with its ending zero, which the + 1 copies too. On a name that is
// too long the ASSERT leaves only this helper, with the record unchanged.
void NameSet(IoChannel* r, const std::string& name) {
    ASSERT_LT(name.size(), sizeof r->name);
    std::memcpy(r->name, name.c_str(), name.size() + 1);
}

// The channel records, the command queue and the plot stream are shared by the whole program, so
// they are put back both before and after each test.
class IoChannels : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        for (int n = 0; n < kChannelCount; ++n) {
            // The port is closed before its record is overwritten. The record holds the
            // descriptor, and clearing it first would leave the port open with nothing to close it
            // by.
            ChannelPortClose(n);
            *IoChannelGet(n) = IoChannel{};
        }
        InputDeviceChannel() = IoChannel{};
        OutputDeviceChannel() = IoChannel{};
        CommandQueueClear();
        PlotStreamClose();
    }
    TempFolder folder;
};

TEST_F(IoChannels, TheRecordIsFiledFieldByFieldWithoutItsCallback) {
    IoChannel r;
    r.kind = 2;
    std::snprintf(r.name, sizeof r.name, "/dev/lp0");
    r.openWord = 1;
    r.paramWord = 0x1234;
    r.number = 7;
    r.state1[0] = 0xAA;
    r.timeoutMs = 90000;
    r.state2[39] = 0xBB;
    r.networkFlag = 1;
    r.state3[15] = 0xCC;
    r.callback = &ChannelCallback;
    std::uint8_t block[kChannelRecordSize];
    IoChannelEncode(r, block);
    // Numbers are stored low byte first: 0x1234 at 86 gives 34 12, and 90000, which is 0x15F90,
    // gives 90 5F 01 at 1124. The name starts at 4, so the last character of /dev/lp0 is at 11 and
    // its ending zero at 12. The callback's place, 1188 to 1191, stays zero although a callback
    // was set.
    struct Field {
        int offset;
        std::uint8_t byte;
    } fields[] = {{0, 2},     {4, '/'},     {11, '0'},    {12, 0},   {84, 1},    {86, 0x34}, {87, 0x12},
                  {88, 7},    {90, 0xAA},   {1124, 0x90}, {1125, 0x5F}, {1126, 0x01}, {1167, 0xBB}, {1168, 1},
                  {1187, 0xCC}, {1188, 0},  {1189, 0},    {1190, 0}, {1191, 0}};
    for (const Field& f : fields) EXPECT_EQ(f.byte, block[f.offset]) << "offset " << f.offset;
    IoChannel back;
    // Set to a value decoding has to replace. A descriptor means nothing outside the running
    // program, so a decoded record starts at -1, not open.
    back.fd = 9;
    IoChannelDecode(block, &back);
    EXPECT_EQ(2, back.kind);
    EXPECT_STREQ("/dev/lp0", back.name);
    EXPECT_EQ(0x1234, back.paramWord);
    EXPECT_EQ(90000, back.timeoutMs);
    EXPECT_EQ(1, back.networkFlag);
    EXPECT_EQ(nullptr, back.callback);
    EXPECT_EQ(-1, back.fd);
}

TEST_F(IoChannels, OpeningWithoutAPromptByKindNameAndChannel) {
    Pty pty;
    const std::string file = folder.path.string() + "/plot-stream";
    folder.Write("plot-stream", "");
    const std::string missing = folder.path.string() + "/missing";
    struct Case {
        const char* what;
        int n, mode;
        std::string name;
        int result, kind, network;
        const char* nameAfter;  // null: the name given
    } cases[] = {
        {"kind 0 empties the record", 3, 0 | kChannelNoPrompt, pty.name, -1, 0, 0, ""},
        {"another kind is stored, refused", 3, 4 | kChannelNoPrompt, pty.name, -1, 4, 0, nullptr},
        {"a serial line on the terminal", 1, kChannelKindSerial | kChannelNoPrompt, pty.name, 0, 1, 0, nullptr},
        {"a plain file on channel 3 is redirected", 3, kChannelKindDeviceFile | kChannelNoPrompt, file, 0, 2, 1, nullptr},
        {"a plain file on channel 1 is opened as a port", 1, kChannelKindSerial | kChannelNoPrompt, file, 0, 1, 0, nullptr},
        {"a missing port fails, no question", 2, kChannelKindDeviceFile | kChannelNoPrompt, missing, -1, 2, 0, nullptr},
    };
    for (const Case& c : cases) {
        IoChannel* r = IoChannelGet(c.n);
        *r = IoChannel{};
        // The low four bits of the mode are the kind. The record gets the same kind beforehand
        // because a change of kind empties the name, as the end of this test shows.
        r->kind = c.mode & 0xF;  // the same kind: the name stays
        std::snprintf(r->name, sizeof r->name, "%s", c.name.c_str());
        testing::internal::CaptureStdout();
        // The last argument, 2, ends up in paramWord, which is checked below for the cases that
        // succeed.
        EXPECT_EQ(c.result, ChannelOpen(c.n, c.mode, 9600, 8, 0, 1, 2)) << c.what;
        const std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.kind, r->kind) << c.what;
        // The same plain file counts as redirected on channel 3 but as a port on channel 1, so the
        // flag depends on the channel and not on the file alone.
        EXPECT_EQ(c.network, r->networkFlag) << c.what;
        EXPECT_STREQ(c.nameAfter ? c.nameAfter : c.name.c_str(), r->name) << c.what;
        EXPECT_EQ(0, r->openWord) << c.what << ": a test-open leaves the port closed";
        EXPECT_EQ(c.n, r->number) << c.what;
        if (c.result == 0 && c.kind != 0) {
            EXPECT_EQ(2, r->paramWord) << c.what;
        }
        const bool failedOpen = std::string(c.what).find("missing") != std::string::npos;
        // Only the missing port prints the message. Kind 0 and the unknown kind 4 also answer -1,
        // but without it.
        EXPECT_EQ(failedOpen, shown.find("cannot be opened") != std::string::npos) << c.what << ": " << shown;
    }
    // A new kind clears the name.
    IoChannel* r = IoChannelGet(4);
    // The stored kind is serial and the call asks for a device file. The new kind is kept, the
    // name is dropped, and without a prompt there is no way to get another, so the call fails.
    r->kind = kChannelKindSerial;
    NameSet(r, pty.name);
    EXPECT_EQ(-1, ChannelOpen(4, kChannelKindDeviceFile | kChannelNoPrompt, 0, 0, 0, 0, 0));
    EXPECT_EQ(kChannelKindDeviceFile, r->kind);
    EXPECT_STREQ("", r->name);
}

TEST_F(IoChannels, TheSharedNameBitSkipsTheRedirection) {
    const std::string file = folder.path.string() + "/shared-file";
    folder.Write("shared-file", "");
    // Channel 5 holds the file open while channel 3 asks for the same name.
    IoChannel* holder = IoChannelGet(5);
    holder->kind = kChannelKindDeviceFile;
    std::snprintf(holder->name, sizeof holder->name, "%s", file.c_str());
    ASSERT_EQ(0, ChannelPortOpen(5));
    // Without the bit the plain file is taken as redirected and the flag is 1; with it the flag
    // stays 0. Both opens succeed, so only the flag tells them apart.
    for (int shared : {0, 1}) {
        IoChannel* r = IoChannelGet(3);
        *r = IoChannel{};
        r->kind = kChannelKindDeviceFile;
        std::snprintf(r->name, sizeof r->name, "%s", file.c_str());
        const int mode = kChannelKindDeviceFile | kChannelNoPrompt | (shared ? kChannelSharedName : 0);
        EXPECT_EQ(0, ChannelOpen(3, mode, 0, 0, 0, 0, 0));
        EXPECT_EQ(shared ? 0 : 1, r->networkFlag) << shared;
    }
}

TEST_F(IoChannels, TheSerialSetUpReachesTheLine) {
    Pty pty;
    IoChannel* r = IoChannelGet(1);
    r->kind = kChannelKindSerial;
    NameSet(r, pty.name);
    // 4800 baud, 7 bits, parity 2, two stop bits and flow control 1. The stop bits show as CSTOPB
    // and the flow control as IXON on the line.
    ASSERT_EQ(0, ChannelOpen(1, kChannelKindSerial | kChannelNoPrompt, 4800, 7, 2, 2, 1));
    // ChannelOpen leaves the port closed after its test, so it has to be opened before r->fd can
    // be asked for its settings.
    ASSERT_EQ(0, ChannelPortOpen(1));
    EXPECT_EQ(1, r->openWord);
    EXPECT_EQ(&ChannelCallback, r->callback);
    termios t{};
    ASSERT_EQ(0, tcgetattr(r->fd, &t));
    EXPECT_EQ(B4800, cfgetospeed(&t));
    EXPECT_TRUE(t.c_cflag & CSTOPB);  // (a pseudo-terminal keeps 8 bits without parity whatever is asked)
    EXPECT_TRUE(t.c_iflag & IXON);
    ChannelPortClose(1);
    EXPECT_EQ(0, r->openWord);
    // A speed the line has no setting for is refused.
    EXPECT_EQ(-1, ChannelOpen(1, kChannelKindSerial | kChannelNoPrompt, 1234, 8, 0, 1, 0));
}

TEST_F(IoChannels, DeviceChannelsSendCommandsAndReadReplies) {
    Pty pty;
    IoChannel* r = IoChannelGet(2);
    r->kind = kChannelKindSerial;
    NameSet(r, pty.name);
    ASSERT_EQ(0, ChannelOpen(2, kChannelKindSerial | kChannelNoPrompt, 9600, 8, 0, 1, 0));
    // One second for channel 2, so that the reads below that get too little end soon.
    IoChannelTimeoutApply(2, 1);
    ASSERT_EQ(0, ChannelPortOpen(2));
    IoChannel& device = OutputDeviceChannel();
    // The device record leads to the channel by its number alone; kind, name and descriptor are in
    // the record of channel 2.
    device.number = 2;
    // Gathers n bytes, since one read may bring fewer. It gives up after 100 reads and returns
    // what it has, so a missing byte shows in the comparison.
    auto masterRead = [&](std::size_t n) {
        std::string got(n, '\0');
        std::size_t have = 0;
        for (int i = 0; i < 100 && have < n; ++i) {
            const ssize_t k = read(pty.master, &got[have], n - have);
            if (k > 0) have += static_cast<std::size_t>(k);
            else usleep(10000);
        }
        got.resize(have);
        return got;
    };
    // One command, one reply byte.
    ASSERT_EQ(1, write(pty.master, "\x99", 1));
    // The reply is written before the command is sent and waits on the line, so no second thread
    // is needed. It also shows that sending a command does not discard waiting input. The byte
    // comes back as 153, not as a negative number.
    EXPECT_EQ(0x99, ChannelCommand(&device, 'A'));
    EXPECT_EQ("A", masterRead(1));
    // Fewer bytes than asked: the exact read answers 1 (after the time-out), the plain read the count.
    ASSERT_EQ(2, write(pty.master, "xy", 2));
    char buffer[8] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, ChannelReadExactAfterCommand(&device, 'B', 4, buffer));
    // The time-out is one second; the limit is a little lower to leave room for the clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ("xy", std::string(buffer, 2));
    ASSERT_EQ(4, write(pty.master, "wxyz", 4));
    EXPECT_EQ(0, ChannelReadExactAfterCommand(&device, 'C', 4, buffer));
    ASSERT_EQ(3, write(pty.master, "abc", 3));
    // Eight were asked for and three came: the plain read answers 3 where the exact read would
    // answer 1.
    EXPECT_EQ(3, ChannelReadAfterCommand(&device, 'D', 8, buffer));
    EXPECT_EQ(-1, ChannelReadAfterCommand(&device, 'E', 8, buffer));  // nothing came
    // The commands of the four reads above, in the order they were sent, those with a short or
    // missing reply included.
    EXPECT_EQ("BCDE", masterRead(4));
    // Bytes and records.
    EXPECT_EQ(1, ChannelPutByte(&device, 'Z'));
    EXPECT_EQ(3, ChannelWriteRecord(r, "PA;", 3));
    EXPECT_EQ("ZPA;", masterRead(4));
    // Anything but the two device records is refused.
    IoChannel stranger;
    // It has the number of an open channel and is still refused: what counts is which record it
    // is, not what is in it.
    stranger.number = 2;
    EXPECT_EQ(-1, ChannelHandleOf(&stranger));
    EXPECT_EQ(-1, ChannelCommand(&stranger, 'A'));
    EXPECT_EQ(-1, ChannelPutByte(&stranger, 'A'));
    EXPECT_EQ(-1, ChannelPutByte(nullptr, 'A'));
    EXPECT_EQ(2, ChannelHandleOf(&device));
    // A closed channel refuses the command.
    ChannelPortClose(2);
    EXPECT_EQ(-1, ChannelCommand(&device, 'A'));
}

TEST_F(IoChannels, DeviceChannelOpenSetsNumberCallbackAndTimeOutAndOpensUnlessClosed) {
    Pty pty;
    IoChannel* serial = IoChannelGet(3);
    serial->kind = kChannelKindDeviceFile;
    NameSet(serial, pty.name);
    IoChannelGet(1)->kind = kChannelKindNone;
    IoChannel* missing = IoChannelGet(4);
    missing->kind = kChannelKindDeviceFile;
    // The folder does not exist, so the open must fail.
    NameSet(missing, "/nonexistent-drafter-dir/lp0");
    // The open loads each channel's stored settings first: they are stored in a configuration file of the
    // test's own.
    TreeStoreStop();
    const std::string config = folder.Dir() + "drafter.dfk";
    ConfigFileNameSet(config.c_str());
    ConfigFlagsSet(0);
    // Saved after the records are filled in. DeviceChannelOpen loads what is stored, so without
    // this the names and kinds set above would be lost.
    for (int n : {1, 3, 4}) ASSERT_EQ(0, IoChannelSaveConfig(n)) << n;
    struct Case {
        int n;
        int seconds;
        IoChannel* answer;
        int ms;
        int open;
    };
    // Channel 1 keeps 5000 ms whatever is set. For the others, 7 seconds give 7000 ms, and zero or
    // a negative number gives 3600000 ms, one hour. Number, callback and time-out are set even
    // where the open fails and the answer is null.
    const Case cases[] = {
        {-3, 7, serial, 7000, 1},        // the sign is ignored
        {1, 7, IoChannelGet(1), 5000, 0},  // the pointing device; closed: not opened
        {3, 0, serial, 3600000, 1},
        {4, -2, nullptr, 3600000, 0},  // the open fails: null
    };
    for (const Case& c : cases) {
        ChannelTimeoutSecondsSet(c.seconds);
        EXPECT_EQ(c.answer, DeviceChannelOpen(c.n)) << c.n;
        const IoChannel* r = IoChannelGet(c.n < 0 ? -c.n : c.n);
        EXPECT_EQ(c.ms, r->timeoutMs) << c.n;
        EXPECT_EQ(c.n < 0 ? -c.n : c.n, r->number) << c.n;
        EXPECT_EQ(&ChannelCallback, r->callback) << c.n;
        EXPECT_EQ(c.open, r->openWord) << c.n;
    }
    // One past the last channel is out of range and answers null.
    EXPECT_EQ(nullptr, DeviceChannelOpen(kChannelCount));
    int seconds = -1;
    ChannelTimeoutSecondsSet(12);
    ChannelTimeoutGet(&seconds);
    EXPECT_EQ(12, seconds);
    // The time-out setting and the configuration file name are shared with the other tests, so
    // both are put back here.
    ChannelTimeoutSecondsSet(0);
    ConfigFileClose();
    ConfigFileNameSet(nullptr);
    TreeStoreStop();
}

TEST_F(IoChannels, TimeOutsAndThePlotStream) {
    struct Case {
        int n, seconds, ms;
    } cases[] = {{1, 30, 5000}, {1, 0, 5000}, {2, 30, 30000}, {0, 1, 1000}, {2, 0, 3600000}, {5, -4, 3600000},
                   {2, 7200, 7200000}, {2, INT_MAX, INT_MAX / 1000 * 1000}};
    // The largest number of seconds is cut to what fits in an int of milliseconds, in whole
    // seconds: 2147483647 / 1000 * 1000 = 2147483000. Multiplying first would overflow.
    for (const Case& c : cases) EXPECT_EQ(c.ms, ChannelTimeoutMs(c.n, c.seconds)) << c.n << " " << c.seconds;
    // The plot stream takes a byte with no channel open, open or not.
    EXPECT_EQ(0, ChannelPutByte(kChannelPlotStream, 'q'));
    const std::string path = folder.path.string() + "/plot.txt";
    ASSERT_EQ(0, PlotStreamOpen(path.c_str()));
    EXPECT_EQ(0, ChannelPutByte(kChannelPlotStream, 'P'));
    EXPECT_EQ(0, ChannelPutByte(kChannelPlotStream, 'U'));
    // Closed before the file is read, so that the two bytes have been written out. The 'q' sent
    // before the stream was opened is not in it.
    ASSERT_EQ(0, PlotStreamClose());
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ("PU", text);
}

// Stands in for the message box and answers Cancel at once, so the test does not wait for a user.
int CancelBox(const char*, const char*, unsigned) {
    return kBoxAnswerCancel;
}

TEST_F(IoChannels, ACancelInTheCallbackCancelsTheWaitingInput) {
    const MessageBoxHook saved = MessageBoxSetHook(&CancelBox);
    // Without a message there is nothing to show: the answer is 0, and nothing is put in the
    // command queue.
    EXPECT_EQ(0, ChannelCallback(1, 2, kBoxOkCancel, nullptr));
    EXPECT_EQ(0u, CommandQueueSize());
    EXPECT_EQ(kBoxAnswerCancel, ChannelCallback(1, 2, kBoxOkCancel, "The plotter is out of paper."));
    MessageBoxSetHook(saved);
    // The cancel reaches the input through the command queue, where the next read finds it like a
    // typed cancel key.
    EXPECT_EQ(kCancelChar, CommandQueueNextChar());
}

}  // namespace io_channels_test
}  // namespace drafter
