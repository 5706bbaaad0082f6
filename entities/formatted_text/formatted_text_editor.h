// Editing the contents of a formatted text in an external editor program.
//
// EntityFormattedTextImpl::EditExternally writes the contents into a private temporary file (one line
// per paragraph; the automatic breaks of layout become line ends too), runs the editor program on it and
// waits for it, then reads back what the editor left: every line end becomes a paragraph code, except
// that a blank at the end of a line is a soft break of wrapping (when wrapping is on the line end after
// it is dropped) and a backslash at the end of a line joins the next line to it.
//
// The file is made with mkstemps (mode 0600) in the program's private temporary directory (TempDirPrivate)
// under the directory of the first swap file, else under that of the second one, else under the default
// parent; it is removed on every path. The editor is started with an argument vector, never through a
// shell: the editor setting split at blanks (no quoting, no expansion) followed by the file's path. An
// empty setting takes $VISUAL, then $EDITOR, then kMTextEditorDefault. The run goes through a callback
// list so that the file is complete when the list has run.
//
// A setting equal (case-blind) to message (58, 119) opens the built-in dialog (FormattedTextDialog, a
// seam the window side fills) instead; without a dialog the answer is 0.
#pragma once

#include <cstddef>

namespace drafter {

class ApiObject;

// The session setting that names the editor program (its words are the start of the argument vector).
inline constexpr const char* kMTextEditorSetting = "MTextEditor";
// The editor when neither the setting nor $VISUAL nor $EDITOR names one.
inline constexpr const char* kMTextEditorDefault = "vi";
// The message whose text, as the editor setting, selects the built-in dialog
// (data/messages/0058_formatted_text_editor.txt), and its built-in text.
inline constexpr int kMTextEditorMessageGroup = 58;
inline constexpr int kMTextEditorMsgInternal = 119;
inline constexpr const char* kMTextEditorInternalText = "Internal";
// The exchange file's name inside the private directory: the template (its X's made unique) and suffix.
inline constexpr const char* kMTextEditorFileTemplate = "mtXXXXXX";
inline constexpr const char* kMTextEditorFileSuffix = ".txt";
// The words of the editor setting the argument vector takes at most (the path comes after them).
inline constexpr int kMTextEditorMaxWords = 32;
// The line end written for each paragraph code.
inline constexpr char kMTextEditorLineEnd = '\n';
// The character that ends the text read back.
inline constexpr char kMTextEditorEndOfText = 26;

// The built-in formatted-text dialog on the text's public object: 1 when confirmed. The window side
// installs it; without it the answer is 0. The installer answers the previous hook.
using FormattedTextDialogHook = int (*)(ApiObject* text);
FormattedTextDialogHook FormattedTextDialogHookSet(FormattedTextDialogHook hook);
int FormattedTextDialog(ApiObject* text);
// The name the window side's Part gives it.
inline int MTextDialogRun(ApiObject* text) {
    return FormattedTextDialog(text);
}

// The two halves of the exchange (the round trip uses them; tests call them directly).
// Writes the contents to the descriptor: each \P as one line end, everything else (a backslash pair
// included) as it stands. 1 when every character was accounted for, else 0.
int FormattedTextExport(const char* contents, int fd);
// Converts what the editor left (size bytes, not terminated) into formatted contents: carriage returns
// and trailing line ends dropped, every other line end a \P, a blank before a line end a soft break when
// wrapping is on, a backslash before a line end joining the lines, character 26 ending the text. A
// MemAlloc text the caller frees, or null when memory runs out.
char* FormattedTextImport(const char* bytes, std::size_t size, bool wrapping);

}  // namespace drafter
