// fontc SOURCE OUTPUT: compiles a shape-font source into a compiled font with the program's own compiler
// (display/fonts/shape_compile). The build runs it over data/fonts/ so that the program's fonts are made by the
// same code that users' fonts are. Exit status 0 on success, 1 on failure (the compiler's message printed).
#include <cstdio>

#include "display/fonts/shape_compile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontc SOURCE OUTPUT\n");
        return 2;
    }
    return drafter::ShapeFileCompileTo(argv[1], argv[2]) ? 0 : 1;
}
