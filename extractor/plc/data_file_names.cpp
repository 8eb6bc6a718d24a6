/*
 * Builds the names the extractor gives data files and their .csv copies, and decides when a data
 * file's name would collide with another file kept in the same folder. The filesystem calls report
 * errors through error codes. A failed type test reads as false, and a failed listing ends the
 * scan.
 */
#include "extractor/plc/data_file_names.h"

#include <cctype>
#include <filesystem>

#include "platform/files.h"

namespace extractor {

namespace fs = std::filesystem;

std::string CsvCopyPath(const std::string& dataFile) {
  fs::path copy(dataFile);
  std::string ext = copy.extension().string();
  // Lowered so that ".CSV" counts too: "LOG.CSV" gives "LOG.CSV.csv", and "LOG.DAT" gives
  // "LOG.csv".
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".csv") return dataFile + ".csv";
  return copy.replace_extension(".csv").string();
}

std::string NumberedPath(const std::string& path, unsigned n) {
  const fs::path p(path);
  // The parent is joined back with "/", and a bare name gets no folder part.
  const std::string folder = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
  return folder + p.stem().string() + std::to_string(n) + p.extension().string();
}

std::string FirstFreeNumberedPath(const std::string& path, const std::function<bool(const std::string&)>& taken) {
  // Counts up from 0 and returns the first candidate that taken accepts: "LOG.DAT" tries
  // "LOG0.DAT", then "LOG1.DAT", and so on.
  for (unsigned n = 0;; ++n) {
    std::string candidate = NumberedPath(path, n);
    if (!taken(candidate)) return candidate;
  }
}

bool DataFileNameTaken(const std::string& folder, const std::string& name, bool csvCopies) {
  std::error_code ec;
  // A folder of that name always blocks the name, whether copies are made or not.
  if (fs::is_directory(folder + name, ec)) return true;
  if (!csvCopies) return false;
  const bool there = platform::FileExists(folder + name);
  const std::string copy = CsvCopyPath(name);
  // A file there owns its copy's name; a new one finds it held by another file. A folder there
  // is never replaced: the copy fails, told, and the data file keeps its name.
  if (!there && fs::exists(fs::symlink_status(folder + copy, ec)) && !fs::is_directory(folder + copy, ec)) return true;
  // Every regular, non-hidden file other than name itself is checked. Its copy's name must not
  // equal name, and, for a file not there yet, must not equal name's own copy.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string other = it->path().filename().string();
    std::error_code typeError;
    if (other == name || other[0] == '.' || !it->is_regular_file(typeError)) continue;
    const std::string otherCopy = CsvCopyPath(other);
    if (otherCopy == name || (!there && otherCopy == copy)) return true;
  }
  return false;
}

}  // namespace extractor
