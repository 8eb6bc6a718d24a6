/*
 * Mirrors a RecentFiles list as menu actions: a separator plus one action per slot, all inserted
 * before `before` and created hidden. RefreshMenu shows and captions an action only while its
 * entry is non-empty, and AddFile updates the list and then refreshes. A click copies the entry
 * into clickBuffer_ and posts MSG_OPEN_FILE with that buffer's address. The destructor saves the
 * list.
 */
#include "viewer/forms/recent_files_menu.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QWidget>
#include <algorithm>

#include "platform/qt/form_message.h"
#include "shared/frame_messages.h"

namespace viewer {

namespace {
constexpr int kCaptionWidth = 200;  // pixels
}

TFNameList::TFNameList(const std::string& settingsPath, int count, QMenu* parentItem, QAction* before,
                       const QIcon& image, QWidget* form)
    : list_(settingsPath, count), parentItem_(parentItem), form_(form) {
  separator_ = new QAction(parentItem);
  separator_->setSeparator(true);
  parentItem->insertAction(before, separator_);
  for (int i = 0; i < list_.Count(); ++i) {
    auto* item = new QAction(parentItem);
    item->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
    item->setIcon(image);
    item->setVisible(false);
    // The lambda passes its own action, so OnItemClick can find the slot by position in items_.
    connect(item, &QAction::triggered, this, [this, item] { OnItemClick(item); });
    parentItem->insertAction(before, item);
    items_.push_back(item);
  }
  RefreshMenu();
}

TFNameList::~TFNameList() { list_.Save(); }

void TFNameList::AddFile(const std::string& path) {
  list_.AddFile(path);
  RefreshMenu();
}

void TFNameList::RefreshMenu() {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    QAction* item = items_[static_cast<std::size_t>(i)];
    const bool used = !list_.Entries()[static_cast<std::size_t>(i)].empty();
    item->setText(used ? ItemCaption(i) : QString());
    item->setVisible(used);
  }
}

QString TFNameList::ItemCaption(int index) const {
  const QString caption =
      QString::fromStdString(RecentFiles::ItemCaption(list_.Entries()[static_cast<std::size_t>(index)]));
  // form_ is a QPointer; once the form is gone, the default font measures the caption.
  const QFontMetrics metrics(form_ != nullptr ? form_->font() : QFont());
  return metrics.elidedText(caption, Qt::ElideMiddle, kCaptionWidth);
}

void TFNameList::OnItemClick(QAction* item) {
  const auto it = std::find(items_.begin(), items_.end(), item);
  // Clicks on an unknown action, or after the form is destroyed, are ignored.
  if (it == items_.end() || form_ == nullptr) return;
  // The message is posted, not sent, so the path is kept in a member. The posted address stays
  // valid after this returns and until the next click.
  clickBuffer_ = list_.Entries()[static_cast<std::size_t>(it - items_.begin())];
  if (clickBuffer_.empty()) return;
  platform::PostFormMessage(form_, MSG_OPEN_FILE, 0, reinterpret_cast<std::intptr_t>(clickBuffer_.c_str()));
}

}  // namespace viewer
