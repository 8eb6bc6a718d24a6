#include <cstdio>
#include <cstring>

#include "datafile/packed_date_time.h"
#include "datafile/plc_fifo_file.h"
#include "datafile/fifo_item_text.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

// Texts of the separated-text copy are Windows-1252 on disk; a locale separator that the code
// page cannot carry falls back to the plain one.
std::string ToCodePage(const std::string& utf8, const char* fallback) {
  std::string out;
  return platform::Utf8ToCp1252(utf8, out) ? out : std::string(fallback);
}

struct ItemText {
  std::size_t width = 0;  // bytes the item takes in the record
  std::string text;
};

// The text of one item. Texts (50 bytes) and type-1 items of other subtypes have no text;
// the latter take no bytes.
ItemText FormatItem(std::uint8_t type, std::uint8_t subtype, const std::uint8_t* item, std::size_t room,
                    const platform::LocaleFormat& locale, bool& fits) {
  ItemText out;
  switch (type) {
    case fftByte: out.width = 1; break;
    case fftWord:
      out.width = subtype == ffsInt16 ? 2 : subtype == ffsDateTime ? 4 : subtype == ffsText ? kFifoTextItemSize : 0;
      break;
    default: out.width = 4; break;
  }
  fits = out.width <= room;
  if (!fits) return out;
  char buffer[32];
  switch (type) {
    case fftByte: out.text = item[0] == 0 ? "0" : "1"; break;
    case fftWord:
      if (subtype == ffsInt16) {
        std::snprintf(buffer, sizeof buffer, "%hd", static_cast<short>(LoadLe16(item)));
        out.text = buffer;
      } else if (subtype == ffsDateTime) {
        out.text = FormatPackedDateTime(PackedDateTime(item), locale);
      }
      break;
    case fftFloat: {
      std::uint32_t bits = LoadLe32(item);
      float value;
      std::memcpy(&value, &bits, sizeof value);
      out.text = FormatGeneralFloat(static_cast<double>(value), locale.decimalSeparator);
      break;
    }
    default:
      std::snprintf(buffer, sizeof buffer, "%i", static_cast<int>(static_cast<std::int32_t>(LoadLe32(item))));
      out.text = buffer;
      break;
  }
  return out;
}

// One record's line, CR LF included; `failed` is set when an item does not fit in the record.
std::string FormatRecord(const TFifoRecordHeader& header, const std::uint8_t* record, const std::string& separator,
                         const platform::LocaleFormat& locale, bool& failed) {
  std::string line;
  std::size_t offset = 0;
  bool first = true;
  for (std::size_t g = 0; g < header.groupCount; ++g) {
    const auto& group = header.groups[g];
    for (std::uint16_t k = 0; k < group.count; ++k) {
      if (!first) line += separator;
      first = false;
      std::size_t room = offset < header.recordSize ? header.recordSize - offset : 0;
      bool fits = true;
      ItemText item = FormatItem(group.type, group.subtype, record + offset, room, locale, fits);
      if (!fits) failed = true;
      line += item.text;
      offset += item.width;
    }
  }
  return line + "\r\n";
}

}  // namespace

StatusCode TPlcFifoFile::ExportFifoCsv(const TFifoRecordHeader& header, const std::uint8_t* records,
                                       std::uint32_t length, const std::string& separator,
                                       const std::string& textPath, bool newCopy) const {
  if (header.recordSize == 0) return kFifoInvalidRecord;
  if (length % header.recordSize != 0) return kFifoInvalidFile;
  std::string separatorText;
  if (!platform::Utf8ToCp1252(separator, separatorText)) return kFifoWriteFailed;
  platform::LocaleFormat locale = platform::UserLocaleFormat();
  locale.decimalSeparator = ToCodePage(locale.decimalSeparator, ".");
  locale.dateSeparator = ToCodePage(locale.dateSeparator, "/");
  locale.timeSeparator = ToCodePage(locale.timeSeparator, ":");

  // A new copy is written beside the target and renamed over it once complete, so a copy cut
  // short never stands under the target's name.
  const std::string writePath = newCopy ? textPath + ".tmp~" : textPath;
  platform::BinaryFile file;
  int opened = newCopy ? file.Create(writePath) : file.Open(writePath, platform::BinaryFile::Access::ReadWrite);
  if (opened != 0) {
    if (newCopy && platform::FileExists(textPath)) platform::DeleteFile(textPath);
    return kFifoCreateFailed;
  }

  StatusCode status = kStatusOk;
  bool writeFailed = file.SeekToEnd() != 0;
  const std::uint32_t count = length / header.recordSize;
  for (std::uint32_t r = 0; r < count && !writeFailed; ++r) {
    bool failed = false;
    std::string line = FormatRecord(header, records + static_cast<std::size_t>(r) * header.recordSize,
                                    separatorText, locale, failed);
    if (failed) status = kFifoInvalidFieldValue;
    writeFailed = !file.Write(line.data(), line.size());
  }
  writeFailed = file.Sync() != 0 || writeFailed;
  writeFailed = file.Close() != 0 || writeFailed;
  if (writeFailed) status = kFifoWriteFailed;
  if (status == kStatusOk && newCopy && platform::RenameReplacing(writePath, textPath) != 0) {
    status = kFifoWriteFailed;
  }
  if (status != kStatusOk) {
    if (newCopy) platform::DeleteFile(writePath);
    if (platform::FileExists(textPath)) platform::DeleteFile(textPath);
  }
  return status;
}
