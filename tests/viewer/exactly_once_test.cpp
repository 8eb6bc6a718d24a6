#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "platform/file_faults.h"
#include "platform/file_system.h"
#include "platform/system_info.h"
#include "tests/support/file_seam.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/own_mount_namespace.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_privileges.h"
#include "tests/viewer/data_files.h"
#include "tests/viewer/fake_report_writer.h"
#include "tests/viewer/processing_fixture.h"
#include "viewer/core/processing.h"

using namespace viewer;
using namespace viewer_test;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;
using Away = ProcessingFixture::Away;

class ExactlyOnceTest : public ::testing::Test, public ProcessingFixture {
 protected:
  ExactlyOnceTest() { env.DelSearchFile = true; }
  void Start() { ProcessingFixture::Start(std::make_unique<FakeWriter>(office)); }
  // Empties every folder of the fixture (the collect folder also where a link leads to it).
  void Clear() {
    for (const std::string& f : {env.SearchFolder, env.ReportDir, env.DataDir, env.ErrDir, env.BackDir}) {
      fs::create_directories(f);
      for (const auto& entry : fs::directory_iterator(f)) fs::remove_all(entry.path());
    }
  }
  // A.DAT and B.DAT handed over into the collect folder (`a` and `b` get what they hold), and a
  // pass taking them that the fault point `point` kills; false when either was not written or
  // the pass was not cut short.
  bool CollectKilledAt(const char* point, std::string& a, std::string& b) {
    if (!WriteDataFile(Collect("A.DAT"), 1, 3) || !WriteDataFile(Collect("B.DAT"), 2, 4)) return false;
    a = ReadWholeFile(Collect("A.DAT"));
    b = ReadWholeFile(Collect("B.DAT"));
    return KilledAt(point, [this] {
      Start();
      RunPass();
    });
  }
  // After a kill and what followed: A.DAT and B.DAT (what they held) reported once each and
  // filed, nothing left in the data folder (no record, no partial copy) nor in the collect
  // folder (no claim).
  void ExpectReportedOnceWithNothingLeft(const std::string& a, const std::string& b) {
    EXPECT_EQ(Files(env.ReportDir), (Names{"A.XLS", "B.XLS"})) << "one report each, nothing left hidden";
    EXPECT_EQ(Files(env.BackDir), (Names{"A.DAT", "B.DAT"}));
    EXPECT_EQ(ReadWholeFile(Back("A.DAT")), a);
    EXPECT_EQ(ReadWholeFile(Back("B.DAT")), b);
    EXPECT_EQ(Files(env.DataDir), Names{}) << "no record and no partial copy is left";
    EXPECT_EQ(Files(env.SearchFolder), Names{}) << "no claim is left";
    EXPECT_EQ(Files(env.ErrDir), Names{});
    EXPECT_EQ(processing->LastPassStatus(), 0);
  }
  // Runs `body` in a child process that the fault point `point` kills; false when it was not.
  static bool KilledAt(const char* point, const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("K7T_FAULT_POINT", point, 1);
      body();
      ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  FakeOffice office;
};

// The path as the system finds it (links followed), as the trace names a synced folder.
std::string Canonical(const std::string& path) { return fs::weakly_canonical(path).string(); }

// The trace with every path as the system finds it.
std::vector<std::string> CanonicalTrace(const std::vector<std::string>& lines) {
  std::vector<std::string> canonical;
  for (const std::string& line : lines) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = line.find(' ', start);
      const std::string word = line.substr(start, end - start);
      out += (out.empty() ? "" : " ") + (word.starts_with("/") ? Canonical(word) : word);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    canonical.push_back(out);
  }
  return canonical;
}

// Where the first line that `matches` stands in `lines`; lines.size() when none does.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& matches) {
  return static_cast<std::size_t>(std::find_if(lines.begin(), lines.end(), matches) - lines.begin());
}

// A pid that no process has: a child that has ended and was reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

