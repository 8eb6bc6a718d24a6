#pragma once
#include <cstddef>
#include <cstdint>

#include "extractor/plc/setup_records.h"
#include "shared/status_code.h"

namespace extractor {

// The 16-bit sum of bytes[2..count) as unsigned values, complemented; stored in bytes 0-1.
std::uint16_t SetupChecksum(const void* bytes, std::size_t count);
// True when bytes 0-1 hold the checksum of bytes 2..count.
bool SetupChecksumHolds(const void* bytes, std::size_t count);

// The caller's record zeroed and every field of the answer copied at its offset.
void CopyIdentification(const std::uint8_t* answer, ControllerIdentification& out);
void CopySetup(const std::uint8_t* answer, ControllerSetup& out);
// The record's fields into a zeroed 144-byte record, reserved bytes zero, checksum stored.
void PackSetup(const ControllerSetup& setup, ControllerSetup& packed);

// kSetupBadChecksum when the packed record's checksum is wrong (nothing written); else its
// fields into a zeroed BaseSetup, by the layout its version selects (a loader below
// sub-version 1400 counts as version 1103).
StatusCode UnpackBaseSetup(const BaseSetupPacked& packed, BaseSetup& out);
// The reverse, by the layout of the record's version, with the checksum stored.
void PackBaseSetup(const BaseSetup& setup, BaseSetupPacked& packed);

// 0 when a ÷ 100 equals b ÷ 100, 1 when b's hundreds are below a's, else -1.
int CompareVersionHundreds(int a, int b);
// 0 when equal, 1 when b < a, else -1.
int CompareVersionExact(int a, int b);
// Whether code made for `codeType` may run on a controller of firmware `controllerType`.
bool IsFirmwareCompatible(int controllerType, int codeType);

}  // namespace extractor
