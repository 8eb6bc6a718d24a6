#pragma once
#include <sys/types.h>

#include <cstddef>

// The calls through which the platform reads, writes, syncs, renames, links and removes files.
// Each answers as the system call it stands for does (-1 with errno set on failure); tests reach
// under them through platform/file_faults.h to answer a call with an error, or to see the order
// in which the program's files reached the file system.
namespace platform::sys {

ssize_t Read(int fd, void* buffer, std::size_t count);
ssize_t Write(int fd, const void* bytes, std::size_t count);
int Fsync(int fd);
// rename(2): replaces a file of the new name.
int Rename(const char* from, const char* to);
// renameat2(2) with RENAME_NOREPLACE: EEXIST when the new name is taken; EINVAL or ENOSYS
// where the file system has no such rename.
int RenameNoReplace(const char* from, const char* to);
int Link(const char* from, const char* to);
int Unlink(const char* path);

}  // namespace platform::sys
