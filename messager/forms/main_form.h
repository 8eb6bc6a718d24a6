#pragma once
#include <QWidget>
#include <string>
#include <vector>

#include "messager/core/glob_env.h"

class CaptionPanel;
class QPlainTextEdit;
class QPushButton;
class StatusBar;

namespace messager {

// The message window: a stay-on-top tool window with the message in a read-only memo and a
// footer with the maker, the version and a close button. It reads the command line while it is
// created; a command line without a message hides the window and asks the program to end.
class TFmMain : public QWidget {
  Q_OBJECT
 public:
  // `arguments` is the program's whole argument vector, the program first.
  explicit TFmMain(std::vector<std::string> arguments, QWidget* parent = nullptr);

  // Set when the form asked the program to end (no message to show).
  bool Terminating() const { return terminating_; }

  QPlainTextEdit* Memo1;
  CaptionPanel* Panel1;
  StatusBar* SbFooter;
  QPushButton* btClose;

 signals:
  // The window was closed: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void LoadApplicationIcon();
  void ShowCommandLineMessage();
  void HideAndTerminate();
  void btCloseClick();

  TGlobEnv* Env;
  std::vector<std::string> arguments_;
  bool terminating_ = false;
};

}  // namespace messager
