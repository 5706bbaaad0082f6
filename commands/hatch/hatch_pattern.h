// Hatch pattern definition: the pattern named by the user (a pattern of the pattern file, or the
// user-defined pattern of parallel lines) resolved into a pattern table in drawing units, with its scale,
// angle, style and the objects to fill; then the generator (commands/hatch/hatch_generate.h) fills them.
// Message group 187; the small stop-query command of group 186 shares the module.
//
//     const std::int64_t made = HatchCreate(kHatchInteractive);   // > 0 the hatch's id, -1 failed, 0 none
//
// The pattern file (drafter.dfh, found along the support path) holds patterns as text:
//
//     ; comment
//     *NAME, description
//     angle, origin x, origin y, offset x, offset y [, dash 1 ... dash 6]
//
// Lines are read 81 characters at a time (the rest of a longer line is read as a further line); offsets are
// in the family's own direction and turned into drawing coordinates by its angle when read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/object_id.h"

namespace drafter {

// ---- Messages
// ----------------------------------------------------------------------------------------------

constexpr int kHatchPatternGroup = 187;
constexpr int kPatternNamePrompt = 1;
constexpr int kPatternNoDefaultFile = 2;
constexpr int kPatternStyleKeywords = 3;
constexpr int kPatternBadStyle1 = 8;  // 8 to 11: the bad style suffix
constexpr int kPatternBadStyle4 = 11;
constexpr int kPatternUserName = 12;  // its first character names the user-defined pattern
constexpr int kPatternNotFound = 13;
constexpr int kPatternFewNumbers = 14;
constexpr int kPatternManyDashes = 15;
constexpr int kPatternNoLine = 16;
constexpr int kPatternScalePrompt = 17;
constexpr int kPatternAnglePrompt = 18;
constexpr int kPatternUserAnglePrompt = 19;
constexpr int kPatternSpacingPrompt = 20;
constexpr int kPatternDoubleQuestion = 21;
constexpr int kPatternFailed = 22;  // the module's failure text
constexpr int kPatternListHeading = 23;
constexpr int kPatternObjectsPrompt = 26;
constexpr int kPatternKeepQuestion = 27;
constexpr int kPatternCannotAdvance = 28;  // a family whose numbers do not advance over the region

constexpr int kStopQueryGroup = 186;
constexpr int kStopQueryKeywords = 9;
constexpr int kStopQueryPrompt = 10;
constexpr int kStopQueryGoOn = 11;
constexpr int kStopQueryStopped = 12;

// ---- Flags of HatchPatternDefine, HatchCreate and HatchGenerate -------------------------------------------

constexpr int kHatchInteractive = 0x1;
constexpr int kHatchReportNothing = 0x2;  // a generation that made nothing is the caller's to report
constexpr int kHatchDialogStyle = 0x4;    // no objects asked; the style from the options dialog
constexpr int kHatchLineMode = 0x40;
constexpr int kHatchNotAssociative = 0x80;
constexpr int kHatchFromUpdate = 0x400;

// ---- The module's constants (ours) ------------------------------------------------------------------------

constexpr int kPatternLineChars = 81;  // a pattern-file line is read this many characters at a time
constexpr int kPatternDashesMax = 6;
constexpr int kPatternNameStored = 34;  // the stored name (a 35-byte field)
constexpr const char* kPatternListRequest = "?";
constexpr double kPatternQuarterTurn = 1.5707963267948966;
constexpr double kPatternDegreesToRadians = 0.017453292519943295;
constexpr double kPatternWorkingStart = 0.0;

// ---- The pattern table
// -------------------------------------------------------------------------------------

struct HatchPatternLine {
    double angle;  // radians
    double originX, originY;
    double offsetX, offsetY;  // drawing coordinates: from one line of the family to the next
    double work;
    std::int16_t dashCount;            // 0 continuous
    double dashes[kPatternDashesMax];  // positive drawn, negative gaps, zero dots
};

// One pool block: the header, then count line records (lines points just after the header).
struct HatchPatternTable {
    std::int32_t words[2];
    std::int16_t style;      // 0 normal, 1 outer, 2 ignore
    std::int16_t blockFlag;  // 1 a block is made; 0 when the name began with "*"
    std::int16_t count;
    HatchPatternLine* lines;
};

// The program-wide holder (null between hatches).
HatchPatternTable*& HatchPatternTableHolder();
// A table for count families (zeroed, block flag 1) into the holder → it, null when memory is short.
HatchPatternTable* HatchPatternTableAlloc(int count);
void HatchPatternTableFree();

// ---- The drawing's settings
// ---------------------------------------------------------------------------------

// Current pattern name, scale, angle (relative to the angle base), spacing and double-hatch flag; an undoable
// region (HatchSettingsRegionEnsure), so that undo gives them back.
struct HatchSettings {
    char name[kPatternNameStored + 1];
    double scale;
    double angle;
    double spacing;
    std::int16_t doubleHatch;
};
HatchSettings& HatchSettingsGet();
int HatchSettingsRegionEnsure();
// The start values: no name, scale 1, angle 0, spacing 1, single.
void HatchSettingsReset();

// ---- The pattern file -------------------------------------------------------------------------------------

// Reads one line of at most kPatternLineChars characters (the rest of a longer line is the next line), the
// comment from ";" and trailing blanks removed → 1, 0 at the end of the file.
int PatternFileReadLine(std::FILE* stream, char* out);
// Seeks the header line "*NAME" (upper-cased, cut at ",") in the file, found along the support path → 1 found
// (the stream closed when close is set, else kept open after the header line: PatternFileStream), 0 not
// found, -1 the file does not exist.
int PatternFileFind(const char* file, const char* name, int close);
std::FILE* PatternFileStream();
void PatternFileClose();
// Reads the family lines that follow a header from the stream, up to the next "*" line → 0, or the message
// item of the fault: kPatternFewNumbers, kPatternManyDashes, kPatternNoLine. Angles in radians; offsets
// turned by a non-zero angle.
int PatternFamiliesRead(std::FILE* stream, std::vector<HatchPatternLine>* out);
// Parses one family line (the scanner) → 0, kPatternFewNumbers or kPatternManyDashes.
int PatternLineParse(const char* line, HatchPatternLine* out);
// Prints the names of the patterns of the default pattern file → their count, -1 without the file.
int PatternFileList();

// ---- Names
// ----------------------------------------------------------------------------------------------------

// 1 user-defined, 0 found in the default pattern file, 2 found in its own file, -1 invalid style or not
// found; the text is left unchanged.
int HatchPatternCheck(const char* name);
// The style of the suffix after ",": keyword 2 of (187, 3) gives 1, keyword 3 gives 2, anything else 0.
int HatchPatternStyle(const char* name);
// The suffix matched against the style keywords → 0, 1, 2, or -1 when it matches none (no suffix: 0).
int HatchPatternSuffixStyle(const char* name);
// 1 when the name (after its "_" prefix) is the user-defined pattern's.
int HatchPatternIsUserDefined(const char* name);
// 1 when the last name began with "*".
int HatchExplodeRequested();
// The kind of the last scale or spacing answer (2 = relative to paper space).
void HatchScaleKindSet(int kind);
int HatchScaleKind();
void HatchScaleKindReset();
const char* HatchPatternNotFoundText();

// ---- Defining and creating --------------------------------------------------------------------------------

// 1 a table is ready (and the objects are the current selection), 2 after a pattern listing, 0 failure or
// cancel.
int HatchPatternDefine(int flags);
// HatchPatternDefine, then the generator → the new hatch's id, -1 after a failure (the failure text printed,
// the command-stop flag set), 0 otherwise. The table is freed and the drawn boundaries released always.
std::int64_t HatchCreate(int flags);
// The boundary polylines drawn during the definition are released unless the keep answer is yes; the work
// set is freed.
void HatchDrawnBoundariesRelease();
// The remembered answer whether drawn boundaries are kept.
int& HatchKeepDrawnAnswer();
// The multiplier of a paper-relative answer (view height / height in paper space; 1 outside such a viewport).
double HatchPaperScaleFactor();

// The command of group 186: keyword 1 goes on, keyword 2 sets the command-stop flag → the input result.
int StopQueryCommand();

// Puts the module back to its start (tests).
void HatchPatternReset();

}  // namespace drafter
