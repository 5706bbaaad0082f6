// The object server's data formats: the format sequence, GetData of each format at the command prompt of a
// session (the native block opens as the drawing), the clipboard's order of formats, and GetData in chunks
// over the object callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/services/dde_server.h"
#include "app/window_helpers.h"
#include "commands/session/batch_output.h"
#include "devices/command_queue.h"
#include "devices/picture_render.h"
#include "editing/limits.h"
#include "tests/app/headless_session.h"
#include "ui/framework/command_text.h"
#include "ui/server/object_server.h"
#include "ui/server/server_formats.h"

namespace drafter {
namespace server_formats_test {

// Reads a little-endian 32-bit number: the bytes 10 02 00 00 (hex) give 0x210, or 528. The top
// byte is widened to unsigned before its shift, because as an int a byte of 0x80 or more would run
// into the sign bit. Nothing checks the length, so four bytes must exist from the given position.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<std::uint8_t>* out, const std::string& text) {
    out->push_back(static_cast<std::uint8_t>(text.size()));
    out->push_back(static_cast<std::uint8_t>(text.size() >> 8));
    out->insert(out->end(), text.begin(), text.end());
}
// Built from the byte range, not from a C string, so zero bytes survive. The link checks depend on
// that, since they compare the zeros that end each text.
std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The clipboard of these tests: the pieces last set, in order.
std::vector<ClipboardData> g_clipboard;
// Replaces the whole record on each call and copies the pieces, so they can be examined after the
// server's copy call has returned.
int ClipboardRecord(const std::vector<ClipboardData>& pieces) {
    g_clipboard = pieces;
    return 1;
}

// The keyboard: the keys, and a probe run once when the keys reach the trigger (at the command prompt).
struct Keyboard {
    // The state is static because the device callbacks installed below are lambdas without
    // captures and have nowhere else to find it. Install sets all four values, so nothing carries
    // over from an earlier test.
    static inline std::string keys;
    static inline std::size_t at = 0;
    static inline std::size_t trigger = std::string::npos;
    static inline std::function<void()> probe;
    // Gives the next key. The probe comes first, then queued commands, then the typed text, and
    // finally the caller's end value. The position moves only when a typed key is handed out, so a
    // trigger equal to the text's length fires on the first request after the last key was taken.
    static int Next(int end) {
        if (at == trigger && probe) {
            // The probe is moved out and cleared before it runs, so a key request made from inside
            // it cannot start it a second time. The explicit null is needed because a moved-from
            // function has no guaranteed state.
            std::function<void()> run = std::move(probe);
            probe = nullptr;
            run();
        }
        const int queued = CommandQueueNextChar();
        if (queued >= 0) return queued;
        // The cast keeps characters above 127 from turning into negative numbers.
        return at < keys.size() ? static_cast<unsigned char>(keys[at++]) : end;
    }
    static void Install(const std::string& typed, std::size_t triggerAt, std::function<void()> run) {
        keys = typed;
        at = 0;
        trigger = triggerAt;
        probe = std::move(run);
        InputDeviceServices devices{};
        // Both callbacks consume the same keys and can both set off the probe. They differ only
        // once the text is used up: the waiting one reports the end of input, the polling one that
        // no key is there.
        devices.displayQueueSync = [] { return Next(kInputKeyEnd); };
        devices.displayQueuePoll = [] { return Next(kInputKeyNone); };
        InputDeviceServicesSet(devices);
        InputSessionServicesInstall();
    }
};

class ServerFormats : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        ObjectServerReset();
        ASSERT_EQ(1, DdeServerInit());
        ASSERT_EQ(1, OleServerRegister());
        // Taken after the reset and the registration, so TearDown puts back the values that those
        // calls left. Tests may therefore overwrite flags and state freely.
        savedFlags_ = ServerDocumentGet().flags;
        savedState_ = ServerDocumentGet().state;
        ClipboardServices clipboard;
        clipboard.dataSet = &ClipboardRecord;
        savedClipboard_ = ClipboardServicesSet(clipboard);
        g_clipboard.clear();
    }
    void TearDown() override {
        ClipboardServicesSet(savedClipboard_);
        ServerDocumentGet().flags = savedFlags_;
        ServerDocumentGet().state = savedState_;
        ObjectServerReset();
        DdeServerStop();
        CommandQueueClear();
        HeadlessSession::TearDown();
    }
    static std::uint32_t Native() { return OleClipFormatId(kOleFormatNative); }
    static std::uint32_t OwnerLink() { return OleClipFormatId(kOleFormatOwnerLink); }
    static std::uint32_t ObjectLink() { return OleClipFormatId(kOleFormatObjectLink); }

    std::uint32_t savedFlags_ = 0;
    int savedState_ = 0;
    ClipboardServices savedClipboard_;
};

