#include "viewer/core/collect_claim.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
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

// ".NAME.<random>.claim" beside `source`: no other collector makes the same name, also one
// forked from this process.
std::string ClaimNameFor(const std::string& source) {
  static std::mt19937_64 random;
  static pid_t seeded = 0;
  if (seeded != ::getpid()) {
    random.seed(std::random_device{}());
    seeded = ::getpid();
  }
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

// What a look for a claim in its collect folder found.
struct ClaimSight {
  enum State {
    kThere,
    kGone,        // plainly absent on its own file system
    kAway,        // its folder is missing, or another file system stands in its place
    kCannotLook,  // the folder or the claim cannot be looked at: `error`
  };
  State state = kAway;
  int error = 0;
};

// Whether the folder looked in lies on the claim's file system, as far as its record tells.
bool OnClaimsFileSystem(const ClaimRecord& record, const platform::FileSystemIdentity& found) {
  if (record.identified) return found == record.fileSystem;
  return record.fileSystem.mountPoint.empty() || found.mountPoint == record.fileSystem.mountPoint;
}

// Looks for the claim in its collect folder, folder and claim seen through one opening of it.
// A claim is gone only where it is plainly absent ("no such file") in a folder on its own file
// system: an empty folder where nothing is mounted, or another file system in its place, may
// only hide it, and any other error is no answer.
ClaimSight LookForClaim(const ClaimRecord& record) {
  const fs::path claim(record.claim);
  const platform::FileInFolder look = platform::LookForFile(claim.parent_path().string(), claim.filename().string());
  if (look.folderError == ENOENT || look.folderError == ENOTDIR) return {ClaimSight::kAway};
  if (look.folderError != 0) return {ClaimSight::kCannotLook, look.folderError};
  if (!OnClaimsFileSystem(record, look.fileSystem)) return {ClaimSight::kAway};
  if (look.fileError == 0) return {ClaimSight::kThere};
  if (look.fileError == ENOENT) return {ClaimSight::kGone};
  return {ClaimSight::kCannotLook, look.fileError};
}

// Whether a claim that is gone lost nothing: it went after its copy, or took its name back.
// A record that names the claim's file system knows the claim was looked for on it: the claim
// went only one of those ways (or was never made). A record of an earlier version does not,
// so it needs the copy standing or the file's own name back in the folder.
bool GoneWithoutLoss(const ClaimRecord& record) {
  if (record.identified || record.copied) return true;
  const std::string source = SourceOf(record.claim);
  return !source.empty() &&
         platform::LookForFile(FolderOf(source), fs::path(source).filename().string()).fileError == 0;
}

// Why a claim that is not gone waits. One seen again after its removal found none is one not
// removed yet.
WaitingClaim Waiting(const std::string& name, const ClaimRecord& record, const ClaimSight& sight) {
  const WaitingClaim::Reason reason = sight.state == ClaimSight::kCannotLook ? WaitingClaim::kCannotLook
                                      : sight.state == ClaimSight::kThere    ? WaitingClaim::kNotRemoved
                                                                             : WaitingClaim::kFolderAway;
  return {name, record.claim, reason, sight.state == ClaimSight::kThere ? ENOENT : sight.error};
}

// The copy stands at its target: the claim goes, then its record. A claim that cannot go keeps
// its record, marked copied, so that the target is processed and the claim only removed later.
// A removal that finds no claim where it was just seen lets the record go only once the claim
// is gone from its own file system (the folder may have been mounted over meanwhile). Nothing,
// or why the claim waits.
std::optional<WaitingClaim> ReleaseCopiedClaim(const std::string& name, const std::string& recordPath,
                                               ClaimRecord record) {
  std::optional<WaitingClaim> waiting;
  if (const int err = platform::DeleteFile(record.claim); err == 0) {
    // Its removal on the disk before its record goes: a power cut never brings a claim back
    // without its record.
    platform::SyncFolderOf(record.claim);
  } else if (err == ENOENT) {
    if (const ClaimSight sight = LookForClaim(record); sight.state != ClaimSight::kGone) {
      waiting = Waiting(name, record, sight);
    }
  } else if (err != 0) {
    waiting = WaitingClaim{name, record.claim, WaitingClaim::kNotRemoved, err};
  }
  if (!waiting) {
    platform::DeleteFile(recordPath);
  } else if (!record.copied) {
    record.copied = true;
    WriteClaimRecord(recordPath, record);
  }
  return waiting;
}

}  // namespace

int ClaimCollectedFile(const std::string& source, const std::string& target) {
  const int err = platform::RenameNoReplace(source, target);
  if (err == 0) platform::FaultPoint("collect-claimed");
  if (err != EXDEV) return err;
  const std::string recordPath = RecordOf(target);
  ClaimRecord record;
  record.claim = ClaimNameFor(source);
  if (int fileSystemError = platform::FileSystemOf(FolderOf(source), record.fileSystem); fileSystemError != 0) {
    return fileSystemError;
  }
  record.identified = true;
  if (int recordError = WriteClaimRecord(recordPath, record); recordError != 0) return recordError;
  if (int claimError = platform::RenameNoReplace(source, record.claim); claimError != 0) {
    // A rename answered with an error may have been made all the same: the record goes only
    // while the claim is plainly absent, else it waits for the next pass to settle it.
    if (LookForClaim(record).state == ClaimSight::kGone) platform::DeleteFile(recordPath);
    return claimError;
  }
  platform::FaultPoint("collect-claimed");
  if (int copyError = platform::CopyFileDurably(record.claim, target); copyError != 0) {
    // Given back under its name; left for the next pass to settle when even that fails.
    if (platform::RenameNoReplace(record.claim, source) == 0) platform::DeleteFile(recordPath);
    return copyError;
  }
  platform::FaultPoint("collect-copied");
  ReleaseCopiedClaim(fs::path(target).filename().string(), recordPath, record);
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
    const ClaimSight sight = LookForClaim(record);
    if (sight.state == ClaimSight::kGone && GoneWithoutLoss(record)) {
      platform::DeleteFile(recordPath);
      continue;
    }
    if (sight.state != ClaimSight::kThere) {
      waiting.push_back(Waiting(name, record, sight));
      continue;
    }
    if (!record.copied) {
      if (const int err = platform::CopyFileDurably(record.claim, target); err != 0) {
        waiting.push_back({name, record.claim, WaitingClaim::kCopyFailed, err});
        continue;
      }
      platform::FaultPoint("collect-copied");
    }
    if (auto wait = ReleaseCopiedClaim(name, recordPath, record)) waiting.push_back(*wait);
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
