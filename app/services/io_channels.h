// Named I/O channels: the 44 numbered records through which input and output devices reach their ports.
//
// A record names a port (a serial line, a device file, a FIFO or a plain file), its kind, its time-out and
// its port parameters; each is stored whole as configuration block 67 + n (1192 bytes, field by field).
// ChannelOpen chooses a port with the user and test-opens it; the device link (the output-device layer)
// opens configured channels for use with ChannelPortOpen and talks through the thin operations below.
//
//     ChannelOpen(1, kChannelKindSerial, 9600, 8, 0, 1, 0);   // asks for the port, tests it
//     IoChannelSaveConfig(1);
//     ChannelPortOpen(1); ChannelPortWrite(1, "PA;", 3); ChannelPortClose(1);
//
// Kind 1 is a serial line: p1 baud, p2 data bits, p3 parity (0 none, 1 odd, 2 even), p4 stop bits, p5
// handshake (0 none, 1 XON/XOFF, 2 RTS/CTS). Kind 2 is an output device file (/dev/lp0). For channels 2
// and above a plain file or a FIFO counts as redirected: the channel is then written as a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- The record (its layout is the configuration block's: never change) --------------------------------

constexpr int kChannelCount = 44;
constexpr int kChannelRecordSize = 1192;
constexpr int kChannelNameSize = 80;
constexpr int kChannelStateSize1 = 1034, kChannelStateSize2 = 40, kChannelStateSize3 = 16;

constexpr int kChannelKindNone = 0;
constexpr int kChannelKindSerial = 1;
constexpr int kChannelKindDeviceFile = 2;
constexpr int kChannelNoPrompt = 0x10;    // ChannelOpen: use the stored name
constexpr int kChannelSharedName = 0x20;  // ChannelOpen: a name another open channel uses is accepted

// The callback the channel library reports conditions through (a, b, style, text) → the answer.
using ChannelCallbackFn = int (*)(int a, int b, unsigned style, const char* text);

struct IoChannel {
    std::int32_t kind = 0;
    char name[kChannelNameSize] = {};
    std::uint16_t openWord = 0;   // 1 while the port is open
    std::uint16_t paramWord = 0;  // the last port parameter given to ChannelOpen
    std::uint16_t number = 0;
    // Port state kept by the port set-up (the five port parameters, 32 bits each, at its start).
    std::uint8_t state1[kChannelStateSize1] = {};
    std::int32_t timeoutMs = 0;
    std::uint8_t state2[kChannelStateSize2] = {};
    std::int32_t networkFlag = 0;  // 1: the port name is redirected, the channel is written as a file
    std::uint8_t state3[kChannelStateSize3] = {};
    ChannelCallbackFn callback = nullptr;  // memory only: filed as 0
    int fd = -1;                           // memory only: the open port's descriptor
};

// The table (index = channel number); null for a number outside 0 to 43.
IoChannel* IoChannelGet(int n);
// The two device channels of the device link: the input device's (channel 1) and the output device's.
IoChannel& InputDeviceChannel();
IoChannel& OutputDeviceChannel();
// The plot-stream designation ChannelPutByte accepts in place of a record.
inline IoChannel* const kChannelPlotStream = reinterpret_cast<IoChannel*>(std::uintptr_t{4});

// The record as the configuration block's bytes, and back (the callback written as 0; the memory-only
// fields of the record read back are cleared).
void IoChannelEncode(const IoChannel& record, std::uint8_t out[kChannelRecordSize]);
void IoChannelDecode(const std::uint8_t in[kChannelRecordSize], IoChannel* record);

// ---- Configuration -------------------------------------------------------------------------------------

// Chooses and test-opens the port of channel n (see the head of this file) → 0 tested, "." chosen (no
// port) or a redirected name; -1 for kind 0 (the record emptied), a kind other than 1 and 2 (stored, no
// prompt), a cancel, a failed open without a prompt, or a user who gives up after a failed open.
int ChannelOpen(int n, int mode, int p1, int p2, int p3, int p4, int p5);
// Prints (434, 16) with the port name when channel n has a kind and a name.
void ChannelNameReport(int n);
// Writes record n to configuration block 67 + n; reads it back → 0, or the configuration error.
int IoChannelSaveConfig(int n);
int IoChannelLoadConfig(int n);
// Copies record n + 1 over record n (its number kept n).
void IoChannelShiftDown(int n);
// A description of channel n (the port name; channel 1 the input device's), null without kind or name.
const char* ChannelDescribe(int n);
// Mode 3 without the flag shows (434, 15) in an information box; → 1.
int ChannelNoticeThree(int mode, int flag);
// 1 when the port name is redirected: a plain file or a FIFO; *result the platform's answer (0 found).
int PortIsRedirected(const char* name, char* buffer, std::size_t size, int* result);
// The time-out of a channel being prepared for use: channel 1 5000 ms, others seconds x 1000, 0 or less
// seconds 3600000 ms.
int ChannelTimeoutMs(int n, int seconds);
// The device time-out in seconds (stored by the device link; 0 until it sets one) into out, and its setter.
void ChannelTimeoutGet(int* out);
void ChannelTimeoutSecondsSet(int seconds);
// Opens device channel |n| for use: its slot released (SlotRelease), its stored settings loaded, its
// number, callback and time-out set (ChannelTimeoutMs with ChannelTimeoutGet's seconds); a closed channel
// (kind 0) is answered as it is, any other is opened (ChannelPortOpen) → the record, or null when the open
// fails (the record keeps its loaded settings).
IoChannel* DeviceChannelOpen(int n);
// Channel n's kind (kChannelKindNone for a number outside the table).
int IoChannelKind(int n);
// Sets channel n's time-out by that rule (the device link does when it prepares the channel). The port
// operations wait that long; a record without one waits as for 0 seconds.
void IoChannelTimeoutApply(int n, int seconds);

// ---- The port operations -------------------------------------------------------------------------------

// The channel library: open (storing ChannelCallback first), close, write, read, control (3: write the
// value's low byte; 6: drop what waits) → 0 / the count / -1 on failure.
int ChannelPortOpen(int n);
int ChannelPortClose(int n);
int ChannelPortWrite(int n, const void* bytes, int count);
int ChannelPortRead(int n, void* buffer, int count);
int ChannelPortControl(int n, int code, const void* argument);

// The device-channel operations: device is InputDeviceChannel(), OutputDeviceChannel() (or, for
// ChannelPutByte, kChannelPlotStream); anything else is refused with -1.
int ChannelHandleOf(const IoChannel* device);
int ChannelCommand(const IoChannel* device, int value);
int ChannelReadAfterCommand(const IoChannel* device, int value, int count, void* buffer);
// 0 when exactly count bytes came, 1 when fewer, -1 when the command failed.
int ChannelReadExactAfterCommand(const IoChannel* device, int value, int count, void* buffer);
int ChannelPutByte(const IoChannel* device, int byte);
int ChannelWriteRecord(const IoChannel* record, const void* bytes, int count);
// Control 6 to the output device's channel when it is open and of kind 1.
void ChannelControlSix();
// The library's report: a text is shown in a box (caption (434, 17), buttons and icon from style); a
// Cancel answer (2) queues the line reader's cancel character as typed input, so that the waiting input
// routine sees a cancel. Without a text (the device side's handler is not built): 0.
int ChannelCallback(int a, int b, unsigned style, const char* text);

}  // namespace drafter
