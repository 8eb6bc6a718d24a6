// K7TMessager: shows the message of its command line in a small stay-on-top window.
#include <QApplication>
#include <exception>
#include <string>
#include <vector>

#include "messager/forms/main_form.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_box.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"

namespace {
bool PreStartHook() { return false; }
}  // namespace

int main(int argc, char** argv) {
  if (PreStartHook()) return 0;
  // The application object gets the program name only: a message such as "-platform x" is
  // text to show, never one of its options.
  const std::vector<std::string> arguments(argv, argv + argc);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  InstallMessageCatalog(MessagerCatalog());
  platform::InstallQtMessageBox();
  platform::SetApplicationTitle("K7TMessager");

  try {
    messager::TFmMain form(arguments);
    if (form.Terminating()) return 0;
    QObject::connect(&form, &messager::TFmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
  } catch (const std::exception& failure) {
    ShowMessageText(std::string("ERW:") + failure.what());
    return 0;
  }
}
