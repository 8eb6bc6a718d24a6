/*
 * Creates and removes unique scratch folders for tests, and reads or writes whole files in them. A
 * TempDir creates its folder with mkdtemp in the constructor and keeps the path. Its destructor
 * first gives the owner back full permissions down the tree, then deletes everything, sending
 * errors to an error_code so that it never throws.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  // mkdtemp replaces the six trailing X characters in place, so the pattern must be a writable
  // buffer that ends in exactly XXXXXX.
  std::string pattern = (parent / "k7t-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // A test may have taken the write permission from a folder inside; give it back, or an
  // ordinary user could not empty it.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // Symbolic links are skipped, so permissions are never added to a folder outside the tree.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string OtherFileSystemParent(const std::filesystem::path& folder) {
  const char* const candidate = "/dev/shm";
  struct stat here {}, there {};
  // The result is empty when either stat fails, when both paths are on the same device, or when
  // /dev/shm is not writable.
  if (::stat(folder.c_str(), &here) != 0 || ::stat(candidate, &there) != 0 || here.st_dev == there.st_dev ||
      ::access(candidate, W_OK) != 0)
    return {};
  return candidate;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
