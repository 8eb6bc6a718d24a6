#pragma once
#include <cstddef>
#include <vector>

#include "viewer/calc/cell_value.h"

// A rectangle of cells to be written in one go; rows and columns count from 1.
struct CellRect {
  int top = 1;
  int left = 1;
  int rows = 0;
  int columns = 0;
  std::vector<CellValue> values;  // row after row, rows x columns of them

  const CellValue& At(int row, int column) const {
    return values[static_cast<std::size_t>(row * columns + column)];
  }
};

// Gathers the cells of a block so that they can be written as a few rectangles instead of
// one call per cell. Cells that were not put are never part of a rectangle, so what the
// sheet holds there stays as it is. The cells are kept in one flat buffer in the order they
// come, which is row after row for records: a batch of thousands of rows costs a handful of
// allocations, not one per cell.
class CellBatch {
 public:
  // A later value at the same place replaces the earlier one, as a second write would.
  void Put(int row, int column, CellValue value);
  bool Empty() const { return cells_.empty(); }
  // The rows begun since the batch was last emptied; a row put again after another one
  // counts again.
  std::size_t RowCount() const { return rowCount_; }

  // The cells as rectangles: each row's runs of neighbouring cells, joined with the runs of
  // the rows below that span the same columns. Empties the batch.
  std::vector<CellRect> TakeRects();

 private:
  struct Cell {
    int row;
    int column;
    CellValue value;
  };
  // Sorts by place, keeping only the last value put at each place.
  void Order();

  std::vector<Cell> cells_;
  std::size_t rowCount_ = 0;
  bool ordered_ = true;  // every cell lies after the one put before it
};
