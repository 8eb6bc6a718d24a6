/*
 * Builds the shared actions, menus and tool bar of a main form. MakeFrameActions must run first,
 * because the File, Help and tray fillers and BuildFrameMenus work from its pointers. The same
 * action objects are added to several menus, so About and Close Application appear in both the
 * menu bar and the tray menu yet fire one handler. Every action and menu gets a Qt parent, so the
 * object tree owns and deletes them.
 */
#include "shared/ui/frame_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "shared/ui/component_tag.h"

// The action list passed in becomes the action's parent and owner, the name becomes its object
// name, and the tag is attached through SetComponentTag.
QAction* MakeFrameAction(QObject* actionList, const char* name, int tag, const char* caption) {
  auto* action = new QAction(QString::fromUtf8(caption), actionList);
  action->setObjectName(QString::fromLatin1(name));
  SetComponentTag(action, tag);
  return action;
}

// The menu is parented to the bar and appended at its right end, so the order of the calls sets
// the order of the menu bar.
QMenu* AddFrameMenu(QMenuBar* bar, const char* name, int tag, const char* caption) {
  auto* menu = new QMenu(QString::fromUtf8(caption), bar);
  menu->setObjectName(QString::fromLatin1(name));
  SetComponentTag(menu, tag);
  bar->addMenu(menu);
  return menu;
}

FrameActions MakeFrameActions(QObject* list) {
  FrameActions a;
  a.AcNew = MakeFrameAction(list, "AcNew", 45025, "Novo..");
  a.AcOpen = MakeFrameAction(list, "AcOpen", 45026, "Abrir...");
  a.AcSave = MakeFrameAction(list, "AcSave", 45027, "Salvar...");
  a.AcSaveAs = MakeFrameAction(list, "AcSaveAs", 45028, "Salvar como...");
  a.AcPreview = MakeFrameAction(list, "AcPreview", 45029, "Visualizar impressão");
  a.AcPrint = MakeFrameAction(list, "AcPrint", 45030, "Imprimir");
  a.AcPrintConfig = MakeFrameAction(list, "AcPrintConfig", 45031, "Configuração de impressão");
  a.AcPrintSetup = MakeFrameAction(list, "AcPrintSetup", 45032, "Configurar impressora");
  a.AcEnd = MakeFrameAction(list, "AcEnd", 45033, "Encerrar aplicação");
  a.AcHelp = MakeFrameAction(list, "AcHelp", 45050, "Ajuda");
  a.AcInfo = MakeFrameAction(list, "AcInfo", 45051, "Sobre");
  a.AcZorvWeb = MakeFrameAction(list, "AcZorvWeb", 45052, "www");
  a.AcMail = MakeFrameAction(list, "AcMail", 45053, "Contato");
  a.AcRestoreApp = MakeFrameAction(list, "AcRestoreApp", 45054, "Mostrar aplicação");

  // Only these five actions get shortcuts; the others are reached through their menus.
  a.AcNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  a.AcOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  a.AcSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  a.AcPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  a.AcHelp->setShortcut(QKeySequence(Qt::Key_F1));
  return a;
}

QAction* FillFileMenu(QMenu* file, const FrameActions& a) {
  file->addActions({a.AcNew, a.AcOpen, a.AcSave, a.AcSaveAs});
  // This separator starts hidden and carries an object name, so it can be found by that name and
  // shown later.
  QAction* printSeparator = file->addSeparator();
  printSeparator->setObjectName(QStringLiteral("MNPrintSeparator"));
  printSeparator->setVisible(false);
  file->addActions({a.AcPreview, a.AcPrint, a.AcPrintConfig, a.AcPrintSetup});
  QAction* endSeparator = file->addSeparator();
  endSeparator->setObjectName(QStringLiteral("EndSeparator"));
  file->addAction(a.AcEnd);
  return endSeparator;
}

void FillHelpMenu(QMenu* help, const FrameActions& a) {
  help->addAction(a.AcHelp);
  help->addSeparator()->setObjectName(QStringLiteral("N1"));
  help->addAction(a.AcInfo);
  help->addSeparator()->setObjectName(QStringLiteral("N2"));
  help->addActions({a.AcZorvWeb, a.AcMail});
}

void FillTrayMenu(QMenu* tray, const FrameActions& a) {
  tray->addActions({a.AcInfo, a.AcRestoreApp});
  tray->addSeparator()->setObjectName(QStringLiteral("N3"));
  tray->addAction(a.AcEnd);
}

void BuildFrameMenus(QMainWindow* form, const FrameActions& actions, const QList<QAction*>& tools,
                     FrameMenus& menus) {
  QMenuBar* bar = form->menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  menus.MNFile = AddFrameMenu(bar, "MNFile", 45020, "Arquivo");
  menus.Ferramentas1 = AddFrameMenu(bar, "Ferramentas1", 45021, "Ferramentas");
  menus.Help1 = AddFrameMenu(bar, "Help1", 45022, "Ajuda");
  menus.EndSeparator = FillFileMenu(menus.MNFile, actions);
  // The tools list is added as given, after File exists and before Help is filled, so the form's
  // own tools sit in the middle menu.
  menus.Ferramentas1->addActions(tools);
  FillHelpMenu(menus.Help1, actions);

  // Parented to the form so it is deleted with it, though no menu bar holds it.
  menus.pmTrayIcon = new QMenu(form);
  menus.pmTrayIcon->setObjectName(QStringLiteral("pmTrayIcon"));
  FillTrayMenu(menus.pmTrayIcon, actions);
}

QToolBar* AddFrameToolBar(QMainWindow* form) {
  auto* toolBar = new QToolBar(form);
  toolBar->setObjectName(QStringLiteral("ToolBar1"));
  toolBar->setMovable(false);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolBar->setVisible(false);
  // Added to the top area here while hidden, so showing it later needs only setVisible.
  form->addToolBar(Qt::TopToolBarArea, toolBar);
  return toolBar;
}
