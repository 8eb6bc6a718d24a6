// A communication configuration file of any bytes: the ini reader and the configuration
// load must answer with an id; a file that loads saves into a copy that loads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "comm/config/comm_config_file.h"
#include "fuzz/fuzz_input.h"
#include "shared/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::InputFile(data, size, "comm.ini");

  IniFile ini;
  if (IniFile::Load(path, ini) == 0) {
    const std::string copy = fuzz::ScratchDir() + "/copy.ini";
    if (ini.Save(copy) == 0) {
      IniFile again;
      FUZZ_CHECK(IniFile::Load(copy, again) == 0 && again.Text() == ini.Text());
    }
    int table[1024];
    ReadPlcIdSection(ini, table);
  }

  TCommConfig config{};
  const StatusCode loaded = LoadCommConfigFile(path, config);
  if (loaded == 0) {
    const std::string copy = fuzz::ScratchDir() + "/copy.ini";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    FUZZ_CHECK(SaveCommConfigFile(copy, config) == 0);
    TCommConfig again{};
    FUZZ_CHECK(LoadCommConfigFile(copy, again) == 0);
    FUZZ_CHECK(std::memcmp(&again, &config, sizeof config) == 0);
  }
  return 0;
}
