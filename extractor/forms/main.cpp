// K7T_Extractor: copies the ready FIFOs of a controller station into data files.
#include <QApplication>
#include <exception>
#include <string>
#include <vector>

#include "extractor/core/glob_env.h"
#include "extractor/core/language.h"
#include "extractor/forms/main_form.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/termination.h"
#include "platform/qt/qt_message_box.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/program_instance.h"
#include "shared/ui/about_panel.h"
#include "shared/ui/frame_actions.h"
#include "shared/ui/frame_application.h"

namespace {

constexpr int kIdAppTitle = 63012;

}  // namespace

int main(int argc, char** argv) {
  // The application object gets the program name only, so that no argument of ours is ever
  // taken for one of the toolkit's options.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int toolkitArgc = 1;
  FrameApplication app(toolkitArgc, argv);
  platform::InstallQtMessageBox();
  InstallMessageCatalog(ExtractorCatalog());
  extractor::SelectLanguage(*extractor::GlobEnv());
  platform::SetApplicationTitle(MessageText(kIdAppTitle));
  InstallAboutBox(ShowAboutPanel);
  // One copy per program folder: a second one would open the same port and write the same
  // data files.
  platform::FileLock programLock;
  if (!TakeProgramFolderLock(programLock, platform::ProgramFolder(), "K7T_Extractor")) return 1;

  int result = 0;
  try {
    extractor::TFmMain form(arguments);
    if (form.StartStatus != kStatusOk) return 1;
    // Asked to end from outside (signal, end of the session): the way the window's close goes.
    platform::OnTerminationRequest(&form, [&form] { form.close(); });
    form.show();
    result = QApplication::exec();
  } catch (const std::exception& e) {
    ShowMessageText(e.what());
    result = 1;
  }
  return result;
}
