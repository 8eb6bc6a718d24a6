// The platform's file calls, and the faults and the trace that tests set under them.
#include "platform/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_faults.h"

namespace platform {
namespace {

struct ArmedFault {
  FileFault fault;
  long met = 0;
};

// Everything the calls consult, guarded by lock; faults are tried in the order armed.
struct Seam {
  std::mutex lock;
  std::vector<ArmedFault> faults;
  FileTraceSink sink;
  int traceFd = -1;
};

// Set while a fault is armed or a trace is taken, so that plain runs pay one load per call.
std::atomic<bool> g_watched{false};

bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::optional<FileOp> OpNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, FileOp> kNames[] = {
      {"read", FileOp::Read},     {"write", FileOp::Write},
      {"fsync", FileOp::Fsync},   {"rename", FileOp::Rename},
      {"renamenoreplace", FileOp::RenameNoReplace}, {"link", FileOp::Link},
      {"unlink", FileOp::Unlink},
  };
  for (const auto& [text, op] : kNames)
    if (text == name) return op;
  return std::nullopt;
}

// Keeps empty fields and gives one field for text without a separator; the last find returns npos,
// and substr then takes the rest.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// "<op>:<path ending>:<errno>[:done][:pass=N][:after=N]"
std::optional<FileFault> ParseFault(const std::string& text) {
  const std::vector<std::string> fields = Split(text, ':');
  // A fault needs at least op, path ending and errno; a text with an unknown op is dropped.
  if (fields.size() < 3) return std::nullopt;
  const std::optional<FileOp> op = OpNamed(fields[0]);
  if (!op) return std::nullopt;
  FileFault fault;
  fault.op = *op;
  fault.pathEnding = fields[1];
  fault.error = std::atoi(fields[2].c_str());
  for (std::size_t i = 3; i < fields.size(); ++i) {
    // Unknown extra fields are ignored.
    if (fields[i] == "done") fault.carriedOut = true;
    else if (fields[i].rfind("pass=", 0) == 0) fault.pass = std::atol(fields[i].c_str() + 5);
    else if (fields[i].rfind("after=", 0) == 0) fault.afterBytes = std::atoll(fields[i].c_str() + 6);
  }
  return fault;
}

Seam& TheSeam() {
  // Built once, thread-safely, on first use and never deleted, so it is still there for file calls
  // made during static destruction.
  static Seam* seam = [] {
    auto* s = new Seam;
    if (const char* faults = std::getenv("K7T_FILE_FAULT"); faults != nullptr && *faults != '\0') {
      for (const std::string& text : Split(faults, ';'))
        if (std::optional<FileFault> fault = ParseFault(text)) s->faults.push_back({*fault, 0});
    }
    if (const char* trace = std::getenv("K7T_FILE_TRACE"); trace != nullptr && *trace != '\0')
      s->traceFd = ::open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // No sink can be set yet, so only environment faults and the trace file turn watching on.
    g_watched = !s->faults.empty() || s->traceFd >= 0;
    return s;
  }();
  return *seam;
}

// The environment is read at the first call.
bool Watched() {
  // Calling TheSeam first is what sets g_watched from the environment; reading the flag alone
  // before that would skip faults named there.
  TheSeam();
  return g_watched.load(std::memory_order_relaxed);
}

// Recomputed after each change under the lock, fault answers included, so once the last fault is
// spent and no trace is taken, calls go straight to the system again.
void UpdateWatched(Seam& seam) { g_watched = !seam.faults.empty() || seam.sink || seam.traceFd >= 0; }

std::string PathOf(int fd) {
  char buffer[4096];
  // The descriptor's link under /proc names the open file; when readlink fails the path is empty
  // and only a fault with an empty ending matches it.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void Trace(Seam& seam, const std::string& line) {
  if (seam.sink) seam.sink(line);
  if (seam.traceFd >= 0) {
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t written = ::write(seam.traceFd, text.data(), text.size());
  }
}

// What the seam decides for one call.
struct Verdict {
  bool fails = false;
  bool carriedOut = false;
  int error = 0;
  std::size_t count = 0;  // Read and Write: the bytes the call may move
};

// Whether a fault of `op` meets a call on these paths; a call that reaches past a fault's offset
// is cut at it. The lock is held.
Verdict Judge(Seam& seam, FileOp op, const std::string& path, const std::string& other, std::int64_t offset,
              std::size_t count) {
  Verdict verdict;
  verdict.count = count;
  // The first fault in arm order that meets the call decides; erasing it and returning at once
  // keeps the iterator use valid.
  for (auto it = seam.faults.begin(); it != seam.faults.end(); ++it) {
    const FileFault& fault = it->fault;
    if (fault.op != op || !(EndsWith(path, fault.pathEnding) || (!other.empty() && EndsWith(other, fault.pathEnding))))
      continue;
    if (op == FileOp::Read || op == FileOp::Write) {
      // Example with afterBytes 100: a write of 80 at offset 60 reaches 140, so it is cut to 40
      // and passes; the next write, now at offset 100, goes on to fail. A call wholly before the
      // offset passes untouched.
      if (offset + static_cast<std::int64_t>(count) <= fault.afterBytes) continue;
      if (offset < fault.afterBytes) {
        verdict.count = static_cast<std::size_t>(fault.afterBytes - offset);
        continue;
      }
    }
    // Only calls that reach this point count toward pass; ones still before afterBytes do not.
    if (++it->met < fault.pass) continue;
    verdict.fails = true;
    verdict.carriedOut = fault.carriedOut;
    verdict.error = fault.error;
    seam.faults.erase(it);
    UpdateWatched(seam);
    return verdict;
  }
  return verdict;
}

std::string WithError(std::string line, bool failed, int error) {
  if (failed) line += " -> " + std::to_string(error);
  return line;
}

// A call on one or two paths: carried out (unless a fault answers it first), traced, answered.
template <typename Call>
int PathCall(FileOp op, const char* name, const char* path, const char* other, Call call) {
  if (!Watched()) return call();
  Seam& seam = TheSeam();
  std::unique_lock lock(seam.lock);
  // Path calls carry no offset or count; the offset rules apply only to Read and Write.
  const Verdict verdict = Judge(seam, op, path, other != nullptr ? other : "", 0, 0);
  // The lock is dropped across the system call, so a slow call never holds up other threads'
  // calls.
  lock.unlock();
  int rc = 0;
  int error = 0;
  if (!verdict.fails || verdict.carriedOut) {
    rc = call();
    // errno is taken right after the call, before the tracing below can change it.
    error = errno;
  }
  // A fault answers -1 with its own errno whatever the carried-out call returned.
  if (verdict.fails) {
    rc = -1;
    error = verdict.error;
  }
  std::string line = std::string(name) + " " + path;
  if (other != nullptr) line += std::string(" ") + other;
  lock.lock();
  Trace(seam, WithError(line, rc != 0, error));
  lock.unlock();
  errno = error;
  return rc;
}

}  // namespace

