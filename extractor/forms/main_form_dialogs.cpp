// The main form's dialog actions: options, communication configuration and test, parameter
// file and FIFO dump. Each modal one runs under the close gate's scope, declared first so that
// it ends last: a close from outside waits until the dialog and every pause around it are over.
#include <memory>

#include "comm/forms/fm_mox_cfg.h"
#include "comm/port/mpl_com_port.h"
#include "extractor/core/mac_file.h"
#include "extractor/forms/comm_config_access.h"
#include "extractor/forms/fm_com_test_form.h"
#include "extractor/forms/fm_fifo_debug.h"
#include "extractor/forms/fm_ld_file_mac.h"
#include "extractor/forms/fm_options.h"
#include "extractor/forms/main_form.h"
#include "extractor/forms/modal_close_gate.h"
#include "extractor/forms/zorv_mox_port.h"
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

// Holds the port supervisor's keep-alive probe off the same way.
class TKeepAlivePause {
 public:
  explicit TKeepAlivePause(TZorvMoxPort* supervisor) : supervisor_(supervisor) {
    if (supervisor_ == nullptr) return;
    wasOn_ = supervisor_->KeepAliveOn;
    supervisor_->EnableKeepAlive(false);
  }
  ~TKeepAlivePause() {
    if (supervisor_ != nullptr) supervisor_->EnableKeepAlive(wasOn_);
  }
  TKeepAlivePause(const TKeepAlivePause&) = delete;
  TKeepAlivePause& operator=(const TKeepAlivePause&) = delete;

 private:
  TZorvMoxPort* supervisor_;
  bool wasOn_ = false;
};

// Closes the port and opens it again, so that it takes a new configuration.
void ReopenPort(TGlobEnv& env) {
  if (env.PortSupervisor == nullptr) return;
  env.PortSupervisor->SetOpen(false);
  env.PortSupervisor->SetOpen(true);
}

}  // namespace

void TFmMain::acMacFileExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  std::unique_ptr<TMacWriter> port;
  if (Env->ComPort != nullptr) port = std::make_unique<TPortMacWriter<TMplComPort>>(*Env->ComPort);
  TFmLdFileMAC dialog(this, Env->Drive + Env->Dir, port.get());
  dialog.exec();
}

void TFmMain::acTestExecute() { ShowFifoDebug(this); }

void TFmMain::acOptionsExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  TfmOptions dialog(this, Env->SettingsPath);
  dialog.ReopenPort = [this]() { ReopenPort(*Env); };
  dialog.exec();
}

void TFmMain::acPcComCfgExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  TMachinePause pause(Machine.get());
  TCommConfig config;
  // A failed read is shown; the dialog still opens, on what the file holds, so that it can be
  // mended there.
  if (StatusCode status = ReadPortConfig(*Env, config); status != kStatusOk) ShowMessageId(status);
  config.cfgFlags = kCfgHideMoxServer;
  const bool serverUse = config.M_USE_MOX_SERVER != 0;
  TFmMoxCfg dialog(this, config);
  if (dialog.exec() != QDialog::Accepted) return;
  StatusCode status = dialog.Status();
  if (status == kStatusOk) status = WritePortConfig(*Env, config);
  if (status != kStatusOk) {
    ShowMessageId(status);
    return;
  }
  if ((config.M_USE_MOX_SERVER != 0) != serverUse)
    ShowMessageId(kIdRestartForServer);
  else
    ReopenPort(*Env);
}

void TFmMain::acComTestExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  TMachinePause pause(Machine.get());
  TKeepAlivePause keepAlive(Env->PortSupervisor);
  TFmComTest dialog(this, Env->Station, Env->ComPort);
  dialog.exec();
}

}  // namespace extractor
