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
  std::string FilterName();
  // Stores the open workbook as another file with the given filter (to make test templates).
  bool SaveCopyAs(const std::string& path, const std::string& filter);
  // Row and column count from 1.
  SavedCell Cell(const std::string& sheet, int row, int column);

  SavedWorkbook();
  ~SavedWorkbook();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The sheet an .xls file opens on, read from (or written into) its first WINDOW1 record; -1
// when there is none.
int XlsActiveSheet(const std::string& bytes);
bool SetXlsActiveSheet(std::string& bytes, int sheet);

// True while any process of the group still runs.
bool ProcessGroupExists(int pgid);
