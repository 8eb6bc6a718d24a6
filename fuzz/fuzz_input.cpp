/*
 * Gives fuzz targets one scratch folder per process, and a file in it rewritten for each input.
 * ScratchDir creates the folder on its first call through a function-local static, and InputFile
 * builds its path from it, so the folder is removed when that static is destroyed at exit.
 * CheckFailed reports a failed property and aborts.
 */
#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/message_box.h"

namespace fuzz {
namespace {

struct Scratch {
  std::string dir;
  Scratch() {
    // A memory file system where there is one: the readers sync what they write.
    std::error_code ec;
    // The error_code form keeps an unreadable /dev/shm from throwing, and the system temp folder
    // is used instead.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "k7t_fuzz_XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside the buffer, so pattern then holds the created folder's
    // name.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.dir;
}

std::string InputFile(const std::uint8_t* data, std::size_t size, const char* name) {
  std::string path = ScratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::abort();
  return path;
}

void AnswerBoxes(int answer) {
  platform::SetMessageBoxHandler([answer](const std::string&, const std::string&, unsigned) { return answer; });
}

}  // namespace fuzz

namespace fuzz {

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace fuzz
