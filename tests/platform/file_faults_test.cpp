/*
 * Tests the file-call seam. FileSeam arms a FileFault of operation, file name, errno, whether the
 * call is still carried out, which pass fails, and an optional byte limit. The platform::sys
 * wrappers then fail on the matching call, and Lines traces every call in order.
 * WriteFileAtomically is traced as write, fsync, rename and fsync of the folder; when the rename
 * fails, the temporary file is unlinked instead.
 */
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/binary_file.h"
#include "platform/file_calls.h"
#include "platform/files.h"
#include "tests/support/file_seam.h"
#include "tests/support/temp_dir.h"

using platform::FileFault;
using platform::FileOp;

TEST(FileFaults, AReadPastTheOffsetIsCutThereAndTheNextAnswersTheError) {
  TempDir dir;
  const std::string path = dir.File("A.DAT");
  WriteWholeFile(path, std::string(1000, 'x'));
  FileSeam seam;
  // Pass 1 with a limit of 300: the first read stops at byte 300 and the next read returns the
  // error.
  seam.Arm({FileOp::Read, "A.DAT", EIO, false, 1, 300});
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char buffer[1000];
  EXPECT_EQ(platform::sys::Read(fd, buffer, sizeof buffer), 300);
  EXPECT_EQ(platform::sys::Read(fd, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO);
  // Answered once: the next read goes on where the file stands.
  EXPECT_EQ(platform::sys::Read(fd, buffer, sizeof buffer), 700);
  ::close(fd);
}

TEST(FileFaults, ACallCarriedOutIsAnsweredWithTheErrorAllTheSame) {
  struct Case {
    const char* name;
    FileOp op;
    bool carriedOut;
    bool oldNameStays;
    bool newNameStands;
  };
  const Case cases[] = {
      {"rename refused", FileOp::Rename, false, true, false},
      {"rename carried out", FileOp::Rename, true, false, true},
      {"no-replace rename carried out", FileOp::RenameNoReplace, true, false, true},
      {"link carried out", FileOp::Link, true, true, true},
      {"unlink carried out", FileOp::Unlink, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string from = dir.File("A.DAT");
    const std::string to = dir.File("B.DAT");
    WriteWholeFile(from, "records");
    FileSeam seam;
    // Rename and link faults match the new name B.DAT; unlink matches the only name it has, A.DAT.
    seam.Arm({c.op, c.op == FileOp::Unlink ? "A.DAT" : "B.DAT", ENOENT, c.carriedOut});
    int rc = 0;
    switch (c.op) {
      case FileOp::Rename: rc = platform::sys::Rename(from.c_str(), to.c_str()); break;
      case FileOp::RenameNoReplace: rc = platform::sys::RenameNoReplace(from.c_str(), to.c_str()); break;
      case FileOp::Link: rc = platform::sys::Link(from.c_str(), to.c_str()); break;
      default: rc = platform::sys::Unlink(from.c_str()); break;
    }
    // The call reports -1 with ENOENT whether or not it took place. Only the files show the
    // difference: a link carried out keeps both names, and an unlink carried out removes A.DAT.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(std::filesystem::exists(from), c.oldNameStays);
    EXPECT_EQ(std::filesystem::exists(to), c.newNameStands);
  }
}

TEST(FileFaults, TheFaultMeetsItsPassAndTheTraceShowsTheOrderOfTheCalls) {
  TempDir dir;
  const std::string path = dir.File("S.KVF");
  FileSeam seam;
  // Pass 2: the first rename of S.KVF goes through and the second fails.
  seam.Arm({FileOp::Rename, "S.KVF", EIO, false, 2});
  ASSERT_EQ(platform::WriteFileAtomically(path, "first"), 0);
  EXPECT_EQ(platform::WriteFileAtomically(path, "second"), EIO);
  // The failed write leaves the previous contents in place.
  EXPECT_EQ(ReadWholeFile(path), "first");
  ASSERT_EQ(platform::WriteFileAtomically(path, "third"), 0);

  std::vector<std::string> kinds;
  for (const std::string& line : seam.Lines()) {
    const std::string kind = line.substr(0, line.find(' '));
    const bool toFolder = line == "fsync " + dir.Path().string();
    // Failed calls carry " -> " in their trace line, and the folder fsync is the line naming the
    // folder itself, so each line is reduced to a kind that does not depend on the temporary
    // file's name.
    kinds.push_back(toFolder ? "fsync folder" : line.find(" -> ") != std::string::npos ? kind + " failed" : kind);
  }
  const std::vector<std::string> expected = {
      "write", "fsync", "rename", "fsync folder",   // first
      "write", "fsync", "rename failed", "unlink",  // second: its temporary file goes
      "write", "fsync", "rename", "fsync folder",   // third
  };
  EXPECT_EQ(kinds, expected);
}
