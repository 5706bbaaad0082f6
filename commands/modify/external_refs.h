// External references (message groups 375 and 377): blocks whose contents come from another drawing
// file, with the layers, linetypes, text styles, dimension styles and nested blocks that drawing brings in
// as dependent symbols named "REF|NAME" (REF the reference's block, | kExchangeDependencySeparator).
//
// XREF (variant 0) and XOVERLAY (variant 1) share ExternalRefCommand:
//   ?        lists the references (name, kind, path)
//   Detach   erases references by name with their contents and dependent symbols
//   Bind     (variant 0) turns references into ordinary blocks: their dependents become ordinary symbols
//            named REF$NAME; variant 1 refuses with (375,18)
//   Path     gives a reference a new path and loads it from there
//   Attach   attaches a drawing file: a reference block (flag 0x04; 0x08 for XOVERLAY) keeping the path as
//            given, its contents the file's model space, its symbols dependent
//   Reload   (and an empty answer) loads references again from their files
// XBIND binds dependent symbols of one table by name.
//
// A reference's file is opened by its path as stored, else in the drawing's folder, else along the support
// path, and read by the normal open into a database of its own, which the deep clone copies. A reference
// that cannot be loaded leaves nothing behind: an attach appends nothing; a reload keeps the block as it
// was, unresolved. Reloading erases the reference's dependents first. Opening a drawing loads its
// references (ExternalRefsLoadAfterOpen, mode 2). With the log setting on (XrefLog=1), each command writes
// what it did to the drawing's log file (NAME.dfxl beside the drawing).
#pragma once

#include <string>
#include <vector>

#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kExternalRefGroup = 375;
constexpr int kExternalRefLoadGroup = 377;
constexpr int kXrefMsgLogOpen = 9;         // the log file cannot be opened (%s)
constexpr int kXrefMsgPrompt = 15;         // option prompt (%s the kind)
constexpr int kXrefMsgKindReference = 16;  // variant 0's kind text
constexpr int kXrefMsgKeywords = 17;       // keyword list
constexpr int kXrefMsgNoBindOverlay = 18;  // variant 1 cannot bind
constexpr int kXrefMsgKindOverlay = 19;    // variant 1's kind text
constexpr int kXrefMsgNamesPrompt = 55;    // names of references
constexpr int kXrefMsgFilePrompt = 56;     // drawing file to attach
constexpr int kXrefMsgKindName = 58;       // "reference"
constexpr int kXrefMsgBindPrompt = 60;     // XBIND table prompt
constexpr int kXrefMsgBindKeywords = 61;   // XBIND keywords
constexpr int kXrefMsgBindNames = 62;      // XBIND names prompt
constexpr int kXrefMsgNotDependent = 68;   // %s %s is not a dependent symbol
constexpr int kXrefMsgBound = 69;          // %d %s bound
constexpr int kXrefMsgBoundRefs = 71;      // %d references bound
constexpr int kXrefMsgListHead = 80;       // list heading
constexpr int kXrefMsgListLine = 81;       // %s %s %s
constexpr int kXrefMsgNoMatch = 82;        // no reference %s
constexpr int kXrefMsgPathPrompt = 83;     // new path for %s
constexpr int kXrefMsgExists = 84;         // a block %s exists already
constexpr int kXrefMsgDetached = 85;       // %s detached
constexpr int kXrefMsgLogHeader = 103;     // log header: %s drawing, %s date
constexpr int kXrefLoadMsgLoaded = 1;      // %s loaded
constexpr int kXrefLoadMsgNotFound = 2;    // %s: the file %s cannot be found
constexpr int kXrefLoadMsgUnreadable = 3;  // %s: the file %s cannot be read
constexpr int kXrefLoadMsgUnresolvedHead = 58;
constexpr int kXrefLoadMsgUnresolved = 59;
constexpr int kXrefLoadMsgUnresolvedCount = 60;
constexpr int kXrefLoadMsgCircular = 61;  // %s refers to itself

// Block record flags as the legacy block entry shows them (drawing files: never change).
constexpr int kXrefFlagReference = 0x04;
constexpr int kXrefFlagOverlay = 0x08;
constexpr int kXrefFlagDependent = 0x10;
constexpr int kXrefFlagResolved = 0x20;
constexpr int kXrefFlagLoaded = 0x40;
constexpr int kXrefFlagErased = 0x80;

// Load modes of ExternalRefLoadDriver.
constexpr int kXrefModeReload = 0;
constexpr int kXrefModeReloadOverlay = 1;
constexpr int kXrefModeAfterOpen = 2;
constexpr int kXrefModeAttach = 3;
constexpr int kXrefModeAttachOverlay = 10;
constexpr int kXrefModeReloadAll = 8;

// ---- Commands ---------------------------------------------------------------------------------------------

// XREF (0) and XOVERLAY (1) → 0, or -1 when the option failed (CommandErrorFlag set).
int ExternalRefCommand(int variant);
// XBIND → 0, or -1.
int DependentSymbolsBindCommand();

// ---- Operations ---------------------------------------------------------------------------------------

// The current drawing's file (its folder is searched for references; the log goes beside it), given by the
// command loop before each command of this module and before the load after an open.
void ExternalRefDrawingPathSet(const char* path);

// Attaches the drawing file at path as a reference of the kind (0 reference, 1 overlay) under name (empty:
// the file's base name, upper case) → 0, or -1 after a message, with nothing appended.
int ExternalRefAttach(const std::string& path, const std::string& name, int overlay);
// Loads the references named (all references for an empty list) again from their files, in mode → 0,
// or -1 when one could not be loaded (that one stays as it was, unresolved; the cancel flag is set unless
// mode is kXrefModeAfterOpen).
int ExternalRefLoadDriver(int mode, const std::vector<std::string>& names);
// Erases, in the five dependent tables, every dependent record of the reference block → the count.
int DependentSymbolsErase(ObjectId referenceBlock);
// The reference blocks of the current drawing (not erased), in table order.
std::vector<ObjectId> ExternalRefsSelectAll();
// Erases every reference block with its dependents (the drawing-closing command's step) → the count.
int ExternalRefsDetachAll();
// Binds the reference block: it becomes an ordinary block, its dependents ordinary symbols → 0 or -1.
int ExternalRefBind(ObjectId referenceBlock);
// The name of a block record (empty when it cannot be opened).
std::string BlockNameByIndex(ObjectId block);
// Reports, to the log, the dependent symbols left without their reference; each table's count goes to
// the console (377,60) → the total.
int UnresolvedDependentsReport();
// The open road's step: every reference of the drawing just opened is loaded (mode 2).
int ExternalRefsLoadAfterOpen();

}  // namespace drafter
