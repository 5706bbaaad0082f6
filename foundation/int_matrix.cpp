/*
 * Builds, copies and frees a table of integers stored as an array of pointers to separately
 * allocated rows. Setting the size allocates without freeing, so a filled matrix must be cleared
 * first, as assignment does. The destructor goes through the same clearing step.
 */
#include "foundation/int_matrix.h"

#include <cstring>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

void* AllocOrFatal(std::size_t bytes) {
    // A size of 0 becomes 1, so a row without columns still has its own block to free.
    void* block = MemAllocObject(bytes > 0 ? bytes : 1);
    if (!block) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusOutOfMemory));
    return block;
}

}  // namespace

IntMatrix::IntMatrix(std::int32_t rows, std::int32_t columns) {
    IntMatrixSetSize(rows, columns);
}

IntMatrix::~IntMatrix() {
    IntMatrixClear();
}

void IntMatrix::IntMatrixSetSize(std::int32_t rows, std::int32_t columns) {
    rows_ = rows;
    columns_ = columns;
    if (rows <= 0) {
        // The counts keep the given values, even negative ones.
        rowTable_ = nullptr;
        return;
    }
    const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) * sizeof(std::int32_t) : 0;
    rowTable_ = static_cast<std::int32_t**>(AllocOrFatal(static_cast<std::size_t>(rows) * sizeof(std::int32_t*)));
    for (std::int32_t i = 0; i < rows; ++i) {
        rowTable_[i] = static_cast<std::int32_t*>(AllocOrFatal(width));
        if (width > 0) std::memset(rowTable_[i], 0, width);
    }
}

void IntMatrix::IntMatrixAssign(const IntMatrix& other) {
    // Clearing would destroy the source rows when both are the same matrix.
    if (&other == this) return;
    IntMatrixClear();
    IntMatrixSetSize(other.rows_, other.columns_);
    if (!rowTable_ || other.columns_ <= 0) return;
    const std::size_t width = static_cast<std::size_t>(other.columns_) * sizeof(std::int32_t);
    for (std::int32_t i = 0; i < rows_; ++i) std::memcpy(rowTable_[i], other.rowTable_[i], width);
}

void IntMatrix::IntMatrixClear() {
    if (rowTable_) {
        // Rows go before the table that holds their pointers.
        for (std::int32_t i = 0; i < rows_; ++i) MemFreeObject(rowTable_[i]);
        MemFreeObject(rowTable_);
    }
    rowTable_ = nullptr;
    rows_ = 0;
    columns_ = 0;
}

}  // namespace drafter
