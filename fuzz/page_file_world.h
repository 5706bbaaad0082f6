// The page files of the page_file target and of its seeds: one scene of stored images, made the same way
// by the target for every input and by fuzz_make_corpus for the seeds, so that the owner words of a seed's
// blocks name the nodes the target makes (node ids come from the process's handle directory, which hands
// the same number to a table made afresh after the last one was destroyed).
//
// The scene: node 0 owns an image of three whole pages (a chain); nodes 1 to 55 a companion record that
// carries a drawing-file position; nodes 56 to 109 an entity's companion record followed by a 300-byte
// image. Full pages of both files are written out as they fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/page_file.h"
#include "fuzz/fuzz_world.h"

namespace page_file_fuzz {

using namespace drafter;

constexpr std::size_t kNodes = 110;  // within one block of handle nodes
constexpr std::size_t kChainImage = 40000;
constexpr std::size_t kSmallImage = 300;
constexpr std::size_t kRecord = 44;
constexpr std::size_t kPositionOnly = 56;  // nodes below it: records with a drawing-file position
constexpr int kMaxPieces = 8;

inline int NoRetry(int, const char*) {
    return 0;
}

inline void Fill(void* bytes, std::size_t size, std::size_t seed) {
    auto* p = static_cast<std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(i * 31 + seed);
}

struct Scene {
    HandleTable table{};
    std::vector<HandleNode*> nodes;
    std::vector<PagingHeader> headers;
    PagingShortageCallback previous = nullptr;
    bool open = false;
};

// Opens the page files in the world's private directory and stores the scene's images; false when the
// files cannot be made.
inline bool SceneStart(Scene* scene) {
    scene->previous = PagingShortageCallbackSet(&NoRetry);
    if (!PageFilesOpen("page", FuzzWorldDirectory())) {
        PagingShortageCallbackSet(scene->previous);
        return false;
    }
    scene->open = true;
    HandleTableInit(&scene->table, nullptr);
    scene->headers.assign(kNodes, PagingHeader{});
    for (std::size_t i = 0; i < kNodes; ++i) {
        HandleNode* node = nullptr;
        if (HandleTableCreate(&scene->table, Handle64{static_cast<std::uint32_t>(i + 1), 0}, &node) != 0) break;
        node->flags = 0;  // not resident: its object lives only as the image
        scene->nodes.push_back(node);
        PagingHeader* header = &scene->headers[i];
        header->node = node;
        header->location = kPagingLocationNoWord;
        if (i == 0) {
            std::vector<void*> pieces;
            for (std::size_t done = 0; done < kChainImage; done += kImageWholePageCapacity) {
                void* bytes = ObjectMemoryAlloc(kChainImage, 0);
                if (!bytes) break;
                Fill(bytes, kImageWholePageCapacity, done);
                pieces.push_back(bytes);
            }
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                ImageBlockStore(pieces[k], header, k > 0, k + 1 < pieces.size() ? pieces[k + 1] : nullptr, 0);
            }
            continue;
        }
        void* record = ObjectMemoryAlloc(kRecord, 1);
        if (!record) continue;
        Fill(record, kRecord, i);
        if (i >= kPositionOnly) {
            void* image = ObjectMemoryAlloc(kSmallImage, 0);
            if (!image) {
                ImageBlockFree(record);
                continue;
            }
            Fill(image, kSmallImage, i * 7);
            ImageBlockStore(record, header, 0, image, 0);
            ImageBlockStore(image, header, 1, nullptr, 0);
        } else {
            ImageBlockStore(record, header, 0, nullptr, static_cast<std::uint32_t>(1000 + i));
        }
    }
    return true;
}

// Loads every piece of every node's image and frees it, as the destruction of a database does.
inline void SceneLoadAll(Scene* scene) {
    for (HandleNode* node : scene->nodes) {
        PagingHeader copy{};
        copy.node = node;
        copy.location = kPagingLocationNoWord;
        int more = 1;
        for (int piece = 0; more && piece < kMaxPieces; ++piece) {
            more = 0;
            std::uint32_t position = 0;
            int companion = 0;
            void* bytes = ImageBlockLoad(node, &copy, &more, &position, &companion);
            if (!bytes) break;
            ImageBlockFree(bytes);
            if (position) break;
        }
        ObjectImageForget(&copy);
    }
}

inline void SceneStop(Scene* scene) {
    if (scene->open) {
        PageFilesClose();
        HandleTableDestroy(&scene->table);
        PagingShortageCallbackSet(scene->previous);
    }
    scene->nodes.clear();
    scene->headers.clear();
    scene->open = false;
}

}  // namespace page_file_fuzz
