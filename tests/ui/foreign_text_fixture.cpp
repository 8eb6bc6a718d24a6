/*
 * Collects the caption texts of a widget tree and picks out those written in another language than
 * a catalog slot, for translation tests. FormCaptions gathers texts from the form, its descendants
 * and its actions by widget kind. ForeignCaptions strips accelerator marks from each caption, then
 * tests it by its letters and by matching other slots' parts of the catalog's entries.
 */
#include "tests/ui/foreign_text_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>
#include <string>

#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/caption_panel.h"
#include "shared/ui/header_control.h"
#include "shared/ui/radio_group.h"
#include "shared/ui/status_bar.h"

namespace {

void AddCaption(QStringList& captions, const QString& text) {
  // Blank or whitespace-only texts are skipped, so an empty caption is never reported.
  if (!text.trimmed().isEmpty()) captions << text;
}

void AddWidgetCaptions(QStringList& captions, QWidget* w) {
  // The kind checks are not exclusive: a widget matching several kinds contributes each matching
  // text.
  if (w->isWindow()) AddCaption(captions, w->windowTitle());
  AddCaption(captions, w->toolTip());
  AddCaption(captions, w->statusTip());
  if (auto* label = qobject_cast<QLabel*>(w)) AddCaption(captions, label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) AddCaption(captions, button->text());
  if (auto* box = qobject_cast<QGroupBox*>(w)) AddCaption(captions, box->title());
  if (auto* menu = qobject_cast<QMenu*>(w)) AddCaption(captions, menu->title());
  if (auto* panel = qobject_cast<CaptionPanel*>(w)) AddCaption(captions, panel->Caption());
  if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    for (int i = 0; i < tabs->count(); ++i) AddCaption(captions, tabs->tabText(i));
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < combo->count(); ++i) AddCaption(captions, combo->itemText(i));
  }
  if (auto* group = qobject_cast<RadioGroup*>(w)) {
    AddCaption(captions, group->title());
    for (int i = 0; i < group->ItemCount(); ++i) AddCaption(captions, group->ItemText(i));
  }
  if (auto* header = qobject_cast<HeaderControl*>(w)) {
    for (int i = 0; i < header->SectionCount(); ++i) AddCaption(captions, header->SectionText(i));
  }
  if (auto* bar = qobject_cast<StatusBar*>(w)) {
    for (int i = 0; i < bar->PanelCount(); ++i) AddCaption(captions, bar->PanelText(i));
  }
}

// A caption as it reads, without the accelerator marks.
QString Plain(const QString& text) {
  QString plain = text;
  // Removes every ampersand, so &Ok reads Ok.
  plain.remove(QLatin1Char('&'));
  return plain.trimmed();
}

QString Part(const char* raw, int slot) {
  std::string text = raw;
  int kind = 0;
  // kind is passed only because SelectLanguagePart takes it; its value is ignored.
  return Plain(QString::fromStdString(SelectLanguagePart(text, slot, kind)));
}

bool WrittenOnlyInPortuguese(QChar c) { return QStringLiteral("ãõçâêôàÃÕÇÂÊÔÀ").contains(c); }

bool HasLetterOf(const QString& text, bool (*foreign)(QChar)) {
  for (QChar c : text)
    if (foreign(c)) return true;
  return false;
}

}  // namespace

QStringList FormCaptions(QWidget* form) {
  QStringList captions;
  AddWidgetCaptions(captions, form);
  // findChildren searches recursively, so nested widgets are covered; actions are gathered apart
  // because they are not widgets.
  for (QWidget* w : form->findChildren<QWidget*>()) AddWidgetCaptions(captions, w);
  for (QAction* action : form->findChildren<QAction*>()) {
    if (action->isSeparator()) continue;
    AddCaption(captions, action->text());
    AddCaption(captions, action->toolTip());
    AddCaption(captions, action->statusTip());
  }
  return captions;
}

std::vector<std::string> ForeignCaptions(QWidget* form, const CatalogTable& catalog, int slot) {
  std::vector<std::string> foreign;
  for (const QString& caption : FormCaptions(form)) {
    const QString shown = Plain(caption);
    // Slot 1 flags any letter above ASCII, slot 2 a letter from the Portuguese-only set; other
    // slots rely on the catalog alone.
    bool isForeign = (slot == 1 && HasLetterOf(shown, [](QChar c) { return c.unicode() > 0x7F && c.isLetter(); })) ||
                     (slot == 2 && HasLetterOf(shown, WrittenOnlyInPortuguese));
    // Stops at the first hit; an entry is skipped when its own part is empty or equals the
    // caption, so a text two languages share is not flagged by that entry.
    for (std::size_t e = 0; e < catalog.count && !isForeign; ++e) {
      const QString own = Part(catalog.entries[e].text, slot);
      if (own.isEmpty() || own == shown) continue;
      // Slots 0 to 2: the caption is foreign when another slot's part of the same entry equals it.
      for (int other = 0; other < 3 && !isForeign; ++other)
        isForeign = other != slot && Part(catalog.entries[e].text, other) == shown;
    }
    if (isForeign) foreign.push_back(caption.toStdString());
  }
  return foreign;
}
