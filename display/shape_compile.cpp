/*
 * Answers every font compile and convert request with 0, touching no file or argument.
 */
#include "display/shape_compile.h"

namespace drafter {

int ShapeFileCompile(const char*) {
    return 0;
}
int OutlineFontConvert(PagedFile*, const char*, const char*, int) {
    return 0;
}
int ShapeFileCompileTo(const char*, const char*) {
    return 0;
}

}  // namespace drafter
