#pragma once
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "viewer/core/recent_files.h"

class QAction;
class QMenu;
class QWidget;

namespace viewer {

// The recent settings files in the File menu: a separator and one item per entry of the list,
// inserted before `before`; an item is shown only while its entry is set. A click hands the
// entry's path to `form` as MSG_OPEN_FILE, whose handler loads it and then calls AddFile.
// Deleting the list writes the entries back into the settings file.
class TFNameList : public QObject {
  Q_OBJECT
 public:
  TFNameList(const std::string& settingsPath, int count, QMenu* parentItem, QAction* before, const QIcon& image,
             QWidget* form);
  ~TFNameList() override;

  void AddFile(const std::string& path);
  void RefreshMenu();
  // The entry's caption: its path without the file's extension, shortened in the middle to
  // 200 pixels of the form's font.
  QString ItemCaption(int index) const;
  void OnItemClick(QAction* item);

  const RecentFiles& List() const { return list_; }
  const std::vector<QAction*>& Items() const { return items_; }

 private:
  RecentFiles list_;
  QPointer<QMenu> parentItem_;
  QPointer<QWidget> form_;
  QAction* separator_ = nullptr;
  std::vector<QAction*> items_;
  // The clicked path; MSG_OPEN_FILE carries its address to the form.
  std::string clickBuffer_;
};

}  // namespace viewer
