// The main form's baud search, hand-over of the data files and separated-text copy.
#include <QFileDialog>
#include <filesystem>

#include "comm/port/mpl_com_port.h"
#include "comm/status/config_status.h"
#include "extractor/core/data_handover.h"
#include "extractor/forms/main_form.h"
#include "extractor/forms/modal_close_gate.h"
#include "extractor/forms/zorv_mox_port.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "platform/whole_file.h"
#include "shared/catalog_messages.h"

namespace extractor {

namespace {
constexpr int kIdNoDataFolder = 40054;
constexpr int kIdNoProcessedFolder = 40055;
constexpr int kIdNoData = 40056;
constexpr int kIdDataMoved = 40057;
constexpr int kIdConfirmTransfer = 40505;
}  // namespace

StatusCode TFmMain::SetBaudRate(int baud) {
  if (Env->ComPort == nullptr) return kStatusUnspecified;
  TCommConfig config{};
  if (StatusCode st = Env->ComPort->ReadCommConfig(Env->MoxConfigPath.c_str(), &config); st != kStatusOk) return st;
  config.pcpsBaud = baud;
  StatusCode status = Env->ComPort->WriteCommConfig(Env->MoxConfigPath.c_str(), &config);
  if (status == kStatusOk && Env->PortSupervisor != nullptr) {
    // Opened again, so that the port runs at the new rate.
    Env->PortSupervisor->SetOpen(false);
    Env->PortSupervisor->SetOpen(true);
  }
  return status;
}

std::string TFmMain::BaudSearchBackupPath() const {
  // The file's own extension gives way to ".bak": a dot in a folder name is no extension, and a
  // file that is itself a ".bak" keeps its name whole.
  std::string backup = std::filesystem::path(Env->MoxConfigPath).replace_extension(".bak").string();
  if (backup == Env->MoxConfigPath) backup += ".bak";
  return backup;
}

bool TFmMain::PutBaudSearchBackupBack() {
  if (Env->MoxConfigPath.empty()) return true;
  const std::string backup = BaudSearchBackupPath();
  // Only a search makes the backup, from the operator's file, before it writes a rate: one left
  // standing is that file, and what stands in its place holds a rate the search was trying.
  if (!platform::FileExists(backup)) return true;
  return platform::RenameReplacingDurably(backup, platform::ResolveLinks(Env->MoxConfigPath)) == 0;
}

StatusCode TFmMain::SearchBaudRate(int& baud, int maximum) {
  // A backup that cannot be put back would be replaced by this search's own: no rate is written.
  const bool mayWriteRates = PutBaudSearchBackupBack();
  // A file that cannot be read is not searched: a rate written into it could not be taken back.
  std::string before;
  if (platform::ReadWholeFile(Env->MoxConfigPath, before) != 0) return kCfgFileNotAccessible;
  // The operator's rate first, as the file gives it: the port opened again runs at it.
  TCommConfig config{};
  const int fileRate = Env->ComPort != nullptr &&
                               Env->ComPort->ReadCommConfig(Env->MoxConfigPath.c_str(), &config) == kStatusOk
                           ? config.pcpsBaud
                           : 0;
  StatusCode status = kStatusUnspecified;
  if (fileRate > 0 && Env->ComPort != nullptr) {
    ProcessMessages();
    if (Env->PortSupervisor != nullptr) {
      Env->PortSupervisor->SetOpen(false);
      Env->PortSupervisor->SetOpen(true);
    }
    status = Env->ComPort->Probe(Env->Station);
    if (status == kStatusOk) {
      baud = fileRate;
      return status;
    }
  }
  // The backup is the operator's file for the next start should this search be cut short; it is
  // written whole or not at all, and without it no rate goes into the file.
  const std::string backup = BaudSearchBackupPath();
  if (!mayWriteRates || platform::WriteFileAtomically(backup, before) != 0) return status;
  int rate = baud;
  for (; rate <= maximum; rate *= 2) {
    if (rate == fileRate) continue;
    ProcessMessages();
    status = SetBaudRate(rate);
    if (status == kStatusOk) platform::FaultPoint("baud-written");
    if (status == kStatusOk && Env->ComPort != nullptr) status = Env->ComPort->Probe(Env->Station);
    if (status == kStatusOk) {
      baud = rate;
      break;
    }
  }
  // No rate answered: the backup back in the file's place in one step, which takes no room on a
  // full disk; one that stays is put back by the next search or start. No write of the search is
  // left on the port's worker: one given up before its turn never runs, one under way was waited
  // for.
  if (rate > maximum) PutBaudSearchBackupBack();
  else platform::DeleteFile(backup);
  return status;
}

bool TFmMain::HasPendingData() const { return Cycle != nullptr && extractor::HasPendingData(Cycle->DataFolder()); }

StatusCode TFmMain::MoveDataToTransfer() {
  if (Cycle == nullptr) return kStatusOk;
  return extractor::MoveDataToTransfer(Cycle->DataFolder(), Env->ViewerDir, boxes_, HandOverMode::Ask, nullptr,
                                       Cycle->CsvCopies());
}

StatusCode TFmMain::ExportCsv(const std::string& dataFile, const std::string& csvFile, const std::string& separator) {
  return extractor::ExportCsv(dataFile, csvFile, separator, boxes_);
}

void TFmMain::acMoveDataExecute() {
  TModalCloseGate::Scope modal(*ModalGate);
  StatusCode status = kStatusOk;
  if (!platform::DirectoryExists(Env->ViewerDir)) status = kIdNoTransferFolder;
  else if (Cycle == nullptr || !platform::DirectoryExists(Cycle->DataFolder())) status = kIdNoDataFolder;
  else if (!platform::DirectoryExists(Cycle->ProcessedFolder())) status = kIdNoProcessedFolder;
  else if (!HasPendingData()) status = kIdNoData;
  else if (ShowMessageId(kIdConfirmTransfer) == mrYes) {
    MoveDataToTransfer();
    status = kIdDataMoved;
  }
  ShowMessageId(status);
}

void TFmMain::ToolButton5Click() {
  TModalCloseGate::Scope modal(*ModalGate);
  QFileDialog dialog(this);
  dialog.setDefaultSuffix(QStringLiteral("dat"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string file = dialog.selectedFiles().front().toStdString();
  if (ExportCsv(file, CsvCopyPath(file), "; ") == kStatusOk) ShowMessageId(kStatusOk);
}

}  // namespace extractor
