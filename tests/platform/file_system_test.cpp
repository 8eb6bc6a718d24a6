/*
 * Tests of folder lookups and file-system identity. LookForFile returns a folder error, a file
 * error and the folder's FileSystemIdentity, and the file fields count only when the folder error
 * is 0. FileSystemIdentity compares mount point, type and an id. The mount test runs in a private
 * mount namespace, using two tmpfs instances and bind mounts onto one shared folder.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/own_mount_namespace.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_privileges.h"

namespace fs = std::filesystem;

TEST(FileSystem, ALookForAFileSaysThereAbsentOrWhyItCouldNotLook) {
  TempDir dir;
  const std::string folder = dir.File("in");
  fs::create_directory(folder);
  WriteWholeFile(folder + "/A.DAT", "a");
  // A dangling link: it points to a name that does not exist.
  fs::create_symlink(folder + "/nowhere", folder + "/link");
  WriteWholeFile(dir.File("file"), "f");
  platform::FileSystemIdentity identity;
  ASSERT_EQ(platform::FileSystemOf(folder, identity), 0);
  const struct {
    std::string folder;
    const char* name;
    int folderError;
    int fileError;
  } cases[] = {
      {folder, "A.DAT", 0, 0},
      {folder, "link", 0, 0},  // a link is there, wherever it leads
      {folder, "B.DAT", 0, ENOENT},
      {dir.File("gone"), "A.DAT", ENOENT, 0},
      {dir.File("file"), "A.DAT", ENOTDIR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.name);
    const platform::FileInFolder look = platform::LookForFile(c.folder, c.name);
    EXPECT_EQ(look.folderError, c.folderError);
    // A folder that is missing or is a file is reported through folderError alone, so the file
    // fields are not checked then.
    if (c.folderError != 0) continue;
    EXPECT_EQ(look.fileError, c.fileError);
    EXPECT_EQ(look.fileSystem, identity);
  }
  // A folder that lists its names but cannot be searched: its file system is known, its files
  // are not.
  RunWithoutPrivileges(dir.Path(), [&folder, &identity] {
    // Mode 0666 removes the search bit: the folder's names can still be listed, but no file in it
    // can be looked up, present or absent.
    ASSERT_EQ(::chmod(folder.c_str(), 0666), 0);
    for (const char* name : {"A.DAT", "B.DAT"}) {
      const platform::FileInFolder look = platform::LookForFile(folder, name);
      EXPECT_EQ(look.folderError, 0);
      EXPECT_EQ(look.fileError, EACCES) << name << ": no answer, neither there nor absent";
      EXPECT_EQ(look.fileSystem, identity);
    }
  });
}

TEST(FileSystem, AFileSystemIsKnownByItsMountPointTypeAndId) {
  // The test is skipped where the host refuses a private mount namespace.
  if (const std::string refused = OwnMountNamespaceRefused(); !refused.empty()) GTEST_SKIP() << refused;
  TempDir dir;
  RunInOwnMountNamespace([&dir] {
    const std::string disks[] = {dir.File("disk1"), dir.File("disk2")};
    for (const std::string& disk : disks) {
      fs::create_directory(disk);
      // Each disk is its own tmpfs instance, so both have the same type but are distinct file
      // systems.
      ASSERT_EQ(::mount("k7t", disk.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      fs::create_directory(disk + "/in");
    }
    const std::string share = dir.File("share");
    fs::create_directory(share);
    const auto identityAt = [](const std::string& folder) {
      platform::FileSystemIdentity identity;
      EXPECT_EQ(platform::FileSystemOf(folder, identity), 0) << folder;
      return identity;
    };
    const auto mountShare = [&share](const std::string& disk) {
      ASSERT_EQ(::mount(disk.c_str(), share.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    };
    const platform::FileSystemIdentity below = identityAt(share);
    // Before anything is mounted, share lies on the same file system as the temporary folder.
    EXPECT_EQ(below.mountPoint, identityAt(dir.Path()).mountPoint);
    mountShare(disks[0]);
    const platform::FileSystemIdentity first = identityAt(share + "/in");
    EXPECT_EQ(first.mountPoint, share);
    EXPECT_NE(first, below) << "an empty folder where nothing is mounted";
    ASSERT_EQ(::umount2(share.c_str(), 0), 0);
    mountShare(disks[1]);
    const platform::FileSystemIdentity second = identityAt(share + "/in");
    EXPECT_EQ(second.mountPoint, share);
    EXPECT_EQ(second.type, first.type);
    // Same type, same mount point, different file system: only the id tells them apart.
    EXPECT_NE(second, first) << "another file system of the same type at the same place";
    ASSERT_EQ(::umount2(share.c_str(), 0), 0);
    mountShare(disks[0]);
    // Mounting disk1 again gives an equal identity, so the id follows the file system and not the
    // mount.
    EXPECT_EQ(identityAt(share + "/in"), first) << "the same file system mounted there again";
    // A folder mounted from the file system it lies on is a mount point of its own.
    ASSERT_EQ(::mount((share + "/in").c_str(), (share + "/in").c_str(), nullptr, MS_BIND, nullptr), 0);
    // Binding the folder onto itself makes it a mount point of its own, although the file system
    // is unchanged.
    EXPECT_EQ(identityAt(share + "/in").mountPoint, share + "/in");
  });
}