TEST_F(ExactlyOnceTest, APassKilledAtAnyStepReportsEachDataFileOnceWhenRunAgain) {
  const struct {
    const char* faultPoint;
    bool collectElsewhere;  // the collect folder on another file system: collecting copies
    // and away (unmounted) during the first passes after the kill
    std::optional<Away> collectAway = std::nullopt;
  } cases[] = {
      {"collect-claimed:1", false},  {"collect-claimed:1", true},   {"collect-claimed:2", true},
      {"collect-claimed:1", true, Away::kMissing},
      {"collect-claimed:1", true, Away::kEmptyFolder},
      {"collect-copied:1", true},    {"collect-copied:2", true},
      {"collect-copied:1", true, Away::kMissing},
      {"collect-copied:1", true, Away::kEmptyFolder},
      {"report-recorded:1", false},
      {"report-recorded:2", false},  {"report-published:1", false}, {"report-published:2", false},
      {"data-filed:1", false},       {"data-filed:2", false},
  };
  const std::string searchFolder = env.SearchFolder;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faultPoint) + (c.collectElsewhere ? ", collect folder elsewhere" : "") +
                 (c.collectAway == Away::kMissing       ? " and away"
                  : c.collectAway == Away::kEmptyFolder ? " and an empty folder in its place"
                                                        : ""));
    env.SearchFolder = searchFolder;
    if (c.collectElsewhere && !(c.collectAway ? CollectOnAMountPoint() : CollectOnAnotherFileSystem())) continue;
    Clear();
    std::string a, b;
    ASSERT_TRUE(CollectKilledAt(c.faultPoint, a, b)) << "the pass was not cut short";

    Start();  // the program started again
    if (c.collectAway) {
      // Its claim waits for the collect folder, and says so once.
      UnmountCollect(*c.collectAway);
      const std::size_t memoLines = memo.lines.size();
      RunPass();
      RunPass();
      EXPECT_EQ(std::count_if(memo.lines.begin() + static_cast<std::ptrdiff_t>(memoLines), memo.lines.end(),
                              [](const std::string& line) {
                                return line.find("of the collected file A.DAT waits for its collect folder") !=
                                       std::string::npos;
                              }),
                1);
      ASSERT_TRUE(MountCollectAgain()) << "nothing was put where the collect folder was";
    }
    RunPass();
    ExpectReportedOnceWithNothingLeft(a, b);
  }
}

TEST_F(ExactlyOnceTest, TwoCollectorsOfOneCollectFolderTakeEachFileOnce) {
  constexpr int kFiles = 200;
  const std::string searchFolder = env.SearchFolder;
  for (const bool otherFileSystem : {false, true}) {
    SCOPED_TRACE(otherFileSystem ? "collect folder elsewhere" : "one file system");
    env.SearchFolder = searchFolder;
    if (otherFileSystem && !CollectOnAnotherFileSystem()) continue;
    Clear();
    std::set<std::string> all;
    for (int n = 0; n < kFiles; ++n) {
      const std::string name = "F" + std::to_string(1000 + n) + ".DAT";
      WriteWholeFile(Collect(name), name);
      all.insert(name);
    }
    const std::string dataFolders[] = {root.File("one"), root.File("two")};
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> collectors;
    for (const std::string& folder : dataFolders) {
      fs::create_directories(folder);
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(go[1]);
        char start = 0;
        // Both start together: each takes what the other has not taken.
        const bool started = ::read(go[0], &start, 1) == 0;
        env.DataDir = folder;
        Start();
        processing->TransferCollectedFiles(env.SearchFolder, env.FileType, folder);
        ::_exit(started ? 0 : 1);
      }
      ASSERT_GT(child, 0);
      collectors.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // the start
    for (pid_t child : collectors) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::multiset<std::string> taken;
    for (const std::string& folder : dataFolders) {
      for (const std::string& name : Files(folder)) {
        EXPECT_EQ(ReadWholeFile(folder + "/" + name), name) << "taken whole under its own name";
        taken.insert(name);
      }
      fs::remove_all(folder);
    }
    EXPECT_EQ(taken, std::multiset<std::string>(all.begin(), all.end())) << "every file once, nothing hidden";
    EXPECT_EQ(Files(env.SearchFolder), Names{});
  }
}

