#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extractor/plc/plc_requests.h"
#include "extractor/plc/setup_records.h"
#include "shared/operator_port.h"
#include "shared/status_code.h"

namespace extractor {

// Typed access to a controller's identification and setup records over the port. Every
// record operation takes the station first and returns a catalog id; a failed request returns
// its id at once and the record tests run only on an answer. Questions go to `op`; without
// one they are declined.
class TController {
 public:
  explicit TController(TPlcRequests& port, OperatorPort* op = nullptr) : port_(port), operator_(op) {}
  TController(const TController&) = delete;
  TController& operator=(const TController&) = delete;

  virtual StatusCode ReadBaseSetup(int station, BaseSetup& out);
  // Asks the question kLoaderCannotUpdateSetup first for a loader too old to take it
  // (kAbortedByUser when declined).
  virtual StatusCode WriteBaseSetup(int station, const BaseSetup& setup);
  virtual StatusCode ReadIdentification(int station, ControllerIdentification& out);
  // kSetupBadChecksum for a wrong checksum, kSetupBadVersion for a version below 2000; the
  // record is filled in both cases.
  virtual StatusCode ReadSetup(int station, ControllerSetup& out);
  virtual StatusCode WriteSetup(int station, const ControllerSetup& setup);
  // kSetupBadVersion for a version below 2000; a blank at byte 5 becomes "!".
  virtual StatusCode ReadIdentificationRaw(int station, std::uint8_t (&buffer)[64]);
  // kSetupBadChecksum for a wrong checksum, kSetupBadVersion for a version below 3000.
  virtual StatusCode ReadSetupRaw(int station, std::uint8_t (&buffer)[144]);
  // Stores the checksum into the caller's buffer, then sends all 144 bytes.
  virtual StatusCode WriteSetupRaw(int station, std::uint8_t (&buffer)[144]);

 protected:
  // The operator's answer to a question; No without an operator.
  MessageResult Ask(int id, const std::vector<std::string>& args = {});

  TPlcRequests& port_;
  OperatorPort* operator_;
};

// An empty class that the loader owns.
class TCodeGeneration {};

// Adds the tests that decide whether a code file may be loaded into the controller.
class TCodeLoader : public TController {
 public:
  // (code header, controller information, result in and out)
  using Hook = std::function<void(const CodeFileHeader&, const ControllerCodeInfo&, int&)>;

  TCodeLoader(TPlcRequests& port, int environmentVersion, OperatorPort* op = nullptr);
  ~TCodeLoader();

  // The first failing test decides: kCodeBadFormat for the magic, kCodeOtherEnvironment for
  // the environment kind, kCodeEnvironmentOld for an environment too old, kCodeOtherModel for
  // the model, kCodeFirmwareIncompatible for the firmware type, kCodeVersionIncompatible for
  // the firmware version; then the header hook.
  virtual StatusCode CheckCodeHeader(const CodeFileHeader& header, const ControllerCodeInfo& info,
                                     int environmentKind);
  // kCodeBadFormat for the magic, kCodeOtherModel for the model (or the question
  // kCodeAskOtherModel with AskOtherModel), kCodeFirmwareIncompatible for an incompatible
  // firmware, kCodeBadLoadAddress for the load address of a loader; then the compatibility
  // hook.
  virtual StatusCode CheckCodeCompatibility(const CodeFileHeader& header, const ControllerCodeInfo& info);

  bool SkipLoadAddressTest = false;
  bool AskOtherModel = false;
  Hook OnCompatibility;
  Hook OnHeader;
  int EnvironmentVersion() const { return environmentVersion_; }

 private:
  TCodeGeneration* generation_;
  int environmentVersion_;
};

// Adds the text area of the controller's memory.
class TTarnPlcAccess : public TCodeLoader {
 public:
  static constexpr int kTextAreaBase = 3000;

  TTarnPlcAccess(TPlcRequests& port, int environmentVersion, OperatorPort* op = nullptr)
      : TCodeLoader(port, environmentVersion, op) {}

  // Text variable `variable` of `length` bytes (even) into `out` (length bytes): the words
  // just below the text area base, variable n from word base − (n + 1)·length/2.
  // kPlcIllegalDataValue when its length byte is above length − 2; kFifoBadTextVariable for a
  // variable that lies below word 0.
  StatusCode ReadText(int station, int variable, int length, std::uint8_t* out);

  int TextAreaBase = kTextAreaBase;
};

}  // namespace extractor
