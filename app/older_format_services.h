// The session's services for the command that converts older-format drawings (editing/older_format/older_format_command.h).
//
// The file prompt is the input's (no dialog yet: the name is typed), the typed line the command line's,
// the confirmation level the session setting "ConfirmationLevel" (0 when unset), the drawing's new name the
// session's base name; the view matrix is rebuilt by the viewport chain when a viewport is current. The
// converted drawing becomes current through the editing layer's default. ProgramStart installs them.
#pragma once

namespace drafter {

void OlderFormatServicesInstall();

}  // namespace drafter
