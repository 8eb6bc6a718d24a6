/*
 * Tests the form translation functions on a small fixture catalog. TranslateComponent replaces a
 * tagged widget's caption with the catalog text for the current language. Widgets with several
 * texts (combo items, radio items, status panels, header sections) take a run of consecutive ids
 * from the tag, and the hint takes the id after the run. TranslateComponentTree and TranslateForm
 * walk a form's children, actions and menus; a missing entry stops the walk and raises one message
 * box. Tags of 10000 and below are not looked up.
 */
#include "shared/ui/form_translation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <functional>
#include <memory>

#include "shared/catalog_messages.h"
#include "shared/ui/caption_panel.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/header_control.h"
#include "shared/ui/radio_group.h"
#include "shared/ui/speed_button.h"
#include "shared/ui/static_text.h"
#include "shared/ui/status_bar.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/scripted_message_box.h"

namespace {

// Entries t, t+1, ... read "pt k||en k" so every text names the id it came from.
CatalogFixture MakeCatalog() {
  // The entry at 15425 holds the missing-entry text; its English part is what the walk test
  // expects in the box.
  std::map<int, std::string> texts = {
      {15425, "ERW:Texto não definido no arquivo de recursos||String not defined in resource file"},
      {10000, "INW:dez mil||ten thousand"},
      {10001, "INW:dez mil e um||ten thousand and one"},
      {20500, "||||"},           // every part empty
      {20600, "ERW:só pt"},      // Portuguese only: other languages fall back to it
  };
  // Ids 20001 to 20012 only, so 20013 has no entry for the run test.
  for (int id = 20001; id <= 20012; ++id)
    texts[id] = "INW:pt " + std::to_string(id) + "||en " + std::to_string(id);
  return CatalogFixture(std::move(texts));
}

QString En(int id) { return QStringLiteral("en %1").arg(id); }

class FormTranslationTest : public ::testing::Test {
 protected:
  // Slot 1 picks the part after the double bar, which En builds.
  void SetUp() override { SetMessageLanguage(1); }
  CatalogFixture catalog = MakeCatalog();
  ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(FormTranslationTest, TagAbove10000IsTranslatedAndUpToItIsNot) {
  QLabel kept("design");
  SetComponentTag(&kept, 10000);
  QLabel translated("design");
  SetComponentTag(&translated, 10001);
  QLabel untagged("design");

  // Tag 10000 is kept, 10001 is translated, and no tag means no change; all three return
  // kStatusOk.
  EXPECT_EQ(TranslateComponent(&kept), kStatusOk);
  EXPECT_EQ(TranslateComponent(&translated), kStatusOk);
  EXPECT_EQ(TranslateComponent(&untagged), kStatusOk);
  EXPECT_EQ(kept.text(), "design");
  EXPECT_EQ(translated.text(), "ten thousand and one");
  EXPECT_EQ(untagged.text(), "design");
}

// Each kind of widget: where its caption goes, and from which entry its hint comes.
TEST_F(FormTranslationTest, EachWidgetKindTakesCaptionAndHint) {
  struct Case {
    const char* name;
    std::function<QObject*(QWidget* parent)> make;
    std::function<QString(QObject*)> caption;
    // The hint comes from the tag plus this; static text and speed button take it from the next
    // id, the other kinds from the tag itself.
    int hintOffset;
  };
  QTabWidget* tabs = nullptr;
  const Case cases[] = {
      {"label", [](QWidget* p) { return new QLabel("d", p); },
       [](QObject* o) { return static_cast<QLabel*>(o)->text(); }, 0},
      {"static text", [](QWidget* p) { return new StaticText("d", p); },
       [](QObject* o) { return static_cast<QLabel*>(o)->text(); }, 1},
      {"line edit", [](QWidget* p) { return new QLineEdit("d", p); },
       [](QObject* o) { return static_cast<QLineEdit*>(o)->text(); }, 0},
      {"memo", [](QWidget* p) { return new QPlainTextEdit("d", p); },
       [](QObject* o) { return static_cast<QPlainTextEdit*>(o)->toPlainText(); }, 0},
      {"push button", [](QWidget* p) { return new QPushButton("d", p); },
       [](QObject* o) { return static_cast<QPushButton*>(o)->text(); }, 0},
      {"tool button", [](QWidget* p) { auto* b = new QToolButton(p); b->setText("d"); return b; },
       [](QObject* o) { return static_cast<QToolButton*>(o)->text(); }, 0},
      {"speed button", [](QWidget* p) { auto* b = new SpeedButton(p); b->setText("d"); return b; },
       [](QObject* o) { return static_cast<QToolButton*>(o)->text(); }, 1},
      {"check box", [](QWidget* p) { return new QCheckBox("d", p); },
       [](QObject* o) { return static_cast<QCheckBox*>(o)->text(); }, 0},
      {"caption panel", [](QWidget* p) { auto* w = new CaptionPanel(p); w->SetCaption("d"); return w; },
       [](QObject* o) { return static_cast<CaptionPanel*>(o)->Caption(); }, 0},
      {"group box", [](QWidget* p) { return new QGroupBox("d", p); },
       [](QObject* o) { return static_cast<QGroupBox*>(o)->title(); }, 0},
      {"action", [](QWidget* p) { return new QAction("d", p); },
       [](QObject* o) { return static_cast<QAction*>(o)->text(); }, 0},
      {"menu", [](QWidget* p) { return new QMenu("d", p); },
       [](QObject* o) { return static_cast<QMenu*>(o)->title(); }, 0},
      {"grid (no caption)", [](QWidget* p) { return new QTableWidget(2, 2, p); },
       [](QObject*) { return QStringLiteral("d"); }, 0},
      {"tab page",
       [&tabs](QWidget* p) {
         tabs = new QTabWidget(p);
         auto* page = new QWidget;
         tabs->addTab(page, "d");
         return page;
       },
       [&tabs](QObject*) { return tabs->tabText(0); }, 0},
      {"window", [](QWidget*) { auto* d = new QDialog; d->setWindowTitle("d"); return d; },
       [](QObject* o) { return static_cast<QWidget*>(o)->windowTitle(); }, 0},
  };
  for (const auto& c : cases) {
    for (bool withHint : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withHint ? " with hint" : " without hint"));
      QWidget form;
      QObject* component = c.make(&form);
      // Only a component without a parent, the window, is owned here and deleted after the
      // iteration; the others go with form.
      std::unique_ptr<QObject> topLevel(component->parent() == nullptr ? component : nullptr);
      SetComponentTag(component, 20001);
      if (withHint) SetComponentHint(component, "design hint");

      EXPECT_EQ(TranslateComponent(component), kStatusOk);
      // A grid has no caption, so its text stays d while its hint still translates.
      const QString expectedCaption = std::string(c.name) == "grid (no caption)" ? "d" : En(20001);
      EXPECT_EQ(c.caption(component), expectedCaption);
      // Without a design hint no hint is produced, even though the entry exists.
      EXPECT_EQ(ComponentHint(component), withHint ? En(20001 + c.hintOffset) : QString());
    }
  }
}

