#pragma once
#include <string>
#include <vector>

#include "extractor/core/fresh_csv_copies.h"
#include "extractor/plc/data_file_names.h"
#include "shared/event_log.h"
#include "shared/operator_port.h"
#include "shared/status_code.h"

namespace extractor {

// Catalog ids of the hand-over (resources/extractor/).
constexpr StatusCode kIdNoTransferFolder = 40053;     // "Transfer directory not found."
constexpr StatusCode kIdTargetExists = 40500;         // question: replace the file of that name?
constexpr StatusCode kIdSavedAs = 40501;              // the numbered name taken instead
constexpr StatusCode kIdNotMovedToProcessed = 40502;  // copied, but not moved into "PROC/"
constexpr StatusCode kIdCopyFailed = 40503;           // the copy into the transfer folder failed
constexpr StatusCode kIdOlderNotRemoved = 40508;      // an older file in "PROC/" stays: filed under a numbered name
constexpr StatusCode kIdCsvNotMade = 40509;           // no separated-text copy: the data file waits
constexpr StatusCode kIdCycleCsvNotMade = 40452;      // the copy after a write could not be made

// The data files waiting in the data folder (with its trailing '/'): plain files that are not
// hidden, in the order the file system lists them. A missing folder holds none.
std::vector<std::string> PendingDataFiles(const std::string& dataFolder);
// True also while a hand-over cut short by a kill is not settled (its record ".NAME.handover"
// is in the data folder), so that the next hand-over runs and settles it.
bool HasPendingData(const std::string& dataFolder);

// Hands every waiting data file over to the transfer folder, exactly once across a kill: a
// record ".NAME.handover" in the data folder names the target; the copies of the data file and
// of its separated-text copy (CsvCopyPath) are written complete and on the disk under hidden
// names beside the target; the record then names the places in "PROC/" below the data folder
// where the two are filed, made free first (an older file there that cannot be removed stays,
// told with kIdOlderNotRemoved, and the file takes the first free numbered name there); the two
// files are filed (and the record marks it), and only then the copies take their final names
// and the record goes. The viewer never collects half a file. Each hand-over first settles what
// a killed one left, by where its data file is: filed when it stands at its place in "PROC/" or
// is gone from the data folder, so that its copies take their names once its transfer folder
// can be reached; else it still waits in the data folder (appended to since, perhaps), its
// staged copies go and it is handed over again as it is now. Such a waiting record never holds
// a new data file of its name back.
// The target is the data file's name unless a file has it or its copy's name in the transfer
// folder (or a staged copy of either waits there): then the first numbered name whose two names
// are free, so no file there is ever replaced and the copy keeps its data file's name. Asked
// from the menu, a file of that name alone is asked about (kIdTargetExists: replace it, or take
// the numbered name, told with kIdSavedAs). A file whose copy fails stays in the data folder
// (kIdCopyFailed); a file copied but not moved into "PROC/" is reported (kIdNotMovedToProcessed)
// and set aside under a hidden name in the data folder, so it is not handed over a second time.
// Always 0; failures are told to `op` and logged.
// Unattended (the hand-over at the end of a cycle) nobody is asked or told: the numbered name
// is taken and logged (kIdSavedAs); every failure goes to the memo and the log with the file and
// the reason, and the file waits for the next hand-over. No box stops the acquisition.
// Without a transfer folder nothing is handed over: kIdNoTransferFolder in the log (and, when
// asking, told to `op`), and the result is kIdNoTransferFolder.
//
// The separated-text copies (`csv`): with `make` (GEN_CSV) each data file's copy is made anew
// from it (ExportCsv, with `separator`) before anything of it is handed over, unless `fresh`
// holds it as made from the data file as it is now; so a copy that a kill left behind its data
// file, or never made, is never handed over. A copy that cannot be written holds its data file
// back (kIdCsvNotMade, with the reason) till a later hand-over: from the menu each time,
// unattended once till its copy is made (`fresh` remembers it told); so does a read of the data
// file that fails (the reason is the system's error), as a later try may read it. A block that
// is not valid is told, and the data file goes with the copy of its other blocks, as no later
// try could read it. The copy is asked and told through `op` from the menu, through the memo and the log
// unattended (a question answered No, as in the cycle's own copy). Without `make` a copy
// beside a data file goes with it as it is.
enum class HandOverMode { Ask, Unattended };
struct HandOverCsv {
  bool make = false;
  std::string separator;
  TFreshCsvCopies* fresh = nullptr;  // also told of the copies made or not and the data files handed over
};
StatusCode MoveDataToTransfer(const std::string& dataFolder, const std::string& transferFolder, OperatorPort& op,
                              HandOverMode mode = HandOverMode::Ask, LogMemo* memo = nullptr,
                              const HandOverCsv& csv = {});

// The separated-text copy of every block of a data file, in block order, written under a
// temporary name and put in place when complete. A block that is not valid leaves it out of the
// copy; a data file that opens always gets its copy, even without a valid block, so no older
// copy stays beside it. A read of the data file that fails makes no copy (told as kIdCsvNotMade
// with the system's error; the data file stays as it is and its copy is made at its hand-over).
// The first failure is the result and is told to `op`, which is also asked about a block that
// is no whole number of records.
StatusCode ExportCsv(const std::string& dataFile, const std::string& csvFile, const std::string& separator,
                     OperatorPort& op);
// ExportCsv, where a copy that cannot be put in place is told with the data file's name and the
// reason (kIdCycleCsvNotMade) once till a copy of it is made (`fresh` remembers), since the
// acquisition cycle would tell it at every write.
StatusCode ExportCsvTellingOnce(const std::string& dataFile, const std::string& csvFile, const std::string& separator,
                                OperatorPort& op, TFreshCsvCopies& fresh);

}  // namespace extractor