void ArmFileFault(const FileFault& fault) {
  Seam& seam = TheSeam();
  std::lock_guard lock(seam.lock);
  seam.faults.push_back({fault, 0});
  UpdateWatched(seam);
}

void DisarmFileFaults() {
  Seam& seam = TheSeam();
  std::lock_guard lock(seam.lock);
  seam.faults.clear();
  UpdateWatched(seam);
}

void SetFileTrace(FileTraceSink sink) {
  Seam& seam = TheSeam();
  std::lock_guard lock(seam.lock);
  seam.sink = std::move(sink);
  UpdateWatched(seam);
}

namespace sys {

ssize_t Read(int fd, void* buffer, std::size_t count) {
  if (!Watched()) return ::read(fd, buffer, count);
  Seam& seam = TheSeam();
  std::unique_lock lock(seam.lock);
  // The current offset, read under the lock, places the read against afterBytes; a descriptor that
  // cannot seek counts as offset 0.
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  const Verdict verdict = Judge(seam, FileOp::Read, PathOf(fd), "", offset < 0 ? 0 : offset, count);
  lock.unlock();
  if (verdict.fails) {
    // With done the read is carried out, filling the buffer and moving the file offset, yet the
    // caller sees -1.
    if (verdict.carriedOut) [[maybe_unused]] ssize_t ignored = ::read(fd, buffer, count);
    errno = verdict.error;
    return -1;
  }
  // A cut count gives a short read; reads are never traced.
  return ::read(fd, buffer, verdict.count);
}

ssize_t Write(int fd, const void* bytes, std::size_t count) {
  if (!Watched()) return ::write(fd, bytes, count);
  Seam& seam = TheSeam();
  std::unique_lock lock(seam.lock);
  const std::string path = PathOf(fd);
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  const Verdict verdict = Judge(seam, FileOp::Write, path, "", offset < 0 ? 0 : offset, count);
  lock.unlock();
  ssize_t n = -1;
  int error = verdict.error;
  if (!verdict.fails || verdict.carriedOut) {
    // A carried-out failure writes the whole request, not the cut count.
    n = ::write(fd, bytes, verdict.fails ? count : verdict.count);
    if (n < 0) error = errno;
  }
  if (verdict.fails) n = -1;
  lock.lock();
  // The trace gives the bytes actually written, 0 on failure: the 80-byte write cut at 100 above
  // traces as 40.
  Trace(seam, WithError("write " + path + " " + std::to_string(n < 0 ? 0 : n), n < 0, error));
  lock.unlock();
  if (n < 0) errno = error;
  return n;
}

int Fsync(int fd) {
  if (!Watched()) return ::fsync(fd);
  // Only watched runs pay for resolving the path, which PathCall needs to match and trace.
  const std::string path = PathOf(fd);
  return PathCall(FileOp::Fsync, "fsync", path.c_str(), nullptr, [fd] { return ::fsync(fd); });
}

int Rename(const char* from, const char* to) {
  return PathCall(FileOp::Rename, "rename", from, to, [=] { return ::rename(from, to); });
}

int RenameNoReplace(const char* from, const char* to) {
  return PathCall(FileOp::RenameNoReplace, "renamenoreplace", from, to,
                  [=] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
}

int Link(const char* from, const char* to) {
  return PathCall(FileOp::Link, "link", from, to, [=] { return ::link(from, to); });
}

int Unlink(const char* path) {
  return PathCall(FileOp::Unlink, "unlink", path, nullptr, [=] { return ::unlink(path); });
}

}  // namespace sys
}  // namespace platform
