// A data file of any bytes: count its blocks, read each one, lay its records out as report
// cells, write its separated-text copy, and write what was read into a new file that must
// read back the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "fuzz/fuzz_input.h"
#include "platform/message_box.h"
#include "shared/box_operator.h"
#include "viewer/calc/cell_batch.h"
#include "viewer/calc/xls_report.h"

namespace {

constexpr int kMaxBlocks = 64;

struct Block {
  TFifoRecordHeader header;
  std::vector<std::uint8_t> records;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The question about a block that is not a whole number of records: the first input byte
  // picks the answer, so both ways are taken.
  fuzz::AnswerBoxes(size > 0 && (data[0] & 1) ? platform::mb::kIdYes : platform::mb::kIdNo);
  const std::string path = fuzz::InputFile(data, size);
  BoxOperator boxes;
  TPlcFifoFile file;
  file.SetOperator(&boxes);
  int count = 0;
  if (file.CountFifoBlocks(path, count) != 0) {
    FUZZ_CHECK(count == 0);
    return 0;
  }
  std::vector<Block> blocks;
  for (int b = 0; b < count && b < kMaxBlocks; ++b) {
    Block block;
    std::uint32_t length = 0;
    const StatusCode status = file.ReadFifoBlock(path, b, block.header, block.records, length);
    if (status != 0) {
      FUZZ_CHECK(block.records.empty() && length == 0);
      continue;
    }
    FUZZ_CHECK(block.records.size() == length);
    if (block.header.recordSize == 0 || length % block.header.recordSize != 0) continue;

    CellBatch batch;
    const std::uint32_t recordCount = length / block.header.recordSize;
    for (std::uint32_t r = 0; r < recordCount && r < 256; ++r)
      TXlsReport::LayOutRecord(block.header, block.records.data() + std::size_t(r) * block.header.recordSize,
                               int(r) + 1, 1, (r & 1) != 0, batch);
    file.ExportFifoCsv(block.header, block.records.data(), length, ";", fuzz::ScratchDir() + "/copy.csv", true);
    blocks.push_back(std::move(block));
  }

  // What was read can be written again and reads back the same.
  if (blocks.empty()) return 0;
  const std::string copy = fuzz::ScratchDir() + "/copy.dat";
  TPlcFifoFile writer;
  std::remove(copy.c_str());
  for (const Block& block : blocks) {
    FUZZ_CHECK(writer.AppendFifoHeader(copy, block.header) == 0);
    std::vector<std::uint8_t> stored(4 + block.records.size());
    const auto length = static_cast<std::uint32_t>(block.records.size());
    for (int i = 0; i < 4; ++i) stored[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::copy(block.records.begin(), block.records.end(), stored.begin() + 4);
    FUZZ_CHECK(writer.AppendFifoData(copy, stored.data(), stored.size()) == 0);
  }
  int copyCount = 0;
  FUZZ_CHECK(writer.CountFifoBlocks(copy, copyCount) == 0 && copyCount == int(blocks.size()));
  for (int b = 0; b < copyCount; ++b) {
    Block again;
    std::uint32_t length = 0;
    FUZZ_CHECK(writer.ReadFifoBlock(copy, b, again.header, again.records, length) == 0);
    FUZZ_CHECK(again.header == blocks[b].header && again.records == blocks[b].records);
  }
  return 0;
}
