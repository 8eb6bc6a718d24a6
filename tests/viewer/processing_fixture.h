#pragma once
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/box_operator.h"
#include "shared/event_log.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "viewer/core/processing.h"

namespace viewer_test {

// Lines that reached the memo, without their time stamps.
class RecordingMemo : public LogMemo {
 public:
  void AddLine(const std::string& line) override;
  bool Holds(const std::string& part) const;
  // How many lines from line `from` on hold `part`.
  std::size_t Count(const std::string& part, std::size_t from = 0) const;
  std::vector<std::string> lines;
};

// What the processing asked of the program around it.
struct HookCalls {
  std::vector<std::string> steps;
  std::vector<int> trayImages;
  int endApplication = 0;
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> started;  // program, then its arguments
  std::string shownMessage;                      // what the message window up shows
  std::vector<std::string> debugViewed;
  bool openSucceeds = true;
  bool startSucceeds = true;
  std::function<void()> onPump;
  bool closeRequested = false;  // a termination signal has come
};

// A program folder with its data, error and back-up folders, a collect folder and a report
// folder, all under one temporary folder, with settings that name them.
class ProcessingFixture {
 public:
  ProcessingFixture();
  ~ProcessingFixture();

  // Builds the machine and the processing over `writer` (the office writer when null).
  void Start(std::unique_ptr<viewer::ReportWriter> writer);
  // Runs the four states of one pass from STATE_00: one step each.
  void RunPass();
  void Steps(int count);

  // Moves the collect folder to another file system (/dev/shm where it is one), so that
  // collecting copies; false when there is none.
  bool CollectOnAnotherFileSystem();
  // The collect folder on another file system as a mount point gives it: the folder "share" of
  // this file system leads into it (a link stands for the mount). False when there is none.
  bool CollectOnAMountPoint();
  // How the collect folder's file system is away (unmounted): its folder is missing, or an empty
  // folder of the file system below stands in its place (a mount point with nothing mounted).
  enum class Away { kMissing, kEmptyFolder };
  void UnmountCollect(Away how);
  // The file system is back where it was; false when the folder in its place was not left empty.
  bool MountCollectAgain();

  std::string Collect(const std::string& name) const { return env.SearchFolder + name; }
  std::string Data(const std::string& name) const { return env.DataDir + "/" + name; }
  std::string Report(const std::string& name) const { return env.ReportDir + name; }
  std::string Back(const std::string& name) const { return env.BackDir + "/" + name; }
  std::string Err(const std::string& name) const { return env.ErrDir + "/" + name; }
  // Files of a folder, sorted.
  static std::vector<std::string> Files(const std::string& folder);

  // The local time the prefix is made from: 13/12/2026 20:51:12.
  static std::tm FixedTime();
  static constexpr const char* kPrefix = "261213205112_";

  TempDir root;
  std::unique_ptr<TempDir> elsewhere;  // the collect folder on another file system
  std::string mountPoint;              // where CollectOnAMountPoint mounts it
  CatalogFixture catalog;
  ScriptedMessageBox boxes;
  BoxOperator boxOperator;  // the form's boxes, seen through `boxes`
  // The person at the screen outside service mode, given to the processing by Start.
  OperatorPort* attended = &boxOperator;
  viewer::TGlobEnv env;
  RecordingMemo memo;
  HookCalls calls;
  std::unique_ptr<viewer::TStateMachine> machine;
  std::unique_ptr<viewer::TViewerProcessing> processing;
};

}  // namespace viewer_test
