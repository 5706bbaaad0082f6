// The layout of the device configuration fuzz target's input, shared with the seed writer: the blocks of a
// configuration end to end in a fixed order — the general record (block 1), the device table (34), the
// plotter settings (4 to 32), the second settings (33), the device blocks (35 to 66) — each at its full
// size. A block beyond the input's end reads as zeros. The device table's 32 records of 288 bytes carry, in
// their tail, the host kind (16-bit at 272) and the model text (14 bytes at 274).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace drafter {

constexpr int kLayoutGeneralSize = 1412;
constexpr int kLayoutTableSize = 9216;
constexpr int kLayoutRecordSize = 288;
constexpr int kLayoutRecordHostKind = 272;
constexpr int kLayoutRecordModelText = 274;
constexpr int kLayoutPlotterSize = 487;
constexpr int kLayoutDeviceSize = 3176;

// The block's offset and size in the layout → false for a block the layout does not hold.
inline bool DeviceConfigLayoutPlace(int id, std::size_t* offset, std::size_t* size) {
    std::size_t at = 0;
    const auto step = [&](int first, int last, int blockSize) {
        if (id >= first && id <= last) {
            *offset = at + static_cast<std::size_t>(id - first) * static_cast<std::size_t>(blockSize);
            *size = static_cast<std::size_t>(blockSize);
            return true;
        }
        at += static_cast<std::size_t>(last - first + 1) * static_cast<std::size_t>(blockSize);
        return false;
    };
    return step(1, 1, kLayoutGeneralSize) || step(34, 34, kLayoutTableSize) ||
           step(4, 32, kLayoutPlotterSize) || step(33, 33, kLayoutPlotterSize) ||
           step(35, 66, kLayoutDeviceSize);
}

inline int DeviceConfigLayoutLoad(const std::vector<std::uint8_t>& store, int id, void* buffer, int length) {
    if (length <= 0) return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    std::size_t offset = 0, size = 0;
    if (!DeviceConfigLayoutPlace(id, &offset, &size) || offset >= store.size()) return 0;
    std::size_t n = store.size() - offset;
    if (n > size) n = size;
    if (n > static_cast<std::size_t>(length)) n = static_cast<std::size_t>(length);
    std::memcpy(buffer, store.data() + offset, n);
    return 0;
}

inline int DeviceConfigLayoutSave(std::vector<std::uint8_t>* store, int id, const void* buffer, int length) {
    std::size_t offset = 0, size = 0;
    if (length <= 0 || !DeviceConfigLayoutPlace(id, &offset, &size)) return 0;
    std::size_t n = static_cast<std::size_t>(length) < size ? static_cast<std::size_t>(length) : size;
    if (store->size() < offset + size) store->resize(offset + size, 0);
    std::memcpy(store->data() + offset, buffer, n);
    return 0;
}

}  // namespace drafter