TEST_F(ExactlyOnceTest, ACollectedFileThatCannotBeDeletedIsReportedOnceAndFailsThePass) {
  env.ServiceMode = true;
  WriteWholeFile(env.Dir + "K7TMessager", "");
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
  RunWithoutPrivileges(root.Path(), [this] {
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0555), 0);
    Start();
    RunPass();
    EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
    EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"});
    EXPECT_TRUE(memo.Holds("The collected file A.DAT cannot be deleted from the collect folder; it is not "
                           "collected again: Permission denied"));
    EXPECT_NE(processing->LastPassStatus(), 0) << "the pass failed";
    ASSERT_EQ(calls.started.size(), 1u);
    EXPECT_EQ(calls.started[0][2],
              "Fail on data formating proccess.\nFor more information, check on environment log screen");

    // Later passes, also after a restart, neither collect nor report it again, nor say it
    // again; they fail while it stays.
    const std::size_t memoLines = memo.lines.size();
    RunPass();
    Start();
    RunPass();
    EXPECT_EQ(office.reports.size(), 1u);
    EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
    EXPECT_EQ(Files(env.DataDir), Names{".A.DAT.uncollected"}) << "what remembers it";
    EXPECT_NE(machine->StatusOf(2), 0);
    for (std::size_t i = memoLines; i < memo.lines.size(); ++i) {
      EXPECT_EQ(memo.lines[i].find("A.DAT"), std::string::npos) << memo.lines[i];
    }
    // Once it may be deleted, it goes, still without a second report.
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0755), 0);
    RunPass();
    EXPECT_EQ(Files(env.SearchFolder), Names{});
    EXPECT_EQ(Files(env.DataDir), Names{});
    EXPECT_EQ(office.reports.size(), 1u);
    EXPECT_EQ(machine->StatusOf(2), 0);
  });
}

TEST_F(ExactlyOnceTest, AnUncollectedRecordThatCannotBeReadHoldsItsFileBackInsteadOfCollectingItAgain) {
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
  RunWithoutPrivileges(root.Path(), [this] {
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0555), 0);
    Start();
    RunPass();
    ASSERT_EQ(office.reports.size(), 1u);
    ASSERT_EQ(Files(env.DataDir), Names{".A.DAT.uncollected"});

    // After a restart every read of A's record in this pass fails (at the start and when A
    // comes up).
    Start();
    {
      FileSeam seam;
      seam.Arm({platform::FileOp::Read, "/.A.DAT.uncollected", EIO});
      seam.Arm({platform::FileOp::Read, "/.A.DAT.uncollected", EIO});
      RunPass();
    }
    const std::string told = "The record " + env.DataDir + "/.A.DAT.uncollected of the data file A.DAT could not " +
                             "be read (" + platform::SystemErrorText(EIO) + "): the file waits till it can be";
    EXPECT_EQ(memo.Count(told), 1u);
    EXPECT_EQ(office.reports.size(), 1u) << "not collected a second time";
    EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
    EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"});
    EXPECT_NE(processing->LastPassStatus(), 0);

    // Read again, the record goes on as usual: A stays known till it can be deleted.
    RunPass();
    EXPECT_EQ(office.reports.size(), 1u);
    EXPECT_EQ(Files(env.DataDir), Names{".A.DAT.uncollected"});
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0755), 0);
    RunPass();
    EXPECT_EQ(Files(env.SearchFolder), Names{});
    EXPECT_EQ(Files(env.DataDir), Names{});
    EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"});
    EXPECT_EQ(office.reports.size(), 1u);
    EXPECT_EQ(memo.Count(told), 1u) << "said once";
  });
}

TEST_F(ExactlyOnceTest, ACollectFolderThatCannotBeListedForgetsNoUncollectedFile) {
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
  RunWithoutPrivileges(root.Path(), [this] {
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0555), 0);
    Start();
    RunPass();
    ASSERT_EQ(office.reports.size(), 1u);
    // A pass that cannot list the collect folder, then one that can, also after a restart.
    for (bool restart : {false, true}) {
      SCOPED_TRACE(restart ? "after a restart" : "in one run");
      ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0111), 0);
      RunPass();
      ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0555), 0);
      if (restart) Start();
      RunPass();
      EXPECT_EQ(office.reports.size(), 1u) << "not collected a second time";
      EXPECT_EQ(Files(env.DataDir), Names{".A.DAT.uncollected"});
    }
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0755), 0);
  });
}

