#include "viewer/core/recent_files.h"

#include <filesystem>

#include "platform/files.h"
#include "shared/ini_database.h"
#include "shared/settings_table.h"
#include "viewer/core/settings_keys.h"

namespace viewer {

namespace fs = std::filesystem;
namespace key = settings_key;

namespace {

// LFILE keys count from 1.
std::string EntryKey(int index) { return SettingsKeyName(key::kRecentFile, index + 1); }

}  // namespace

RecentFiles::RecentFiles(const std::string& listPath, int count)
    : listPath_(listPath), entries_(count > 0 ? static_cast<std::size_t>(count) : 0) {
  TIniDataBase store(listPath_);  // a missing or unreadable file leaves the list empty
  for (int i = 0; i < Count(); ++i) {
    std::string entry = store.Ini().ReadString(key::kMainSection, EntryKey(i), "");
    if (entry.empty()) break;
    // An entry that names a file listed above it is dropped: the list holds each file once.
    if (IndexOf(entry) >= 0) continue;
    entries_[static_cast<std::size_t>(i)] = entry;
  }
  // Close the gaps that dropped entries left.
  std::erase(entries_, std::string());
  entries_.resize(static_cast<std::size_t>(count > 0 ? count : 0));
}

bool RecentFiles::SamePath(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  std::error_code ea, eb;
  const fs::path pa = fs::absolute(a, ea).lexically_normal();
  const fs::path pb = fs::absolute(b, eb).lexically_normal();
  return !ea && !eb && pa == pb;
}

int RecentFiles::IndexOf(const std::string& path) const {
  for (int i = 0; i < Count(); ++i) {
    if (!entries_[static_cast<std::size_t>(i)].empty() && SamePath(entries_[static_cast<std::size_t>(i)], path)) {
      return i;
    }
  }
  return -1;
}

void RecentFiles::AddFile(const std::string& path) {
  const std::size_t count = entries_.size();
  if (path.empty() || count == 0) return;
  if (currentFile_.empty()) currentFile_ = path;
  if (SamePath(path, currentFile_)) return;
  // The file that was current goes to the top; the one opened now leaves the list, where it
  // was, or the oldest entry makes room.
  if (int opened = IndexOf(path); opened >= 0) {
    entries_.erase(entries_.begin() + opened);
  } else {
    entries_.pop_back();
  }
  if (int listed = IndexOf(currentFile_); listed >= 0) entries_.erase(entries_.begin() + listed);
  entries_.insert(entries_.begin(), currentFile_);
  entries_.resize(count);
  currentFile_ = path;
}

StatusCode RecentFiles::Save() const {
  if (!platform::FileExists(listPath_)) return kStatusOk;
  TIniDataBase store(listPath_);
  if (store.Status() != kStatusOk) return store.Status();
  for (int i = 0; i < Count(); ++i) {
    store.Ini().WriteString(key::kMainSection, EntryKey(i), entries_[static_cast<std::size_t>(i)]);
  }
  return store.Save(listPath_);
}

std::string RecentFiles::ItemCaption(const std::string& entry) {
  const fs::path path(entry);
  if (!path.has_extension()) return entry;
  return (path.parent_path() / path.stem()).string();
}

}  // namespace viewer
