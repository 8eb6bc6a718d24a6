// K7TMessager: shows the message of its command line in a small stay-on-top window.
#include <QApplication>
#include <string>
#include <vector>

#include "messager/forms/main_form.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_box.h"
#include "resources/catalogs.h"
#include "shared/message_catalog.h"

namespace {
bool PreStartHook() { return false; }
}  // namespace

int main(int argc, char** argv) {
  if (PreStartHook()) return 0;
  // Taken before the application object sees them: it would take a message such as "-style x"
  // for one of its own options.
  const std::vector<std::string> arguments(argv, argv + argc);
  QApplication app(argc, argv);
  InstallMessageCatalog(MessagerCatalog());
  platform::InstallQtMessageBox();
  platform::SetApplicationTitle("K7TMessager");

  TFmMain form(arguments);
  if (form.Terminating()) return 0;
  QObject::connect(&form, &TFmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  form.show();
  return app.exec();
}
