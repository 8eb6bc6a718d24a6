#pragma once
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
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

// The profile folder of the office whose launcher is `launcher` (the folder its command line
// names); empty when that cannot be read.
std::string OfficeProfileFolder(pid_t launcher);

// True while any process of the group still runs.
bool ProcessGroupExists(int pgid);

// Kills the office's own process (the program its launcher runs, not the launcher) of the
// office whose process group is `group` once it has begun writing a file: as soon as a file
// shows up in that office's private save folder or in `watched`. It looks every millisecond,
// on a thread of its own, for at most two minutes.
class KillOfficeDuringSave {
 public:
  KillOfficeDuringSave(pid_t group, const std::string& watched);
  ~KillOfficeDuringSave();
  KillOfficeDuringSave(const KillOfficeDuringSave&) = delete;
  KillOfficeDuringSave& operator=(const KillOfficeDuringSave&) = delete;

  // Waits for the watch to end; true when it killed.
  bool Killed();
  pid_t Office() const { return office_; }
  // The office's private folder (holding its profile and its save folder).
  const std::string& PrivateFolder() const { return privateFolder_; }

 private:
  pid_t office_ = 0;
  std::string privateFolder_;
  std::atomic<bool> killed_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
