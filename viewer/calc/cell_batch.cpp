/*
 * Collects cell values put at (row, column) places and hands them out as filled rectangles. Put
 * appends each value and notes whether the values arrive strictly row by row and left to right.
 * Order sorts only when they do not, and it keeps one value per place. TakeRects splits each row
 * into runs of adjacent columns and lets a rectangle grow downward only while the next row is the
 * very next row and has exactly the same runs. Then it empties the batch.
 */
#include "viewer/calc/cell_batch.h"

#include <algorithm>
#include <utility>

void CellBatch::Put(int row, int column, CellValue value) {
  if (!cells_.empty()) {
    const Cell& last = cells_.back();
    if (row != last.row) ++rowCount_;
    // A column that is equal or smaller also marks the batch unordered, so a repeated place always
    // goes through Order and is reduced to one value.
    if (row < last.row || (row == last.row && column <= last.column)) ordered_ = false;
  } else {
    rowCount_ = 1;
  }
  cells_.push_back(Cell{row, column, std::move(value)});
}

void CellBatch::Order() {
  if (ordered_) return;
  std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  // Of the cells at one place the last one put wins; it is the last of its equal neighbours.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const bool replaced = i + 1 < cells_.size() && cells_[i + 1].row == cells_[i].row &&
                          cells_[i + 1].column == cells_[i].column;
    if (replaced) continue;
    if (kept != i) cells_[kept] = std::move(cells_[i]);
    ++kept;
  }
  cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(kept), cells_.end());
  ordered_ = true;
}

std::vector<CellRect> CellBatch::TakeRects() {
  struct Run {
    int left;
    int columns;
  };
  Order();
  std::vector<CellRect> done;
  std::vector<CellRect> open;  // rectangles that the next row may extend, one per run
  std::vector<Run> runs;
  int previousRow = 0;
  for (std::size_t first = 0; first < cells_.size();) {
    const int row = cells_[first].row;
    std::size_t end = first;
    runs.clear();
    for (; end < cells_.size() && cells_[end].row == row; ++end) {
      const int column = cells_[end].column;
      // For example, the cells of one row at columns 2, 3, 4 and 7 give the runs {2, 3 columns}
      // and {7, 1 column}.
      if (!runs.empty() && runs.back().left + runs.back().columns == column) {
        ++runs.back().columns;
      } else {
        runs.push_back({column, 1});
      }
    }
    // In the tests, rows 3 to 5 share the runs {2,3} and {7,1} and grow the same two rectangles.
    // Row 6 has only {2,1}, so it closes both and opens a new one.
    bool extends = !open.empty() && row == previousRow + 1 && open.size() == runs.size();
    for (std::size_t i = 0; extends && i < runs.size(); ++i) {
      extends = open[i].left == runs[i].left && open[i].columns == runs[i].columns;
    }
    if (!extends) {
      for (auto& r : open) done.push_back(std::move(r));
      open.clear();
      for (const Run& run : runs) open.push_back(CellRect{row, run.left, 0, run.columns, {}});
    }
    // The runs follow the sorted column order of the row's cells, so each rectangle's values end
    // up in row-major order, which is what At(r, c) reads.
    std::size_t cell = first;
    for (auto& rect : open) {
      for (int k = 0; k < rect.columns; ++k, ++cell) rect.values.push_back(std::move(cells_[cell].value));
      ++rect.rows;
    }
    previousRow = row;
    first = end;
  }
  for (auto& r : open) done.push_back(std::move(r));
  cells_.clear();
  rowCount_ = 0;
  ordered_ = true;
  return done;
}
