// K7T_Viewer: turns each data file of its collect folder into a spreadsheet report.
#include <QApplication>
#include <QSessionManager>
#include <exception>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/termination.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/program_instance.h"
#include "shared/program_language.h"
#include "shared/ui/about_panel.h"
#include "shared/ui/frame_actions.h"
#include "shared/ui/frame_application.h"
#include "viewer/core/glob_env.h"
#include "viewer/forms/main_form.h"
#include "viewer/forms/splash.h"

namespace {

bool PreStartHook() { return false; }

constexpr int kIdAppTitle = 63012;
constexpr int kIdSplashFile = 63003;
constexpr int kSplashMs = 3000;

}  // namespace

int main(int argc, char** argv) {
  if (PreStartHook()) return 0;
  // The application object gets the program name only, so that no argument of ours is ever
  // taken for one of the toolkit's options.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int toolkitArgc = 1;
  FrameApplication app(toolkitArgc, argv);
  // The window may be hidden all the time (service mode): only the program decides to end.
  QApplication::setQuitOnLastWindowClosed(false);
  platform::InstallQtMessageBox();
  InstallMessageCatalog(ViewerCatalog());
  viewer::TGlobEnv* env = viewer::GlobEnv();
  const LanguageChoice language = SelectProgramLanguage();
  env->LangId = language.langId;
  env->LangSlot = language.slot;
  platform::SetApplicationTitle(MessageText(kIdAppTitle));
  InstallAboutBox(ShowAboutPanel);
  // One copy per program folder: a second one would take the same data files and reports.
  platform::FileLock programLock;
  if (!TakeProgramFolderLock(programLock, platform::ProgramFolder(), viewer::TFmMain::kProgramName)) return 1;

  int result = 0;
  try {
    viewer::ShowSplash(platform::ProgramFolder() + MessageText(kIdSplashFile));
    viewer::TFmMain form(arguments);
    viewer::CloseSplash(kSplashMs);
    if (form.StartStatus != kStatusOk) return 1;
    // A termination signal and the end of the session close the program as Close
    // Application does.
    platform::OnTerminationRequest(&form, [&form] { form.AcEndExecute(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.AcEndExecute(); });
    result = QApplication::exec();
  } catch (const std::exception& e) {
    // Mostly a start that failed: said without waiting for an answer.
    SayAtStart(e.what());
    result = 1;
  }
  return result;
}