TEST_F(ExactlyOnceTest, AtStartOnlyTheTemporaryFilesOfThisProgramsEndedProcessesAreRemoved) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(::getppid());
  const struct {
    std::string path;
    bool removed;
  } cases[] = {
      // Copies cut short by a kill.
      {Data(".B.DAT." + dead + "-0.part"), true},
      {Report(".A.XLS." + dead + "-2.part"), true},
      {Back(".A.DAT." + dead + "-1.part"), true},
      {Err(".A.DAT." + dead + "-1.part"), true},
      // What belongs to a program still running, or to no program of ours.
      {Report(".B.XLS." + alive + "-0.part"), false},
      {Data(".C.DAT." + alive + "-0.part"), false},
      {Data(".keep"), false},
      {Data(".notes"), false},
      {Data(".gitignore"), false},
      {Data(".other.tmp.12345"), false},
      {Data(".report.xlsx.swp"), false},
      {Data(".INFLIGHT.DAT"), false},  // a writer's file in flight
      {Data(".A.DAT.Xq3bZ9"), false},  // a writer's temporary copy
      {Data(".read-only"), false},
      {Report(".notes"), false},
  };
  for (const auto& c : cases) WriteWholeFile(c.path, "x");
  ASSERT_EQ(::chmod(Data(".read-only").c_str(), 0444), 0);
  Start();
  RunPass();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
}

TEST_F(ExactlyOnceTest, AFileArrivingUnderTheNameOfAWaitingClaimTakesAnotherName) {
  if (!CollectOnAMountPoint()) GTEST_SKIP() << "no second file system";
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
  const std::string claimed = ReadWholeFile(Collect("A.DAT"));
  ASSERT_TRUE(KilledAt("collect-claimed:1", [this] {
    Start();
    RunPass();
  }));
  // Meanwhile another A.DAT is handed over into the folder standing where the collect folder is
  // not mounted.
  UnmountCollect(Away::kEmptyFolder);
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 2, 5));
  const std::string arrived = ReadWholeFile(Collect("A.DAT"));
  Start();
  RunPass();
  ASSERT_TRUE(MountCollectAgain());
  RunPass();
  const std::string p = kPrefix;
  EXPECT_EQ(Files(env.ReportDir), (Names{p + "A.XLS", "A.XLS"}));
  EXPECT_EQ(Files(env.BackDir), (Names{p + "A.DAT", "A.DAT"}));
  EXPECT_EQ(ReadWholeFile(Back("A.DAT")), claimed) << "the claim's copy kept the name it was given";
  EXPECT_EQ(ReadWholeFile(Back(p + "A.DAT")), arrived);
  EXPECT_EQ(Files(env.DataDir), Names{});
  EXPECT_EQ(Files(env.SearchFolder), Names{});
  EXPECT_EQ(processing->LastPassStatus(), 0);
}

TEST_F(ExactlyOnceTest, ACopyIsReportedOnlyOnceItsClaimRecordSaysThatItStands) {
  if (!CollectOnAMountPoint()) GTEST_SKIP() << "no second file system";
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
  const std::string a = ReadWholeFile(Collect("A.DAT"));
  ASSERT_TRUE(KilledAt("collect-copied:1", [this] {
    Start();
    RunPass();
  }));
  UnmountCollect(Away::kMissing);  // its claim waits, with the copy in the data folder
  Start();
  {
    FileSizeLimit full(16);  // no record fits in the data folder
    RunPass();
  }
  EXPECT_EQ(Files(env.ReportDir), Names{}) << "not reported while the claim could be copied again";
  EXPECT_TRUE(memo.Holds("The collected file A.DAT is not processed while the record of its claim cannot be written"));
  EXPECT_EQ(processing->LastPassStatus(), 45249);
  RunPass();
  EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"}) << "reported once the record says that the copy stands";
  ASSERT_TRUE(MountCollectAgain());
  RunPass();
  EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
  EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"});
  EXPECT_EQ(ReadWholeFile(Back("A.DAT")), a);
  EXPECT_EQ(Files(env.DataDir), Names{});
  EXPECT_EQ(Files(env.SearchFolder), Names{}) << "no claim is left";
  EXPECT_EQ(processing->LastPassStatus(), 0);
}

