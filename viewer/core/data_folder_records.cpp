/*
 * Stores the hidden records a data folder keeps for each data file: report, uncollected and claim
 * records, each placed by its suffix through platform::HiddenRecordPath and listed through
 * platform::RecordedNames. Each record is line-based text written through
 * platform::WriteFileAtomically. Every reader parses into a local value and copies it out only
 * after the parse succeeds, so a failed read leaves the caller's values as they were.
 */
#include "viewer/core/data_folder_records.h"

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "platform/files.h"
#include "platform/whole_file.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {
constexpr const char* kReportSuffix = ".reported";
constexpr const char* kUncollectedSuffix = ".uncollected";
constexpr const char* kClaimSuffix = ".claimed";
// A claim record's second line: "copied" once the copy stands at its target, "claimed" before
// that.
constexpr const char* kClaimedLine = "claimed";
constexpr const char* kCopiedLine = "copied";

// The record's text in `in`; false when it cannot be read.
bool ReadRecordText(const std::string& path, std::istringstream& in) {
  std::string text;
  // Any read error, not only a missing file, becomes false.
  if (platform::ReadWholeFile(path, text) != 0) return false;
  in.str(text);
  return true;
}
}  // namespace

std::string ReportRecordPath(const std::string& dataFolder, const std::string& name) {
  return platform::HiddenRecordPath(dataFolder, name, kReportSuffix);
}

std::vector<std::string> RecordedReports(const std::string& dataFolder) {
  return platform::RecordedNames(dataFolder, kReportSuffix);
}

int WriteReportRecord(const std::string& path, const ReportRecord& record) {
  std::ostringstream text;
  text << record.status << '\n'
       << record.size << '\n'
       << record.changed << '\n'
       << record.reportPath << '\n'
       << record.stagedPath << '\n';
  return platform::WriteFileAtomically(path, text.str());
}

int ReadReportRecord(const std::string& path, ReportRecord& record) {
  std::string text;
  if (const int err = platform::ReadWholeFile(path, text); err != 0) return err;
  std::istringstream in(text);
  ReportRecord read;
  std::string line;
  // After the three numbers, getline takes the rest of the third line, so the next getline starts
  // at the report path. For example, "0\n12\n34\n/r.xls\n\n" gives status 0, size 12, changed 34,
  // report path "/r.xls" and an empty staged path.
  if (!(in >> read.status >> read.size >> read.changed) || !std::getline(in, line)) return EBADMSG;
  if (!std::getline(in, read.reportPath) || !std::getline(in, read.stagedPath)) return EBADMSG;
  record = read;
  return 0;
}

std::string UncollectedRecordPath(const std::string& dataFolder, const std::string& name) {
  return platform::HiddenRecordPath(dataFolder, name, kUncollectedSuffix);
}

std::vector<std::string> RecordedUncollected(const std::string& dataFolder) {
  return platform::RecordedNames(dataFolder, kUncollectedSuffix);
}

int WriteUncollectedRecord(const std::string& path, std::uintmax_t size, std::int64_t changed) {
  return platform::WriteFileAtomically(path, std::to_string(size) + "\n" + std::to_string(changed) + "\n");
}

int ReadUncollectedRecord(const std::string& path, std::uintmax_t& size, std::int64_t& changed) {
  std::string text;
  if (const int err = platform::ReadWholeFile(path, text); err != 0) return err;
  std::istringstream in(text);
  std::uintmax_t readSize = 0;
  std::int64_t readChanged = 0;
  // Only the first two whitespace-separated numbers are read; anything after them is ignored.
  if (!(in >> readSize >> readChanged)) return EBADMSG;
  size = readSize;
  changed = readChanged;
  return 0;
}

std::string ClaimRecordPath(const std::string& dataFolder, const std::string& name) {
  return platform::HiddenRecordPath(dataFolder, name, kClaimSuffix);
}

std::vector<std::string> RecordedClaims(const std::string& dataFolder) {
  return platform::RecordedNames(dataFolder, kClaimSuffix);
}

int WriteClaimRecord(const std::string& path, const ClaimRecord& record) {
  // The claim first: a record of the claim alone is what an earlier version wrote and reads.
  std::ostringstream text;
  text << record.claim << '\n' << (record.copied ? kCopiedLine : kClaimedLine) << '\n'
       << record.fileSystem.mountPoint << '\n';
  // Both numbers are written in hex, and only for a record that identifies its file system.
  if (record.identified) text << std::hex << record.fileSystem.type << ' ' << record.fileSystem.id << '\n';
  return platform::WriteFileAtomically(path, text.str());
}

bool ReadClaimRecord(const std::string& path, ClaimRecord& record) {
  std::istringstream in;
  if (!ReadRecordText(path, in)) return false;
  ClaimRecord read;
  std::string state;
  std::string fileSystem;
  std::getline(in, read.claim);
  std::getline(in, state);
  std::getline(in, read.fileSystem.mountPoint);
  std::getline(in, fileSystem);
  // A missing line only ends the reading early and leaves its field empty; only a stream failure
  // rejects the record.
  if (in.bad()) return false;
  // Any state line other than "copied", an empty one included, reads as not copied.
  read.copied = state == kCopiedLine;
  // Without both numbers the record is one of an earlier version.
  std::istringstream numbers(fileSystem);
  read.identified = static_cast<bool>(numbers >> std::hex >> read.fileSystem.type >> read.fileSystem.id);
  // A half-read pair is zeroed, so type and id are either both read or both 0.
  if (!read.identified) read.fileSystem.type = read.fileSystem.id = 0;
  record = read;
  return true;
}

}  // namespace viewer
