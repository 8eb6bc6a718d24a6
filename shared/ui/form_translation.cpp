/*
 * Walks a form's object tree and replaces design-time texts with catalog texts of the current
 * language. TranslateComponentTree calls TranslateComponent on each object before its children. A
 * component with a tag up to 10000 is skipped, and a tag with no catalog entry is a failure. Any
 * other widget goes to TranslateWidget, which picks the text setter by widget kind; each kind
 * reads its caption at the tag and its items, sections or hint at the ids that follow. An empty
 * catalog text never overwrites what a component already shows.
 */
#include "shared/ui/form_translation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/caption_panel.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/header_control.h"
#include "shared/ui/radio_group.h"
#include "shared/ui/speed_button.h"
#include "shared/ui/static_text.h"
#include "shared/ui/status_bar.h"

namespace {

// Tags below this, the unset 0 among them, leave the component with its design-time texts.
constexpr int kFirstTranslatedTag = 10001;

// The localised text of an id in the current language (the not-found text for no entry).
QString Text(int id) { return QString::fromStdString(MessageText(id)); }

// A text replaces a design-time one only when it says something.
template <class Assign>
void AssignText(const QString& text, Assign assign) {
  if (!text.isEmpty()) assign(text);
}

// Only a component that was given a hint at design time gets a translated one.
void TranslateHint(QObject* component, int id) {
  if (ComponentHint(component).isEmpty()) return;
  AssignText(Text(id), [component](const QString& hint) { SetComponentHint(component, hint); });
}

// The tab widget showing `page` as one of its tabs, or null.
QTabWidget* TabWidgetOf(QWidget* page) {
  // A QTabWidget holds its pages in an inner QStackedWidget, so a tab page's parent is that stack
  // and the stack's parent is the tab widget; indexOf confirms the page really is one of its tabs.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  return tabs != nullptr && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

void TranslateCombo(QComboBox* combo, int tag) {
  // New item texts are no change of the user's choice: no change signals, and the edit field
  // of an editable combo keeps what it shows.
  const QSignalBlocker quiet(combo);
  const bool keepEdit = combo->isEditable();
  const QString edit = keepEdit ? combo->currentText() : QString();
  // Items take the ids from the tag up and the hint the id after them: three items at tag 20000
  // take 20000 to 20002, and the hint takes 20003.
  const int count = combo->count();
  for (int i = 0; i < count; ++i)
    AssignText(Text(tag + i), [combo, i](const QString& item) { combo->setItemText(i, item); });
  // Renaming the current item can change the shown text, so the saved edit text is put back.
  if (keepEdit && combo->currentText() != edit) combo->setEditText(edit);
  TranslateHint(combo, tag + count);
}

// The caption sits at the tag itself, so the items start one id later: two items at tag 20000 take
// 20001 and 20002, and the hint takes 20003.
void TranslateRadioGroup(RadioGroup* group, int tag, const QString& caption) {
  AssignText(caption, [group](const QString& s) { group->setTitle(s); });
  const int count = group->ItemCount();
  for (int i = 0; i < count; ++i)
    AssignText(Text(tag + 1 + i), [group, i](const QString& item) { group->SetItemText(i, item); });
  TranslateHint(group, tag + 1 + count);
}

// Header sections and status panels: all or nothing, decided by the first text alone.
template <class SetText>
void TranslateRun(int tag, int count, const QString& first, SetText setText) {
  // Once the first text is non-empty, every id of the run is assigned, empty ones included.
  if (first.isEmpty()) return;
  for (int i = 0; i < count; ++i) setText(i, Text(tag + i));
}

void TranslateWidget(QWidget* w, int tag, const QString& s) {
  // qobject_cast also matches subclasses, so a widget takes the first branch it fits and the order
  // of these tests decides its handling.
  if (auto* staticText = qobject_cast<StaticText*>(w)) {
    AssignText(s, [staticText](const QString& t) { staticText->setText(t); });
    // Static text keeps its hint one id after the caption, as speed buttons do below.
    TranslateHint(w, tag + 1);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    AssignText(s, [label](const QString& t) { label->setText(t); });
    TranslateHint(w, tag);
  } else if (auto* menu = qobject_cast<QMenu*>(w)) {
    AssignText(s, [menu](const QString& t) { menu->setTitle(t); });
    TranslateHint(w, tag);
  } else if (auto* lineEdit = qobject_cast<QLineEdit*>(w)) {
    AssignText(s, [lineEdit](const QString& t) { lineEdit->setText(t); });
    TranslateHint(w, tag);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    AssignText(s, [plain](const QString& t) { plain->setPlainText(t); });
    TranslateHint(w, tag);
  } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
    AssignText(s, [rich](const QString& t) { rich->setPlainText(t); });
    TranslateHint(w, tag);
  } else if (auto* speed = qobject_cast<SpeedButton*>(w)) {
    AssignText(s, [speed](const QString& t) { speed->setText(t); });
    TranslateHint(w, tag + 1);
  } else if (qobject_cast<QPushButton*>(w) != nullptr || qobject_cast<QToolButton*>(w) != nullptr ||
             qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr) {
    // All four kinds derive from QAbstractButton, which carries setText.
    auto* button = static_cast<QAbstractButton*>(w);
    AssignText(s, [button](const QString& t) { button->setText(t); });
    TranslateHint(w, tag);
  } else if (qobject_cast<QTableWidget*>(w) != nullptr) {
    TranslateHint(w, tag);  // a grid has no caption of its own
  } else if (auto* panel = qobject_cast<CaptionPanel*>(w)) {
    AssignText(s, [panel](const QString& t) { panel->SetCaption(t); });
    TranslateHint(w, tag);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // A combo's items begin at the tag itself, so the caption text `s` goes unused.
    TranslateCombo(combo, tag);
  } else if (auto* group = qobject_cast<RadioGroup*>(w)) {
    TranslateRadioGroup(group, tag, s);
  } else if (auto* header = qobject_cast<HeaderControl*>(w)) {
    TranslateRun(tag, header->SectionCount(), s,
                 [header](int i, const QString& t) { header->SetSectionText(i, t); });
    // The hint follows the run: five sections at tag 20000 put the hint at 20005.
    TranslateHint(w, tag + header->SectionCount());
  } else if (auto* bar = qobject_cast<StatusBar*>(w)) {
    TranslateRun(tag, bar->PanelCount(), s, [bar](int i, const QString& t) { bar->SetPanelText(i, t); });
    TranslateHint(w, tag + bar->PanelCount());
  } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
    AssignText(s, [box](const QString& t) { box->setTitle(t); });
    TranslateHint(w, tag);
  } else if (QTabWidget* tabs = TabWidgetOf(w)) {
    // The tab index is looked up only when the text is set.
    AssignText(s, [tabs, w](const QString& t) { tabs->setTabText(tabs->indexOf(w), t); });
    TranslateHint(w, tag);
  } else if (w->isWindow()) {
    AssignText(s, [w](const QString& t) { w->setWindowTitle(t); });
    TranslateHint(w, tag);
  }
}

}  // namespace

