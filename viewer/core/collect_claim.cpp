#include "viewer/core/collect_claim.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/fault_point.h"
#include "platform/files.h"
#include "viewer/core/data_folder_records.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordSuffix = ".claimed";

std::string RecordOf(const std::string& target) {
  const fs::path p(target);
  return platform::HiddenRecordPath(p.parent_path().string() + "/", p.filename().string(), kRecordSuffix);
}

// ".NAME.<random>.claim" beside `source`: no other collector makes the same name.
std::string ClaimNameFor(const std::string& source) {
  static std::mt19937_64 random{std::random_device{}()};
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
  const fs::path p(source);
  return (p.parent_path() / ("." + p.filename().string() + "." + tag + ".claim")).string();
}

}  // namespace

int ClaimCollectedFile(const std::string& source, const std::string& target) {
  const int err = platform::RenameNoReplace(source, target);
  if (err == 0) platform::FaultPoint("collect-claimed");
  if (err != EXDEV) return err;
  const std::string record = RecordOf(target);
  const std::string claim = ClaimNameFor(source);
  if (int recordError = platform::WriteFileAtomically(record, claim + "\n"); recordError != 0) return recordError;
  if (int claimError = platform::RenameNoReplace(source, claim); claimError != 0) {
    platform::DeleteFile(record);
    return claimError;
  }
  platform::FaultPoint("collect-claimed");
  if (int copyError = platform::CopyFileDurably(claim, target); copyError != 0) {
    // Given back under its name; left for the next pass to settle when even that fails.
    if (platform::RenameNoReplace(claim, source) == 0) platform::DeleteFile(record);
    return copyError;
  }
  platform::FaultPoint("collect-copied");
  platform::DeleteFile(claim);
  platform::DeleteFile(record);
  return 0;
}

void SettleCollectClaims(const std::string& dataFolder) {
  for (const std::string& name : platform::RecordedNames(dataFolder, kRecordSuffix)) {
    const std::string record = platform::HiddenRecordPath(dataFolder, name, kRecordSuffix);
    std::string claim;
    std::getline(std::ifstream(record), claim);
    if (!claim.empty()) {
      if (!platform::DirectoryExists(fs::path(claim).parent_path().string())) continue;
      if (platform::FileExists(claim)) {
        const std::string target = dataFolder + name;
        // The target appears only complete: once it is there, the copy was made.
        if (!platform::FileExists(target) && platform::CopyFileDurably(claim, target) != 0) continue;
        if (platform::DeleteFile(claim) != 0) continue;
      }
    }
    platform::DeleteFile(record);
  }
}

}  // namespace viewer