TEST_F(FormTranslationTest, HintIsShownAsToolAndStatusTip) {
  QPushButton button("d");
  SetComponentTag(&button, 20001);
  SetComponentHint(&button, "design");
  TranslateComponent(&button);
  EXPECT_EQ(button.toolTip(), En(20001));
  EXPECT_EQ(button.statusTip(), En(20001));

  QAction action("d");
  // An action's hint splits at the bar, the tool tip before it and the status tip after it; this
  // happens on setting, with no tag and no translation.
  SetComponentHint(&action, "curto|longo");
  EXPECT_EQ(action.toolTip(), "curto");
  EXPECT_EQ(action.statusTip(), "longo");
}

TEST_F(FormTranslationTest, ComboItemsAndHintFollowTheTag) {
  QComboBox combo;
  combo.addItems({"a", "b", "c"});
  combo.setCurrentIndex(1);
  SetComponentTag(&combo, 20001);
  SetComponentHint(&combo, "design");
  TranslateComponent(&combo);
  // Item i takes tag+i; the hint takes the id after the last item, 20001+3 = 20004.
  EXPECT_EQ(combo.itemText(0), En(20001));
  EXPECT_EQ(combo.itemText(1), En(20002));
  EXPECT_EQ(combo.itemText(2), En(20003));
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(ComponentHint(&combo), En(20004));
}

