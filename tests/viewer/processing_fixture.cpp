/*
 * Builds the processing under test: a temporary root holding the program, collect, report, data,
 * error and backup folders, an English message catalog, a memo that keeps lines without their
 * timestamp, and hooks that record each call the processing makes and return the answers the test
 * sets in calls. Start creates the state machine and the processing, so it must come before
 * RunPass or Steps. A test may first move the collect folder to another file system, or behind a
 * symlink that it removes and restores to act as an unmounted share.
 */
#include "tests/viewer/processing_fixture.h"

#include <unistd.h>

#include <algorithm>

#include "shared/catalog_messages.h"

namespace fs = std::filesystem;

namespace viewer_test {

namespace {

// The texts the processing shows, in English, so that tests can look for them.
std::map<int, std::string> Texts() {
  // Keyed by message id; tests look for these texts in the memo, and the %s, %d and @0@ parts are
  // filled in by the processing.
  return {
      {63011, "K7T_Viewer"},
      {16499, "YN2:x||It was found a uncomplete record on file.\nTry to recover the file ?\nCould be more invalid data."},
      {40016, "WAW:x||Collect data folder not found"},
      {40017, "INW:x||No files for processing"},
      {40053, "WAW:x||State not processed"},
      {40227, "ERW:x||Spreadsheet application fail when saving a workbook"},
      {40235, "ERW:x||Spreadsheet application fail when writing data"},
      {40243, "ERW:x||The spreadsheet application stopped answering and was ended"},
      {45201, "x||...Step %02d"},
      {45210, "x||...Validating environment"},
      {45211, "x||...Searching files for processing"},
      {45212, "x||...Processing collected files"},
      {45213, "x||Processing cycle finished. Waiting..."},
      {45230, "x||Data collect folder not found"},
      {45231, "x||Processing file: %s"},
      {45232, "x||%s, - File: %s"},
      {45234, "x||Formating data process finished successfuly"},
      {45235, "x||Fail on data formating proccess.\nFor more information, check on environment log screen"},
      {45236, "x||Data formating proccess ended."},
      {45237, "x||Data processing directory not found.\nApplication will be shutdown."},
      {45240, "ERW:x||The folder setting @0@ is empty: processing does not run"},
      {45241, "ERW:x||Unexpected failure during processing"},
      {45242, "x||Block %d continues on sheet %s from cell %s"},
      {45243, "x||Fail to file %s into %s; the file stays in the data folder"},
      {45244, "x||%d of %d data files failed"},
      {45245, "x||Block %d of %s: %u bytes make no whole record; all data was kept without asking (service mode)"},
      {45246, "x||Fail to delete %s; the file stays in the data folder"},
      {45247, "x||The collected file %s cannot be deleted from the collect folder; it is not collected again"},
      {45248, "x||The claim %s of the collected file %s waits for its collect folder, which is missing or not mounted"},
      {45249, "x||The collected file %s is not processed while the record of its claim cannot be written"},
      {45253, "x||Fail to copy file %s from collect folder"},
      {45254, "x||Fail to copy file %s from collect folder.\nPress Ok to continue"},
      {45255, "x||Spreadsheet application not found"},
      {45257, "x||The claim %s of the collected file %s waits until it can be looked at in its collect folder"},
      {45258, "x||The record %s of the data file %s could not be read (%s): the file waits till it can be"},
      {45259, "x||The application is ending: %s stays in the data folder for the next run"},
  };
}

}  // namespace

// The prefix "dd/mm/yyyy hh:nn:ss: " is 21 chars; a line of 21 chars or fewer is kept whole.
void RecordingMemo::AddLine(const std::string& line) {
  // "dd/mm/yyyy hh:nn:ss: text"
  lines.push_back(line.size() > 21 ? line.substr(21) : line);
}

// True if any line contains part anywhere in it.
bool RecordingMemo::Holds(const std::string& part) const {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Counts lines from index from on that contain part, so a test can count only what was added after
// a known point; from past the end gives 0.
std::size_t RecordingMemo::Count(const std::string& part, std::size_t from) const {
  std::size_t count = 0;
  for (std::size_t i = from; i < lines.size(); ++i) count += lines[i].find(part) != std::string::npos ? 1 : 0;
  return count;
}

ProcessingFixture::ProcessingFixture() : catalog(Texts()) {
  SetMessageLanguage(1);
  const std::string base = root.Path().string();
  // Dir, SearchFolder and ReportDir end with a slash, the data, error and backup folders do not.
  env.Dir = base + "/prog/";
  env.SearchFolder = base + "/in/";
  env.ReportDir = base + "/reports/";
  env.DataDir = base + "/prog/DATA";
  env.ErrDir = base + "/prog/ERR";
  env.BackDir = base + "/prog/BACK";
  env.FileType = "DAT";
  env.TemplateFile = "K7T_TEMPLATE.XLS";
  env.KeepDataFile = true;
  env.SheetAutoOpen = false;
  // Every slot starts enabled on DADOS at A1; tests override single slots.
  for (int d = 0; d < viewer::kSheetSlots; ++d) {
    env.SheetName[d] = "DADOS";
    env.SheetICel[d] = "A1";
    env.EnaSheet[d] = true;
  }
  // Creating the data folder also creates the program folder above it.
  for (const std::string& f : {env.SearchFolder, env.ReportDir, env.DataDir, env.ErrDir, env.BackDir}) {
    fs::create_directories(f);
  }
}

ProcessingFixture::~ProcessingFixture() {
  // The processing was built on *machine, so it is destroyed before the machine.
  processing.reset();
  machine.reset();
}

bool ProcessingFixture::CollectOnAnotherFileSystem() {
  const std::string other = OtherFileSystemParent(root.Path());
  // An empty result means no other file system was found, and the collect folder stays where it
  // was.
  if (other.empty()) return false;
  elsewhere = std::make_unique<TempDir>(other);
  env.SearchFolder = elsewhere->File("in") + "/";
  fs::create_directories(env.SearchFolder);
  return true;
}

// The collect folder is reached through a symlink named share in the root that points at the
// folder on the other file system.
bool ProcessingFixture::CollectOnAMountPoint() {
  if (!CollectOnAnotherFileSystem()) return false;
  mountPoint = root.File("share");
  // Removes any earlier link so that the new one can be made.
  fs::remove(mountPoint);
  fs::create_directory_symlink(elsewhere->File("in"), mountPoint);
  env.SearchFolder = mountPoint + "/";
  return true;
}

void ProcessingFixture::UnmountCollect(Away how) {
  fs::remove(mountPoint);
  // kEmptyFolder leaves an empty real folder in the link's place, so the path exists but holds
  // nothing collected.
  if (how == Away::kEmptyFolder) fs::create_directory(mountPoint);
}

bool ProcessingFixture::MountCollectAgain() {
  std::error_code ec;
  // An empty folder left by UnmountCollect is removed first; if it cannot be removed the mount
  // fails with false.
  if (fs::is_directory(fs::symlink_status(mountPoint)) && !fs::remove(mountPoint, ec)) return false;
  fs::create_directory_symlink(elsewhere->File("in"), mountPoint);
  return true;
}

void ProcessingFixture::Start(std::unique_ptr<viewer::ReportWriter> writer) {
  // A fresh state machine on each Start, so no state carries over from an earlier one.
  machine = std::make_unique<viewer::TStateMachine>(10);
  viewer::ProcessingHooks hooks;
  hooks.showStep = [this](const std::string& number, const std::string& text) {
    calls.steps.push_back(number + " " + text);
  };
  hooks.setTrayImage = [this](int image) { calls.trayImages.push_back(image); };
  hooks.endApplication = [this] { ++calls.endApplication; };
  hooks.openReport = [this](const std::string& path) {
    calls.opened.push_back(path);
    // Open and start calls are recorded and answered with the flags the test sets in calls.
    return calls.openSucceeds;
  };
  hooks.startProgram = [this](const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> call{program};
    call.insert(call.end(), arguments.begin(), arguments.end());
    calls.started.push_back(call);
    return calls.startSucceeds;
  };
  hooks.shownMessage = [this] { return calls.shownMessage; };
  hooks.debugViewFile = [this](const std::string& path) { calls.debugViewed.push_back(path); };
  hooks.pumpMessages = [this] {
    if (calls.onPump) calls.onPump();
  };
  hooks.closeRequested = [this] { return calls.closeRequested; };
  // A fixed clock, so timestamps do not depend on when the test runs.
  hooks.localTime = &ProcessingFixture::FixedTime;
  hooks.attendedOperator = attended;
  // Without a writer the processing uses its own report writer.
  if (writer) {
    processing = std::make_unique<viewer::TViewerProcessing>(env, *machine, &memo, hooks, std::move(writer));
  } else {
    processing = std::make_unique<viewer::TViewerProcessing>(env, *machine, &memo, hooks);
  }
  // Registers the processing's states on the machine; RunPass and Steps rely on it.
  processing->AddStates();
}

void ProcessingFixture::RunPass() {
  // A pass is a reset followed by four steps of the machine.
  machine->Reset();
  Steps(4);
}

void ProcessingFixture::Steps(int count) {
  for (int i = 0; i < count; ++i) machine->Step();
}
std::vector<std::string> ProcessingFixture::Files(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder gives an empty list instead of an error; subfolders are listed too.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Sorted so that tests can compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::tm ProcessingFixture::FixedTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // tm_mon counts from 0 and tm_year from 1900.
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = 20;
  t.tm_min = 51;
  t.tm_sec = 12;
  return t;
}

}  // namespace viewer_test
