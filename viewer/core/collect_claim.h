#pragma once
#include <set>
#include <string>
#include <vector>

namespace viewer {

// Takes a data file out of the collect folder exactly once, also across a kill and with other
// viewers collecting from the same folder.
//
// Where the collect folder and the data folder share a file system the file is renamed to
// `target` in one step that only one collector can make. Elsewhere the record ".TARGET.claimed"
// in the data folder (data_folder_records.h) first names a hidden claim name
// ".NAME.<random>.claim" beside the source and where the collect folder's file system is
// mounted, with that file system's type and id; the source is renamed to it (the claim: one
// collector alone gets it), copied complete and synced to `target`, and only then the claim and
// the record go. A claim that cannot go keeps its record, marked as copied.
// 0 when claimed; ENOENT when the file was gone (another collector took it); any other errno
// leaves the file under its name in the collect folder. A claim's rename answered with an error
// lets the record go only while the claim is plainly absent: otherwise the rename may have been
// made, and the record waits for the next pass to settle it.
int ClaimCollectedFile(const std::string& source, const std::string& target);

// A claim record that settling leaves for a later pass, and why.
struct WaitingClaim {
  enum Reason { kFolderAway, kCannotLook, kCopyFailed, kNotRemoved };
  std::string target;  // the data file's name in the data folder
  std::string claim;   // the claim's path in the collect folder
  Reason reason = kFolderAway;
  int error = 0;  // the errno of a failed look, copy or removal of the claim
};

// Finishes the claims a kill or a failure left in `dataFolder` (with its trailing '/'), before
// its data files are processed: a target that stands is marked copied, a claim not copied yet
// is copied, then the claim and its record go (a claim that cannot be removed keeps its
// record, marked). A claim is looked for only in its own collect folder on its own file system:
// while that folder is missing, or an empty folder or another file system stands in its place,
// the record waits (a claim not found there is not gone), and so it does while the folder or
// the claim cannot be looked at (an error other than "no such file"). A record of an earlier
// version, which does not name the file system, lets a claim not found go only once the copy
// stands or the file's own name is back.
std::vector<WaitingClaim> SettleCollectClaims(const std::string& dataFolder);

// Whether a claim record holds the name `name` in `dataFolder`: its copy goes there, so no
// other file may take that name while the record is there.
bool NameHeldByClaim(const std::string& dataFolder, const std::string& name);

// The data files of `dataFolder` whose claim record does not say that their copy stands: not
// processed while so, since the claim could still be copied there.
std::set<std::string> CopiesNotConfirmed(const std::string& dataFolder);

}  // namespace viewer
