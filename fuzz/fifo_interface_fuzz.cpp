// A controller that answers anything: the FIFO descriptor block, the file-entry text
// variables and the FIFO contents all come from the input. Whatever it answers, the FIFO
// interface ends with an id, reads and writes inside its buffers, writes nothing outside the
// data folder, and what it writes is a data file the reader accepts.
//
// The input is a stream of answers: each request takes one byte that picks its status (0..191
// success, else a failure or a busy answer), one byte of length and that many bytes of reply.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "extractor/plc/fifo_file_spec.h"
#include "extractor/plc/plc_fifo_interface.h"
#include "extractor/plc/plc_requests.h"
#include "fuzz/fuzz_input.h"

namespace {

class ScriptedController : public extractor::TPlcRequests {
 public:
  ScriptedController(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

  int Request(int, int, const void*, int* length, char* reply, int maxReplyLength) override {
    return Answer(reply, maxReplyLength, length);
  }
  int Probe(int) override { return Status(); }
  int ReadFifo(int, int, char* reply, int* length) override { return Answer(reply, *length, length); }
  int ReadIntMemories(int, int, int itemCount, std::int16_t* buffer) override {
    int length = 0;
    std::memset(buffer, 0, static_cast<std::size_t>(itemCount) * 2);
    return Answer(reinterpret_cast<char*>(buffer), itemCount * 2, &length);
  }
  int WriteIntMemories(int, int, int, const std::int16_t*) override { return Status(); }

 private:
  int Status() {
    if (at_ == end_) return 19105;  // a silent controller
    const std::uint8_t pick = *at_++;
    if (pick < 192) return 0;
    static const int kFailures[] = {34, 6, 19105, 19107, 19100, 200};
    return kFailures[pick % 6];
  }
  // A reply of at most `max` bytes; *length is what was delivered.
  int Answer(char* reply, int max, int* length) {
    const int status = Status();
    const std::size_t wanted = at_ == end_ ? 0 : *at_++;
    const std::size_t n = std::min({wanted, static_cast<std::size_t>(end_ - at_), static_cast<std::size_t>(max)});
    std::memcpy(reply, at_, n);
    at_ += n;
    *length = static_cast<int>(n);
    return status;
  }

  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// Every file below the scratch folder lies in its DATA folder.
void CheckNothingOutside(const std::filesystem::path& scratch) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch)) {
    const auto relative = entry.path().lexically_relative(scratch).string();
    FUZZ_CHECK(relative == "DATA" || relative.rfind("DATA/", 0) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path scratch = std::filesystem::path(fuzz::ScratchDir()) / "plc";
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  std::filesystem::create_directories(scratch / "DATA");

  // The file-entry text alone, as a controller could hold it.
  extractor::FifoFileSpec spec;
  if (extractor::ParseFifoFileSpec(std::string(reinterpret_cast<const char*>(data), size), spec) == 0)
    FUZZ_CHECK(spec.name.empty() || extractor::IsSafeDataFileName(spec.name));

  ScriptedController controller(data, size);
  extractor::TPlcFifoInterface fifos(controller, 1);
  if (std::getenv("K7T_FUZZ_DEBUG")) std::fprintf(stderr, "descriptor: %d, %d FIFOs\n", fifos.Status(), fifos.FifoCount());
  if (fifos.Status() != 0) return 0;
  FUZZ_CHECK(fifos.FifoCount() >= 0 && fifos.FifoCount() <= extractor::kMaxFifos);
  for (int fifo = 0; fifo < fifos.FifoCount(); ++fifo) {
    std::string folder = (scratch / "DATA").string() + "/";
    const StatusCode result = fifos.ReadFifoToFile(fifo, folder);
    CheckNothingOutside(scratch);
    if (std::getenv("K7T_FUZZ_DEBUG")) std::fprintf(stderr, "FIFO %d: %d %s\n", fifo, result, folder.c_str());
    // An empty FIFO writes nothing and names no file.
    if (result == 0 && folder.empty()) continue;
    if (result == 0 || result == 16176) {
      FUZZ_CHECK(extractor::IsSafeDataFileName(folder));
      int blocks = 0;
      FUZZ_CHECK(TPlcFifoFile().CountFifoBlocks((scratch / "DATA" / folder).string(), blocks) == 0 && blocks > 0);
    }
  }
  return 0;
}
