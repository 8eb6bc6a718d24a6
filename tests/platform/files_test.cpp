/*
 * Exercises the platform file layer: atomic whole-file writes, moves, renames and copies that
 * never overwrite a name already taken, removal of hidden temporary files of ended processes,
 * folder comparison, and the errors these calls return. Two tests of the user's language id sit
 * among them. FileSizeLimit makes writes past a byte count fail as a full disk would, and
 * RunWithoutPrivileges runs code without the rights that let root ignore permissions. FileSeam
 * records the file system calls made after it is created, and can be armed to refuse a named call
 * or to do it and then answer with an error. Most tests list the folder at the end, so a leftover
 * temporary file shows up as an extra name.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_faults.h"
#include "platform/language.h"
#include "tests/support/file_seam.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_privileges.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

// The old content is longer than the new, so a write over the old bytes without truncating would
// leave a tail after "new".
TEST(Files, AtomicWriteReplacesWholeFile) {
  TempDir dir;
  std::string f = dir.File("settings.kvf");
  WriteWholeFile(f, "old old old old");
  ASSERT_EQ(platform::WriteFileAtomically(f, "new"), 0);
  EXPECT_EQ(ReadWholeFile(f), "new");
  // One entry means the temporary file the write went through is gone, renamed onto the name or
  // removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Files, AtomicWriteKeepsThePermissionsOfTheOldFile) {
  TempDir dir;
  std::string f = dir.File("settings.kvf");
  WriteWholeFile(f, "old");
  // Owner and group may read and write, others nothing, and this exact mode must survive the
  // replacement.
  std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                      std::filesystem::perms::group_read | std::filesystem::perms::group_write);
  ASSERT_EQ(platform::WriteFileAtomically(f, "new"), 0);
  EXPECT_EQ(ReadWholeFile(f), "new");
  // Masking with perms::all compares only the nine read, write and execute bits.
  EXPECT_EQ(std::filesystem::status(f).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::group_write);
}

TEST(Files, FailedAtomicWriteLeavesOldFile) {
  TempDir dir;
  std::string f = dir.File("settings.kvf");
  WriteWholeFile(f, "old");
  {
    // A full disk makes the write fail, even for root.
    FileSizeLimit full(8);
    // With a limit of 8 bytes, the 64-byte write into the temporary file fails, and the call must
    // report this with a nonzero result.
    EXPECT_NE(platform::WriteFileAtomically(f, std::string(64, 'n')), 0);
  }
  // The original is untouched, and the count of one shows the half-written temporary file is also
  // gone.
  EXPECT_EQ(ReadWholeFile(f), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Files, AtomicWriteThroughALinkUpdatesTheFileItPointsTo) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string target = dir.File("real/settings.kvf");
  const std::string link = dir.File("settings.kvf");
  WriteWholeFile(target, "old");
  // The link holds the target's full path, so it resolves from any working folder.
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(platform::WriteFileAtomically(link, "new"), 0);
  // Renaming a temporary file onto the link's own name would replace the link with a plain file,
  // so the link must still be a link.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(target), "new");
  // The temporary file lay beside the target, and nothing of it is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("real")), {}), 1);
}

TEST(Files, AtomicWritesAtOnceNeverTearTheFile) {
  TempDir dir;
  const std::string f = dir.File("settings.kvf");
  // The two contents differ in both length and bytes, so any mix of them, or a read taken while
  // one is half written, matches neither.
  const std::string a(20000, 'a');
  const std::string b(30000, 'b');
  WriteWholeFile(f, a);
  // Atomic because both writer threads count into it.
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& bytes) {
    for (int i = 0; i < 200; ++i)
      if (platform::WriteFileAtomically(f, bytes) != 0) ++failures;
  };
  std::thread one(writer, a);
  std::thread two(writer, b);
  int torn = 0;
  // The main thread reads 200 times while the writers run, and a read equal to neither whole
  // content counts as torn.
  for (int i = 0; i < 200; ++i) {
    const std::string seen = ReadWholeFile(f);
    if (seen != a && seen != b) ++torn;
  }
  one.join();
  two.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  const std::string last = ReadWholeFile(f);
  EXPECT_TRUE(last == a || last == b);
  // All 400 writes succeeded, and none left a temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Files, MoveRefusesToOverwrite) {
  TempDir dir;
  WriteWholeFile(dir.File("a"), "a");
  WriteWholeFile(dir.File("b"), "b");
  // Moving onto a taken name fails with a nonzero result and leaves both files as they were. A
  // free name then takes the file, and the old name disappears.
  EXPECT_NE(platform::MoveFileTo(dir.File("a"), dir.File("b")), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("b")), "b");
  EXPECT_EQ(platform::MoveFileTo(dir.File("a"), dir.File("c")), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("c")), "a");
  EXPECT_FALSE(platform::FileExists(dir.File("a")));
}

// Two filers put different files under one name at the same moment: one wins, the other is
// told so, and neither file is lost (a look at the name before a replacing rename loses one
// now and then).
TEST(Files, MovesAndCopiesToOneNameAtOnceNeverReplaceEachOther) {
  // Each of 100 rounds races two threads for one fresh target name: once by copy, once by move,
  // and once by a move across file systems when there is a second file system.
  TempDir dir;
  // Sources on another file system, where there is one, move by a copy and a rename.
  std::optional<TempDir> shm;
  // OtherFileSystemParent answers empty when it finds no other file system. shm then stays unset
  // and the third way is left out.
  if (const std::string other = OtherFileSystemParent(dir.Path()); !other.empty()) shm.emplace(other);
  // what labels the trace, copy picks CopyFileDurably over MoveFileTo, and sources is the folder
  // the two source files are written into.
  struct Way {
    const char* what;
    bool copy;
    const TempDir* sources;
  };
  std::vector<Way> ways{{"copy", true, &dir}, {"move", false, &dir}};
  if (shm) ways.push_back({"move across file systems", false, &*shm});
  for (int round = 0; round < 100; ++round) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::to_string(round) + " " + way.what);
      // The name holds the round and the way's index, so no race reuses one: round 3 of the second
      // way gets "T3-1".
      const std::string target = dir.File("T" + std::to_string(round) + "-" + std::to_string(&way - ways.data()));
      const std::string sources[2] = {way.sources->File("a"), way.sources->File("b")};
      WriteWholeFile(sources[0], "first");
      WriteWholeFile(sources[1], "second");
      // Both threads spin on this flag, so their calls start as close together as the scheduler
      // allows.
      std::atomic<bool> go{false};
      // -1 marks a call that has not returned.
      int results[2] = {-1, -1};
      auto file = [&](int n) {
        while (!go.load()) std::this_thread::yield();
        results[n] = way.copy ? platform::CopyFileDurably(sources[n], target) : platform::MoveFileTo(sources[n], target);
      };
      std::thread one(file, 0), two(file, 1);
      go = true;
      one.join();
      two.join();
      // Exactly one call returns 0, which holds only when the two comparisons differ.
      ASSERT_TRUE((results[0] == 0) != (results[1] == 0)) << results[0] << " " << results[1];
      const int winner = results[0] == 0 ? 0 : 1;
      // The loser must answer EEXIST, and the target must hold the winner's bytes, not the
      // loser's.
      EXPECT_EQ(results[1 - winner], EEXIST);
      EXPECT_EQ(ReadWholeFile(target), winner == 0 ? "first" : "second");
      // For a move this proves the losing source was not consumed; for a copy both sources remain
      // anyway.
      EXPECT_TRUE(platform::FileExists(sources[1 - winner])) << "the loser keeps its file";
      // The winning source of a move is already gone, and std::filesystem::remove then just
      // returns false. The names a and b are reused by the next way.
      std::filesystem::remove(sources[0]);
      std::filesystem::remove(sources[1]);
    }
  }
  // Targets start with "T" and the sources are "a" and "b", so any name starting with a dot is a
  // hidden temporary file left by a copy or move.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
  }
  // The skip comes after all other ways have run and been checked, and only marks that no race
  // across file systems was tried.
  if (!shm) GTEST_SKIP() << "/dev/shm is no file system apart from " << dir.Path() << ": no move across file systems raced";
}

TEST(Files, NoReplaceRenameKeepsTheFileThatIsThere) {
  TempDir dir;
  WriteWholeFile(dir.File("new"), "new");
  WriteWholeFile(dir.File("report"), "report");
  // The rename answers with the errno value EEXIST itself, not just any nonzero result, and so
  // does the copy below.
  EXPECT_EQ(platform::RenameNoReplace(dir.File("new"), dir.File("report")), EEXIST);
  EXPECT_EQ(ReadWholeFile(dir.File("report")), "report");
  EXPECT_EQ(platform::CopyFileDurably(dir.File("new"), dir.File("report")), EEXIST);
  EXPECT_EQ(ReadWholeFile(dir.File("report")), "report");
  // The link points to a name that does not exist.
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("link"));
  EXPECT_EQ(platform::CopyFileDurably(dir.File("new"), dir.File("link")), EEXIST) << "a dangling link is a name taken";
  // The copy did not follow the link to create the file it points to.
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
  EXPECT_EQ(platform::RenameNoReplace(dir.File("new"), dir.File("free")), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("free")), "new");
}

// Portuguese with either region gives one id and Spanish gives its own. German, "C" and null all
// give 0x0409, as English does, and the encoding after the dot plays no part.
TEST(Language, LocaleNamesMapToLanguageIds) {
  struct Case {
    const char* locale;
    std::uint16_t id;
  } cases[] = {{"pt_BR.UTF-8", 0x0416}, {"pt_PT", 0x0416}, {"es_ES.UTF-8", 0x040A},
               {"en_US.UTF-8", 0x0409}, {"de_DE", 0x0409},  {"C", 0x0409}, {nullptr, 0x0409}};
  // A null locale is traced as "null", since streaming a null char pointer is undefined.
  for (const auto& c : cases) EXPECT_EQ(platform::LanguageIdFromLocaleName(c.locale), c.id) << (c.locale ? c.locale : "null");
}

TEST(Language, FirstSetVariableWins) {
  // An empty LC_ALL counts as unset, so LC_MESSAGES decides over LANG.
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "es_ES.UTF-8", 1);
  setenv("LANG", "pt_BR.UTF-8", 1);
  EXPECT_EQ(platform::UserDefaultLanguageId(), 0x040A);
  // With LC_MESSAGES gone, LANG decides.
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(platform::UserDefaultLanguageId(), 0x0416);
  // LC_ALL is left set, and it outranks the other two for any later lookup in this process.
  setenv("LC_ALL", "C.UTF-8", 1);
}

TEST(Files, NoReplaceMoveWithinAndAcrossFileSystems) {
  TempDir dir;
  TempDir elsewhere;
  // /dev/shm lies on a file system of its own where the system has one.
  const bool otherFileSystem = std::filesystem::is_directory("/dev/shm") &&
                               ::access("/dev/shm", W_OK) == 0;
  std::string shm;
  if (otherFileSystem) {
    // The process id keeps this name apart from runs of the test in other processes at the same
    // time.
    shm = "/dev/shm/k7t-move-test-" + std::to_string(::getpid());
    WriteWholeFile(shm, "across");
  }
  WriteWholeFile(dir.File("report.xls"), "new");
  WriteWholeFile(elsewhere.File("taken.xls"), "old");

  // An existing name is refused with EEXIST, and neither file changes.
  EXPECT_EQ(platform::MoveFileTo(dir.File("report.xls"), elsewhere.File("taken.xls")), EEXIST);
  EXPECT_EQ(ReadWholeFile(elsewhere.File("taken.xls")), "old") << "an existing file is never replaced";
  EXPECT_EQ(ReadWholeFile(dir.File("report.xls")), "new") << "nor is the moved one lost";
  EXPECT_EQ(platform::MoveFileTo(dir.File("report.xls"), elsewhere.File("report.xls")), 0);
  EXPECT_EQ(ReadWholeFile(elsewhere.File("report.xls")), "new");
  EXPECT_FALSE(platform::FileExists(dir.File("report.xls")));
  if (otherFileSystem) {
    // The no-replace rule holds for the file on /dev/shm too, and after a successful move its old
    // name is gone.
    EXPECT_EQ(platform::MoveFileTo(shm, elsewhere.File("taken.xls")), EEXIST);
    EXPECT_EQ(platform::MoveFileTo(shm, elsewhere.File("across.xls")), 0);
    EXPECT_EQ(ReadWholeFile(elsewhere.File("across.xls")), "across");
    EXPECT_FALSE(platform::FileExists(shm));
  }
  // The sorted listing holds exactly the expected names, so no hidden copy was left in the
  // destination.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(elsewhere.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, otherFileSystem ? (std::vector<std::string>{"across.xls", "report.xls", "taken.xls"})
                                   : (std::vector<std::string>{"report.xls", "taken.xls"}))
      << "no temporary copy is left";
}

TEST(Files, NoReplaceMoveIntoAFolderThatMayNotBeWrittenSaysWhy) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  WriteWholeFile(dir.File("report.xls"), "new");
  // The body runs without privileges, since root is not stopped by folder permissions.
  RunWithoutPrivileges(dir.Path(), [&] {
    // The owner may list and enter out but may not add names to it.
    std::filesystem::permissions(dir.File("out"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The move reports the cause, EACCES, and the file stays in place.
    EXPECT_EQ(platform::MoveFileTo(dir.File("report.xls"), dir.File("out/report.xls")), EACCES);
    EXPECT_EQ(ReadWholeFile(dir.File("report.xls")), "new");
  });
}

// Hidden temporary names have the form ".NAME.PID-N.part", and only those whose process id names
// no running process are removed.
TEST(Files, TemporaryFilesOfEndedProcessesAreRemoved) {
  TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  // A process that has ended: its id names no process any more.
  pid_t ended = fork();
  // The child exits at once and is reaped by waitpid, so its id names no process afterwards.
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  // A temporary name of this running process, which must stay.
  const std::string mine = platform::HiddenTempName(folder, "B.XLS");
  const std::string left = folder + ".A.XLS." + std::to_string(ended) + "-0.part";
  const std::string running = folder + ".C.XLS.1-3.part";  // init runs as long as the system
  // D.XLS is not hidden, .E.part has no process part, and the process id in .F.XLS.x-1.part is not
  // a number, so all three must stay.
  for (const std::string& f : {mine, left, running, folder + "D.XLS", folder + ".E.part", folder + ".F.XLS.x-1.part"})
    WriteWholeFile(f, "x");
  // Only those of names with a given ending.
  const std::string csvLeft = folder + ".G.csv." + std::to_string(ended) + "-0.part";
  WriteWholeFile(csvLeft, "x");
  // With an ending given, only names built on that ending are looked at: the csv leftover goes and
  // the XLS one stays.
  platform::RemoveAbandonedTempFiles(folder, ".csv");
  EXPECT_FALSE(std::filesystem::exists(csvLeft));
  EXPECT_TRUE(std::filesystem::exists(left));
  // With no ending, the XLS leftover of the ended process goes too.
  platform::RemoveAbandonedTempFiles(folder);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::string mineName = std::filesystem::path(mine).filename().string();
  std::vector<std::string> expected = {".C.XLS.1-3.part", ".E.part", ".F.XLS.x-1.part", "D.XLS", mineName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Both calls resolve names as the system would, through "." and ".." steps, doubled and trailing
// slashes, folder links, and tails not made yet.
TEST(Files, FoldersAreComparedAsTheSystemSeesThem) {
  TempDir dir;
  const std::string base = dir.Path().string() + "/";
  std::filesystem::create_directories(base + "in/BACK");
  std::filesystem::create_directories(base + "in2");
  // link leads to in, so a name reached through link is the same folder as one reached through in.
  std::filesystem::create_directory_symlink(base + "in", base + "link");
  // Links to folders not made yet, one absolute, one relative through another link.
  std::filesystem::create_directory_symlink(base + "prog/BACK", base + "early");
  // rel resolves against in2 to link/LATER, and then through link to in/LATER, which is never
  // made.
  std::filesystem::create_directory_symlink("../link/./LATER/", base + "in2/rel");
  // loop is a link to itself, so resolving it never ends, yet it counts as the same as itself and
  // as neither the same as nor inside in.
  std::filesystem::create_directory_symlink(base + "loop", base + "loop");
  // in2 beside in shows that names are compared part by part: "in2" starts with "in" as text but
  // is not inside it.
  const struct {
    std::string folder;
    std::string container;
    bool sameOrInside;
    bool same;
  } cases[] = {
      {"in", "in", true, true},
      {"in/", "in", true, true},
      {"in/./BACK/..", "in//", true, true},
      {"link", "in", true, true},
      {"in", "link/", true, true},
      {"in/BACK", "in/", true, false},
      {"link/BACK", "in", true, false},
      {"in/NOT/MADE", "link", true, false},
      {"in2", "in", false, false},
      {"in", "in/BACK", false, false},
      {"NOT/MADE", "in", false, false},
      {"early", "prog/BACK", true, true},
      {"prog/BACK/", "early/.", true, true},
      {"early/sub", "prog/BACK", true, false},
      {"prog", "early", false, false},
      {"in2/rel", "in/LATER", true, true},
      {"in2/rel/..", "in", true, true},
      {"in2/rel", "in2", false, false},
      {"loop", "loop/", true, true},
      {"loop", "in", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " against " + c.container);
    EXPECT_EQ(platform::IsSameOrInsideFolder(base + c.folder, base + c.container), c.sameOrInside);
    EXPECT_EQ(platform::IsSameFolder(base + c.folder, base + c.container), c.same);
  }
  // An empty name matches nothing, on either side.
  EXPECT_FALSE(platform::IsSameOrInsideFolder("", base + "in"));
  EXPECT_FALSE(platform::IsSameFolder(base + "in", ""));
}

TEST(Files, AMoveAcrossFileSystemsThatRunsOutOfRoomSaysWhy) {
  TempDir dir;
  const std::string other = OtherFileSystemParent(dir.Path());
  if (other.empty()) GTEST_SKIP() << "no second file system";
  TempDir elsewhere(other);
  // 256 KiB against a 1000-byte limit, so the copy's write stops partway.
  const std::string bytes(256 * 1024, 'x');
  WriteWholeFile(elsewhere.File("report.xls"), bytes);
  {
    FileSizeLimit full(1000);  // as a full disk: the write fails half-way
    // EFBIG is the error a write past the file size limit gets, and the move must pass it on.
    EXPECT_EQ(platform::MoveFileTo(elsewhere.File("report.xls"), dir.File("report.xls")), EFBIG)
        << "the reason, not an input/output error";
  }
  // The source keeps all its bytes, and the empty destination folder shows the partial copy was
  // removed.
  EXPECT_EQ(ReadWholeFile(elsewhere.File("report.xls")), bytes) << "the file stays where it was";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{}) << "no partial copy is left";
}

namespace {

using platform::FileFault;
using platform::FileOp;

// The names of a folder and its folders below, hidden ones included, sorted.
std::vector<std::string> Tree(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Folders themselves are left out, so an empty folder does not appear. Names are relative,
    // such as "in/A.DAT".
    if (!entry.is_directory()) names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A call that is done but answered with an error counts as done, while a refused call passes its
// error on. What the names hold decides, not the answer.
TEST(Files, AMoveAnsweredWithAnErrorIsJudgedByWhatTheNamesHold) {
  // A share without the no-replace rename: the move links the new name and removes the old.
  const FileFault linkOnly{FileOp::RenameNoReplace, "A.DAT", EINVAL};
  using Names = std::vector<std::string>;
  const Names moved{"out/A.DAT"};
  const Names stays{"in/A.DAT"};
  // A fault whose fourth field is true does the call and then answers with the error; without it,
  // the call is refused.
  const struct {
    const char* name;
    std::vector<FileFault> faults;
    int result;
    Names after;
    bool otherMover = false;  // another mover linked the file to a name of its own first
  } cases[] = {
      {"rename made, answered 'no such file'", {{FileOp::RenameNoReplace, "A.DAT", ENOENT, true}}, 0, moved},
      {"rename made, answered 'file exists'", {{FileOp::RenameNoReplace, "A.DAT", EEXIST, true}}, 0, moved},
      {"rename refused", {{FileOp::RenameNoReplace, "A.DAT", EIO}}, EIO, stays},
      {"link made, answered 'file exists'", {linkOnly, {FileOp::Link, "A.DAT", EEXIST, true}}, 0, moved},
      {"link refused", {linkOnly, {FileOp::Link, "A.DAT", EIO}}, EIO, stays},
      {"old name removed, answered 'no such file'", {linkOnly, {FileOp::Unlink, "in/A.DAT", ENOENT, true}}, 0, moved},
      {"old name removed, answered an input/output error", {linkOnly, {FileOp::Unlink, "in/A.DAT", EIO, true}}, 0,
       moved},
      {"old name not removed", {linkOnly, {FileOp::Unlink, "in/A.DAT", EACCES}}, EACCES, stays},
      // Of two moving it at once, the one whose removal finds the old name gone gives way.
      {"old name gone, another mover's new name holds the file", {linkOnly, {FileOp::Unlink, "in/A.DAT", ENOENT, true}},
       ENOENT, {"other/A.DAT"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* folder : {"in", "out", "other"}) std::filesystem::create_directory(dir.File(folder));
    WriteWholeFile(dir.File("in/A.DAT"), "records");
    if (c.otherMover) {
      // A hard link gives the file a second name in other, as another mover's link would.
      ASSERT_EQ(::link(dir.File("in/A.DAT").c_str(), dir.File("other/A.DAT").c_str()), 0);
    }
    FileSeam seam;
    for (const FileFault& fault : c.faults) seam.Arm(fault);
    EXPECT_EQ(platform::RenameNoReplace(dir.File("in/A.DAT"), dir.File("out/A.DAT")), c.result);
    // In the last case out/A.DAT is gone as well, so only the other mover's name is left.
    EXPECT_EQ(Tree(dir.Path()), c.after);
    // Every name left holds the original bytes.
    for (const std::string& name : Tree(dir.Path())) {
      EXPECT_EQ(ReadWholeFile(dir.File(name)), "records") << name;
    }
  }
}

// Each final rename or removal is done and then answered with an error. The call must still return
// 0 and leave the expected names only.
TEST(Files, ARenameOrRemovalAnsweredWithAnErrorButMadeSucceeds) {
  const struct {
    const char* name;
    FileFault fault;
    std::function<int(const TempDir&)> call;
    std::vector<std::string> after;
  } cases[] = {
      {"replacing rename", {FileOp::Rename, "B.DAT", EIO, true},
       [](const TempDir& d) { return platform::RenameReplacingDurably(d.File("A.DAT"), d.File("B.DAT")); },
       {"B.DAT"}},
      {"atomic write", {FileOp::Rename, "A.DAT", ENOENT, true},
       [](const TempDir& d) { return platform::WriteFileAtomically(d.File("A.DAT"), "records"); }, {"A.DAT"}},
      {"durable copy", {FileOp::RenameNoReplace, "B.DAT", EIO, true},
       [](const TempDir& d) { return platform::CopyFileDurably(d.File("A.DAT"), d.File("B.DAT")); },
       {"A.DAT", "B.DAT"}},
      {"removal", {FileOp::Unlink, "A.DAT", EIO, true},
       [](const TempDir& d) { return platform::DeleteFile(d.File("A.DAT")); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteWholeFile(dir.File("A.DAT"), "records");
    FileSeam seam;
    seam.Arm(c.fault);
    EXPECT_EQ(c.call(dir), 0);
    // Tree lists hidden names too, so a leftover temporary file would show here.
    EXPECT_EQ(Tree(dir.Path()), c.after) << "nothing hidden is left";
    for (const std::string& name : Tree(dir.Path())) {
      EXPECT_EQ(ReadWholeFile(dir.File(name)), "records") << name;
    }
  }
}

TEST(Files, AMoveBetweenFoldersBringsBothToTheDiskBeforeItReturns) {
  TempDir dir;
  const std::string in = dir.File("in");
  const std::string out = dir.File("out");
  std::filesystem::create_directory(in);
  std::filesystem::create_directory(out);
  WriteWholeFile(in + "/A.DAT", "a");
  WriteWholeFile(in + "/B.DAT", "b");
  FileSeam seam;
  // Within one file system, a move is one no-replace rename, then an fsync of the destination
  // folder and then of the source folder.
  ASSERT_EQ(platform::MoveFileTo(in + "/A.DAT", out + "/A.DAT"), 0);
  // The replacing rename brings both folders to the disk in the same order.
  ASSERT_EQ(platform::RenameReplacingDurably(in + "/B.DAT", out + "/B.DAT"), 0);
  EXPECT_EQ(seam.Lines(), (std::vector<std::string>{
                              "renamenoreplace " + in + "/A.DAT " + out + "/A.DAT",
                              "fsync " + out,
                              "fsync " + in,
                              "rename " + in + "/B.DAT " + out + "/B.DAT",
                              "fsync " + out,
                              "fsync " + in,
                          }));

  const std::string other = OtherFileSystemParent(dir.Path());
  if (other.empty()) GTEST_SKIP() << "no second file system: no move across file systems traced";
  TempDir elsewhere(other);
  const std::string away = elsewhere.Path().string();
  WriteWholeFile(away + "/C.DAT", "c");
  FileSeam across;
  ASSERT_EQ(platform::MoveFileTo(away + "/C.DAT", out + "/C.DAT"), 0);
  std::vector<std::string> lines = across.Lines();
  // The copy's earlier lines depend on how it writes, so only the last five are checked, and there
  // must be at least five.
  ASSERT_GE(lines.size(), 5u);
  // The copy's own lines (written, synced) come first; then it takes its name, and only after
  // that folder is on the disk does the old name go, its folder then on the disk too.
  lines.erase(lines.begin(), lines.end() - 5);
  // rfind from position 0 is a starts-with test. The copy is a hidden name in out beginning
  // ".C.DAT.".
  EXPECT_EQ(lines[0].rfind("fsync " + out + "/.C.DAT.", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("renamenoreplace " + out + "/.C.DAT.", 0), 0u) << lines[1];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"fsync " + out, "unlink " + away + "/C.DAT", "fsync " + away}));
}

// The removal of the old name is refused with EACCES. The call returns it, the source stays whole,
// and the copy made in dir is removed, so the file is in one place.
TEST(Files, AMoveAcrossFileSystemsWhoseOldNameCannotGoLeavesNoCopy) {
  TempDir dir;
  const std::string other = OtherFileSystemParent(dir.Path());
  if (other.empty()) GTEST_SKIP() << "no second file system";
  TempDir elsewhere(other);
  WriteWholeFile(elsewhere.File("A.DAT"), "records");
  FileSeam seam;
  // Without the fourth field, the unlink is refused rather than done.
  seam.Arm({FileOp::Unlink, "A.DAT", EACCES});
  EXPECT_EQ(platform::MoveFileTo(elsewhere.File("A.DAT"), dir.File("A.DAT")), EACCES);
  EXPECT_EQ(ReadWholeFile(elsewhere.File("A.DAT")), "records") << "the file stays where it was";
  EXPECT_EQ(Tree(dir.Path()), std::vector<std::string>{}) << "and only there";
}
