#pragma once
#include <string>
#include <vector>

#include "shared/status_code.h"

namespace viewer {

// The recent settings files of the File menu: `count` paths, most recent first, kept under
// LFILE1.. of MAIN_SESSION in the start-up settings file. The menu items are the form's; this
// is what they show.
//
// The file opened last is current and not listed; opening another one lists the current one
// at the top. Paths are compared as paths (the same file through another spelling, for
// example "a/./b.kvf" or a link to it, is one entry), so the list never holds one
// twice.
class RecentFiles {
 public:
  // Reads the entries from `listPath`; a missing or unreadable file gives an empty list, and
  // reading stops at the first empty entry.
  RecentFiles(const std::string& listPath, int count);

  // A settings file has just been opened.
  void AddFile(const std::string& path);
  // Writes the entries back (empty ones as empty texts) when the file exists; 0 otherwise
  // too. The status of saving the file.
  StatusCode Save() const;

  // `count` entries, an empty text for a free one.
  const std::vector<std::string>& Entries() const { return entries_; }
  const std::string& CurrentFile() const { return currentFile_; }
  const std::string& ListPath() const { return listPath_; }
  int Count() const { return static_cast<int>(entries_.size()); }

  // The text of an entry's menu item before shortening to its width: the path without the
  // extension of its file name (dots in folder or file names stay).
  static std::string ItemCaption(const std::string& entry);
  // True when two texts name the same settings file.
  static bool SamePath(const std::string& a, const std::string& b);

 private:
  int IndexOf(const std::string& path) const;

  std::string listPath_;
  std::string currentFile_;
  std::vector<std::string> entries_;
};

}  // namespace viewer
