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

void Refuse(const std::string& text, unsigned icon) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // Nobody may be there to answer (the first copy may be running unattended).
  platform::MessageBox(text, platform::ApplicationTitle(), icon | platform::mb::kNoAnswer);
}

}  // namespace

std::string ProgramLockPath(const std::string& programFolder, const std::string& programName) {
  return programFolder + "." + programName + ".lock";
}

bool TakeProgramFolderLock(platform::FileLock& lock, const std::string& programFolder, const std::string& programName) {
  const std::string path = ProgramLockPath(programFolder, programName);
  const int err = lock.TryLock(path);
  if (err == 0) return true;
  if (err == EWOULDBLOCK) {
    SetMessageParam(0, programName);
    SetMessageParam(1, programFolder);
    Refuse(MessageText(kIdAlreadyRunning), platform::mb::kIconWarning);
  } else {
    SetMessageParam(0, programName);
    SetMessageParam(1, path);
    Refuse(MessageText(kIdNoLockFile) + ": " + platform::SystemErrorText(err), platform::mb::kIconError);
  }
  return false;
}
