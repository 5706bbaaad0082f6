// Fuzz target: a root file of the named tree store (the configuration file is one). The bytes are the
// file; it is opened as a root (read, damaged lines reported and skipped), its tree is written out again,
// and the written text must read back without a damaged line into a tree that writes the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/core/fixed_names.h"
#include "foundation/memory.h"
#include "foundation/tree_store.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* path = FuzzFileOf(data, size, kConfigFileName);
    if (!path) return 0;
    TreeStoreStop();
    TreeNode* root = nullptr;
    if (TreeRootOpen(path, &root) != kTreeOk) return 0;

    char* first = nullptr;
    std::size_t firstSize = 0;
    if (TreeFileCompose(root, &first, &firstSize)) {
        TreeNode* memory = nullptr;
        TreeNode* copy = nullptr;
        if (TreeRootOpen(nullptr, &memory) == kTreeOk &&
            TreeChildCreate(memory, "copy", 0, &copy, 0) == kTreeOk) {
            TreeParseReport report;
            if (TreeFileParse(copy, first, firstSize, &report) != 0) {
                std::fprintf(stderr, "written text has a damaged line %d\n", report.lines[0]);
                std::abort();
            }
            char* second = nullptr;
            std::size_t secondSize = 0;
            if (TreeFileCompose(copy, &second, &secondSize)) {
                if (secondSize != firstSize || std::memcmp(first, second, firstSize) != 0) {
                    std::fprintf(stderr, "the tree read back writes another text\n");
                    std::abort();
                }
                MemFree(second);
            }
        }
    }
    MemFree(first);
    // The store's own walks over what was read: enumeration, conversion and a write-back.
    char name[64];
    for (int i = 0;; ++i) {
        int nameSize = sizeof name;
        TreeNode* child = nullptr;
        if (TreeChildAt(root, i, name, &nameSize, &child, 0) != kTreeOk) break;
        for (int j = 0;; ++j) {
            TreeValue* value = nullptr;
            nameSize = sizeof name;
            if (TreeValueAt(child, j, name, &nameSize, &value, 1) != kTreeOk) break;
            TreeValueConvert(value, kTreeText);
            TreeValueRelease(value);
        }
        TreeNodeRelease(child);
    }
    TreeRootsFlush(0);
    TreeStoreStop();
    return 0;
}