TEST_F(ServerFormats, FormatsFollowInTheirOrderAndBitmapOnlyWhenOffered) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::vector<std::uint32_t> sequence;
    };
    const Case cases[] = {
        {"without bitmaps", 0, {Native(), OwnerLink(), kClipFormatPicture, ObjectLink()}},
        {"with bitmaps", kServerBitmapFormats, {Native(), OwnerLink(), kClipFormatPicture, kClipFormatBitmap, ObjectLink()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerDocumentGet().flags = c.flags;
        std::vector<std::uint32_t> got;
        // Zero both starts the sequence and ends it. The cap of ten turns a sequence that loops
        // back on itself into a failed comparison instead of a test that never ends.
        for (std::uint32_t f = ServerEnumFormats(0); f && got.size() < 10; f = ServerEnumFormats(f)) got.push_back(f);
        EXPECT_EQ(c.sequence, got);
        // The palette, the text and unknown formats have no successor.
        for (std::uint32_t other : {kClipFormatPalette, kClipFormatText, 0x7777u}) EXPECT_EQ(0u, ServerEnumFormats(other));
    }
    // The MIME table both ways; the palette has no type.
    struct Mime {
        std::uint32_t format;
        const char* mime;
    };
    const Mime mimes[] = {{kClipFormatText, "text/plain"},
                          {kClipFormatBitmap, "image/png"},
                          {kClipFormatPicture, "image/svg+xml"},
                          {Native(), "application/x-drafter-native"},
                          {OwnerLink(), "application/x-drafter-ownerlink"},
                          {ObjectLink(), "application/x-drafter-objectlink"}};
    for (const Mime& m : mimes) {
        EXPECT_STREQ(m.mime, ClipFormatMimeType(m.format));
        EXPECT_EQ(m.format, ClipFormatFromMimeType(m.mime));
    }
    // The answer must be an empty string and not null, which EXPECT_STREQ would tell apart. In the
    // other direction an unknown type gives 0, the same value that ends the format sequence.
    EXPECT_STREQ("", ClipFormatMimeType(kClipFormatPalette));
    EXPECT_EQ(0u, ClipFormatFromMimeType("image/bmp"));
}

// At the command prompt of a drawing with limits and a line: each format's data, the busy and blank
// answers; the native block reopens as the drawing.
TEST_F(ServerFormats, GetDataAnswersEachFormatAndTheNativeBlockOpensAsTheDrawing) {
    const std::string plan = MakeDrawing("plan");
    const std::string copy = Path("native-copy.dfd");
    // The bitmap bit lets the bitmap case below succeed, and the changed bit is set so that its
    // clearing by the native format can be seen.
    ServerDocumentGet().flags = kServerBitmapFormats | kServerChanged;
    // The empty line at the end finishes LINE, so after these 33 keys the session is back at the
    // command prompt, which is where the probe has to run.
    const std::string typed = "LIMITS\n1,2\n30,40\nLINE\n0,0\n10,10\n\n";
    Keyboard::Install(typed, typed.size(), [this, &copy] {
        struct Case {
            const char* name;
            std::uint32_t format;
            int status;
            std::string starts;  // the data's first bytes
        };
        // The explicit length 16 is the 15 characters of the class name plus its ending zero.
        // Without it the string would stop before that zero and the check would not cover it.
        const Case cases[] = {
            {"picture", kClipFormatPicture, kOleOk, "<?xml"},
            {"bitmap", kClipFormatBitmap, kOleOk, "\x89PNG"},
            {"owner link", OwnerLink(), kOleOk, std::string("Drafter.Drawing\0", 16)},
            {"object link", ObjectLink(), kOleOk, std::string("Drafter.Drawing\0", 16)},
            {"palette", kClipFormatPalette, kOleErrorFormat, ""},
            {"text", kClipFormatText, kOleErrorFormat, ""},
            {"unknown", 0x7777, kOleErrorFormat, ""},
        };
        std::vector<std::uint8_t> data;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.status, ServerGetData(nullptr, c.format, &data));
            // For the refused formats the expected start is empty, so this comparison holds
            // whatever the buffer contains and the status alone decides those cases.
            EXPECT_EQ(c.starts, Text(data).substr(0, c.starts.size()));
        }
        // A link: class, document, the default item, each ended, and an empty text last.
        ASSERT_EQ(kOleOk, ServerGetData(nullptr, OwnerLink(), &data));
        const std::string link = Text(data);
        // Nine bytes: the seven letters of the default item, the zero that ends it, and the zero
        // of the empty text.
        EXPECT_EQ(std::string("Drawing\0\0", 9), link.substr(link.size() - 9));
        // The native block: its count, then a drawing file; the changed bit is cleared.
        ASSERT_EQ(kOleOk, ServerGetData("", Native(), &data));
        // Must stop the test here, because the count is read from the first four bytes and the
        // file is written from the fifth onwards.
        ASSERT_GT(data.size(), 4u);
        // The count leaves out its own four bytes, so a block of 528 bytes carries 524.
        EXPECT_EQ(data.size() - 4, Get32(data, 0));
        EXPECT_EQ(0u, ServerDocumentGet().flags & kServerChanged);
        // The count is skipped, leaving a plain drawing file. The stream is a temporary that
        // closes at the end of this statement, so the file is complete before the second session
        // opens it.
        std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(data.data() + 4),
                                                    static_cast<std::streamsize>(data.size() - 4));
        // Busy while the server is blocked; blank when no picture can be made.
        ServerBlock();
        EXPECT_EQ(kOleBusy, ServerGetData(nullptr, Native(), &data));
        ServerUnblock();
        // Without a renderer the native format is refused as well as the picture. The earlier
        // renderer is kept and set again below, because TearDown does not restore it.
        const DrawingPictureRenderFn renderer = DrawingPictureRenderSet(nullptr);
        EXPECT_EQ(kOleErrorBlank, ServerGetData(nullptr, Native(), &data));
        EXPECT_EQ(kOleErrorBlank, ServerGetData(nullptr, kClipFormatPicture, &data));
        DrawingPictureRenderSet(renderer);
    });
    EXPECT_EQ(0, Run(plan, ""));
    // The native drawing opens with the limits typed in the session.
    SessionLoopReset();
    // Static so that the lambda, which captures nothing, can fill them while the session runs and
    // the test can read them afterwards.
    static Point2 low, high;
    Probe(kCmdStatus, [](const char*) {
        LimitsGet(0, &low, &high);
        return kCommandDone;
    });
    Keys("");
    EXPECT_EQ(0, Run(copy, Script("STATUS\n", "probe")));
    // These are the corners given to LIMITS before the block was taken, so they show that the
    // block holds what was typed in the session.
    EXPECT_EQ(1.0, low.x);
    EXPECT_EQ(2.0, low.y);
    EXPECT_EQ(30.0, high.x);
    EXPECT_EQ(40.0, high.y);
}

