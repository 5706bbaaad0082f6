// IntMatrix: a rectangular table of 32-bit integers, one block per row.
//
// A small value class: the older-format sequence tables and the extended-data transformation keep
// per-row integer words in it. Rows and the row table come from MemAllocObject and go back through
// MemFreeObject; the matrix owns every row. A row count of 0 or below leaves the row table null while the
// column count is kept as given.
//
//   IntMatrix m(3, 4);       // 3 x 4, zero-filled
//   m.Row(1)[2] = 7;
//   copy.IntMatrixAssign(m); // an independent copy
#pragma once

#include <cstdint>

namespace drafter {

class IntMatrix {
public:
    // An empty matrix: 0 x 0, no row table.
    IntMatrix() = default;
    // IntMatrixSetSize(rows, columns).
    IntMatrix(std::int32_t rows, std::int32_t columns);
    // IntMatrixClear.
    virtual ~IntMatrix();
    IntMatrix(const IntMatrix&) = delete;
    IntMatrix& operator=(const IntMatrix&) = delete;

    // Stores both counts; a row count above 0 gets a row table and one zero-filled row of columns integers
    // per row. An earlier table is not freed (the constructors' step). Memory that cannot be had is a fatal
    // report.
    void IntMatrixSetSize(std::int32_t rows, std::int32_t columns);
    // Nothing for the matrix itself; otherwise cleared, then other's counts and a copy of every row.
    void IntMatrixAssign(const IntMatrix& other);
    // Frees every row and the row table; 0 x 0 with a null table. Harmless when already clear.
    void IntMatrixClear();

    std::int32_t Rows() const { return rows_; }
    std::int32_t Columns() const { return columns_; }
    // The row table (null when there are no rows) and one row (no range check).
    std::int32_t* const* RowTable() const { return rowTable_; }
    std::int32_t* Row(std::int32_t row) const { return rowTable_[row]; }

private:
    std::int32_t rows_ = 0;
    std::int32_t columns_ = 0;
    std::int32_t** rowTable_ = nullptr;
};

}  // namespace drafter
