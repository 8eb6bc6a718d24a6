#pragma once
#include <string>

#include "platform/file_lock.h"
#include "shared/status_code.h"

// Each program runs once per program folder: a second copy started on the same folder would
// take the same files as the first. A folder apart from the program folder that one copy alone
// may work in (the viewer's data folder) is held by the same lock, a lock file there.

// The lock file of `programName` in `programFolder` (with its trailing '/'): a hidden file.
std::string ProgramLockPath(const std::string& programFolder, const std::string& programName);

// Takes the program's lock into `lock`. True when this copy is the only one on the folder now.
// Otherwise (another copy holds it, or the lock file cannot be made) the program says so on
// its standard error and in a box that waits for no answer, and the caller ends.
bool TakeProgramFolderLock(platform::FileLock& lock, const std::string& programFolder, const std::string& programName);

// Takes the lock of a folder the program works in (with its trailing '/') into `lock`: 0 when
// this copy alone works there now; else 15442 (another copy works there) or 15441 (no lock file
// can be made there), with the message parameters set for its text.
StatusCode TakeWorkFolderLock(platform::FileLock& lock, const std::string& folder, const std::string& programName);

// Says something at the start (or the end) that nobody may be there to answer (the program may run
// unattended, its display unwatched): on the standard error and in a box of its text's kind that
// waits for no answer, so the start never waits for good. `rawText` is a text in catalog form.
void SayAtStart(StatusCode status);
void SayAtStart(const std::string& rawText);

// Says why the program does not start, as SayAtStart says it (a refused program folder is a
// warning); the caller then ends with status 1.
void RefuseStart(StatusCode status);
