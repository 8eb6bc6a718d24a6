#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A file system as it is mounted: where, its type and its id (statfs's f_type and f_fsid).
// Where: the root of the mount that the folder's path (links resolved) lies in; an empty folder
// standing where a file system is not mounted gives the mount point below it. One file system
// mounted again at its place keeps all three where its id comes from the file system itself (a
// disk's UUID); another one mounted there has a type or an id of its own. Where the file system
// gives no id (0), type and mount point alone tell.
struct FileSystemIdentity {
  std::string mountPoint;
  std::uint64_t type = 0;
  std::uint64_t id = 0;
  bool operator==(const FileSystemIdentity&) const = default;
};

// The file system that holds `folder`: 0, or the errno of opening the folder.
int FileSystemOf(const std::string& folder, FileSystemIdentity& identity);

// What one look for the file `name` in `folder` found. The folder is opened once and both
// answers come from it, so a file system mounted or unmounted at its place meanwhile cannot
// give one answer of each.
struct FileInFolder {
  int folderError = 0;            // errno of opening the folder; nothing else is known unless 0
  FileSystemIdentity fileSystem;  // the folder's
  int fileError = 0;              // 0: there (a link is not followed); ENOENT: plainly absent;
                                  // any other errno: not known (the folder cannot be searched...)
};
FileInFolder LookForFile(const std::string& folder, const std::string& name);

}  // namespace platform