TEST_F(ExactlyOnceTest, ClaimRecordsOfAnEarlierVersionAreSettled) {
  // Such a record names the claim alone, or the claim, whether its copy stands and where the
  // collect folder's file system was mounted: not which file system that was.
  const struct {
    const char* state;
    int lines;           // 1: the claim alone; 3: with its state and mount point
    const char* marked;  // the state line
    bool claim;          // the file still under its claim
    bool target;         // its copy made before the kill
    bool source;         // under its own name (never claimed, or given back)
    bool reported;
    bool waits;
    const char* otherMountPoint = nullptr;  // recorded in place of the collect folder's
  } cases[] = {
      {"claimed", 1, "", true, false, false, true, false},
      {"copied", 1, "", true, true, false, true, false},
      {"given back", 1, "", false, false, true, true, false},
      {"claim not found", 1, "", false, false, false, false, true},
      {"claimed", 3, "claimed", true, false, false, true, false},
      {"copied, not marked", 3, "claimed", false, true, false, true, false},
      {"copied and reported, claim gone", 3, "copied", false, false, false, false, false},
      {"given back", 3, "claimed", false, false, true, true, false},
      {"claim not found", 3, "claimed", false, false, false, false, true},
      {"another mount point", 3, "claimed", true, false, false, false, true, "/nowhere"},
  };
  const std::string searchFolder = env.SearchFolder;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + ", " + std::to_string(c.lines) + " lines");
    env.SearchFolder = searchFolder;
    if (!CollectOnAnotherFileSystem()) GTEST_SKIP() << "no second file system";
    Clear();
    ASSERT_TRUE(WriteDataFile(root.File("A.DAT"), 1, 3));
    const std::string a = ReadWholeFile(root.File("A.DAT"));
    const std::string claimName = ".A.DAT.0123456789abcdef.claim";
    const std::string claim = Collect(claimName);
    if (c.claim) WriteWholeFile(claim, a);
    if (c.target) WriteWholeFile(Data("A.DAT"), a);
    if (c.source) WriteWholeFile(Collect("A.DAT"), a);
    platform::FileSystemIdentity collect;
    ASSERT_EQ(platform::FileSystemOf(env.SearchFolder, collect), 0);
    const std::string recorded = c.otherMountPoint ? c.otherMountPoint : collect.mountPoint;
    WriteWholeFile(Data(".A.DAT.claimed"),
                   c.lines == 1 ? claim + "\n" : claim + "\n" + c.marked + "\n" + recorded + "\n");
    Start();
    RunPass();
    RunPass();
    EXPECT_EQ(Files(env.ReportDir), c.reported ? Names{"A.XLS"} : Names{});
    EXPECT_EQ(Files(env.BackDir), c.reported ? Names{"A.DAT"} : Names{});
    if (c.reported) {
      EXPECT_EQ(ReadWholeFile(Back("A.DAT")), a);
    }
    // A claim not found may be on a file system that is not mounted: its record waits.
    EXPECT_EQ(memo.Holds("The claim " + claim + " of the collected file A.DAT waits for its collect folder"), c.waits);
    EXPECT_EQ(Files(env.SearchFolder), c.claim && c.waits ? Names{claimName} : Names{});
    EXPECT_EQ(Files(env.DataDir), c.waits ? Names{".A.DAT.claimed"} : Names{});
  }
}

TEST_F(ExactlyOnceTest, AClaimThatCannotBeLookedAtWaitsAndIsSettledOnceItCanBe) {
  const std::string searchFolder = env.SearchFolder;
  for (const char* faultPoint : {"collect-claimed:1", "collect-copied:1"}) {
    SCOPED_TRACE(faultPoint);
    const bool copied = std::string(faultPoint) == "collect-copied:1";
    env.SearchFolder = searchFolder;
    if (!CollectOnAnotherFileSystem()) GTEST_SKIP() << "no second file system";
    Clear();
    std::string a, b;
    ASSERT_TRUE(CollectKilledAt(faultPoint, a, b));
    const Names left = Files(env.SearchFolder);
    ASSERT_EQ(left.size(), 2u);
    const std::string claim = Collect(left[0]);  // ".A.DAT.<random>.claim", then B.DAT
    RunWithoutPrivileges({root.Path(), elsewhere->Path()}, [&] {
      // The collect folder still lists its names, but nothing in it can be looked at (as a share
      // answers whose login expired).
      ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0666), 0);
      const std::size_t reportsBefore = office.reports.size();
      Start();
      RunPass();
      RunPass();
      const std::string line = "The claim " + claim +
                               " of the collected file A.DAT waits until it can be looked at in its collect "
                               "folder: Permission denied";
      EXPECT_EQ(memo.Count(line), 1u) << "said once";
      EXPECT_EQ(Files(env.DataDir), Names{".A.DAT.claimed"}) << "its record waits";
      EXPECT_EQ(Files(env.ReportDir), copied ? Names{"A.XLS"} : Names{}) << "a copy that stands is reported";
      ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0755), 0);
      RunPass();
      EXPECT_EQ(office.reports.size() - reportsBefore, 2u);
      ExpectReportedOnceWithNothingLeft(a, b);
    });
  }
}

