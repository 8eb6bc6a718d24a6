#include "viewer/core/collect_claim.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/fault_point.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "viewer/core/data_folder_records.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kClaimEnding = ".claim";

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string RecordOf(const std::string& target) {
  const fs::path p(target);
  return ClaimRecordPath(p.parent_path().string() + "/", p.filename().string());
}

// ".NAME.<random>.claim" beside `source`: no other collector makes the same name.
std::string ClaimNameFor(const std::string& source) {
  static std::mt19937_64 random{std::random_device{}()};
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
  const fs::path p(source);
  return (p.parent_path() / ("." + p.filename().string() + "." + tag + kClaimEnding)).string();
}

// The collected file's own name beside its claim ".NAME.<random>.claim"; empty when `claim`
// is no such name.
std::string SourceOf(const std::string& claim) {
  const fs::path p(claim);
  const std::string name = p.filename().string();
  const std::string ending = kClaimEnding;
  if (name.size() <= ending.size() + 1 || name.front() != '.' ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
    return {};
  }
  const std::string tagged = name.substr(1, name.size() - ending.size() - 1);
  const auto dot = tagged.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return (p.parent_path() / tagged.substr(0, dot)).string();
}

// Whether the claim's collect folder shows what it holds: it is there, and its file system is
// mounted where it was at the claim. An empty folder where nothing is mounted does not.
bool CollectFolderThere(const ClaimRecord& record) {
  const std::string folder = FolderOf(record.claim);
  if (!platform::DirectoryExists(folder)) return false;
  return record.mountPoint.empty() || platform::MountPointOf(folder) == record.mountPoint;
}

// The copy stands at its target: the claim goes, then its record. A claim that cannot go keeps
// its record, marked copied, so that the target is processed and the claim only removed later.
// 0, or the errno that keeps the claim.
int ReleaseCopiedClaim(const std::string& recordPath, ClaimRecord record) {
  const int err = platform::DeleteFile(record.claim);
  if (err == 0 || err == ENOENT) {
    platform::DeleteFile(recordPath);
    return 0;
  }
  if (!record.copied) {
    record.copied = true;
    WriteClaimRecord(recordPath, record);
  }
  return err;
}

}  // namespace

int ClaimCollectedFile(const std::string& source, const std::string& target) {
  const int err = platform::RenameNoReplace(source, target);
  if (err == 0) platform::FaultPoint("collect-claimed");
  if (err != EXDEV) return err;
  const std::string recordPath = RecordOf(target);
  const ClaimRecord record{ClaimNameFor(source), false, platform::MountPointOf(FolderOf(source))};
  if (int recordError = WriteClaimRecord(recordPath, record); recordError != 0) return recordError;
  if (int claimError = platform::RenameNoReplace(source, record.claim); claimError != 0) {
    platform::DeleteFile(recordPath);
    return claimError;
  }
  platform::FaultPoint("collect-claimed");
  if (int copyError = platform::CopyFileDurably(record.claim, target); copyError != 0) {
    // Given back under its name; left for the next pass to settle when even that fails.
    if (platform::RenameNoReplace(record.claim, source) == 0) platform::DeleteFile(recordPath);
    return copyError;
  }
  platform::FaultPoint("collect-copied");
  ReleaseCopiedClaim(recordPath, record);
  return 0;
}

std::vector<WaitingClaim> SettleCollectClaims(const std::string& dataFolder) {
  std::vector<WaitingClaim> waiting;
  for (const std::string& name : RecordedClaims(dataFolder)) {
    const std::string recordPath = ClaimRecordPath(dataFolder, name);
    const std::string target = dataFolder + name;
    ClaimRecord record;
    if (!ReadClaimRecord(recordPath, record)) continue;  // read again by the next pass
    if (record.claim.empty()) {
      platform::DeleteFile(recordPath);  // it names nothing to settle
      continue;
    }
    if (!record.copied && platform::FileExists(target)) {
      // The target appears only complete, under a name no other file takes while the record is
      // there: the copy was made. Said before the target may be processed; a record that cannot
      // say it holds the target back (CopiesNotConfirmed) until its claim goes.
      record.copied = true;
      WriteClaimRecord(recordPath, record);
    }
    if (!CollectFolderThere(record)) {
      waiting.push_back({name, record.claim, WaitingClaim::kFolderAway});
      continue;
    }
    if (platform::FileExists(record.claim)) {
      if (!record.copied) {
        if (const int err = platform::CopyFileDurably(record.claim, target); err != 0) {
          waiting.push_back({name, record.claim, WaitingClaim::kCopyFailed, err});
          continue;
        }
        platform::FaultPoint("collect-copied");
      }
      if (const int err = ReleaseCopiedClaim(recordPath, record); err != 0) {
        waiting.push_back({name, record.claim, WaitingClaim::kNotRemoved, err});
      }
      continue;
    }
    // Not in its folder: it went after its copy, took its name back, or was never made. Without
    // the mount point (a record of an earlier version) that is known only once the copy stands
    // or the file's name is back.
    if (record.mountPoint.empty() && !record.copied && !platform::FileExists(SourceOf(record.claim))) {
      waiting.push_back({name, record.claim, WaitingClaim::kFolderAway});
      continue;
    }
    platform::DeleteFile(recordPath);
  }
  return waiting;
}

bool NameHeldByClaim(const std::string& dataFolder, const std::string& name) {
  return platform::FileExists(ClaimRecordPath(dataFolder, name));
}

std::set<std::string> CopiesNotConfirmed(const std::string& dataFolder) {
  std::set<std::string> names;
  for (const std::string& name : RecordedClaims(dataFolder)) {
    ClaimRecord record;
    if (!ReadClaimRecord(ClaimRecordPath(dataFolder, name), record) || !record.copied) names.insert(name);
  }
  return names;
}

}  // namespace viewer
