#pragma once
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Tests answer one of the platform's file calls (platform/file_calls.h) with an error, as a
// failing disk or a network file system that answers a retried request does, and watch what
// reached the file system in which order. Without a fault armed and a trace set, the calls go
// straight to the system.
enum class FileOp { Read, Write, Fsync, Rename, RenameNoReplace, Link, Unlink };

struct FileFault {
  FileOp op = FileOp::Read;
  // A call one of whose paths ends with this (for Read, Write and Fsync the open file's path).
  std::string pathEnding;
  int error = EIO;
  // The call is carried out first and answered with `error` all the same.
  bool carriedOut = false;
  // The pass-th call that meets the fault answers the error (1: the first).
  long pass = 1;
  // Read and Write: the bytes before this offset of the file pass; the call that reaches past it
  // is cut there, and the next one that starts at it answers the error.
  std::int64_t afterBytes = 0;
};

// Arms a fault; it answers once, then is gone. Faults armed together each answer once.
void ArmFileFault(const FileFault& fault);
void DisarmFileFaults();
// Each call that changed the file system or brought it to the disk, in order, as one line:
// "write <path> <n>", "fsync <path>", "rename <from> <to>", "renamenoreplace <from> <to>",
// "link <from> <to>", "unlink <path>"; a call answered with an error ends in " -> <errno>".
// An empty sink ends the trace.
using FileTraceSink = std::function<void(const std::string& line)>;
void SetFileTrace(FileTraceSink sink);

// A program run as a child takes the same from its environment:
//   K7T_FILE_FAULT="<op>:<path ending>:<errno>[:done][:pass=N][:after=N]", several joined by ';',
//     op one of read write fsync rename renamenoreplace link unlink, `done` for carriedOut;
//   K7T_FILE_TRACE=<file>: the trace lines are appended to that file.

}  // namespace platform
