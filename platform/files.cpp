#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/file_calls.h"
#include "platform/whole_file.h"

namespace platform {
namespace fs = std::filesystem;

std::string ProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
  if (const char* dir = std::getenv("K7T_PROGRAM_DIR"); dir != nullptr && *dir != '\0') {
    std::string d = dir;
    if (d.back() != '/') d += '/';
    return d;
  }
  std::string exe = ProgramPath();
  auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::string HomeSystemFolder() {
  const char* home = std::getenv("HOME");
  std::string base = (home != nullptr && *home != '\0') ? home : "/tmp";
  if (base.back() != '/') base += '/';
  return base + "K7T/";
}

std::string HomeDataFolder() { return HomeSystemFolder() + "DATA/"; }

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

namespace {

// More links than this on one path make a loop; the rest of the path is then taken as written.
constexpr int kMaxLinks = 40;

// The path the system will reach a folder by once it is made: absolute, every symbolic link on
// the way followed (also one whose target is not made yet: a link to a folder the program makes
// later leads there), with no "." or ".." and no trailing separator.
fs::path SystemFolderPath(const std::string& folder) {
  std::error_code ec;
  fs::path path = fs::absolute(folder, ec);
  if (ec) path = folder;
  const fs::path relative = path.relative_path();
  std::deque<fs::path> rest(relative.begin(), relative.end());
  fs::path resolved = path.root_path();
  int links = 0;
  while (!rest.empty()) {
    const fs::path part = rest.front();
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    // No link stands on the resolved path, so its parent is the folder ".." leads to.
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    const fs::path next = resolved / part;
    if (links < kMaxLinks && fs::is_symlink(fs::symlink_status(next, ec))) {
      if (const fs::path target = fs::read_symlink(next, ec); !ec) {
        ++links;
        if (target.has_root_path()) resolved = target.root_path();
        const fs::path below = target.relative_path();
        rest.insert(rest.begin(), below.begin(), below.end());
        continue;
      }
    }
    resolved = next;
  }
  return resolved;
}

// One folder, however it is reached: the file system entry of the nearest folder of its path
// that exists, and the names below it that are not made yet (none once it exists). One folder
// reached by two paths (a file system mounted twice) has one entry.
struct FolderIdentity {
  fs::path path;
  bool found = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> notMade;  // from the deepest up
};

FolderIdentity IdentityOf(const fs::path& resolved) {
  FolderIdentity id;
  id.path = resolved;
  for (fs::path existing = resolved;; existing = existing.parent_path()) {
    struct stat s {};
    if (::stat(existing.c_str(), &s) == 0) {
      id.found = true;
      id.device = s.st_dev;
      id.inode = s.st_ino;
      return id;
    }
    if (!existing.has_relative_path()) return id;
    id.notMade.push_back(existing.filename().string());
  }
}

bool SameFolder(const FolderIdentity& a, const FolderIdentity& b) {
  if (a.path == b.path) return true;
  return a.found && b.found && a.device == b.device && a.inode == b.inode && a.notMade == b.notMade;
}

}  // namespace

bool IsSameOrInsideFolder(const std::string& folder, const std::string& container) {
  if (folder.empty() || container.empty()) return false;
  const FolderIdentity outer = IdentityOf(SystemFolderPath(container));
  for (fs::path path = SystemFolderPath(folder);; path = path.parent_path()) {
    if (SameFolder(IdentityOf(path), outer)) return true;
    if (!path.has_relative_path()) return false;  // the root
  }
}

bool IsSameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return SameFolder(IdentityOf(SystemFolderPath(a)), IdentityOf(SystemFolderPath(b)));
}

int CopyFileTo(const std::string& from, const std::string& to, bool overwrite) {
  std::error_code ec;
  auto opt = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(from, to, opt, ec)) return ec ? ec.value() : EEXIST;
  return 0;
}

int SyncFolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int err = sys::Fsync(dir) != 0 ? errno : 0;
  ::close(dir);
  return err;
}

int SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = sys::Fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  return err;
}

