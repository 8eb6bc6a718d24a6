#pragma once
#include <QAction>

#include <QList>

class QMainWindow;
class QMenu;
class QMenuBar;
class QObject;
class QToolBar;

// The actions and menus that the extractor's and the viewer's main forms share: the File
// menu's items, the Help menu, and the notification-area menu. Each action carries its
// catalog tag and its Portuguese design caption; form translation replaces the caption.

// An action of a form's action list.
QAction* MakeFrameAction(QObject* actionList, const char* name, int tag, const char* caption);
// A menu of the form's menu bar.
QMenu* AddFrameMenu(QMenuBar* bar, const char* name, int tag, const char* caption);

// Both main forms derive from it, so the actions are the forms' own members.
struct FrameActions {
  QAction* AcNew = nullptr;          // 45025, Ctrl+N
  QAction* AcOpen = nullptr;         // 45026, Ctrl+O
  QAction* AcSave = nullptr;         // 45027, Ctrl+S
  QAction* AcSaveAs = nullptr;       // 45028
  QAction* AcPreview = nullptr;      // 45029
  QAction* AcPrint = nullptr;        // 45030, Ctrl+P
  QAction* AcPrintConfig = nullptr;  // 45031
  QAction* AcPrintSetup = nullptr;   // 45032
  QAction* AcEnd = nullptr;          // 45033
  QAction* AcHelp = nullptr;         // 45050, F1
  QAction* AcInfo = nullptr;         // 45051
  QAction* AcZorvWeb = nullptr;      // 45052
  QAction* AcMail = nullptr;         // 45053
  QAction* AcRestoreApp = nullptr;   // 45054
};

// Makes the shared actions in the form's action list.
FrameActions MakeFrameActions(QObject* actionList);

// Connects each shared action to the form's handler of the same name (AcNewExecute, ...).
template <class Form>
void ConnectFrameActions(const FrameActions& actions, Form* form) {
  QObject::connect(actions.AcNew, &QAction::triggered, form, &Form::AcNewExecute);
  QObject::connect(actions.AcOpen, &QAction::triggered, form, &Form::AcOpenExecute);
  QObject::connect(actions.AcSave, &QAction::triggered, form, &Form::AcSaveExecute);
  QObject::connect(actions.AcSaveAs, &QAction::triggered, form, &Form::AcSaveAsExecute);
  QObject::connect(actions.AcPreview, &QAction::triggered, form, &Form::AcPreviewExecute);
  QObject::connect(actions.AcPrint, &QAction::triggered, form, &Form::AcPrintExecute);
  QObject::connect(actions.AcPrintConfig, &QAction::triggered, form, &Form::AcPrintConfigExecute);
  QObject::connect(actions.AcPrintSetup, &QAction::triggered, form, &Form::AcPrintSetupExecute);
  QObject::connect(actions.AcEnd, &QAction::triggered, form, &Form::AcEndExecute);
  QObject::connect(actions.AcHelp, &QAction::triggered, form, &Form::AcHelpExecute);
  QObject::connect(actions.AcInfo, &QAction::triggered, form, &Form::AcInfoExecute);
  QObject::connect(actions.AcZorvWeb, &QAction::triggered, form, &Form::AcZorvWebExecute);
  QObject::connect(actions.AcMail, &QAction::triggered, form, &Form::AcMailExecute);
  QObject::connect(actions.AcRestoreApp, &QAction::triggered, form, &Form::AcRestoreAppExecute);
}

// File: New, Open, Save, Save as, the print separator ("MNPrintSeparator", hidden), the four
// print actions, "EndSeparator", Close Application. Returns EndSeparator.
QAction* FillFileMenu(QMenu* file, const FrameActions& actions);
// Help: Help, "N1", About, "N2", web, mail.
void FillHelpMenu(QMenu* help, const FrameActions& actions);
// The notification-area menu: About, Show Application, "N3", Close Application.
void FillTrayMenu(QMenu* tray, const FrameActions& actions);

// The menus both main forms have, a base of both like FrameActions: the menu bar's File, Tools
// and Help menus and the notification-area menu (attached to nothing until a tray icon takes it).
struct FrameMenus {
  QMenu* MNFile = nullptr;        // 45020
  QMenu* Ferramentas1 = nullptr;  // 45021, the form's own tools
  QMenu* Help1 = nullptr;         // 45022
  QMenu* pmTrayIcon = nullptr;
  QAction* EndSeparator = nullptr;  // before Close Application in File
};

// Builds the form's menu bar and tray menu into `menus`, with `tools` in the Tools menu.
void BuildFrameMenus(QMainWindow* form, const FrameActions& actions, const QList<QAction*>& tools,
                     FrameMenus& menus);
// The form's tool bar: at the top, fixed, text under the icons, hidden until the form shows it.
QToolBar* AddFrameToolBar(QMainWindow* form);
