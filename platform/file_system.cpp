#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

// The folder opened for looking only (its path resolved once), or -1 with errno set.
int OpenFolder(const std::string& folder) { return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// Whether the folder that `entry` describes is the root of a mount: as the system says where it
// tells (also of a folder mounted from the file system it lies on), else by the file system
// changing at `parent`.
bool IsMountRoot(const struct statx& entry, const fs::path& parent) {
  if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat above {};
  return ::stat(parent.c_str(), &above) != 0 || above.st_dev != makedev(entry.stx_dev_major, entry.stx_dev_minor);
}

// The mount point of the folder open at `dir` (opened as `folder`): the folder itself as opened
// when it is a mount's root, else the mount root its path lies in. The folder is asked
// through `dir`, so this needs no search permission in it.
std::string MountPointOfOpen(int dir, const std::string& folder) {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(dir), ec);
  if (ec || !path.is_absolute()) path = fs::canonical(folder, ec);
  if (ec) return {};
  struct statx entry {};
  for (int rc = ::statx(dir, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &entry);;
       rc = ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &entry)) {
    const fs::path up = path.parent_path();
    if (up == path || rc != 0 || IsMountRoot(entry, up)) return path.string();
    path = up;
  }
}

int FileSystemOfOpen(int dir, const std::string& folder, FileSystemIdentity& identity) {
  struct statfs s {};
  if (::fstatfs(dir, &s) != 0) return errno;
  identity.mountPoint = MountPointOfOpen(dir, folder);
  identity.type = static_cast<std::uint64_t>(static_cast<unsigned long>(s.f_type));
  identity.id = (std::uint64_t{static_cast<std::uint32_t>(s.f_fsid.__val[0])} << 32) |
                static_cast<std::uint32_t>(s.f_fsid.__val[1]);
  return 0;
}

}  // namespace

int FileSystemOf(const std::string& folder, FileSystemIdentity& identity) {
  const int dir = OpenFolder(folder);
  if (dir < 0) return errno;
  const int err = FileSystemOfOpen(dir, folder, identity);
  ::close(dir);
  return err;
}

FileInFolder LookForFile(const std::string& folder, const std::string& name) {
  FileInFolder look;
  const int dir = OpenFolder(folder);
  if (dir < 0) {
    look.folderError = errno;
    return look;
  }
  look.folderError = FileSystemOfOpen(dir, folder, look.fileSystem);
  if (look.folderError == 0) {
    struct stat entry {};
    look.fileError = ::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  }
  ::close(dir);
  return look;
}

}  // namespace platform
