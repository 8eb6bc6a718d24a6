// The main form's dialog actions: options, communication configuration and test, parameter
// file and FIFO dump.
#include <memory>

#include "comm/forms/fm_mox_cfg.h"
#include "comm/port/mpl_com_port.h"
#include "extractor/core/mac_file.h"
#include "extractor/forms/comm_config_access.h"
#include "extractor/forms/fm_com_test.h"
#include "extractor/forms/fm_fifo_debug.h"
#include "extractor/forms/fm_ld_file_mac.h"
#include "extractor/forms/fm_options.h"
#include "extractor/forms/main_form.h"
#include "shared/catalog_messages.h"

namespace extractor {

namespace {

constexpr StatusCode kIdRestartForServer = 40001;

// Holds the acquisition machine off while a dialog works on the port and gives it back its
// state however the dialog ends, by an error or an exception alike.
class TMachinePause {
 public:
  explicit TMachinePause(TStateMachine* machine) : machine_(machine) {
    if (machine_ == nullptr) return;
    wasEnabled_ = machine_->Enabled();
    machine_->SetEnabled(false);
  }
  ~TMachinePause() {
    if (machine_ != nullptr) machine_->SetEnabled(wasEnabled_);
  }
  TMachinePause(const TMachinePause&) = delete;
  TMachinePause& operator=(const TMachinePause&) = delete;

 private:
  TStateMachine* machine_;
  bool wasEnabled_ = false;
};

}  // namespace

void TFmMain::acMacFileExecute() {
  std::unique_ptr<TMacWriter> port;
  if (Env->ComPort != nullptr) port = std::make_unique<TPortMacWriter<TMplComPort>>(*Env->ComPort);
  TFmLdFileMAC dialog(this, Env->Drive + Env->Dir, port.get());
  dialog.exec();
}

void TFmMain::acTestExecute() { ShowFifoDebug(this); }

void TFmMain::acComTestExecute() {
  TMachinePause pause(Machine.get());
  TFmComTest dialog(this, Env->Station, Env->ComPort);
  dialog.exec();
}

}  // namespace extractor
