#pragma once
#include <string>

namespace viewer {

// Takes a data file out of the collect folder exactly once, also across a kill and with other
// viewers collecting from the same folder.
//
// Where the collect folder and the data folder share a file system the file is renamed to
// `target` in one step that only one collector can make. Elsewhere the record ".TARGET.claimed"
// in the data folder first names a hidden claim name ".NAME.<random>.claim" beside the source;
// the source is renamed to it (the claim: one collector alone gets it), copied complete and synced
// to `target`, and only then the claim and the record go.
// 0 when claimed; ENOENT when the file was gone (another collector took it); any other errno
// leaves the file under its name in the collect folder.
int ClaimCollectedFile(const std::string& source, const std::string& target);

// Finishes the claims a kill cut short in `dataFolder` (with its trailing '/'): a claim whose
// target is missing is copied there, then the claim and its record go. A record whose collect
// folder is away stays for a later pass.
void SettleCollectClaims(const std::string& dataFolder);

}  // namespace viewer