TEST_F(ExactlyOnceTest, AnotherFileSystemMountedWhereTheCollectFolderWasHidesNoClaim) {
  if (const std::string refused = OwnMountNamespaceRefused(); !refused.empty()) GTEST_SKIP() << refused;
  const struct {
    const char* faultPoint;
    bool below;  // the collect folder a folder below the share's root, made in the other one too
  } cases[] = {
      {"collect-claimed:1", false},
      {"collect-claimed:1", true},
      {"collect-copied:1", false},
      {"collect-copied:1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faultPoint) + (c.below ? ", collect folder below the share's root" : ""));
    Clear();
    RunInOwnMountNamespace([this, &c] {
      // Two disks, and the share mounted from one of them.
      const std::string disks[] = {root.File("disk1"), root.File("disk2")};
      for (const std::string& disk : disks) {
        fs::create_directory(disk);
        ASSERT_EQ(::mount("k7t", disk.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      }
      const std::string share = root.File("share");
      fs::create_directory(share);
      const std::string collect = c.below ? share + "/in/" : share + "/";
      const auto mountShare = [&](const std::string& disk) {
        ASSERT_EQ(::mount(disk.c_str(), share.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        fs::create_directories(collect);
      };
      mountShare(disks[0]);
      env.SearchFolder = collect;
      std::string a, b;
      ASSERT_TRUE(CollectKilledAt(c.faultPoint, a, b));
      // The other disk where the share was: an empty collect folder, on another file system.
      ASSERT_EQ(::umount2(share.c_str(), 0), 0) << std::strerror(errno);
      mountShare(disks[1]);
      const std::size_t reportsBefore = office.reports.size();
      const std::size_t memoLines = memo.lines.size();
      Start();
      RunPass();
      RunPass();
      EXPECT_EQ(memo.Count("of the collected file A.DAT waits for its collect folder", memoLines), 1u) << "said once";
      EXPECT_EQ(Files(env.DataDir), Names{".A.DAT.claimed"}) << "its record waits";
      EXPECT_EQ(Files(env.ReportDir), std::string(c.faultPoint) == "collect-copied:1" ? Names{"A.XLS"} : Names{})
          << "a copy that stands is reported";
      // The share back.
      ASSERT_EQ(::umount2(share.c_str(), 0), 0) << std::strerror(errno);
      mountShare(disks[0]);
      RunPass();
      EXPECT_EQ(office.reports.size() - reportsBefore, 2u);
      ExpectReportedOnceWithNothingLeft(a, b);
      EXPECT_EQ(Files(disks[1] + (c.below ? "/in" : "")), Names{}) << "nothing was put on the other disk";
    });
  }
}

TEST_F(ExactlyOnceTest, AClaimThatCannotBeRemovedFailsThePassUntilItGoesWithoutASecondReport) {
  if (!CollectOnAnotherFileSystem()) GTEST_SKIP() << "no second file system";
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
  ASSERT_TRUE(KilledAt("collect-copied:1", [this] {
    Start();
    RunPass();
  }));
  const Names claims = Files(env.SearchFolder);
  ASSERT_EQ(claims.size(), 1u);
  RunWithoutPrivileges({root.Path(), elsewhere->Path()}, [this, &claims] {
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0555), 0);
    Start();
    RunPass();
    RunPass();
    EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"}) << "its copy stands: reported";
    EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"});
    const std::string line = "The collected file " + Collect(claims[0]) + " cannot be deleted from the collect folder";
    EXPECT_EQ(std::count_if(memo.lines.begin(), memo.lines.end(),
                            [&line](const std::string& l) { return l.find(line) != std::string::npos; }),
              1)
        << "said once";
    EXPECT_NE(processing->LastPassStatus(), 0);
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0755), 0);
    RunPass();
    EXPECT_EQ(Files(env.SearchFolder), Names{});
    EXPECT_EQ(Files(env.DataDir), Names{});
    EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
    EXPECT_EQ(processing->LastPassStatus(), 0);
  });
}

TEST_F(ExactlyOnceTest, AMoveOrClaimAnsweredWithAnErrorReportsEachDataFileOnce) {
  using platform::FileFault;
  using platform::FileOp;
  // A share without the no-replace rename, where a move links the new name and removes the old.
  const auto linkOnly = [](const char* ending) { return FileFault{FileOp::RenameNoReplace, ending, EINVAL}; };
  const struct {
    const char* name;
    bool collectElsewhere;
    std::vector<FileFault> faults;
  } cases[] = {
      {"collected on a link-only share, the old name's removal made and answered 'no such file'",
       false, {linkOnly("in/A.DAT"), {FileOp::Unlink, "in/A.DAT", ENOENT, true}}},
      {"collected on a link-only share, the link made and answered 'file exists'",
       false, {linkOnly("in/A.DAT"), {FileOp::Link, "in/A.DAT", EEXIST, true}}},
      {"filed on a link-only share, the old name's removal made and answered 'no such file'",
       false, {linkOnly("BACK/A.DAT"), {FileOp::Unlink, "DATA/A.DAT", ENOENT, true}}},
      {"the claim's rename made and answered 'no such file'",
       true, {{FileOp::RenameNoReplace, ".claim", ENOENT, true}}},
      {"the claim's rename made and answered an input/output error",
       true, {{FileOp::RenameNoReplace, ".claim", EIO, true}}},
      {"claimed on a link-only share, the old name's removal made and answered 'no such file'",
       true, {linkOnly(".claim"), {FileOp::Unlink, "in/A.DAT", ENOENT, true}}},
  };
  const std::string searchFolder = env.SearchFolder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.SearchFolder = searchFolder;
    if (c.collectElsewhere && !CollectOnAnotherFileSystem()) continue;
    Clear();
    ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
    ASSERT_TRUE(WriteDataFile(Collect("B.DAT"), 2, 4));
    const std::string a = ReadWholeFile(Collect("A.DAT"));
    const std::string b = ReadWholeFile(Collect("B.DAT"));
    office.reports.clear();
    Start();
    {
      FileSeam seam;
      for (const FileFault& fault : c.faults) seam.Arm(fault);
      RunPass();
    }
    RunPass();  // what waits is settled by the next pass
    ExpectReportedOnceWithNothingLeft(a, b);
    EXPECT_EQ(office.reports.size(), 2u);
  }
}

