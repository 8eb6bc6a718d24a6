#include "viewer/calc/cell_batch.h"

#include <utility>

void CellBatch::Put(int row, int column, CellValue value) {
  rows_[row].insert_or_assign(column, std::move(value));
}

std::vector<CellRect> CellBatch::TakeRects() {
  struct Run {
    int left;
    int columns;
  };
  std::vector<CellRect> done;
  std::vector<CellRect> open;  // rectangles that the next row may extend, one per run
  int previousRow = 0;
  for (auto& [row, cells] : rows_) {
    std::vector<Run> runs;
    for (const auto& [column, value] : cells) {
      if (!runs.empty() && runs.back().left + runs.back().columns == column) {
        ++runs.back().columns;
      } else {
        runs.push_back({column, 1});
      }
    }
    bool extends = !open.empty() && row == previousRow + 1 && open.size() == runs.size();
    for (std::size_t i = 0; extends && i < runs.size(); ++i) {
      extends = open[i].left == runs[i].left && open[i].columns == runs[i].columns;
    }
    if (!extends) {
      for (auto& r : open) done.push_back(std::move(r));
      open.clear();
      for (const Run& run : runs) open.push_back(CellRect{row, run.left, 0, run.columns, {}});
    }
    auto cell = cells.begin();
    for (auto& rect : open) {
      for (int k = 0; k < rect.columns; ++k, ++cell) rect.values.push_back(std::move(cell->second));
      ++rect.rows;
    }
    previousRow = row;
  }
  for (auto& r : open) done.push_back(std::move(r));
  rows_.clear();
  return done;
}
