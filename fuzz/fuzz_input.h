#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Fuzz targets whose reader takes a path see their input as a file: one scratch folder per
// process, removed at exit, and a file in it rewritten for every input.
namespace fuzz {

// Writes the bytes into the scratch file `name` and returns its path.
std::string InputFile(const std::uint8_t* data, std::size_t size, const char* name = "input");
// The scratch folder (created on first use).
const std::string& ScratchDir();
// Message boxes answer every question with `answer` (platform::mb::kId...), so no reader waits.
void AnswerBoxes(int answer);

}  // namespace fuzz

// A property the target checks: on failure, says which and aborts, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                           \
  do {                                                                                  \
    if (!(condition)) ::fuzz::CheckFailed(#condition, __FILE__, __LINE__);              \
  } while (false)

namespace fuzz {
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);
}  // namespace fuzz
