// The body-file commands: BodyFileImport reads every body of a body file (.dfv) into new entities of the
// current space; BodyFileExport writes the selected regions, solids and bodies to one. Both ask for the file
// name through the file-name prompt, so they run from the console and from scripts alike:
//
//   BODYEXPORT   (select objects)   parts.dfv
//   BODYIMPORT   parts.dfv
//
// Failures are reported with the file name and leave the drawing as it was. The file format is the body set
// of modelling/kernel/body_transfer.h, written and read by the body entity (model_body.h).
#pragma once

namespace drafter {

// ---- Constants ----------------------------------------------------------------------------------------

// Messages, group 586.
constexpr int kBodyFilesMessageGroup = 586;
constexpr int kBodyFilesMsgReadFailed = 1;  // with the file name
constexpr int kBodyFilesMsgNothingSelected = 4;
constexpr int kBodyFilesMsgNoBodies = 5;
constexpr int kBodyFilesMsgOneSkipped = 6;
constexpr int kBodyFilesMsgSkipped = 7;       // with the number skipped
constexpr int kBodyFilesMsgWriteFailed = 8;   // with the file name
constexpr int kBodyFilesMsgCheckSound = 9;    // the body check listed nothing
constexpr int kBodyFilesMsgCheckListed = 10;  // the body check listed something
constexpr int kBodyFilesMsgCheckFailed = 11;  // the body check failed
constexpr int kBodyFilesMsgImportTitle = 13;
constexpr int kBodyFilesMsgImportPrompt = 14;
constexpr int kBodyFilesMsgExportTitle = 15;
constexpr int kBodyFilesMsgExportPrompt = 16;
// The file-name prompt's flags: read an existing file; create one.
constexpr int kBodyFilesReadFlags = 0x800;
constexpr int kBodyFilesWriteFlags = 0x801;
// A file name whose last kBodyFilesCheckSpan characters begin with one of these runs the body check of
// every exported body first (a name like "frame_checked.dfv").
constexpr int kBodyFilesCheckSpan = 12;
inline constexpr const char* kBodyFilesCheckSuffixes[2] = {"_checked", "-checked"};

// ---- The commands -------------------------------------------------------------------------------------

void BodyFileImport();
void BodyFileExport();

// Deletes a file by name: the run-time library's answer (0 when removed).
int RemoveNamedFile(const char* name);
// 1 when the name asks for the body check (see kBodyFilesCheckSuffixes).
int BodyFileNameAsksCheck(const char* name);

}  // namespace drafter
