#pragma once
#include <string>

#include "platform/file_lock.h"

// Each program runs once per program folder: a second copy started on the same folder would
// take the same files as the first.

// The lock file of `programName` in `programFolder` (with its trailing '/'): a hidden file.
std::string ProgramLockPath(const std::string& programFolder, const std::string& programName);

// Takes the program's lock into `lock`. True when this copy is the only one on the folder now.
// Otherwise (another copy holds it, or the lock file cannot be made) the program says so on
// its standard error and in a box that waits for no answer, and the caller ends.
bool TakeProgramFolderLock(platform::FileLock& lock, const std::string& programFolder, const std::string& programName);
