#pragma once
#include <map>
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
// sheet holds there stays as it is.
class CellBatch {
 public:
  // A later value at the same place replaces the earlier one, as a second write would.
  void Put(int row, int column, CellValue value);
  bool Empty() const { return rows_.empty(); }
  std::size_t RowCount() const { return rows_.size(); }

  // The cells as rectangles: each row's runs of neighbouring cells, joined with the runs of
  // the rows below that span the same columns. Empties the batch.
  std::vector<CellRect> TakeRects();

 private:
  std::map<int, std::map<int, CellValue>> rows_;
};
