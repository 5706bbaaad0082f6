// Named I/O channels.
#include "app/services/io_channels.h"

#include "devices/device_list.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/services/message_boxes.h"
#include "app/services/system_helpers.h"
#include "app/support/config_blocks.h"
#include "devices/command_queue.h"
#include "devices/device_list.h"
#include "devices/plot_stream.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/line_input.h"
#include "platform/message_box.h"
#include "platform/serial_port.h"

namespace drafter {

namespace {

// Drives the ports of a fixed table of numbered channel records. ChannelOpen fills a record from a
// mode word and a prompt, then test-opens and closes the port; DeviceChannelOpen loads the filed
// record, sets its run-time fields and leaves the port open. The port operations share fd and
// openWord: opening sets them, closing clears them, and write, read and control refuse a record
// without a descriptor. The device operations find the table record through a device record's
// number and send a command byte before they read. Settings pass to and from configuration blocks
// through IoChannelEncode and IoChannelDecode.
constexpr int kChannelGroup = 434;
constexpr int kMsgPortPrompt = 7;
constexpr int kMsgOpenFailed = 10, kMsgOpenCheck = 11, kMsgOpenAnother = 12, kMsgTryAgain = 13;
constexpr int kMsgFileNotice = 15, kMsgPortName = 16, kMsgCaption = 17;
constexpr int kMsgRoleFirst = 4;  // 4 channel 0, 5 channel 1, 6 channels 2 and above

// Kind names and default port names, by kind 1 and 2.
const char* const kKindNames[3] = {"", "serial port", "output device file"};
// Offered at the prompt when the record has no name. ChannelOpen turns away kinds other than 1 and
// 2 before it indexes this table.
const char* const kDefaultPorts[3] = {"", "/dev/ttyS0", "/dev/lp0"};
const char* const kRoleNames[3] = {"channel 0", "input device", "output device"};

// Record offsets of the configuration block.
constexpr int kOffKind = 0, kOffName = 4, kOffOpen = 84, kOffParam = 86, kOffNumber = 88, kOffState1 = 90;
// Each offset is the previous one plus that field's size: the first state area starts at 90 and
// takes 1034 bytes, so the time-out lies at 1124.
constexpr int kOffTimeout = 1124, kOffState2 = 1128, kOffNetwork = 1168, kOffState3 = 1172, kOffCallback = 1188;
static_assert(kOffCallback + 4 == kChannelRecordSize, "the channel block is 1192 bytes");

// Where the port set-up keeps the five port parameters: the start of the first state area.
constexpr int kParamCount = 5;

// Milliseconds: one hour, the wait when no positive number of seconds is set.
constexpr int kIoTimeoutDefault = 3600000;
constexpr int kInputChannelTimeout = 5000;

IoChannel g_channels[kChannelCount];
// The two device records lie outside g_channels. The device operations recognise them by address
// and use their number to find the table record that holds the port.
IoChannel g_inputDevice;
IoChannel g_outputDevice;
// Shared by all ChannelDescribe answers: the next successful call overwrites the text an earlier
// caller may still point to.
char g_description[128];

// Least significant byte first, whatever the host's byte order: 9600 (0x2580) is stored as 80 25
// 00 00.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// state1 is a byte array, so a parameter is put together from its bytes instead of being read
// through an int pointer that might be misaligned.
int Param(const IoChannel& r, int i) {
    return static_cast<std::int32_t>(Get32(r.state1 + 4 * i));
}

// The port set-up: keeps the five port parameters in the record.
void PortSetUp(IoChannel* r, const int params[kParamCount]) {
    for (int i = 0; i < kParamCount; ++i) Put32(r->state1 + 4 * i, static_cast<std::uint32_t>(params[i]));
}

const char* KindName(int kind) {
    // The kind is both the message item and the index of the fallback text, so it must lie within
    // the table.
    return MsgTextOr(kChannelGroup, kind, kKindNames[kind]);
}

const char* RoleName(int n) {
    // Channels from 2 upwards share the last role: channel 5 gives role 2, hence message item 6.
    const int role = n < 2 ? n : 2;
    return MsgTextOr(kChannelGroup, kMsgRoleFirst + role, kRoleNames[role]);
}

// The wait of a port operation: the record's time-out, else the rule's for an unset value.
int TimeoutOf(const IoChannel& r) {
    // Passing 0 seconds gives 5000 ms for record number 1 and an hour for the others.
    return r.timeoutMs > 0 ? r.timeoutMs : ChannelTimeoutMs(r.number, 0);
}

IoChannel* DeviceRecord(const IoChannel* device) {
    // Identity decides, not content: a copy of a device record is not recognised and gives null.
    if (device == &g_inputDevice || device == &g_outputDevice) return IoChannelGet(device->number);
    return nullptr;
}

}  // namespace

IoChannel* IoChannelGet(int n) {
    return n >= 0 && n < kChannelCount ? &g_channels[n] : nullptr;
}

IoChannel& InputDeviceChannel() {
    return g_inputDevice;
}

IoChannel& OutputDeviceChannel() {
    return g_outputDevice;
}

// ---- The record ----------------------------------------------------------------------------------------

void IoChannelEncode(const IoChannel& r, std::uint8_t out[kChannelRecordSize]) {
    // Written field by field at fixed offsets, so the filed bytes do not depend on the struct's
    // padding or on its memory-only fields.
    std::memset(out, 0, kChannelRecordSize);
    Put32(out + kOffKind, static_cast<std::uint32_t>(r.kind));
    std::memcpy(out + kOffName, r.name, kChannelNameSize);
    // A name that fills all 80 bytes loses its last one here, so the filed name ends in a zero.
    out[kOffName + kChannelNameSize - 1] = 0;
    Put16(out + kOffOpen, r.openWord);
    Put16(out + kOffParam, r.paramWord);
    Put16(out + kOffNumber, r.number);
    std::memcpy(out + kOffState1, r.state1, kChannelStateSize1);
    Put32(out + kOffTimeout, static_cast<std::uint32_t>(r.timeoutMs));
    std::memcpy(out + kOffState2, r.state2, kChannelStateSize2);
    Put32(out + kOffNetwork, static_cast<std::uint32_t>(r.networkFlag));
    std::memcpy(out + kOffState3, r.state3, kChannelStateSize3);
    Put32(out + kOffCallback, 0);  // an address: never filed
}

void IoChannelDecode(const std::uint8_t in[kChannelRecordSize], IoChannel* r) {
    *r = IoChannel{};
    // The clearing above leaves fd at -1 and the callback null; a caller that must keep an open
    // port has to save its descriptor first, as IoChannelLoadConfig does.
    r->kind = static_cast<std::int32_t>(Get32(in + kOffKind));
    std::memcpy(r->name, in + kOffName, kChannelNameSize);
    // The block's bytes need not hold a zero, and the name is used as a C string afterwards.
    r->name[kChannelNameSize - 1] = '\0';
    r->openWord = Get16(in + kOffOpen);
    r->paramWord = Get16(in + kOffParam);
    r->number = Get16(in + kOffNumber);
    std::memcpy(r->state1, in + kOffState1, kChannelStateSize1);
    r->timeoutMs = static_cast<std::int32_t>(Get32(in + kOffTimeout));
    std::memcpy(r->state2, in + kOffState2, kChannelStateSize2);
    r->networkFlag = static_cast<std::int32_t>(Get32(in + kOffNetwork));
    std::memcpy(r->state3, in + kOffState3, kChannelStateSize3);
}

// ---- Configuration -------------------------------------------------------------------------------------

int ChannelOpen(int n, int mode, int p1, int p2, int p3, int p4, int p5) {
    IoChannel* r = IoChannelGet(n);
    if (!r) return -1;
    r->number = static_cast<std::uint16_t>(n);
    r->networkFlag = 0;
    const bool noPrompt = (mode & kChannelNoPrompt) != 0;
    const bool sharedName = (mode & kChannelSharedName) != 0;
    // Bits 4 to 7 carry options and the rest is the kind: mode 0x21 is kind 1 with
    // kChannelSharedName.
    const int kind = mode & ~0xF0;
    if (kind == kChannelKindNone) {
        r->kind = 0;
        r->name[0] = '\0';
        return -1;
    }
    // A stored name belongs to the old kind, so a change of kind drops it and the prompt offers
    // the new kind's default; the same kind keeps its name.
    if (r->kind != kind) {
        r->kind = kind;
        r->name[0] = '\0';
    }
    if (kind != kChannelKindSerial && kind != kChannelKindDeviceFile) return -1;
    const int params[kParamCount] = {p1, p2, p3, p4, p5};
    for (;;) {
        if (!noPrompt) {
            if (!r->name[0]) std::snprintf(r->name, sizeof r->name, "%s", kDefaultPorts[kind]);
            ConsolePrint(MsgTextOr(kChannelGroup, kMsgPortPrompt, "\nPort of the %s for the %s <%s>: "), KindName(kind),
                         RoleName(n), r->name);
            // Emptied first, so that a line left without text counts as an empty reply, which
            // keeps the name shown in the prompt.
            InputStateGet().line[0] = '\0';
            InputReadLine(kLineKindText);
            if (InputWasCancelled()) return -1;
            const char* reply = InputStateGet().line;
            if (reply[0]) {
                // At most 80 characters, the zero included.
                const std::size_t length = std::min(std::strlen(reply), sizeof r->name - 1);
                // A reply of 100 characters keeps its first 79, which leaves room for the zero.
                std::memcpy(r->name, reply, length);
                r->name[length] = '\0';
            }
            // The first character decides. The name stays in the record, but the port parameters
            // are not stored and no port is opened.
            if (r->name[0] == '.') return 0;
        }
        r->paramWord = static_cast<std::uint16_t>(p5);
        bool shared = false;
        if (sharedName) {
            // Another record counts as sharing only while its port is open; an equal name on a
            // closed channel does not.
            for (int i = 0; i < kChannelCount; ++i)
                if (i != n && g_channels[i].openWord == 1 && std::strcmp(g_channels[i].name, r->name) == 0) shared = true;
        }
        // Channels 0 and 1 skip this test, so a plain file named for them is test-opened like a
        // port.
        if (!shared && n >= 2) {
            char remote[90];
            int result = 0;
            if (PortIsRedirected(r->name, remote, sizeof remote, &result)) {
                // A redirected name ends the set-up here without a test open; networkFlag records
                // the finding.
                r->networkFlag = 1;
                r->openWord = 0;
                return 0;
            }
        }
        // Must come before the test open, because ChannelPortOpen takes the line settings from the
        // record.
        PortSetUp(r, params);
        // A test only: the port is closed again whatever the result, and use needs a
        // ChannelPortOpen of its own.
        const int opened = ChannelPortOpen(n);
        (void)ChannelPortClose(n);
        if (opened == 0) return 0;
        ConsolePrint(MsgTextOr(kChannelGroup, kMsgOpenFailed, "\nThe %s cannot be opened.\n"), KindName(kind));
        MessagePrint(MsgTextOr(kChannelGroup, kMsgOpenCheck, "Check that the port exists and that you may use it.\n"));
        // Without a prompt there is no other name to try: asking again would loop for ever.
        if (noPrompt) return -1;
        ConsolePrint(MsgTextOr(kChannelGroup, kMsgOpenAnother, "Give another %s, or . for none.\n"), KindName(kind));
        if (!AskYesNo(MsgTextOr(kChannelGroup, kMsgTryAgain, "Try another name?"), 1) || InputWasCancelled())
            return -1;
        // With the name empty, the next round offers the kind's default port again instead of the
        // one that failed.
        r->name[0] = '\0';
    }
}

void ChannelNameReport(int n) {
    const IoChannel* r = IoChannelGet(n);
    if (!r || r->kind == 0 || !r->name[0]) return;
    ConsolePrint(MsgTextOr(kChannelGroup, kMsgPortName, "Port: %s\n"), r->name);
}

int IoChannelSaveConfig(int n) {
    const IoChannel* r = IoChannelGet(n);
    if (!r) return -1;
    std::uint8_t block[kChannelRecordSize];
    IoChannelEncode(*r, block);
    return ConfigBlockSave(kConfigIdChannelFirst + n, block, kChannelRecordSize);
}

int IoChannelLoadConfig(int n) {
    IoChannel* r = IoChannelGet(n);
    if (!r) return -1;
    std::uint8_t block[kChannelRecordSize] = {};
    const int result = ConfigBlockLoad(kConfigIdChannelFirst + n, block, kChannelRecordSize);
    // A failed load leaves the record in memory untouched.
    if (result != 0) return result;
    // An open port stays with the record that opened it.
    const int fd = r->fd;
    const std::uint16_t open = r->openWord;
    IoChannelDecode(block, r);
    r->fd = fd;
    // The block may have been filed while the port was open. Without a descriptor the word must be
    // 0, or ChannelOpen's search for shared names would take this channel for an open one.
    r->openWord = fd >= 0 ? open : 0;
    return 0;
}

void IoChannelShiftDown(int n) {
    IoChannel* r = IoChannelGet(n);
    const IoChannel* next = IoChannelGet(n + 1);
    // Channel 43 has no successor, so shifting into it changes nothing.
    if (!r || !next) return;
    // Closed before the assignment overwrites the descriptor, after which nothing could close the
    // port.
    if (r->fd >= 0) SerialPortClose(r->fd);
    *r = *next;
    r->number = static_cast<std::uint16_t>(n);
    // The port descriptor is not copied: one descriptor, one record.
    r->fd = -1;
    r->openWord = 0;
}

const char* ChannelDescribe(int n) {
    if (n == 1) {
        const IoChannel& input = g_inputDevice;
        if (input.kind == 0 || !input.name[0]) return nullptr;
        std::snprintf(g_description, sizeof g_description, "%s", input.name);
        return g_description;
    }
    if (!IoChannelGet(n)) return nullptr;
    (void)IoChannelLoadConfig(n);
    // A successful load has replaced the record, so unsaved settings are gone; after a failed one
    // the record is described as it stands in memory.
    const IoChannel* r = IoChannelGet(n);
    if (r->kind == 0 || !r->name[0]) return nullptr;
    std::snprintf(g_description, sizeof g_description, "%s", r->name);
    return g_description;
}

int ChannelNoticeThree(int mode, int flag) {
    if (mode == 3 && !flag)
        (void)MessageBoxShow(kBoxAskOk, 0,
                             MsgTextOr(kChannelGroup, kMsgFileNotice, "The output device is set to write to a file."));
    return 1;
}

int PortIsRedirected(const char* name, char* buffer, std::size_t size, int* result) {
    const int file = SerialPortIsFile(name);
    if (result) *result = file ? 0 : 1;
    if (buffer && size > 0) std::snprintf(buffer, size, "%s", file && name ? name : "");
    return file;
}

namespace {
int g_deviceTimeoutSeconds = 0;
}  // namespace

void ChannelTimeoutGet(int* out) {
    if (out) *out = g_deviceTimeoutSeconds;
}

void ChannelTimeoutSecondsSet(int seconds) {
    g_deviceTimeoutSeconds = seconds;
}

IoChannel* DeviceChannelOpen(int n) {
    if (n < 0) n = -n;
    IoChannel* r = IoChannelGet(n);
    if (!r) return nullptr;
    // Released first: ChannelPortOpen returns at once for a record that holds a descriptor, and
    // the newly loaded settings would not reach the port.
    SlotRelease(n);
    (void)IoChannelLoadConfig(n);
    // Number, callback and time-out are set after the load, because decoding a block replaces all
    // three.
    r->number = static_cast<std::uint16_t>(n);
    r->callback = &ChannelCallback;
    int seconds = 0;
    ChannelTimeoutGet(&seconds);
    r->timeoutMs = ChannelTimeoutMs(n, seconds);
    if (r->kind == kChannelKindNone) return r;
    return ChannelPortOpen(n) == -1 ? nullptr : r;
}

int IoChannelKind(int n) {
    const IoChannel* r = IoChannelGet(n);
    return r ? r->kind : kChannelKindNone;
}

void IoChannelTimeoutApply(int n, int seconds) {
    if (IoChannel* r = IoChannelGet(n)) r->timeoutMs = ChannelTimeoutMs(n, seconds);
}

int ChannelTimeoutMs(int n, int seconds) {
    if (n == 1) return kInputChannelTimeout;
    if (seconds <= 0) return kIoTimeoutDefault;
    // A value whose milliseconds would not fit waits as long as the largest that does.
    if (seconds > INT_MAX / 1000) return INT_MAX / 1000 * 1000;
    // With a 32-bit int the limit above is 2147483 seconds, which gives 2147483000 ms; 30 seconds
    // gives 30000.
    return seconds * 1000;
}

// ---- The port operations -------------------------------------------------------------------------------

int ChannelPortOpen(int n) {
    IoChannel* r = IoChannelGet(n);
    if (!r) return -1;
    r->callback = &ChannelCallback;
    // An open port is kept as it is; changed parameters take effect only after a close.
    if (r->fd >= 0) return 0;
    SerialPortSettings line;
    const SerialPortSettings* settings = nullptr;
    // Line settings exist for serial lines alone; other kinds pass null.
    if (r->kind == kChannelKindSerial) {
        line.baud = Param(*r, 0);
        line.dataBits = Param(*r, 1);
        line.parity = Param(*r, 2) == 1 ? 'O' : Param(*r, 2) == 2 ? 'E' : 'N';
        line.stopBits = Param(*r, 3);
        line.handshake = Param(*r, 4);
        settings = &line;
    }
    int fd = -1;
    const int access = r->kind == kChannelKindDeviceFile ? kPortWriteOnly : kPortReadWrite;
    // The descriptor and openWord are set only after success, so a failed open leaves the record
    // closed.
    if (SerialPortOpen(r->name, access, settings, &fd) != 0) return -1;
    r->fd = fd;
    r->openWord = 1;
    return 0;
}

void SlotRelease(int n) {
    // A negative number stands for all device slots, 0 to kDeviceChannelSlots - 1; a number past
    // them is ignored.
    const int first = n < 0 ? 0 : n;
    const int last = n < 0 ? kDeviceChannelSlots - 1 : n;
    if (first >= kDeviceChannelSlots) return;
    for (int slot = first; slot <= last; ++slot) (void)ChannelPortClose(slot);
}

int ChannelPortClose(int n) {
    IoChannel* r = IoChannelGet(n);
    if (!r) return -1;
    if (r->fd >= 0) SerialPortClose(r->fd);
    // Resetting the descriptor makes a second close harmless: it finds -1 and still answers 0.
    r->fd = -1;
    r->openWord = 0;
    return 0;
}

int ChannelPortWrite(int n, const void* bytes, int count) {
    IoChannel* r = IoChannelGet(n);
    // A negative count is stopped here because the cast to size_t would turn it into a huge one; a
    // null pointer passes with count 0.
    if (!r || r->fd < 0 || count < 0 || (!bytes && count > 0)) return -1;
    return SerialPortWrite(r->fd, bytes, static_cast<std::size_t>(count), TimeoutOf(*r));
}

int ChannelPortRead(int n, void* buffer, int count) {
    IoChannel* r = IoChannelGet(n);
    if (!r || r->fd < 0 || count < 0 || (!buffer && count > 0)) return -1;
    return SerialPortRead(r->fd, buffer, static_cast<std::size_t>(count), TimeoutOf(*r));
}

int ChannelPortControl(int n, int code, const void* argument) {
    IoChannel* r = IoChannelGet(n);
    if (!r || r->fd < 0) return -1;
    switch (code) {
        case 3: {
            if (!argument) return -1;
            // The argument points to an int, of which the low byte is sent: 0x141 goes out as
            // 0x41.
            const std::uint8_t byte = static_cast<std::uint8_t>(*static_cast<const int*>(argument));
            return ChannelPortWrite(n, &byte, 1) == 1 ? 0 : -1;
        }
        case 6:
            return SerialPortDiscard(r->fd);
        default:
            return -1;
    }
}

int ChannelHandleOf(const IoChannel* device) {
    const IoChannel* r = DeviceRecord(device);
    return r ? r->number : -1;
}

int ChannelCommand(const IoChannel* device, int value) {
    const int n = ChannelHandleOf(device);
    if (n < 0 || ChannelPortControl(n, 3, &value) != 0) return -1;
    std::uint8_t byte = 0;
    // The reply byte is returned as 0 to 255, so a zero byte stays distinct from the -1 of a
    // failure.
    return ChannelPortRead(n, &byte, 1) == 1 ? byte : -1;
}

int ChannelReadAfterCommand(const IoChannel* device, int value, int count, void* buffer) {
    const int n = ChannelHandleOf(device);
    if (n < 0 || ChannelPortControl(n, 3, &value) != 0) return -1;
    const int got = ChannelPortRead(n, buffer, count);
    // A short read is accepted and its count returned; no bytes at all counts as failure.
    return got > 0 ? got : -1;
}

int ChannelReadExactAfterCommand(const IoChannel* device, int value, int count, void* buffer) {
    const int n = ChannelHandleOf(device);
    if (n < 0 || ChannelPortControl(n, 3, &value) != 0) return -1;
    // For a count of 8, a read of 5 bytes and a failed read both give 1; -1 is kept for the
    // command.
    return ChannelPortRead(n, buffer, count) == count ? 0 : 1;
}

int ChannelPutByte(const IoChannel* device, int byte) {
    // The designation is a bare address value with no object behind it, so it is compared here and
    // must not be dereferenced.
    if (device == kChannelPlotStream) {
        const char text[2] = {static_cast<char>(byte), '\0'};
        (void)PlotWrite(text);
        return 0;
    }
    const int n = ChannelHandleOf(device);
    if (n < 0) return -1;
    const std::uint8_t b = static_cast<std::uint8_t>(byte);
    return ChannelPortWrite(n, &b, 1);
}

int ChannelWriteRecord(const IoChannel* record, const void* bytes, int count) {
    if (!record) return -1;
    // Only the number is taken from the record; the descriptor comes from the table entry with
    // that number.
    return ChannelPortWrite(record->number, bytes, count);
}

void ChannelControlSix() {
    const IoChannel* r = DeviceRecord(&g_outputDevice);
    if (r && r->openWord == 1 && r->kind == kChannelKindSerial) (void)ChannelPortControl(r->number, 6, nullptr);
}

int ChannelCallback(int, int, unsigned style, const char* text) {
    if (!text) return 0;
    const int answer = PlatformBoxShow(text, MsgTextOr(kChannelGroup, kMsgCaption, "Drafter device"), style);
    // The answer goes back to the caller, and the queued character also reaches whichever routine
    // reads typed input next.
    if (answer == kBoxAnswerCancel) {
        const char cancel[1] = {static_cast<char>(kCancelChar)};
        (void)CommandQueueAdd(cancel, 1, 0);
    }
    return answer;
}

}  // namespace drafter