namespace {

// Writes `bytes` into a new hidden file of a unique name beside `path` (created exclusively,
// so two writers never share it), with `mode`, and brings it to the disk. 0 and its name in
// `temp`, or errno with nothing left behind.
// Writes all of `size` bytes to `fd`: 0 or errno (a full disk stays ENOSPC).
int WriteAll(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    ssize_t n = sys::Write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Creates a new file of a HiddenTempName beside `path`, exclusively (two writers never share
// it), so that RemoveAbandonedTempFiles knows it as this process's. The open descriptor, or -1
// with errno set.
int CreateHiddenFile(const std::string& path, mode_t mode, std::string& temp) {
  const fs::path target(path);
  const std::string folder = target.parent_path().empty() ? std::string() : target.parent_path().string() + "/";
  for (;;) {
    temp = HiddenTempName(folder, target.filename().string());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

int WriteHiddenFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& temp) {
  int fd = CreateHiddenFile(path, 0600, temp);
  if (fd < 0) return errno;
  int err = ::fchmod(fd, mode) != 0 ? errno : 0;
  if (err == 0) err = WriteAll(fd, bytes.data(), bytes.size());
  if (err == 0 && sys::Fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) sys::Unlink(temp.c_str());
  return err;
}

// The file a name holds, as the system knows it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t links = 0;  // how many names hold it
  bool Same(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

std::optional<FileIdentity> FileAt(const std::string& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0) return std::nullopt;
  return FileIdentity{s.st_dev, s.st_ino, s.st_nlink};
}

bool Holds(const std::string& path, const std::optional<FileIdentity>& file) {
  const std::optional<FileIdentity> found = FileAt(path);
  return file && found && found->Same(*file);
}

// A network file system carries a request out and may answer its retry with an error ("no
// such file", "file exists"): a move answered so was made when the new name holds the file
// the old one held and the old name no longer does.
bool MovedAllTheSame(const std::optional<FileIdentity>& file, const std::string& from, const std::string& to) {
  return Holds(to, file) && !Holds(from, file);
}

// Both folders of a move on the disk: after a power cut the file stands under its new name
// and its old name does not come back.
void SyncFoldersOfMove(const std::string& from, const std::string& to) {
  SyncFolderOf(to);
  if (fs::path(from).parent_path().lexically_normal() != fs::path(to).parent_path().lexically_normal()) {
    SyncFolderOf(from);
  }
}

// A file system without the no-replace rename: a new link fails as well when the name is
// taken, and the old name goes only once the new one stands. An answer is checked against
// what the names hold: a link answered with an error stands when the new name holds the file,
// and a removal answered with an error was made when the old name no longer holds it. The new
// name goes again only while the old one still holds the file. Of two moving one file at
// once, only the one that removes the old name has moved it: the other's removal finds the
// name gone as a removal made but answered "no such file" does, and the file then has a name
// besides the new one (the mover's that won), so the new name goes.
int LinkThenUnlink(const std::string& from, const std::string& to, const std::optional<FileIdentity>& file) {
  if (sys::Link(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    if (!Holds(to, file)) return err;
  }
  if (sys::Unlink(from.c_str()) == 0) return 0;
  const int err = errno;
  const std::optional<FileIdentity> moved = FileAt(to);
  const bool oldNameHolds = Holds(from, file);
  if (!oldNameHolds && moved && file && moved->Same(*file) && moved->links == 1) return 0;
  if (moved && file && moved->Same(*file)) sys::Unlink(to.c_str());
  return oldNameHolds ? err : ENOENT;
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
  const std::optional<FileIdentity> file = FileAt(from);
  if (sys::RenameNoReplace(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    if (!MovedAllTheSame(file, from, to)) {
      if (err != EINVAL && err != ENOSYS) return err;
      if (const int linkError = LinkThenUnlink(from, to, file); linkError != 0) return linkError;
    }
  }
  SyncFoldersOfMove(from, to);
  return 0;
}

int CopyFileDurably(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
  std::string bytes;
  if (int err = ReadWholeFile(from, bytes); err != 0) return err;
  // Complete and on the disk under a hidden name first; the final name is taken only while
  // it is free, so a file that appeared meanwhile is never replaced.
  std::string temp;
  if (int err = WriteHiddenFile(to, bytes, 0644, temp); err != 0) return err;
  if (int err = RenameNoReplace(temp, to); err != 0) {
    sys::Unlink(temp.c_str());
    return err;
  }
  return 0;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  ListFiles(folder, extension, names);
  return names;
}

int ListFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& names) {
  names.clear();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string ext = it->path().extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (ext.size() != extension.size() ||
        !std::equal(ext.begin(), ext.end(), extension.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      continue;
    }
    names.push_back(name);
  }
  if (ec) {
    names.clear();
    return ec.value();
  }
  std::sort(names.begin(), names.end());
  return 0;
}

int DeleteFile(const std::string& path) {
  if (sys::Unlink(path.c_str()) == 0) return 0;
  const int err = errno;
  if (err == EISDIR) return ::rmdir(path.c_str()) == 0 ? 0 : errno;
  // A removal answered with an error whose name is gone was made (a retried request is answered
  // so); "no such file" says no more than that.
  struct stat s {};
  if (err != ENOENT && ::lstat(path.c_str(), &s) != 0 && errno == ENOENT) return 0;
  return err;
}

int CreateDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return ec.value();
}

int CreateDirectory(const std::string& path) {
  std::error_code ec;
  if (fs::create_directory(path, ec) || ec.value() != 0) return ec.value();
  return fs::is_directory(path, ec) ? 0 : EEXIST;
}

int RenameReplacingDurably(const std::string& from, const std::string& to) {
  const std::optional<FileIdentity> file = FileAt(from);
  if (sys::Rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    if (!MovedAllTheSame(file, from, to)) return err;
  }
  SyncFoldersOfMove(from, to);
  return 0;
}

std::string HiddenTempName(const std::string& folder, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    std::string candidate = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                            std::to_string(counter++) + ".part";
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

void RemoveAbandonedTempFiles(const std::string& folder, const std::string& nameEnding) {
  // ".<name>.<pid>-<counter>.part"
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".part";
    if (name.size() < 2 + suffix.size() || name[0] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const auto dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    if (dot < 1 + nameEnding.size() || stem.compare(dot - nameEnding.size(), nameEnding.size(), nameEnding) != 0)
      continue;
    const std::string owner = stem.substr(dot + 1);
    const auto dash = owner.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == owner.size() ||
        owner.find_first_not_of("0123456789-") != std::string::npos || owner.find('-', dash + 1) != std::string::npos)
      continue;
    const long pid = std::strtol(owner.substr(0, dash).c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    // A process of another user still counts as running (EPERM).
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    if (entry.is_regular_file(removeError)) fs::remove(entry.path(), removeError);
  }
}

int MoveFileTo(const std::string& from, const std::string& to) {
  int rc = RenameNoReplace(from, to);
  if (rc != EXDEV) return rc;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
  // Copied by hand: the library's copy turns a write that fails half-way (a full disk) into
  // an input/output error.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  std::string part;
  int out = CreateHiddenFile(to, 0644, part);
  if (out < 0) {
    const int createError = errno;
    ::close(in);
    return createError;
  }
  int err = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = sys::Read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    if ((err = WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) != 0) break;
  }
  ::close(in);
  if (err == 0 && sys::Fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  if (err == 0) err = RenameNoReplace(part, to);
  if (err != 0) {
    fs::remove(part, ec);
    return err;
  }
  // The file is in one place only: when its old name stays, its copy goes again.
  if (const int removeError = DeleteFile(from); removeError != 0 && removeError != ENOENT) {
    DeleteFile(to);
    return removeError;
  }
  SyncFolderOf(from);
  return 0;
}

std::string ResolveLinks(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  // A link to a file that does not exist yet still names where that file goes.
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

int WriteFileAtomically(const std::string& linkOrPath, const std::string& bytes) {
  // A file reached through a link is replaced where it lies; the link stays.
  const std::string path = ResolveLinks(linkOrPath);
  struct stat old {};
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  // A file that may not be written stays as it is, as it would under a write in place; the
  // new file keeps the old one's permissions. Hidden, so that a program listing the folder
  // never takes a left-over for a file of its own.
  if (replacing && ::access(path.c_str(), W_OK) != 0) return errno;
  std::string temp;
  if (int err = WriteHiddenFile(path, bytes, replacing ? (old.st_mode & 07777) : 0644, temp); err != 0) return err;
  // The new name is on the disk too once this returns.
  if (int err = RenameReplacingDurably(temp, path); err != 0) {
    sys::Unlink(temp.c_str());
    return err;
  }
  return 0;
}

std::string HiddenRecordPath(const std::string& folder, const std::string& name, const std::string& suffix) {
  return folder + "." + name + suffix;
}

bool IsHiddenRecord(const std::string& fileName, const std::string& suffix) {
  return fileName.size() > suffix.size() + 1 && fileName[0] == '.' &&
         fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> RecordedNames(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (!IsHiddenRecord(name, suffix) || !it->is_regular_file(typeError)) continue;
    names.push_back(name.substr(1, name.size() - suffix.size() - 1));
  }
  return names;
}

}  // namespace platform
