#pragma once

namespace platform {

// Makes platform::MessageBox show real QMessageBox dialogs (programs call this at start).
void InstallQtMessageBox();

}  // namespace platform