TEST_F(ExactlyOnceTest, TheMovesOfAPassAreOnTheDiskInBothFoldersBeforeAnythingDependsOnThem) {
  const std::string searchFolder = env.SearchFolder;
  for (const bool collectElsewhere : {false, true}) {
    SCOPED_TRACE(collectElsewhere ? "collect folder elsewhere" : "one file system");
    env.SearchFolder = searchFolder;
    if (collectElsewhere && !CollectOnAnotherFileSystem()) continue;
    Clear();
    ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
    Start();
    FileSeam seam;
    RunPass();
    ASSERT_EQ(Files(env.BackDir), Names{"A.DAT"});
    const std::vector<std::string> lines = CanonicalTrace(seam.Lines());
    const std::string collect = Canonical(env.SearchFolder);
    const std::string data = Canonical(env.DataDir);
    const std::string back = Canonical(env.BackDir);
    const auto is = [](const std::string& wanted) { return [wanted](const std::string& l) { return l == wanted; }; };
    const auto startsWith = [](const std::string& prefix) {
      return [prefix](const std::string& l) { return l.starts_with(prefix); };
    };
    const std::size_t recorded = IndexOf(lines, startsWith("rename " + data + "/..A.DAT.reported."));
    ASSERT_LT(recorded, lines.size()) << "the report's record is written";

    if (!collectElsewhere) {
      // Out of the collect folder into the data folder: both folders synced before the report.
      const std::size_t collected = IndexOf(lines, is("renamenoreplace " + collect + "/A.DAT " + data + "/A.DAT"));
      ASSERT_LT(collected + 2, lines.size());
      EXPECT_EQ(lines[collected + 1], "fsync " + data);
      EXPECT_EQ(lines[collected + 2], "fsync " + collect);
      EXPECT_LT(collected, recorded);
    } else {
      // The claim's removal is on the disk before its record goes.
      const std::size_t released = IndexOf(lines, [&collect](const std::string& l) {
        return l.starts_with("unlink " + collect + "/.A.DAT.") && l.ends_with(".claim");
      });
      ASSERT_LT(released + 1, lines.size());
      EXPECT_EQ(lines[released + 1], "fsync " + collect);
      EXPECT_LT(released, IndexOf(lines, is("unlink " + data + "/.A.DAT.claimed")));
    }
    // The report the office saved is synced before it takes its name.
    const std::size_t published =
        IndexOf(lines, [this](const std::string& l) {
          return l.starts_with("renamenoreplace " + Canonical(env.ReportDir) + "/.A.XLS.") &&
                 l.ends_with(" " + Canonical(Report("A.XLS")));
        });
    ASSERT_LT(published, lines.size());
    const std::string staged = lines[published].substr(0, lines[published].find(' ', 16)).substr(16);
    EXPECT_LT(IndexOf(lines, is("fsync " + staged)), published);
    // Out of the data folder into the back-up folder: both folders synced before its record goes.
    const std::size_t filed = IndexOf(lines, is("renamenoreplace " + data + "/A.DAT " + back + "/A.DAT"));
    ASSERT_LT(filed + 2, lines.size());
    EXPECT_EQ(lines[filed + 1], "fsync " + back);
    EXPECT_EQ(lines[filed + 2], "fsync " + data);
    EXPECT_LT(filed, IndexOf(lines, is("unlink " + data + "/.A.DAT.reported")));
  }
}

