#include "app/font_files.h"

namespace drafter {

void FontFilesInstall() {}

}  // namespace drafter
