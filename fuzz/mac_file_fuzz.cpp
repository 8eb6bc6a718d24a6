// A parameter file of any bytes: it loads with an id, and every item it accepts fits the
// controller variables it is sent to.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "extractor/core/mac_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::InputFile(data, size, "params.ini");
  for (const char* separator : {".", ","}) {
    std::vector<extractor::TMacOutputItem> items;
    extractor::TMacFailure failure;
    const int result = extractor::LoadMacFile(path, separator, items, failure);
    FUZZ_CHECK(result == 0 || (result == -1 && failure.id != 0));
    if (result != 0) continue;
    for (const auto& item : items) {
      FUZZ_CHECK(item.firstVariable >= 0 && item.quantity >= 1);
      FUZZ_CHECK(item.firstVariable + item.quantity <= extractor::kMacVariableLimit);
      FUZZ_CHECK(std::isfinite(item.valueToSend));
      if (item.type == extractor::kMacContacts) FUZZ_CHECK(item.valueToSend == 0 || item.valueToSend == 1);
      if (item.type == extractor::kMacIntMemories)
        FUZZ_CHECK(std::trunc(item.valueToSend) >= -32768 && std::trunc(item.valueToSend) <= 32767);
    }
  }
  return 0;
}
