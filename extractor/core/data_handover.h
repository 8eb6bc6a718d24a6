#pragma once
#include <string>
#include <vector>

#include "shared/event_log.h"
#include "shared/status_code.h"

namespace extractor {

// "Transfer directory not found."
constexpr StatusCode kIdNoTransferFolder = 40053;

// The data files waiting in the data folder (with its trailing '/'): plain files that are not
// hidden, in the order the file system lists them. A missing folder holds none.
std::vector<std::string> PendingDataFiles(const std::string& dataFolder);
bool HasPendingData(const std::string& dataFolder);

// Hands every waiting data file over to the transfer folder: copied under a hidden temporary
// name there, brought to the disk and renamed to its final name only when complete, so the
// viewer never collects half a file; then moved into "PROC/" below the data folder. A target
// name that exists is asked about (40500: replace it, or take the first free numbered name,
// told with 40501). A file whose copy fails stays in the data folder (40503); a file copied
// but not moved into "PROC/" is reported (40502) and set aside under a hidden name in the data
// folder, so it is not handed over a second time. Always 0; failures are shown and logged.
// Unattended (the hand-over at the end of a cycle) nobody is asked: a target name that exists
// keeps its file, which the viewer may not have collected yet, and the new one takes the first
// free numbered name, told by 40501 in the memo and the log, so no box stops the acquisition.
// Without a transfer folder nothing is handed over: 40053 in the log (and, when asking, in a
// box), and the result is 40053.
enum class HandOverMode { Ask, Unattended };
StatusCode MoveDataToTransfer(const std::string& dataFolder, const std::string& transferFolder,
                              HandOverMode mode = HandOverMode::Ask, LogMemo* memo = nullptr);

// The name of the separated-text copy of a data file: the data file's path with the extension
// ".csv". A data file whose own extension is ".csv" (in any case) keeps its whole name and gets
// ".csv" added, so its copy never takes its place.
std::string CsvCopyPath(const std::string& dataFile);

// The separated-text copy of every block of a data file, in block order, written under a
// temporary name and put in place when complete. A block that fails leaves the blocks written
// so far in the copy; the first failure is the result and is shown.
StatusCode ExportCsv(const std::string& dataFile, const std::string& csvFile, const std::string& separator);

}  // namespace extractor
