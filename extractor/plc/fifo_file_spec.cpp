#include "extractor/plc/fifo_file_spec.h"

#include <cctype>
#include <cstdlib>

#include "extractor/plc/plc_status.h"

namespace extractor {

namespace {

// A decimal number after optional blanks; anything after it is ignored.
bool ReadDecimal(const std::string& text, long& value) {
  const char* start = text.c_str();
  char* end = nullptr;
  value = std::strtol(start, &end, 10);
  return end != start && std::isdigit(static_cast<unsigned char>(end[-1]));
}

std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

bool IsSafeDataFileName(const std::string& name) {
  // A name beginning with "." is hidden: the hand-over and the viewer never take it, so its
  // records would be acknowledged and then stranded.
  if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

StatusCode ParseFifoFileSpec(const std::string& text, FifoFileSpec& spec) {
  spec = FifoFileSpec{};
  const std::size_t first = text.find(';');
  const std::string field = Trimmed(text.substr(0, first));
  // Only the part after the last backslash or drive colon: the file lands in the given folder.
  const std::size_t folderEnd = field.find_last_of("\\:");
  const std::string name = Trimmed(folderEnd == std::string::npos ? field : field.substr(folderEnd + 1));
  // An empty field means the remembered name; a field that names only a folder is no name.
  if (!field.empty() && !IsSafeDataFileName(name)) return kFifoBadFileName;
  spec.name = name;
  if (first == std::string::npos) {
    spec.mode = fwmReplace;
    return kStatusOk;
  }
  const std::string rest = text.substr(first + 1);
  const std::size_t second = rest.find(';');
  long mode = 0;
  if (!ReadDecimal(rest.substr(0, second), mode) || mode < 0 || (mode & ~static_cast<long>(kFifoModeBits)) != 0)
    return kFifoBadMode;
  spec.mode = static_cast<int>(mode);
  if (second != std::string::npos) {
    long address = 0;
    if (!ReadDecimal(rest.substr(second + 1), address) || address < 0 || address > 0xFFFF) return kFifoBadControlWord;
    spec.controlWord = static_cast<int>(address);
  }
  return kStatusOk;
}

}  // namespace extractor
