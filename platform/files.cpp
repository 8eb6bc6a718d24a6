#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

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

int CopyFileTo(const std::string& from, const std::string& to, bool overwrite) {
  std::error_code ec;
  auto opt = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(from, to, opt, ec)) return ec ? ec.value() : EEXIST;
  return 0;
}

int MoveFileTo(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(to, ec)) return EEXIST;
  fs::rename(from, to, ec);
  if (ec.value() == EXDEV) {
    // Another file system: copy, then remove the original only once the copy is on the disk.
    if (int rc = CopyFileDurably(from, to); rc != 0) return rc;
    fs::remove(from, ec);
  }
  return ec.value();
}

int CopyFileDurably(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(to, ec)) return EEXIST;
  std::ifstream in(from, std::ios::binary);
  if (!in) return fs::exists(from, ec) ? EACCES : ENOENT;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return EIO;
  return WriteFileAtomically(to, bytes.str());
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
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
  std::sort(names.begin(), names.end());
  return names;
}

int DeleteFile(const std::string& path) {
  std::error_code ec;
  if (!fs::remove(path, ec)) return ec ? ec.value() : ENOENT;
  return 0;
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

int WriteFileAtomically(const std::string& path, const std::string& bytes) {
  struct stat old {};
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  // A file that may not be written stays as it is, as it would under a write in place; the
  // new file keeps the old one's permissions.
  if (replacing && ::access(path.c_str(), W_OK) != 0) return errno;
  std::string temp = path + ".tmp~";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return err;
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  int err = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

}  // namespace platform
