#pragma once
#include "shared/status_code.h"

namespace extractor {

// Catalog ids of the controller access and the FIFO interface (resources/extractor/plc.txt).
constexpr StatusCode kPlcBadBufferLength = 25;          // "Invalid resource buffer length"
constexpr StatusCode kPlcResourceBusy = 34;             // "Resource busy"
constexpr StatusCode kPlcIllegalDataValue = 16082;      // "Illegal data value"
constexpr StatusCode kFifoNoDirectory = 16170;          // "Directory not specified"
constexpr StatusCode kFifoBadVersion = 16171;           // "Invalid FIFO version"
constexpr StatusCode kFifoBadNumber = 16172;            // "Invalid FIFO number"
constexpr StatusCode kFifoFileExists = 16174;           // "FIFO file already exists"
constexpr StatusCode kFifoNoFolder = 16175;             // "Fail to create directory"
constexpr StatusCode kFifoMisaligned = 16176;           // "FIFO Align data error"
constexpr StatusCode kFifoNoFileName = 16177;           // "FIFO file name not defined"
constexpr StatusCode kFifoBadMode = 16178;              // "Invalid creation mode for FIFO file"
constexpr StatusCode kFifoBadControlWord = 16179;       // "Invalid FIFO synchrous memory access"
constexpr StatusCode kFifoBadFileName = 16180;          // a file name from the controller that is refused
constexpr StatusCode kFifoBadCount = 16181;             // a FIFO count above four
constexpr StatusCode kFifoShortDescriptor = 16182;      // a descriptor answer shorter than its block
constexpr StatusCode kFifoNoRecordSize = 16183;         // a record description with record size 0
constexpr StatusCode kFifoBadTextVariable = 16184;      // a text variable beyond the text area
constexpr StatusCode kFifoOverflow = 16185;             // a FIFO that delivers more than its size
constexpr StatusCode kSetupBadChecksum = 16275;         // "Invalid CRC base"
constexpr StatusCode kLoaderCannotUpdateSetup = 16419;  // question, YN2
constexpr StatusCode kCodeBadLoadAddress = 16420;
constexpr StatusCode kCodeBadFormat = 16422;
constexpr StatusCode kCodeOtherEnvironment = 16423;
constexpr StatusCode kCodeEnvironmentOld = 16424;
constexpr StatusCode kCodeOtherModel = 16425;
constexpr StatusCode kCodeFirmwareIncompatible = 16426;
constexpr StatusCode kCodeVersionIncompatible = 16427;
constexpr StatusCode kCodeAskOtherModel = 16429;        // question, YN2
constexpr StatusCode kSetupBadVersion = 16522;          // "Invalid data base version"
constexpr StatusCode kAbortedByUser = 20010;            // "Process aborted by user"

}  // namespace extractor
