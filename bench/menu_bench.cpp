// Menus: a source of 20,000 items (pull-down items with tags and macros, screen items and button lines)
// compiled by the menu compiler; its compiled file loaded into a document; and, as the yardstick of the load,
// a plain read of the same strings from a file that holds only them, each a length and its bytes. The export
// of the document as menu source is measured against a plain write of the same strings (within 3 times).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menus/menu_compiler.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_files.h"
#include "foundation/console.h"

namespace {

using namespace drafter;

constexpr int kItems = 20000;

struct World {
    std::string dir;
    std::string base;
    std::vector<std::string> strings;  // every string of the document, for the plain read
    std::size_t plainBytes = 0;
    MenuDocument document;             // the compiled document, for the export
    World() {
        char pattern[] = "/tmp/drafter-bench-menu-XXXXXX";
        dir = mkdtemp(pattern);
        base = dir + "/big";
        std::string source = "group = BIG\n";
        int made = 0;
        for (int s = 0; made < kItems; ++s) {
            source += ":: pulldown P" + std::to_string(s) + "\n^T" + std::to_string(s) + "^ [Menu " +
                      std::to_string(s) + "]\n";
            for (int i = 0; i < 80 && made < kItems; ++i, ++made) {
                source += "^ID_" + std::to_string(made) + "^ [Item &" + std::to_string(made) + "] ^C^CCOMMAND" +
                          std::to_string(made) + ";arg\n";
            }
            source += ":: screen S" + std::to_string(s) + "\n";
            for (int i = 0; i < 10 && made < kItems; ++i, ++made) {
                source += "[SCR" + std::to_string(made) + "] ^C^CSCREEN" + std::to_string(made) + "\n";
            }
            source += ":: buttons B" + std::to_string(s) + "\n";
            for (int i = 0; i < 10 && made < kItems; ++i, ++made) source += "BUTTON" + std::to_string(made) + "\n";
        }
        std::FILE* f = std::fopen((base + ".dfm").c_str(), "wb");
        std::fwrite(source.data(), 1, source.size(), f);
        std::fclose(f);
        MenuDocument doc;
        MenuSourceCompile(&doc, base.c_str(), ".dfm");
        MenuCompiledWrite(&doc, base.c_str());
        // The plain file: the same strings as the compiled file holds.
        for (const auto& e : doc.popupSections) {
            auto* p = static_cast<PopupMenuSection*>(e->section.get());
            strings.insert(strings.end(), e->names.begin(), e->names.end());
            strings.push_back(p->name);
            strings.push_back(p->title);
            for (const auto& item : p->items) {
                auto* it = static_cast<PopupMenuItem*>(item.get());
                strings.push_back(it->firstText);
                strings.push_back(it->secondText);
                strings.push_back(it->tag);
            }
        }
        for (const auto& e : doc.screenSections) {
            auto* p = static_cast<ScreenMenuSection*>(e->section.get());
            strings.insert(strings.end(), e->names.begin(), e->names.end());
            strings.push_back(p->name);
            for (const auto& item : p->items) {
                strings.push_back(item->firstText);
                strings.push_back(item->secondText);
            }
        }
        for (const auto& e : doc.macroLists) {
            strings.insert(strings.end(), e->names.begin(), e->names.end());
            auto* m = static_cast<MacroListSection*>(e->section.get());
            strings.insert(strings.end(), m->lines.begin(), m->lines.end());
        }
        std::vector<unsigned char> plain;
        for (const std::string& s : strings) {
            std::uint32_t n = static_cast<std::uint32_t>(s.size());
            for (int k = 0; k < 4; ++k) plain.push_back(static_cast<unsigned char>(n >> (8 * k)));
            plain.insert(plain.end(), s.begin(), s.end());
        }
        plainBytes = plain.size();
        MenuFileWriteWhole(base + "_plain", plain);
        MenuSourceCompile(&document, base.c_str(), ".dfm");
    }
    ~World() { std::filesystem::remove_all(dir); }
};

World& TheWorld() {
    static World world;
    return world;
}

// Console output (status and progress texts) goes nowhere while measuring.
void Quiet() {
    ConsoleWriterSet([](void*, int) {}, nullptr, false);
}

void BM_MenuCompile(benchmark::State& state) {
    World& w = TheWorld();
    Quiet();
    for (auto _ : state) {
        MenuDocument doc;
        benchmark::DoNotOptimize(MenuSourceCompile(&doc, w.base.c_str(), ".dfm"));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MenuCompile)->Unit(benchmark::kMillisecond);

void BM_MenuCompiledLoad(benchmark::State& state) {
    World& w = TheWorld();
    Quiet();
    for (auto _ : state) {
        MenuDocument doc;
        benchmark::DoNotOptimize(MenuArchiveLoad(&doc, w.base.c_str(), false));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MenuCompiledLoad)->Unit(benchmark::kMillisecond);

void BM_PlainStringRead(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        std::vector<unsigned char> bytes;
        std::FILE* f = std::fopen((w.base + "_plain").c_str(), "rb");
        unsigned char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
        std::vector<std::string> strings;
        for (std::size_t at = 0; at + 4 <= bytes.size();) {
            std::uint32_t len = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
            at += 4;
            strings.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), len);
            at += len;
        }
        benchmark::DoNotOptimize(strings.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainStringRead)->Unit(benchmark::kMillisecond);

void BM_MenuTextWrite(benchmark::State& state) {
    World& w = TheWorld();
    Quiet();
    const std::string out = w.base + "_export";
    for (auto _ : state) benchmark::DoNotOptimize(MenuTextWrite(&w.document, out.c_str()));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MenuTextWrite)->Unit(benchmark::kMillisecond);

// The yardstick of the export: the same strings written plainly (each a length and its bytes), through the
// same whole-file write.
void BM_PlainStringWrite(benchmark::State& state) {
    World& w = TheWorld();
    const std::string out = w.base + "_plain_out";
    for (auto _ : state) {
        std::vector<unsigned char> bytes;
        for (const std::string& s : w.strings) {
            const std::uint32_t n = static_cast<std::uint32_t>(s.size());
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(n >> (8 * k)));
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        benchmark::DoNotOptimize(MenuFileWriteWhole(out, bytes));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainStringWrite)->Unit(benchmark::kMillisecond);

}  // namespace
