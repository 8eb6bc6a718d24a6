#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "datafile/fifo_item.h"
#include "shared/status_code.h"
#include "viewer/calc/cell_value.h"

// What the report makes of a data-file item; the record view shows the same.

// The cell of an item that has no value for the report.
inline const CellValue kUnknownCell = std::string("?");

// A packed date-time as days since 30/12/1899; nothing when its fields form no valid date or
// time.
std::optional<double> PackedDateTimeDays(std::uint32_t packed);

// The cell value of a decoded item: a byte (subtype 1), an unsigned 16-bit number, a date-time,
// a text, or a single-precision number (subtype 1) as the double nearest its shortest decimal
// form (20.1, not the float's exact 20.1000003814697). `status` is 0, or kReportBadData with
// kUnknownCell when the item has no meaning for the report, does not fit in its record, or
// holds an invalid date or a number no cell can show.
CellValue FifoItemCell(const FifoItem& item, StatusCode& status);
