#pragma once
#include <cstdint>
#include <string>

#include "datafile/fifo_record_header.h"
#include "shared/status_code.h"

// The separated-text copy of one block: a line per record, its items joined by `separator`,
// each line ended by CR LF, in Windows-1252, into `text` (replaced). Each record starts at its
// record-size boundary. Refused with `text` empty: kFifoInvalidRecord a record size of 0,
// kFifoInvalidFile a length that is not a whole number of records, kFifoWriteFailed a separator
// that Windows-1252 cannot carry. kFifoInvalidFieldValue when an item does not fit in its record
// (its text stays empty, every line is still made).
StatusCode FormatFifoCsv(const TFifoRecordHeader& header, const std::uint8_t* records, std::uint32_t length,
                         const std::string& separator, std::string& text);
