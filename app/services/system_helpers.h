// Small services of the application core that sit on the platform: running instances, directory
// listings, device names, the saved name, instance file names and a few value helpers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Instances -----------------------------------------------------------------------------------------

// The instances of the program running now: the instance files ($XDG_RUNTIME_DIR/drafter/instance-N, see
// app/application.h) whose lock is held, this process's own included; 0 when none can be read.
int RunningInstanceCount();

// ---- Directory listings (one at a time) ----------------------------------------------------------------

// Starts listing pattern (a directory part and a name with * and ? wildcards); hidden non-zero lists names
// beginning with "." too → 1 when a first entry exists, else 0.
int DirListOpen(const char* pattern, int hidden);
// The next entry's name that is not a directory, as a new copy (the caller frees it with MemFree); null at
// the end.
char* DirListNext();
void DirListClose();

// ---- Names and files -----------------------------------------------------------------------------------

// 5 when name (a trailing ":" of a name longer than 2 characters ignored) opens for writing as a character
// device, else 0 (a disk file, a pipe, or a name that cannot be opened). Nothing is created.
int DeviceNameCheck(const char* name);
// The first call records name; a later call with the name given the last time gives the answer of that
// time; any other name (cut to 7 characters when it is 8 long) gets the digit of the instance number
// appended ("0" + number). The result replaces name (at least 9 bytes).
void TempNameUniquify(char* name);
inline void InstanceFileName(char* name) {
    TempNameUniquify(name);
}
// With mark: marks the saved name → 0. Else, while it is not marked: copies it into text (30 characters
// and its zero) → 1; while it is marked: with store, stores text as the saved name and unmarks it → 0.
int SavedNameAccess(char* text, int mark, int store);

// ---- The display queue --------------------------------------------------------------------------------

// Record types DisplayQueueAppendMerged merges into the record before them.
constexpr std::uint16_t kDisplayTypeGrowing = 97;   // a record the caller grew in place
constexpr std::uint16_t kDisplayTypePointRun = 133;  // three 16-bit attributes, a 16-bit count, 8-byte points
// Appends the record written at DisplayQueueRecord (its type word and payload, length bytes) like
// DisplayQueueAppend, merging: a type-97 record after a type-97 record adds none, the previous one's
// length becomes length + 2 (even) and the queue ends right after it; a type-133 record continues the
// previous type-133 run when the three attributes are equal, the second is not -1, the third has bits 0
// and 3 clear, and its first point is the run's last: its end point is appended and the count raised by 1.
// A merge pumps the window messages when 500 bytes or fewer remain free. Nothing happens without a status
// block or while it takes only type 2. → the next record's place (as DisplayQueueAppend), null when the
// record does not fit.
std::uint8_t* DisplayQueueAppendMerged(std::uint16_t type, int length);

// ---- Device channels ------------------------------------------------------------------------------------

// Releases device-channel slot n (0..31): its channel port closed (io_channels.h); a negative n releases all
// 32 slots. The fatal exit runs it on every slot (the drivers go by DeviceDriversUnload).
inline constexpr int kDeviceChannelSlots = 32;
void SlotRelease(int n);

// ---- Mailbox -------------------------------------------------------------------------------------------

// Posts to another instance's mailbox. The platform has threads, so every post takes the direct path of
// the device link, which answers -1 until the device link is built; so do the withdrawal and the take.
int MailboxPost(int target, int kind, const char* text81, const char* text90, const char* text32, int value,
                int direct);
void MailboxWithdraw();
int MailboxTake();

// ---- Reports, profile values, programs ----------------------------------------------------------------

// Prints the memory map of the process (from /proc/self/maps): the committed (mapped), reserved (mapped
// without access), free (the gaps of the lower half), other and all regions, and among the committed the
// read-write, executable, read-only, guard and other ones; each with its total and its lowest and highest
// address.
void MemoryMapReport();
// Writes the three memory lines (physical memory, swap, virtual memory in use, from sysinfo) to stream
// when the memory report is asked for (bit 0x40 of the capability flags).
void MemoryStatusReport(void* stream);
// The whole and tenth parts of a total in megabytes (1048576 or more), kilobytes (1024 or more) or bytes
// → the unit's letter ('M', 'K' or 'B').
char MemorySizeParts(std::uint64_t total, std::uint64_t* whole, std::uint64_t* tenths);
// One integer of the profile (section "Drafter", key "Counter"; 0 when missing), and its write.
int ProfileIntRead();
void ProfileIntWrite(int value);
// Runs the external plot program of the setting "PlotProgram" with argument → its result, or 5000 when
// the setting is empty.
int PlotProgramRun(const char* argument, int kind);
// Waits rounds microseconds.
void DelayLoop(int rounds);
// Run-time handles have no text mode here: the previous mode is binary (1) → 0.
int StreamSetBinary(int handle, int* previous);
// Pumps pending input events → 4.
int EventPumpAndFour();
int AlwaysTrueHook();
void PathResolveHook();

// ---- Values --------------------------------------------------------------------------------------------

// Reads up to 3 leading decimal digits into *value (0 when none) → the digits read.
int PrefixDigitsRead(const char* text, int* value);
// 1 unless the exponent bits of the double (its high word's bits 20 to 30) are all set.
int DoubleIsFinite(std::uint32_t low, std::uint32_t high);

}  // namespace drafter
