#include "extractor/plc/data_file_names.h"

#include <cctype>
#include <filesystem>


namespace extractor {

namespace fs = std::filesystem;

std::string CsvCopyPath(const std::string& dataFile) {
  fs::path copy(dataFile);
  std::string ext = copy.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".csv") return dataFile + ".csv";
  return copy.replace_extension(".csv").string();
}

std::string NumberedPath(const std::string& path, unsigned n) {
  const fs::path p(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
  return folder + p.stem().string() + std::to_string(n) + p.extension().string();
}

std::string FirstFreeNumberedPath(const std::string& path, const std::function<bool(const std::string&)>& taken) {
  for (unsigned n = 0;; ++n) {
    std::string candidate = NumberedPath(path, n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace extractor
