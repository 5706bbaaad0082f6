// The list-language end of the request channel: the server of the editor's link.
//
// The list-language side sets its end up (ChannelServerSetup), opens its link record on the editor's
// buffer (ChannelServerOpen) and then loops on ChannelServerExchange: each call hands the answer written
// into the buffer to the editor and waits for the next request. ChannelServerClose ends it.
//
//     ChannelServerSetup();
//     ChannelLink link;
//     if (!ChannelServerOpen(link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
//     for (;;) {
//         ChannelServerExchange(link);               // the answer goes, the next request comes
//         if (ChannelServerOp(link) == 0) break;     // end
//         ... read the records (ChannelServerRecordNext), write the answer (ChannelServer...Put) ...
//     }
//     ChannelServerClose(link, 0);
//
// With the task transport the end runs as a task of the editor's thread: the editor's opener creates it
// with the routine installed by ChannelServerMainSet. As a peer process (kinds 3 and 5) it is attached from
// the peer's argument vector (ChannelServerAttachPeer).
//
// Streams: values that need more than one buffer run on with continuation markers (type 13) and
// continuation ops; a text that cannot go inline travels in 495-byte chunks after a type-25 announcement.
// ChannelServerStream keeps a reader's or a writer's record position over a link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "programming/channel/link.h"