TEST_F(ExactlyOnceTest, AClaimWhoseCopyFailsPartWayStaysSafeAndIsReportedOnceByTheNextPass) {
  if (!CollectOnAnotherFileSystem()) GTEST_SKIP() << "no second file system";
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 2, 30));
  const std::string a = ReadWholeFile(Collect("A.DAT"));
  ASSERT_GT(a.size(), 1000u);
  Start();
  {
    // The share answers one read of the claimed file with an error, after its first 1000 bytes.
    FileSeam seam;
    seam.Arm({platform::FileOp::Read, ".claim", EIO, false, 1, 1000});
    RunPass();
  }
  EXPECT_EQ(memo.Count("Fail to copy file A.DAT from collect folder: " + platform::SystemErrorText(EIO)), 1u);
  EXPECT_EQ(office.reports.size(), 0u) << "nothing reported from a cut copy";
  EXPECT_EQ(Files(env.ReportDir), Names{});
  EXPECT_EQ(Files(env.ErrDir), Names{});
  EXPECT_EQ(Files(env.DataDir), Names{}) << "no record and no partial copy is left";
  EXPECT_EQ(Files(env.SearchFolder), Names{"A.DAT"}) << "given back under its name";
  EXPECT_EQ(ReadWholeFile(Collect("A.DAT")), a);

  RunPass();
  EXPECT_EQ(office.reports.size(), 1u);
  EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
  EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"});
  EXPECT_EQ(ReadWholeFile(Back("A.DAT")), a);
  EXPECT_EQ(Files(env.DataDir), Names{});
  EXPECT_EQ(Files(env.SearchFolder), Names{});
  EXPECT_EQ(processing->LastPassStatus(), 0);
}

TEST_F(ExactlyOnceTest, AReportRecordThatCannotBeReadHoldsItsFileBackInsteadOfReportingItAgain) {
  std::string a, b;
  // A's report stands and its record says so; A is not filed yet.
  ASSERT_TRUE(CollectKilledAt("report-published:1", a, b));
  Start();
  {
    // Every read of A's record in this pass fails (at the start and when A comes up).
    FileSeam seam;
    seam.Arm({platform::FileOp::Read, "/.A.DAT.reported", EIO});
    seam.Arm({platform::FileOp::Read, "/.A.DAT.reported", EIO});
    RunPass();
  }
  const std::string told = "The record " + env.DataDir + "/.A.DAT.reported of the data file A.DAT could not be read (" +
                           platform::SystemErrorText(EIO) + "): the file waits till it can be";
  EXPECT_EQ(memo.Count(told), 1u);
  EXPECT_EQ(Files(env.ReportDir), (Names{"A.XLS", "B.XLS"})) << "no second report of A";
  EXPECT_EQ(Files(env.BackDir), Names{"B.DAT"});
  EXPECT_NE(processing->LastPassStatus(), 0);
  RunPass();
  ExpectReportedOnceWithNothingLeft(a, b);
}