TEST_F(ServerFormats, TheClipboardTakesTheFormatsInOrder) {
    const std::string plan = MakeDrawing("plan");
    // With no text and a trigger of 0, the probe runs on the very first key request.
    Keyboard::Install("", 0, [] {
        struct Case {
            const char* name;
            int state;
            std::uint32_t flags;  // server flags
            int copyFlags;
            int offerObjectLink;
            std::vector<std::string> formats;
        };
        const std::string own = kOleFormatNames[kOleFormatOwnerLink];
        const std::string obj = kOleFormatNames[kOleFormatObjectLink];
        const std::string nat = kOleFormatNames[kOleFormatNative];
        // The picture is in every row. Bitmaps need the server flag, the native format needs
        // kCopyEmbeddable, and the owner link needs kCopyLinks. The object link needs kCopyLinks
        // too, but also has to be offered and is left out for an embedded drawing.
        const Case cases[] = {
            {"pictures only", kServerStateFile, kServerBitmapFormats, 0, 1, {"image/svg+xml", "image/png"}},
            {"links of a file drawing", kServerStateFile, kServerBitmapFormats, kCopyLinks, 1,
             {own, "image/svg+xml", "image/png", obj}},
            {"links without bitmaps", kServerStateLinked, 0, kCopyLinks, 1, {own, "image/svg+xml", obj}},
            {"embedded: no object link", kServerStateEmbedded, 0, kCopyLinks, 1, {own, "image/svg+xml"}},
            {"object link not offered", kServerStateFile, 0, kCopyLinks, 0, {own, "image/svg+xml"}},
            {"embeddable copy", kServerStateFile, kServerBitmapFormats, kCopyEmbeddable | kCopyLinks, 1,
             {nat, own, "image/svg+xml", "image/png", obj}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ServerDocumentGet().state = c.state;
            // The changed bit is set anew for each case, otherwise the check that the copy clears
            // it would mean nothing after the first.
            ServerDocumentGet().flags = c.flags | kServerChanged;
            ASSERT_EQ(1, ServerCopyPrepare(c.copyFlags));
            // Emptied so that a copy which never reaches the clipboard cannot pass on the pieces
            // of the case before.
            g_clipboard.clear();
            ASSERT_EQ(1, ServerCopyToClipboard(c.offerObjectLink, "VW1", c.copyFlags));
            std::vector<std::string> formats;
            for (const ClipboardData& piece : g_clipboard) formats.push_back(piece.format);
            EXPECT_EQ(c.formats, formats);
            EXPECT_EQ(0u, ServerDocumentGet().flags & kServerChanged);
            for (const ClipboardData& piece : g_clipboard) {
                if (piece.format == own || piece.format == obj) {
                    // Here the item is the name passed to the copy, not the default one: three
                    // letters, their ending zero and the zero of the empty text make five bytes.
                    EXPECT_EQ(std::string("VW1\0\0", 5), Text(piece.bytes).substr(piece.bytes.size() - 5));
                }
                if (piece.format == nat) {
                    EXPECT_EQ(piece.bytes.size() - 4, Get32(piece.bytes, 0));
                }
            }
        }
        // Without a clipboard nothing changes: 0, the changed bit kept, the native file left for later.
        const ClipboardServices none{};
        const ClipboardServices held = ClipboardServicesSet(none);
        g_clipboard.clear();
        ServerDocumentGet().flags |= kServerChanged;
        ASSERT_EQ(1, ServerCopyPrepare(kCopyEmbeddable));
        EXPECT_EQ(0, ServerCopyToClipboard(1, "VW1", kCopyEmbeddable | kCopyLinks));
        EXPECT_TRUE(g_clipboard.empty());
        EXPECT_NE(0u, ServerDocumentGet().flags & kServerChanged);
        EXPECT_TRUE(Exists(ServerDocumentGet().tempPath));
        ClipboardServicesSet(held);
        // No second prepare comes before this copy, so it relies on the native file that the
        // failed attempt left in place.
        ASSERT_EQ(1, ServerCopyToClipboard(1, "VW1", kCopyEmbeddable));
        EXPECT_EQ(kOleFormatNames[kOleFormatNative], g_clipboard.at(0).format);
    });
    EXPECT_EQ(0, Run(plan, ""));
}

}  // namespace server_formats_test
}  // namespace drafter
