/*
 * Runs the settings-file maker as a separate process and checks what it writes with the same
 * readers the programs use. RunProgram spawns a binary, sends its standard output and error to
 * files in the test's temporary folder, waits for it, and returns the exit code together with the
 * captured error text. RunMaker points RunProgram at the maker's path in K7T_MKSETTINGS. The
 * fixture gives each test a source name and an output name in one fresh folder, so repeated runs
 * within a test overwrite the same files and can be compared byte for byte. The last test instead
 * runs the build's install scripts twice, to see which laid-out files a second install replaces
 * and which it keeps.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "shared/ini_database.h"
#include "tests/support/temp_dir.h"

// The child gets this process's environment through posix_spawn.
extern char** environ;

namespace {

// Holds the child's exit code, or -1 when it could not be spawned or did not exit normally, and
// the whole text it wrote to standard error.
struct ToolRun {
  int exitCode;
  std::string errors;
};

// Runs `program` with `args` (in the folder `current` when one is given), its output into
// files of `dir`.
ToolRun RunProgram(const TempDir& dir, const std::string& program, std::vector<std::string> args,
                   const std::string& current = {}) {
  // argv[0] is the program path, and posix_spawn also runs argv[0] as the file, without a PATH
  // search, so `program` must be a path that opens as given.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // The pointers point into the strings of `args`, which lives until the spawn returns;
  // posix_spawn needs the null entry that ends the list.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string outFile = dir.File("stdout.txt");
  std::string errFile = dir.File("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are opened in the child with truncation, so the error text read back comes
  // only from this run.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The folder change happens only in the child, so relative arguments resolve against `current`
  // while the test process keeps its own folder.
  if (!current.empty()) posix_spawn_file_actions_addchdir_np(&actions, current.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns a fixed text instead of reading a stderr file that a previous run may
  // have left.
  if (rc != 0) return {-1, "spawn failed"};
  int status = 0;
  waitpid(pid, &status, 0);
  // The error file is read only after waitpid, so the child has finished writing it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(errFile)};
}

// Runs the settings-file maker with `args`.
ToolRun RunMaker(const TempDir& dir, std::vector<std::string> args, const std::string& current = {}) {
  return RunProgram(dir, K7T_MKSETTINGS, std::move(args), current);
}

class MakeSettingsTool : public ::testing::Test {
 protected:
  TempDir dir;
  // Both names lie in `dir`; the output name is the one DefaultSettingsPath gives for language
  // 0x0416.
  std::string source = dir.File("extractor.ini");
  std::string output = dir.File("Extractor0416.kvf");
};

}  // namespace

TEST_F(MakeSettingsTool, WritesAFileTheProgramsLoad) {
  // The source mixes a UTF-8 byte order mark, CRLF and LF line ends, ';' and '#' comments, a blank
  // line, spaces around '=', a leading tab, an accented value and a last line without an end; the
  // reads below show that each form is accepted.
  WriteWholeFile(source,
                 "\xEF\xBB\xBF"
                 "USER0=suporte\r\n"
                 "PASSW0=k7t\r\n"
                 "; Settings of the extractor, Portuguese\r\n"
                 "# written by hand\r\n"
                 "\r\n"
                 "[MAIN_SESSION]\r\n"
                 "M_STATION = 1\r\n"
                 "M_MOX_CONFIG_FILE=MoxCfg.ini\r\n"
                 "[APPLICATION_SESSION]\n"
                 "\tVIEWER_DIR=/srv/K7T/transferência/\n"
                 "CSV_SEP=;");
  ToolRun run = RunMaker(dir, {source, output});
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  // Reading the output as a settings database shows that the file loads in the programs, not just
  // that it exists.
  TIniDataBase db(output);
  ASSERT_EQ(db.Status(), kStatusOk);
  EXPECT_EQ(db.Ini().ReadInteger("MAIN_SESSION", "M_STATION", -1), 1);
  EXPECT_EQ(db.Ini().ReadString("MAIN_SESSION", "M_MOX_CONFIG_FILE", ""), "MoxCfg.ini");
  // The accented value comes back as the same UTF-8 it had in the source.
  EXPECT_EQ(db.Ini().ReadString("APPLICATION_SESSION", "VIEWER_DIR", ""), "/srv/K7T/transferência/");
  EXPECT_EQ(db.Ini().ReadString("APPLICATION_SESSION", "CSV_SEP", ","), ";");

  // Read again as a script file, the USER0/PASSW0 pair at the head becomes the user list, and the
  // comments and blank line are dropped, so the first stored line is the first section.
  TScriptFile script;
  ASSERT_EQ(script.LoadFromScriptFile(output), kStatusOk);
  EXPECT_EQ(script.Users(), (std::vector<ScriptUser>{{"suporte", "k7t"}}));
  EXPECT_EQ(script.Lines().front(), "[MAIN_SESSION]") << "comments are not stored";
}

TEST_F(MakeSettingsTool, RefusesBadSourcesAndKeepsTheOldFile) {
  WriteWholeFile(source, "[S]\nK=1\n");
  // This good run produces the file that every refused run below must leave unchanged, byte for
  // byte.
  ASSERT_EQ(RunMaker(dir, {source, output}).exitCode, 0);
  const std::string before = ReadWholeFile(output);

  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"character outside Windows-1252", "[S]\n\nK=Ω\n", "extractor.ini:3: line cannot be stored"},
      {"tab inside a value", "[S]\nSEP=a\tb\n", "extractor.ini:2: line cannot be stored"},
      {"too long", "[S]\nK=" + std::string(999, 'x') + "\n", "extractor.ini:2: line cannot be stored"},
      {"text before the first section", "; fine\nK=1\n[S]\n", "\"K=1\" comes before the first [section]"},
      // The viewer in the output's folder would collect its own data folder.
      {"a viewer's folders that feed a pass back into itself",
       "[APPLICATION_SESSION]\nAPP_NAME=K7T_Viewer\nSEARCH_FOLDER=" + dir.Path().string() + "/..//" +
           dir.Path().filename().string() + "/DATA\n",
       "extractor.ini: The folder DATA_DIR (" + dir.File("DATA") + ") is the folder SEARCH_FOLDER (" +
           dir.Path().string() + "/..//" + dir.Path().filename().string() + "/DATA/): processing"},
  };
  for (const auto& c : cases) {
    WriteWholeFile(source, c.text);
    ToolRun run = RunMaker(dir, {source, output});
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << ": " << run.errors;
    // Because the old output is unchanged after each refusal, the maker must finish all its checks
    // before it writes anything.
    EXPECT_EQ(ReadWholeFile(output), before) << c.what;
  }

  // A missing source exits with 1 and leaves no output file at all.
  ToolRun missing = RunMaker(dir, {dir.File("none.ini"), dir.File("new.kvf")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.errors.find("cannot read the source"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.kvf")));
  // Giving only the source is a usage error, and exit code 2 tells it apart from a refused source.
  EXPECT_EQ(RunMaker(dir, {source}).exitCode, 2);
}

TEST_F(MakeSettingsTool, TakesAViewersFoldersAsTheViewerOfItsProgramFolderTakesThem) {
  // A program folder with a folder of settings files beside the program, and a link to the
  // back-up folder the viewer makes when it starts.
  const std::string program = dir.File("prog");
  const std::string elsewhere = dir.File("elsewhere");
  std::filesystem::create_directories(program + "/DEFZORV");
  std::filesystem::create_directories(program + "/IN");
  std::filesystem::create_directories(elsewhere);
  // 'early' links to prog/BACK, which does not exist; the last check shows the tool resolves the
  // link without creating that folder.
  std::filesystem::create_directory_symlink(program + "/BACK", dir.File("early"));
  const std::string loop = ": processing would take its own files again";
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::string> args;  // after the source
    std::string current;            // the folder the tool runs in
    std::string refusal;            // empty: the file is written
  };
  // In the first two cases the relative DATA_DIR resolves against the program folder (the second
  // argument, or the output's folder when there is none), not the folder the tool runs in, so it
  // lands on SEARCH_FOLDER and is refused.
  const Case cases[] = {
      // The data, error and back-up folders come from the program folder, wherever the file lies.
      {"a file for the program folder, written beside it", "SEARCH_FOLDER=" + program + "/COLLECT\nDATA_DIR=COLLECT",
       {program + "/DEFZORV/LINE.kvf", program}, elsewhere,
       "The folder DATA_DIR (" + program + "/COLLECT) is the folder SEARCH_FOLDER (" + program + "/COLLECT/)" + loop},
      {"the output's folder as program folder", "SEARCH_FOLDER=" + program + "/COLLECT\nDATA_DIR=COLLECT",
       {program + "/LINE.kvf"}, elsewhere,
       "The folder DATA_DIR (" + program + "/COLLECT) is the folder SEARCH_FOLDER (" + program + "/COLLECT/)" + loop},
      // A relative collect folder comes from the folder the viewer runs in, here the tool's.
      {"a relative collect folder from the program folder", "SEARCH_FOLDER=IN\nBACK_DIR=IN", {"V.kvf"}, program,
       "The folder BACK_DIR (" + program + "/IN) is the folder SEARCH_FOLDER (IN/)" + loop},
      {"a relative collect folder from elsewhere", "SEARCH_FOLDER=IN\nBACK_DIR=IN", {program + "/V.kvf"}, elsewhere, ""},
      {"a data folder inside the collect folder", "SEARCH_FOLDER=IN\nDATA_DIR=IN/DATA", {"V.kvf"}, program, ""},
      {"a collect folder that is a link to the back-up folder", "SEARCH_FOLDER=" + dir.File("early"),
       {"V.kvf"}, program,
       "The folder BACK_DIR (" + program + "/BACK) is the folder SEARCH_FOLDER (" + dir.File("early") + "/)" + loop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(source, "[APPLICATION_SESSION]\nAPP_NAME=K7T_Viewer\n" + c.lines + "\n");
    std::vector<std::string> args = {source};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The path the child writes is the first extra argument resolved against its run folder; for
    // an absolute argument, `/` discards c.current.
    const std::string written = (std::filesystem::path(c.current) / c.args[0]).string();
    // Removing the output before each run lets the existence checks tell a newly written file from
    // one left by an earlier case.
    std::filesystem::remove(written);
    ToolRun run = RunMaker(dir, args, c.current);
    if (c.refusal.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.errors;
      EXPECT_TRUE(std::filesystem::exists(written));
    } else {
      EXPECT_EQ(run.exitCode, 1);
      // Each refusal message starts with the source's file name.
      EXPECT_NE(run.errors.find("extractor.ini: " + c.refusal), std::string::npos) << run.errors;
      EXPECT_FALSE(std::filesystem::exists(written));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(program + "/BACK")) << "the tool makes no folder";
}

TEST(SettingsInstall, LaysOutEachLanguageOnceAndKeepsWhatTheProgramWroteBack) {
  TempDir dir;
  const std::filesystem::path prefix = dir.Path() / "dist";
  // The component's rules folder by folder, in the folders that have any: the build's top-level
  // install script would also write its manifest into the build folder.
  auto install = [&] {
    // Starts as success, so if no script is found the install returns 0 and the file checks below
    // are what fail.
    ToolRun run{0, ""};
    // Walks the whole build tree for per-folder cmake_install.cmake scripts that mention the
    // settings component, and skips the top-level one.
    for (const auto& e : std::filesystem::recursive_directory_iterator(K7T_BINARY_DIR)) {
      if (e.path().filename() != "cmake_install.cmake" || e.path().parent_path() == K7T_BINARY_DIR ||
          ReadWholeFile(e.path().string()).find("COMPONENT STREQUAL \"settings\"") == std::string::npos)
        continue;
      // Each script runs through cmake -P in local-only mode, so it installs only its own folder's
      // files under `prefix`; the first failure stops the walk and is returned.
      run = RunProgram(dir, K7T_CMAKE_COMMAND,
                       {"-DCMAKE_INSTALL_PREFIX=" + prefix.string(), "-DCMAKE_INSTALL_COMPONENT=settings",
                        "-DCMAKE_INSTALL_LOCAL_ONLY=ON", "-P", e.path().string()});
      if (run.exitCode != 0) break;
    }
    return run;
  };
  ToolRun first = install();
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  for (const char* name : {"Extractor0409.kvf", "Extractor0416.kvf", "Extractor040A.kvf"}) {
    TIniDataBase db((prefix / name).string());
    EXPECT_EQ(db.Status(), kStatusOk) << name;
  }

  const std::string english = (prefix / "Extractor0409.kvf").string();
  {
    TIniDataBase db(english);
    // A value written through the settings database stands in for an operator's edit that a later
    // install must not overwrite.
    db.Ini().WriteInteger("MAIN_SESSION", "M_STATION", 17);
    ASSERT_EQ(db.Save(english), kStatusOk);
  }
  const std::string saved = ReadWholeFile(english);
  // One file is removed to show that a second install lays it out again.
  std::filesystem::remove(prefix / "Extractor0416.kvf");

  ToolRun again = install();
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(ReadWholeFile(english), saved) << "the operator's settings survive a new install";
  EXPECT_TRUE(std::filesystem::exists(prefix / "Extractor0416.kvf")) << "a missing file is laid out again";
}
