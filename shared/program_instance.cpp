#include "shared/program_instance.h"

#include <cerrno>
#include <cstdio>

#include "platform/message_box.h"
#include "platform/system_info.h"
#include "shared/catalog_messages.h"

namespace {

// Catalog ids (resources/common/instance.txt).
constexpr int kIdAlreadyRunning = 15440;  // "@0@ is already running from the folder @1@"
constexpr int kIdNoLockFile = 15441;      // "@0@ cannot make its lock file @1@"
constexpr int kIdAlreadyWorking = 15442;  // "Another @0@ already works in the folder @1@"

// 0, or the status `busyId` (another copy holds the lock) or kIdNoLockFile, its parameters set.
StatusCode LockFolder(platform::FileLock& lock, const std::string& folder, const std::string& programName,
                      StatusCode busyId) {
  const std::string path = ProgramLockPath(folder, programName);
  const int err = lock.TryLock(path);
  if (err == 0) return kStatusOk;
  SetMessageParam(0, programName);
  if (err == EWOULDBLOCK) {
    SetMessageParam(1, folder);
    return busyId;
  }
  SetMessageParam(1, path + ": " + platform::SystemErrorText(err));
  return kIdNoLockFile;
}

}  // namespace

std::string ProgramLockPath(const std::string& programFolder, const std::string& programName) {
  return programFolder + "." + programName + ".lock";
}

bool TakeProgramFolderLock(platform::FileLock& lock, const std::string& programFolder, const std::string& programName) {
  const StatusCode status = LockFolder(lock, programFolder, programName, kIdAlreadyRunning);
  if (status == kStatusOk) return true;
  RefuseStart(status);
  return false;
}

StatusCode TakeWorkFolderLock(platform::FileLock& lock, const std::string& folder, const std::string& programName) {
  return LockFolder(lock, folder, programName, kIdAlreadyWorking);
}

void SayAtStart(StatusCode status) { SayAtStart(BuildMessageText(status, 0, -1)); }

void SayAtStart(const std::string& rawText) {
  int kind = mkNone;
  const std::string text = LocalizeMessage(rawText, kind, -1);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // A text of no kind (an exception's) is a failure.
  const unsigned icon = kind == mkInformation ? platform::mb::kIconInformation
                        : kind == mkWarning   ? platform::mb::kIconWarning
                                              : platform::mb::kIconError;
  platform::MessageBox(text, platform::ApplicationTitle(), icon | platform::mb::kNoAnswer);
}

void RefuseStart(StatusCode status) { SayAtStart(status); }