StatusCode TranslateComponent(QObject* component) {
  const int tag = ComponentTag(component);
  if (tag < kFirstTranslatedTag) return kStatusOk;
  // Returned to the tree walk, which then stops.
  if (!LookupCatalogEntry(tag)) return kStringNotDefined;
  const QString s = Text(tag);
  // An object that is neither a widget nor an action passes with no change.
  if (auto* widget = qobject_cast<QWidget*>(component)) {
    TranslateWidget(widget, tag, s);
  } else if (auto* action = qobject_cast<QAction*>(component)) {
    // Menu items and actions alike.
    AssignText(s, [action](const QString& t) { action->setText(t); });
    TranslateHint(action, tag);
  }
  return kStatusOk;
}

StatusCode TranslateComponentTree(QObject* component) {
  StatusCode result = TranslateComponent(component);
  // The child list is copied before the walk starts.
  const QObjectList children = component->children();
  for (QObject* child : children) {
    // Checked before each child, so a failure in the component itself skips all of its children.
    if (result != kStatusOk) break;
    result = TranslateComponentTree(child);
  }
  return result;
}

StatusCode TranslateForm(QObject* form) {
  const StatusCode result = TranslateComponentTree(form);
  // The failure status is shown as its catalog message once, for the whole form.
  if (result != kStatusOk) ShowMessageId(result);
  return result;
}