TEST_F(FormTranslationTest, EditableComboKeepsItsEditText) {
  QComboBox combo;
  combo.setEditable(true);
  combo.addItems({"a", "b"});
  combo.setCurrentIndex(0);
  combo.setEditText("typed");
  SetComponentTag(&combo, 20001);
  TranslateComponent(&combo);
  EXPECT_EQ(combo.itemText(0), En(20001));
  EXPECT_EQ(combo.currentText(), "typed");
}

TEST_F(FormTranslationTest, RadioGroupTakesCaptionThenItemsThenHint) {
  RadioGroup group("d");
  for (const char* item : {"a", "b", "c"}) group.AddItem(item);
  SetComponentTag(&group, 20001);
  SetComponentHint(&group, "design");
  TranslateComponent(&group);
  // Title at the tag, items at tag+1 to tag+3, hint at tag+4 = 20005.
  EXPECT_EQ(group.title(), En(20001));
  EXPECT_EQ(group.ItemText(0), En(20002));
  EXPECT_EQ(group.ItemText(2), En(20004));
  EXPECT_EQ(ComponentHint(&group), En(20005));
}

TEST_F(FormTranslationTest, StatusPanelsAndHeaderSectionsTranslateAsARun) {
  StatusBar bar;
  for (int i = 0; i < 3; ++i) bar.AddPanel(50);
  bar.SetPanelText(0, "p0");
  SetComponentTag(&bar, 20001);
  SetComponentHint(&bar, "design");
  HeaderControl header;
  header.AddSection("s0", 40);
  header.AddSection("s1", 40);
  SetComponentTag(&header, 20005);

  TranslateComponent(&bar);
  TranslateComponent(&header);
  // Three panels take 20001 to 20003 and the hint 20004; the header starts its own run at 20005.
  EXPECT_EQ(bar.PanelText(0), En(20001));
  EXPECT_EQ(bar.PanelText(1), En(20002));
  EXPECT_EQ(bar.PanelText(2), En(20003));
  EXPECT_EQ(ComponentHint(&bar), En(20004));
  EXPECT_EQ(header.SectionText(0), En(20005));
  EXPECT_EQ(header.SectionText(1), En(20006));
}

TEST_F(FormTranslationTest, RunWhoseFirstEntryIsEmptyLeavesEveryPanel) {
  StatusBar bar;
  bar.AddPanel(50);
  bar.AddPanel(50);
  bar.SetPanelText(0, "p0");
  bar.SetPanelText(1, "p1");
  // 20500 has every part empty, so the whole run is left, including panel 1, whose id 20501 has no
  // entry.
  SetComponentTag(&bar, 20500);
  EXPECT_EQ(TranslateComponent(&bar), kStatusOk);
  EXPECT_EQ(bar.PanelText(0), "p0");
  EXPECT_EQ(bar.PanelText(1), "p1");
}

