// Slides: recorded pictures of one view, slide libraries, and showing a slide in the current viewport or in
// an image area.
//
// A slide is a header and a stream of integer vectors, colour changes and filled polygons in the screen
// pixels of the viewport it was made in (origin at the viewport's lower left corner). A slide library is
// one file holding many slides behind a directory of 36-byte entries (upper-case name, offset LSB first).
//
//     SlideNameSet(kSlideNameInput, "plan");          // the name the file prompt read
//     SlideShow(kSlideNameInput, 0);                  // 1 shown, 0 not found or refused, -1 unreadable
//     SlideNameSet(kSlideNameInput, "parts(BOLT)");   // slide BOLT of the library parts.dfsb
//     SlideNameSet(kSlideNameInput, "*plan");         // preloaded: the next SlideShow draws it at once
//     SlideShowScaled("parts(NUT)", x, y, w, h, 1);   // scaled into an image area (SlideScaledOutputSet)
//
// Byte order: every 16-bit field of the header except the aspect ratio, and every word of the records, are
// in the writer's order, told by the test word; the aspect ratio and library offsets are always LSB first.
// A level-1 file has the older 40-byte little-endian header and is never swapped. Records by the high byte
// of their first word w: up to 0xFA a full vector (w is from x; from y, to x, to y follow), 0xFB an offset
// vector (dx1 the signed low byte; dy1, dx2, dy2 signed bytes follow), 0xFC00 the end (0xFC01-0xFCFF
// skipped), 0xFD a fill record (x, y), 0xFE a common-endpoint vector (dx the signed low byte, dy follows;
// it ends at the previous vector's from point), 0xFF a colour (the low byte).
//
// The reader takes bytes from outside: every read is bounded, a short read fails the show with (353,1)
// and CommandFailedFlag, and every record advances the stream.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "input/input_services.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kSlideDisplayGroup = 353;
constexpr int kSlideMsgUnreadable = 1;    // the slide could not be read or drawn (one argument: none)
constexpr int kSlideMsgNotLibrary = 2;    // the library header is wrong
constexpr int kSlideMsgNotInLibrary = 3;  // slide name, library name
constexpr int kSlideMsgOtherDisplay = 4;  // the slide was made on another kind of display
constexpr int kSlideMsgFillDropped = 5;   // a fill of 1, 2 or more than 10 vertices (the count)
constexpr int kSlideCommandGroup = 308;
constexpr int kSlideMsgViewPrompt = 1;   // the slide to show
constexpr int kSlideMsgViewTitle = 2;    // its dialog title
constexpr int kSlideMsgMakePrompt = 3;   // the slide to write
constexpr int kSlideMsgMakeTitle = 4;    // its dialog title
constexpr int kSlideMsgWriteFailed = 5;  // the file name
constexpr int kSlideMsgNoViewport = 6;   // no viewport to record

// ---- Layout -----------------------------------------------------------------------------------------------

constexpr int kSlideHeaderSize = 31;        // level 2 and above
constexpr int kSlideOldHeaderSize = 40;     // level 1
constexpr int kSlideProbeSize = 19;         // read first: signature field, type and level
constexpr int kSlideLibraryEntrySize = 36;  // 32-byte name, 4-byte offset
constexpr int kSlideLibraryNameSize = 32;
constexpr int kSlideFillKept = 10;           // vertices kept of one fill
constexpr int kSlideFirstLastPoint = 32000;  // the last point before the first vector
// Record kinds by the high byte of the first word.
constexpr int kSlideFullVectorLast = 0xFA;
constexpr int kSlideOffsetVector = 0xFB;
constexpr int kSlideEnd = 0xFC;
constexpr std::uint16_t kSlideEndWord = 0xFC00;
constexpr int kSlideFill = 0xFD;
constexpr int kSlideCommonEnd = 0xFE;
constexpr int kSlideColour = 0xFF;

// Name sources of SlideShow: the default the file prompt offered, and the text it read.
constexpr int kSlideNameDefault = -1;
constexpr int kSlideNameInput = 0;

// ---- The writer -----------------------------------------------------------------------------------------

// Builds a slide in memory, in this machine's byte order unless bigEndian (tests make twins) or level 1
// (the older header).
class SlideWriter {
public:
    SlideWriter(int highX, int highY, double aspect, int fillMode, bool bigEndian = false, int level = 2);
    void Vector(int x1, int y1, int x2, int y2);
    void OffsetVector(int dx1, int dy1, int dx2, int dy2);
    void CommonEndVector(int dx, int dy);
    void Colour(int colour);
    // A fill: its start (y = -fillValue), the vertices, its end.
    void Fill(int fillValue, const std::vector<std::pair<int, int>>& vertices);
    // One word as it stands (records the writer has no call for).
    void Word(std::uint16_t word);
    void Byte(int value);
    // The bytes with the end record; the writer can go on afterwards only with a new one.
    std::string Finish();
    const std::string& Bytes() const { return bytes_; }

private:
    void Put16(std::uint16_t value);
    std::string bytes_;
    bool big_;
};

// A slide library of (name, slide bytes) in order; names are stored upper-cased as given (tests pass
// lower-case names through raw to store them so).
std::string SlideLibraryBuild(const std::vector<std::pair<std::string, std::string>>& slides,
                              bool upperCase = true);

// Writes bytes to path through a temporary file beside it, renamed over it when whole → 0, or -1 (the
// file that was there is left as it was).
int SlideFileWrite(const char* path, const std::string& bytes);

// The current viewport's picture as a slide: its display list redrawn into a recorder (vectors, colours
// and fills in the viewport's screen pixels) → the slide's bytes, empty without a viewport.
std::string SlideRecordCurrentViewport();

// ---- Showing ----------------------------------------------------------------------------------------------

// The file prompt's texts SlideShow takes its name from: the default offered (kSlideNameDefault) and the
// text read (kSlideNameInput).
void SlideNameSet(int source, const char* name);
const char* SlideNameGet(int source);

int SlideShow(int nameSource, int target);
int SlideShowScaled(const char* name, int x, int y, int width, int height, int target);
void SlideLibraryKeepOpen();
void SlideLibraryRelease();
// 1 while a preloaded slide waits for the next show.
int SlidePending();
// Forgets the module's state (closes any stream): the session's end and tests.
void SlideDisplayReset();

// The image area's output of SlideShowScaled: scaled vectors and fills in the area's pixels (origin at
// its lower left), with the kept image origin and the caller's target value. The default draws on the
// screen through the bound driver, the origin taken as screen pixels.
struct SlideScaledOutput {
    void (*vector)(int x1, int y1, int x2, int y2, int colour, int originX, int originY, int target);
    void (*polygon)(const ScreenPolygon& polygon, int colour, int originX, int originY, int target);
};
SlideScaledOutput SlideScaledOutputSet(const SlideScaledOutput& output);
SlideScaledOutput SlideScaledOutputDefault();

// The display's pixel aspect ratio SlideShowScaled uses for its target aspect.
double SlidePixelAspect();

// ---- Commands -------------------------------------------------------------------------------------------

// SLIDEMAKE (mode 0) and SLIDEVIEW (mode 1); other modes raise CommandFailedFlag.
void SlideMakeViewCommand(int mode);

}  // namespace drafter
