/*
 * Implements the controller record access and the code-file tests. Each read sends a command with
 * no request data and takes the answer into a fixed buffer. A nonzero port status is returned at
 * once, and only after a good answer are the bytes copied, unpacked or checked for checksum and
 * version. Each write packs or checksums the record, then sends it at its own size through Send.
 * The loader tests compare a code header with the controller information one step at a time, and a
 * hook may change the final result.
 */
#include "extractor/plc/controller.h"

#include <cstring>
#include <string>
#include <vector>

#include "extractor/plc/equipment_names.h"
#include "extractor/plc/plc_status.h"
#include "extractor/plc/setup_translation.h"

namespace extractor {

namespace {
constexpr int kCmdIdentification = 0x8E;
constexpr int kCmdReadSetup = 0x9E;
constexpr int kCmdWriteSetup = 0x9D;
constexpr int kSetupAnswerMax = 176;
constexpr int kMinSetupVersion = 2000;
constexpr int kMinRawSetupVersion = 3000;
constexpr std::uint32_t kCodeMagic = 1100;
constexpr int kLoaderSubVersionUpdatingSetup = 1100;

// For commands that expect no reply: the length is a local copy, and the reply buffer is null with
// size 0.
int Send(TPlcRequests& port, int station, int command, const void* data, int bytes) {
  int length = bytes;
  return port.Request(station, command, data, &length, nullptr, 0);
}
}  // namespace

StatusCode TController::ReadBaseSetup(int station, BaseSetup& out) {
  // Zeroed so that any bytes a short answer leaves unfilled reach the unpacking as zeros.
  std::uint8_t answer[kSetupAnswerMax] = {};
  int length = 0;
  if (int st = port_.Request(station, kCmdReadSetup, nullptr, &length, reinterpret_cast<char*>(answer), sizeof answer);
      st != 0)
    return st;
  BaseSetupPacked packed;
  // Only the first sizeof(BaseSetupPacked) bytes of the answer are taken; UnpackBaseSetup then
  // decides the status.
  std::memcpy(&packed, answer, sizeof packed);
  return UnpackBaseSetup(packed, out);
}

MessageResult TController::Ask(int id, const std::vector<std::string>& args) {
  // Without an operator every question is declined with mrNo, so a write that needs consent is
  // aborted instead of waiting.
  return operator_ == nullptr ? mrNo : operator_->Ask(id, args);
}

StatusCode TController::WriteBaseSetup(int station, const BaseSetup& setup) {
  // Only loader firmware below sub-version 1100 raises the question. For example, sub-version 1050
  // asks, while 1100 or any other firmware type goes straight to the write.
  if (setup.head.firmwareType == kLoaderFirmware && setup.head.firmwareSubVersion < kLoaderSubVersionUpdatingSetup &&
      Ask(kLoaderCannotUpdateSetup) != mrYes)
    return kAbortedByUser;
  BaseSetupPacked packed;
  PackBaseSetup(setup, packed);
  // The packed record's own size: a length byte of the caller's record could ask for more.
  return Send(port_, station, kCmdWriteSetup, &packed, sizeof packed);
}

StatusCode TController::ReadIdentification(int station, ControllerIdentification& out) {
  // Sized to the identification record and zeroed, so the copy reads defined bytes even from a
  // short answer.
  std::uint8_t answer[sizeof(ControllerIdentification)] = {};
  int length = 0;
  if (int st = port_.Request(station, kCmdIdentification, nullptr, &length, reinterpret_cast<char*>(answer),
                             sizeof answer);
      st != 0)
    return st;
  CopyIdentification(answer, out);
  return kStatusOk;
}

StatusCode TController::ReadIdentificationRaw(int station, std::uint8_t (&buffer)[64]) {
  int length = 0;
  if (int st = port_.Request(station, kCmdIdentification, nullptr, &length, reinterpret_cast<char*>(buffer),
                             sizeof buffer);
      st != 0)
    return st;
  ControllerIdentification id;
  // The version is read from a copy of the raw bytes, and the caller's buffer stays as read.
  std::memcpy(&id, buffer, sizeof id);
  if (id.version < kMinSetupVersion) return kSetupBadVersion;
  // Byte 5 is changed only after the version test passes, so a refused record keeps its blank.
  if (buffer[5] == ' ') buffer[5] = '!';
  return kStatusOk;
}

StatusCode TController::ReadSetup(int station, ControllerSetup& out) {
  std::uint8_t answer[kSetupAnswerMax] = {};
  int length = 0;
  if (int st = port_.Request(station, kCmdReadSetup, nullptr, &length, reinterpret_cast<char*>(answer), sizeof answer);
      st != 0)
    return st;
  CopySetup(answer, out);
  // The checksum runs over the raw answer, not the copy, and is tested before the version, so a
  // record with both faults reports kSetupBadChecksum.
  if (!SetupChecksumHolds(answer, sizeof(ControllerSetup))) return kSetupBadChecksum;
  if (out.version < kMinSetupVersion) return kSetupBadVersion;
  return kStatusOk;
}

StatusCode TController::ReadSetupRaw(int station, std::uint8_t (&buffer)[144]) {
  int length = 0;
  if (int st = port_.Request(station, kCmdReadSetup, nullptr, &length, reinterpret_cast<char*>(buffer), sizeof buffer);
      st != 0)
    return st;
  // Here the checksum covers all 144 bytes and again comes before the version, whose floor is 3000
  // rather than 2000.
  if (!SetupChecksumHolds(buffer, sizeof buffer)) return kSetupBadChecksum;
  ControllerSetup setup;
  std::memcpy(&setup, buffer, sizeof setup);
  if (setup.version < kMinRawSetupVersion) return kSetupBadVersion;
  return kStatusOk;
}

StatusCode TController::WriteSetup(int station, const ControllerSetup& setup) {
  ControllerSetup packed;
  // Packs into a local record, so the caller's setup is never altered.
  PackSetup(setup, packed);
  // The record's own size, whatever byte 2 of the caller's record says.
  return Send(port_, station, kCmdWriteSetup, &packed, sizeof packed);
}

StatusCode TController::WriteSetupRaw(int station, std::uint8_t (&buffer)[144]) {
  // The checksum is stored in the first two bytes in host byte order before sending, and the
  // caller's buffer keeps it afterwards.
  const std::uint16_t checksum = SetupChecksum(buffer, sizeof buffer);
  std::memcpy(buffer, &checksum, sizeof checksum);
  return Send(port_, station, kCmdWriteSetup, buffer, sizeof buffer);
}

TCodeLoader::TCodeLoader(TPlcRequests& port, int environmentVersion, OperatorPort* op)
    : TController(port, op), generation_(new TCodeGeneration), environmentVersion_(environmentVersion) {}

TCodeLoader::~TCodeLoader() { delete generation_; }

StatusCode TCodeLoader::CheckCodeHeader(const CodeFileHeader& header, const ControllerCodeInfo& info,
                                        int environmentKind) {
  if (header.magic != kCodeMagic) return kCodeBadFormat;
  if (static_cast<int>(header.environmentKind) != environmentKind) return kCodeOtherEnvironment;
  // A zero on either side skips the age test. Otherwise the file is refused only when
  // CompareVersionHundreds returns 1 for the header's version against the loader's.
  if (environmentVersion_ != 0 && header.environmentVersion != 0 &&
      CompareVersionHundreds(static_cast<int>(header.environmentVersion), environmentVersion_) == 1)
    return kCodeEnvironmentOld;
  if (info.modelId != header.modelId) return kCodeOtherModel;
  // For code built for the loader firmware, firmware type and version are not compared.
  if (header.firmwareType != kLoaderFirmware) {
    if (info.firmwareType != header.firmwareType) return kCodeFirmwareIncompatible;
    if (CompareVersionExact(static_cast<int>(header.firmwareVersion), static_cast<int>(info.firmwareVersion)) != 0)
      return kCodeVersionIncompatible;
  }
  // The hook starts from kStatusOk and may overwrite it; its value is returned as it is.
  int result = kStatusOk;
  if (OnHeader) OnHeader(header, info, result);
  return result;
}

StatusCode TCodeLoader::CheckCodeCompatibility(const CodeFileHeader& header, const ControllerCodeInfo& info) {
  if (header.magic != kCodeMagic) return kCodeBadFormat;
  if (info.modelId != header.modelId) {
    if (!AskOtherModel) return kCodeOtherModel;
    // Each name is copied into a string because GetEquipmentModelName and GetFirmwareTypeName
    // share a static buffer that the next call overwrites.
    const std::string controllerModel = GetEquipmentModelName(static_cast<int>(info.modelId));
    const std::string codeFirmware = GetFirmwareTypeName(static_cast<int>(header.firmwareType));
    const std::string codeModel = GetEquipmentModelName(static_cast<int>(header.modelId));
    // Only a Yes lets the tests go on past a model mismatch.
    if (Ask(kCodeAskOtherModel, {controllerModel, codeFirmware, codeModel}) != mrYes)
      return kCodeOtherModel;
  }
  if (!IsFirmwareCompatible(static_cast<int>(info.firmwareType), static_cast<int>(header.firmwareType)))
    return kCodeFirmwareIncompatible;
  // Only a controller running the loader has its load address tested. Layouts from
  // kNewLayoutVersion on use loadAddress, and older ones use oldLoadAddress.
  if (info.firmwareType == kLoaderFirmware && !SkipLoadAddressTest) {
    const std::uint32_t address = info.layoutVersion >= kNewLayoutVersion ? info.loadAddress : info.oldLoadAddress;
    if (address != header.loadAddress) return kCodeBadLoadAddress;
  }
  int result = kStatusOk;
  if (OnCompatibility) OnCompatibility(header, info, result);
  return result;
}

StatusCode TTarnPlcAccess::ReadText(int station, int variable, int length, std::uint8_t* out) {
  // With TextAreaBase 3000, variable 2 and length 40: start = 3000 − 3·40/2 = 2940, so words 2940
  // to 2959 are read; variable 0 takes words 2980 to 2999.
  const int start = TextAreaBase - ((variable + 1) * length) / 2;
  const int words = length / 2;
  // A variable number beyond the text area would address memory below word 0.
  if (variable < 0 || length < 2 || start < 0) return kFifoBadTextVariable;
  std::vector<std::int16_t> memory(static_cast<std::size_t>(words));
  if (int st = port_.ReadIntMemories(station, start, words, memory.data()); st != 0) return st;
  // Copies words·2 bytes, so for an odd length the last byte of out is not written.
  std::memcpy(out, memory.data(), static_cast<std::size_t>(words) * 2);
  // With length 40, a first byte of 38 passes and 39 is refused; out is already filled in either
  // case.
  if (out[0] > length - 2) return kPlcIllegalDataValue;
  return kStatusOk;
}

}  // namespace extractor