TEST_F(FormTranslationTest, RunItemsWithoutEntryShowTheNotFoundText) {
  StatusBar bar;
  bar.AddPanel(50);
  bar.AddPanel(50);
  SetComponentTag(&bar, 20012);  // 20013 has no entry
  // A missing id inside a run is not an error: that panel gets the not-found text ending in the
  // id, and the status stays kStatusOk.
  EXPECT_EQ(TranslateComponent(&bar), kStatusOk);
  EXPECT_EQ(bar.PanelText(0), En(20012));
  EXPECT_TRUE(bar.PanelText(1).startsWith("Mensagem especificada não encontrada\n")) << bar.PanelText(1).toStdString();
  EXPECT_TRUE(bar.PanelText(1).endsWith("20013"));
}

TEST_F(FormTranslationTest, EntryWithAllPartsEmptyKeepsTheCaption) {
  // Every language slot keeps the design text for an all-empty entry.
  for (int slot : {0, 1, 2}) {
    SetMessageLanguage(slot);
    QPushButton button("design");
    SetComponentTag(&button, 20500);
    EXPECT_EQ(TranslateComponent(&button), kStatusOk);
    EXPECT_EQ(button.text(), "design") << "slot " << slot;
  }
}

TEST_F(FormTranslationTest, MissingLanguagePartFallsBackToPortuguese) {
  QLabel label("design");
  SetComponentTag(&label, 20600);
  TranslateComponent(&label);
  // Slot 1 has no part in 20600, so the Portuguese text is shown.
  EXPECT_EQ(label.text(), "só pt");
}

TEST_F(FormTranslationTest, WalkCoversChildrenActionsAndMenusInOrder) {
  QWidget form;
  // The form's own tag translates its window title.
  SetComponentTag(&form, 20001);
  auto* bar = new QMenuBar(&form);
  auto* menu = new QMenu("Arquivo", bar);
  SetComponentTag(menu, 20002);
  bar->addMenu(menu);
  auto* action = new QAction("Fecha", &form);
  SetComponentTag(action, 20003);
  menu->addAction(action);
  // The untagged group box keeps g, yet the walk still reaches the check box inside it.
  auto* box = new QGroupBox("g", &form);
  auto* nested = new QCheckBox("c", box);
  SetComponentTag(nested, 20004);

  EXPECT_EQ(TranslateComponentTree(&form), kStatusOk);
  EXPECT_EQ(form.windowTitle(), En(20001));
  EXPECT_EQ(menu->title(), En(20002));
  EXPECT_EQ(action->text(), En(20003));
  EXPECT_EQ(nested->text(), En(20004));
  EXPECT_EQ(box->title(), "g");
  // A walk whose tagged entries all exist raises no box.
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FormTranslationTest, MissingEntryStopsTheWalkAndIsShownOnce) {
  QWidget form;
  auto* first = new QLabel("one", &form);
  SetComponentTag(first, 20001);
  auto* second = new QLabel("two", &form);
  SetComponentTag(second, 20002);
  auto* missing = new QLabel("three", &form);
  // 29999 and 29998 have no entries.
  SetComponentTag(missing, 29999);
  auto* after = new QLabel("four", &form);
  SetComponentTag(after, 20004);
  auto* anotherMissing = new QLabel("five", &form);
  SetComponentTag(anotherMissing, 29998);

  // The walk stops at the first missing entry: earlier labels are translated, and later ones keep
  // their design text even when their entry exists. Only one box appears because the second
  // missing entry is never reached.
  EXPECT_EQ(TranslateForm(&form), kStringNotDefined);
  EXPECT_EQ(first->text(), En(20001));
  EXPECT_EQ(second->text(), En(20002));
  EXPECT_EQ(missing->text(), "three");
  EXPECT_EQ(after->text(), "four");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "String not defined in resource file");
}

TEST_F(FormTranslationTest, TenThousandIsNeverLookedUp) {
  QLabel label("design");
  SetComponentTag(&label, 10000);  // has an entry, but is not a translated tag
  // The tree walk applies the same threshold to the widget it starts from.
  EXPECT_EQ(TranslateComponentTree(&label), kStatusOk);
  EXPECT_EQ(label.text(), "design");
}
