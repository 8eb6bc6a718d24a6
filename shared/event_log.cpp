/*
 * Writes time-stamped event lines to an on-screen memo and to a log file named by LogOpen or
 * LogCreate. Module state records whether file logging is on, whether each line reopens the file
 * by name or goes through a held descriptor, and that name. LogOpen only appends to a file that
 * already exists, writing a header block first. LogCreate empties or creates the file and then
 * opens it in close-after-write mode. LogEvent feeds both sinks, and LogReset closes any held
 * descriptor and turns logging off.
 */
#include "shared/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "platform/files.h"

const char* const kMakerWebAddress = "http://www.zorvvantora.com.br";

namespace {

bool g_loggingOn = false;
bool g_closeAfterWrite = false;
int g_fd = -1;
std::string g_fileName;

// Loops because write may store fewer bytes than asked; it stops at the first error, and no caller
// looks at the result.
bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Has no O_CREAT, so a missing file gives -1 instead of a new file; O_APPEND puts each line at the
// current end of the file.
int OpenForAppend(const std::string& name) { return ::open(name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC); }

}  // namespace

std::string FormatEventLine(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
  return std::string(stamp) + ": " + text;
}

void LogOpen(const std::string& fileName, const std::string& title, bool closeAfterWrite) {
  // The close mode is stored even when the file is missing or cannot be opened; the rest of the
  // logging state then stays as it was.
  g_closeAfterWrite = closeAfterWrite;
  if (!platform::FileExists(fileName)) return;
  int fd = OpenForAppend(fileName);
  if (fd < 0) return;
  WriteAll(fd, std::string("\r\n# Zorv Vantora - [") + kMakerWebAddress + "]\r\n# " + title + "\r\n\r\n");
  // An earlier descriptor is closed only after the new file opened, so a failed LogOpen leaves the
  // old log in use.
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  if (closeAfterWrite)
    ::close(fd);
  else
    g_fd = fd;
  g_loggingOn = true;
  g_fileName = fileName.substr(0, 1023);
}

void LogCreate(const std::string& fileName, const std::string& title, bool /*closeAfterWrite*/) {
  if (platform::FileExists(fileName)) platform::DeleteFile(fileName);
  // Deletes and recreates the file empty so that LogOpen's existence check passes; the close mode
  // passed in is ignored and true is always used.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  LogOpen(fileName, title, true);
}

void LogToMemo(const std::string& text, LogMemo* memo) {
  if (memo != nullptr) memo->AddLine(FormatEventLine(text));
}

void LogToFile(const std::string& text) {
  if (!g_loggingOn) return;
  std::string line = FormatEventLine(text) + "\r\n";
  if (g_closeAfterWrite) {
    // Reopen by name only: a log deleted meanwhile is not created again.
    int fd = OpenForAppend(g_fileName);
    if (fd < 0) return;
    WriteAll(fd, line);
    ::close(fd);
  } else if (g_fd >= 0) {
    WriteAll(g_fd, line);
  }
}

void LogEvent(const std::string& text, LogMemo* memo) {
  if (memo != nullptr) LogToMemo(text, memo);
  LogToFile(text);
}

void LogReset() {
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  g_loggingOn = false;
  g_closeAfterWrite = false;
  g_fileName.clear();
}