namespace drafter {

// ---- Installing and attaching ----------------------------------------------------------------------------

// The list-language side's main routine (runs the request loop; its value is the exit value).
using ChannelServerMain = int (*)();
// Installs the main routine the task transport runs → the previous one.
ChannelServerMain ChannelServerMainSet(ChannelServerMain main);
int ChannelServerMainInstalled();
int ChannelServerMainRun();
// Kind 2: the server end serves clientLink's buffer; the exit value goes to clientLink.
void ChannelServerAttachTask(ChannelLink& clientLink);
// Kind 2: the task the server end runs as (its first act).
void ChannelServerTaskEnter(Task* task);
// Kinds 3 and 5 (a peer process): maps the block and takes the slot, event and lifeline → 1, or 0.
int ChannelServerAttachPeer(const ChannelPeerEnds& ends);
// The server end's own link record, and the buffer it serves.
ChannelLink& ChannelServerLink();
std::uint8_t* ChannelServerBuffer();
int ChannelServerIsOpen();
// Forgets the server end entirely (a fresh process state: the end closed, nothing attached).
void ChannelServerReset();

// ---- The server end ------------------------------------------------------------------------------------

// Marks the end open with an answer pending, takes the editor link's buffer, and chooses the transport
// kind of the links to applications: the AppTransport key of [Channel] in peer.ini beside the program (at
// most 20 characters; 1 and 2 are taken as 5); empty → 5 when an event pair can be made, else 3.
void ChannelServerSetup();
// The application links' kind and file suffix chosen by ChannelServerSetup.
int ChannelServerAppKind();
const char* ChannelServerAppSuffix();
// When the end was set up: fills link (size 2 x words, buffer, open 1, the end's transport) → 1; else 0.
int ChannelServerOpen(ChannelLink& link, std::uint8_t* buffer, int words);
// The end's marks: open, and an answer pending (kept here for the inline exchange below).
struct ChannelServerMarks {
    int open = 0;
    int answerPending = 0;
};
inline ChannelServerMarks g_channelServerMarks;
// Posts a pending answer, waits for the next request (a failed wait: ChannelServerLost(1)), makes a
// negative op positive and marks an answer pending. When the end is not open: op 0 into the buffer.
void ChannelServerExchangeGeneral(ChannelLink& link);
int ChannelServerLost(int code);
// ChannelServerExchange: on an open task link (whose post does nothing) the switch back to the client is
// written inline in the request loop, so that no return crosses it (platform/fiber.h says why that
// matters); every other case is ChannelServerExchangeGeneral.
inline void ChannelServerExchange(ChannelLink& link) {
    if (link.kind != kChannelKindTask || !g_channelServerMarks.open) {
        ChannelServerExchangeGeneral(link);
        return;
    }
    g_channelServerMarks.answerPending = 0;
    int error = kTaskOk;
    TaskResume(link.peerTask, 0, &error);
    if (error != kTaskOk) ChannelServerLost(1);
    const std::int16_t op = channel_bytes::Load<std::int16_t, std::uint16_t>(link.buffer);
    if (op < 0) channel_bytes::Store<std::int16_t, std::uint16_t>(link.buffer, static_cast<std::int16_t>(-op));
    g_channelServerMarks.answerPending = 1;
}
// Kind 3 clears the slot's bit (fails unless it was set); kind 5 sets the answer event → 1 or 0.
int ChannelServerPost(ChannelLink& link);
// 1 when a request arrived, 0 on failure.
int ChannelServerWait(ChannelLink& link);
// Kind 2: code becomes the exit value → code. Kinds 3 and 5: the process ends with code.
// When open: posts a pending answer, closes the end and releases it with value. Forgets the buffer.
void ChannelServerClose(ChannelLink& link, int value);
// Kind 2: value becomes the exit value and control goes back to the client for good. Kinds 3 and 5: the
// block is released.
void ChannelServerRelease(ChannelLink& link, int value);
// The low end of the server task's stack when the editor link is of kind 2, else null.
void* ChannelTaskStackBase();
// The op word of the link's buffer.
int ChannelServerOp(const ChannelLink& link);
void ChannelServerOpSet(ChannelLink& link, int op);

// ---- Streams ---------------------------------------------------------------------------------------------

// Continuation ops (the peers answer them: never renumber).
constexpr int kChannelOpContinueEditor = 37;       // list side to and from the editor
constexpr int kChannelOpContinueInCall = 11;       // list side writing to the editor inside an application call
constexpr int kChannelOpContinueApplication = 3;   // list side to and from an application
// The answers a writer's continuation expects.
constexpr int kChannelAnswerContinuedByEditor = 3;
constexpr int kChannelAnswerContinuedByApplication = 1;
// The op a client stream reads when the application's exchange failed (the application is dead).
constexpr int kChannelOpApplicationDead = 1000;
constexpr int kChannelProtocolLevel = 13;          // texts go as long texts from this level up
constexpr int kChannelInlineTextEnd = 511;         // an inline text's zero stands at this offset at most
constexpr std::size_t kChannelServerLongTextMax = 16 * 1024 * 1024;
// The interpreter error a continuation answered wrongly gives.
constexpr int kChannelErrorGroup = 380;
constexpr int kChannelErrorItem = 3;

struct ChannelServerStream {
    ChannelLink* link = nullptr;
    int position = 0;             // the next record
    int application = 0;          // the link leads to an application (else to the editor): this end is its client
    int applicationEnd = 0;       // this end is an application serving its link to the list-language side
    int attachedApplication = 0;  // the editor link leads to an application inside the editor's process
    int inApplicationCall = 0;    // writing to the editor inside a call to an application
    int level = kChannelProtocolLevel;  // the peer's protocol level (applications may be older)
    int op = 1;                   // the writer's pending op: sent with each long-text chunk
    char* longText = nullptr;     // the last long text read (owned)
    std::size_t longTextLength = 0;
    int errorGroup = 0;           // (380, 3) after a wrong continuation answer
    int errorItem = 0;
};
// Frees the stream's long text.
void ChannelServerStreamFree(ChannelServerStream& stream);

// Exchanges: a stream of an application's client end (application set) exchanges with ChannelAppExchange,
// a failed exchange reading as op 1000; every other stream is the server end's. An application's own end
// (applicationEnd) answers a continued request with 1 and continues its own writing with op 11, both
// waiting for the list-language side's op 3. Toward an application inside the editor's process
// (attachedApplication) a reader asks for more with op 3 and takes 1 or 37; a writer continues with op 37
// and waits for 1.
//
// Reader: the index of the next record, advancing past it (by the reader's count of its records). At
// record 19 or a continuation marker it asks for the next buffer; a long-text announcement at record 0 is
// assembled (record 0 then has type 26; the text is stream.longText). -1 on failure.
int ChannelServerRecordNext(ChannelServerStream& stream);
// Writer: makes room for needed records, continuing into the next buffer when they do not fit → the record
// index, or -1.
int ChannelServerRoom(ChannelServerStream& stream, int needed);
// Writer: one value each → 0, or -1.
int ChannelServerShortPut(ChannelServerStream& stream, int value);
int ChannelServerTextPut(ChannelServerStream& stream, const char* text, std::size_t length, int type);
int ChannelServerBytesPut(ChannelServerStream& stream, const std::uint8_t* bytes, std::size_t length);
// Writer: writes the end record (continuing into the next buffer when the records fill this one) and sets
// the answer op; the next ChannelServerExchange posts the answer → 0, or -1.
int ChannelServerStreamEnd(ChannelServerStream& stream, int op);

// Records a byte string of length bytes takes: the writer's count decides the flush, the reader's count
// (both ends advance by it) the position.
constexpr int ChannelBytesWriterRecords(std::size_t length) {
    return length <= 21 ? 1 : static_cast<int>((length + 4) / 26 + 1);
}
constexpr int ChannelBytesReaderRecords(std::size_t length) {
    return length <= 22 ? 1 : static_cast<int>((length + 3) / 26 + 1);
}

}  // namespace drafter
