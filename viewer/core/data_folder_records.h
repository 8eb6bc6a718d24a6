#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shared/status_code.h"

namespace viewer {

// The viewer keeps small records in its data folder, hidden (platform::HiddenRecordPath) so that
// no listing of data files takes them: what a kill must not make it forget.

// The record ".NAME.reported" of data file NAME: its report was made (or its processing
// failed), so it is only filed from now on, never reported again. Written (synced) before the
// report takes its final name, removed once the data file is filed.
struct ReportRecord {
  StatusCode status = 0;         // how the data file ended
  std::uintmax_t size = 0;       // the data file's size and time of change: a file that took
  std::int64_t changed = 0;      // its name since is another one
  std::string reportPath;        // the report's final name; empty when none was saved
  std::string stagedPath;        // the saved report under its hidden name, until it takes reportPath
};

std::string ReportRecordPath(const std::string& dataFolder, const std::string& name);
// The data files of `dataFolder` with a report record.
std::vector<std::string> RecordedReports(const std::string& dataFolder);
// 0 or errno; the record is complete and on the disk once this returns 0.
int WriteReportRecord(const std::string& path, const ReportRecord& record);
// 0; ENOENT when there is no record, EBADMSG when the file holds none; or the errno of a read
// that failed (a record may be there).
int ReadReportRecord(const std::string& path, ReportRecord& record);

// The record ".NAME.uncollected" of file NAME of the collect folder that was collected but
// could not be deleted there: its size and time, so that it is not collected again.
std::string UncollectedRecordPath(const std::string& dataFolder, const std::string& name);
std::vector<std::string> RecordedUncollected(const std::string& dataFolder);
int WriteUncollectedRecord(const std::string& path, std::uintmax_t size, std::int64_t changed);
// 0; ENOENT when there is no record, EBADMSG when the file holds none; or the errno of a read
// that failed (a record may be there).
int ReadUncollectedRecord(const std::string& path, std::uintmax_t& size, std::int64_t& changed);

// The record ".TARGET.claimed" of data file TARGET being collected from a collect folder on
// another file system (collect_claim.h). Written (synced) before the file is renamed to its
// claim; it stays until the claim is gone.
struct ClaimRecord {
  std::string claim;    // ".NAME.<random>.claim" beside the collected file's name
  bool copied = false;  // TARGET stands complete: the claim is only removed, never copied again
  // The collect folder's file system at the claim. A record of an earlier version names its
  // mount point alone (three lines) or nothing (the claim alone).
  platform::FileSystemIdentity fileSystem;
  bool identified = false;  // the record names the file system's type and id as well
};

std::string ClaimRecordPath(const std::string& dataFolder, const std::string& name);
std::vector<std::string> RecordedClaims(const std::string& dataFolder);
int WriteClaimRecord(const std::string& path, const ClaimRecord& record);
// False when the record cannot be read.
bool ReadClaimRecord(const std::string& path, ClaimRecord& record);

}  // namespace viewer
