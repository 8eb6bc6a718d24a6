#pragma once
#include "shared/status_code.h"

// Catalog ids of the data-file code (resources/datafile/fifofile.txt).
constexpr StatusCode kFifoWriteFailed = 16490;       // "Fail write file data"
constexpr StatusCode kFifoCreateFailed = 16491;      // "Fail to crete file"
constexpr StatusCode kFifoOpenFailed = 16492;        // "Fail to open file"
constexpr StatusCode kFifoNoAccess = 16493;          // "No access permission"
constexpr StatusCode kFifoFileNotFound = 16494;      // "File not found"
constexpr StatusCode kFifoSizeUnknown = 16495;       // "Fail do read file data"
constexpr StatusCode kFifoInvalidFile = 16496;       // "Invalid FIFO data file"
constexpr StatusCode kFifoInvalidRecord = 16497;     // "Invalid FIFO record"
constexpr StatusCode kFifoInvalidFieldValue = 16498; // "Invalid FIFO record field value"
// A question (Yes/No), never returned: keep only the whole records at the end of a block?
constexpr int kFifoAskRecoverIncompleteRecord = 16499;
