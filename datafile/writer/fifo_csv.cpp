/*
 * Turns one block of records into separated text and puts it in a text file. FormatFifoCsv checks
 * the block and converts the separator and the locale's separators to Windows-1252. It then walks
 * each record's items with FifoItemWalker, one line per record. ExportFifoCsv builds a new copy
 * under a temporary name and renames it into place, or appends to the existing file, and it
 * removes the text file on any failure.
 */
#include "datafile/writer/fifo_csv.h"

#include "datafile/fifo_item.h"
#include "datafile/fifo_item_text.h"
#include "datafile/writer/plc_fifo_file_writer.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

// Texts of the separated-text copy are Windows-1252 on disk; a locale separator that the code
// page cannot carry falls back to the plain one.
std::string ToCodePage(const std::string& utf8, const char* fallback) {
  std::string out;
  // On a failed conversion `out` is discarded and the fallback separator is used.
  return platform::Utf8ToCp1252(utf8, out) ? out : std::string(fallback);
}

// An item's text in the copy. Texts and the type-1 items of other subtypes have none.
void AppendItemText(const FifoItem& item, const platform::LocaleFormat& locale, std::string& line) {
  switch (item.kind) {
    // Any nonzero byte prints as 1, so a byte holding 7 gives "1".
    case FifoItemKind::Byte: line += item.raw == 0 ? '0' : '1'; break;
    case FifoItemKind::Int16: line += std::to_string(item.Int16()); break;
    case FifoItemKind::DateTime: line += FormatPackedDateTime(item.raw, locale); break;
    case FifoItemKind::Float:
      line += FormatGeneralFloat(static_cast<double>(item.Float()), locale.decimalSeparator);
      break;
    case FifoItemKind::Integer: line += std::to_string(item.Integer()); break;
    case FifoItemKind::Text:
    case FifoItemKind::None: break;
  }
}

}  // namespace

StatusCode FormatFifoCsv(const TFifoRecordHeader& header, const std::uint8_t* records, std::uint32_t length,
                         const std::string& separator, std::string& text) {
  text.clear();
  if (header.recordSize == 0) return kFifoInvalidRecord;
  if (length % header.recordSize != 0) return kFifoInvalidFile;
  std::string separatorText;
  if (!platform::Utf8ToCp1252(separator, separatorText)) return kFifoWriteFailed;
  platform::LocaleFormat locale = platform::UserLocaleFormat();
  locale.decimalSeparator = ToCodePage(locale.decimalSeparator, ".");
  locale.dateSeparator = ToCodePage(locale.dateSeparator, "/");
  locale.timeSeparator = ToCodePage(locale.timeSeparator, ":");

  StatusCode status = kStatusOk;
  FifoItem item;
  const std::uint32_t count = length / header.recordSize;
  for (std::uint32_t r = 0; r < count; ++r) {
    FifoItemWalker items(header, records + static_cast<std::size_t>(r) * header.recordSize, header.recordSize);
    // `first` keeps the separator off the front of each line; an item that does not fit still
    // takes its place, so later items stay in their columns.
    for (bool first = true; items.Next(item); first = false) {
      if (!first) text += separatorText;
      if (item.fits) {
        AppendItemText(item, locale, text);
      } else {
        status = kFifoInvalidFieldValue;
      }
    }
    text += "\r\n";
  }
  return status;
}

StatusCode TPlcFifoFile::ExportFifoCsv(const TFifoRecordHeader& header, const std::uint8_t* records,
                                       std::uint32_t length, const std::string& separator,
                                       const std::string& textPath, bool newCopy) const {
  std::string text;
  StatusCode status = FormatFifoCsv(header, records, length, separator, text);
  // kFifoInvalidFieldValue is not final here: the text is still written, and the status is carried
  // to the end, where it causes the file to be removed.
  if (status != kStatusOk && status != kFifoInvalidFieldValue) return status;

  // A new copy is written beside the target and renamed over it once complete, so a copy cut
  // short never stands under the target's name.
  const std::string writePath = newCopy ? textPath + ".tmp~" : textPath;
  platform::BinaryFile file;
  int opened = newCopy ? file.Create(writePath) : file.Open(writePath, platform::BinaryFile::Access::ReadWrite);
  if (opened != 0) {
    // When the new copy cannot be created, any older file under the target name is deleted too, so
    // no text file is left behind.
    if (newCopy && platform::FileExists(textPath)) platform::DeleteFile(textPath);
    return kFifoCreateFailed;
  }
  // Each step runs even after an earlier one failed, so the handle is always synced and closed;
  // writeFailed collects the outcome.
  bool writeFailed = file.SeekToEnd() != 0 || !file.Write(text.data(), text.size());
  writeFailed = file.Sync() != 0 || writeFailed;
  writeFailed = file.Close() != 0 || writeFailed;
  if (writeFailed) status = kFifoWriteFailed;
  if (status == kStatusOk && newCopy && platform::RenameReplacing(writePath, textPath) != 0) {
    status = kFifoWriteFailed;
  }
  if (status != kStatusOk) {
    if (newCopy) platform::DeleteFile(writePath);
    // In append mode this deletes the whole existing text file, its earlier lines included.
    if (platform::FileExists(textPath)) platform::DeleteFile(textPath);
  }
  return status;
}
