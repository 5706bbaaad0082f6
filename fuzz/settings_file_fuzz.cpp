// Fuzz target: the settings file (settings.ini). The bytes are the file; it is read into a node of the
// named tree store as start-up reads it (a section a child node, a key a text value), and what was read must
// hold: every value is a text without a line break, a second read of the same bytes into a fresh node
// counts the same damaged lines and makes the same tree, and the file's reader agrees with the text reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/engine_startup.h"
#include "foundation/tree_store.h"
#include "fuzz/fuzz_world.h"

namespace settings_file_fuzz {

using namespace drafter;

// The tree below node as text ("[section]" lines and "key=value" lines), checking the values on the way.
void Describe(TreeNode* node, std::string* out) {
    char name[512];
    for (int j = 0;; ++j) {
        int size = sizeof name;
        TreeValue* value = nullptr;
        if (TreeValueAt(node, j, name, &size, &value, 0) != kTreeOk) break;
        int type = 0;
        int length = 0;
        TreeValueGet(value, &type, nullptr, &length);
        std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
        if (length > 0) TreeValueGet(value, &type, text.data(), &length);
        TreeValueRelease(value);
        if (type != kTreeText || text.find_first_of("\r\n") != std::string::npos) {
            std::fprintf(stderr, "a settings value is not a one-line text\n");
            std::abort();
        }
        *out += std::string(name) + "=" + text.c_str() + "\n";
    }
    for (int i = 0;; ++i) {
        int size = sizeof name;
        TreeNode* child = nullptr;
        if (TreeChildAt(node, i, name, &size, &child, 0) != kTreeOk) break;
        *out += std::string("[") + name + "]\n";
        Describe(child, out);
        TreeNodeRelease(child);
    }
}

}  // namespace settings_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    using namespace settings_file_fuzz;
    FuzzWorldStart();
    TreeStoreStart();
    TreeNode* memory = TreeMemoryRoot();
    if (!memory) return 0;
    TreeNode* first = nullptr;
    TreeNode* second = nullptr;
    TreeNode* third = nullptr;
    if (TreeChildCreate(memory, "fuzz-first", kTreeNodeKeep, &first, 0) != kTreeOk ||
        TreeChildCreate(memory, "fuzz-second", kTreeNodeKeep, &second, 0) != kTreeOk ||
        TreeChildCreate(memory, "fuzz-third", kTreeNodeKeep, &third, 0) != kTreeOk) {
        TreeStoreStop();
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    const int damagedFirst = SettingsTextParse(first, text, size);
    const int damagedSecond = SettingsTextParse(second, text, size);
    std::string a, b, c;
    Describe(first, &a);
    Describe(second, &b);
    if (damagedFirst != damagedSecond || a != b) {
        std::fprintf(stderr, "two reads of the same settings differ\n");
        std::abort();
    }
    // The file's reader: the same tree as the text reader.
    if (const char* path = FuzzFileOf(data, size, kSettingsFileName)) {
        if (SettingsStreamRead(path, third, 1) == 0) {
            Describe(third, &c);
            if (c != a) {
                std::fprintf(stderr, "the file's reader and the text reader differ\n");
                std::abort();
            }
        }
    }
    TreeNodeRelease(first);
    TreeNodeRelease(second);
    TreeNodeRelease(third);
    TreeStoreStop();
    return 0;
}
