#pragma once
#include <memory>
#include <string>
#include <vector>

// Reads workbooks back through an office of its own, so that what the code under test wrote
// and saved is checked by a second, independent look at the file.
struct SavedCell {
  enum Kind { kEmpty, kNumber, kText, kFormula } kind = kEmpty;
  double number = 0;
  std::string text;    // the cell's text as shown (for a number: its formatted text)
  std::string format;  // the number format code
};

class SavedWorkbook {
 public:
  // One office for the whole test program, started on first use.
  static SavedWorkbook& Shared();

  // Opens a file (closing the one before); false when it cannot be opened.
  bool Open(const std::string& path);
  std::vector<std::string> SheetNames();
  std::string ActiveSheetName();
  std::string FilterName();
  // Row and column count from 1.
  SavedCell Cell(const std::string& sheet, int row, int column);

  SavedWorkbook();
  ~SavedWorkbook();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True while any process of the group still exists.
bool ProcessGroupExists(int pgid);
