/*
 * Tests small widgets that the forms build on: RadioGroup's selection index, change signal and
 * column layout, StatusBar's panels, and MemoLog as a target for event-log lines. Each test builds
 * its widget alone, without a form around it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <vector>

#include "shared/event_log.h"
#include "shared/ui/memo_log.h"
#include "shared/ui/radio_group.h"
#include "shared/ui/status_bar.h"

TEST(RadioGroup, ReportsEverySelectionChange) {
  RadioGroup group("Canal");
  group.AddItem("Porta Serial");
  group.AddItem("Ethernet");
  std::vector<int> changes;
  QObject::connect(&group, &RadioGroup::ItemIndexChanged, [&changes](int i) { changes.push_back(i); });

  // A new group has no selection, index -1. In the steps below each real change gives one report,
  // whether made by SetItemIndex, a user click or setChecked on the button, and setting the same
  // index twice gives none. Setting -1 unchecks every button.
  EXPECT_EQ(group.ItemIndex(), -1);
  group.SetItemIndex(1);                // in code
  group.SetItemIndex(1);                // no change, no report
  group.Item(0)->click();               // by the user
  group.Item(1)->setChecked(true);      // on the button itself
  group.SetItemIndex(-1);
  EXPECT_EQ(changes, (std::vector<int>{1, 0, 1, -1}));
  EXPECT_FALSE(group.Item(0)->isChecked());
  EXPECT_FALSE(group.Item(1)->isChecked());
}

TEST(RadioGroup, RemovingTheSelectedLastItemSelectsTheNewLast) {
  RadioGroup group;
  // Index 2 is selected before the signal is connected, so only the changes caused by removal are
  // recorded.
  for (const char* item : {"TCP-IP / UDP", "Mox Server", "WEB Server"}) group.AddItem(item);
  group.SetItemIndex(2);
  std::vector<int> changes;
  QObject::connect(&group, &RadioGroup::ItemIndexChanged, [&changes](int i) { changes.push_back(i); });

  // Removing the selected last item moves the selection to the new last item and reports it: 2
  // becomes 1, then 1 becomes 0, giving changes {1, 0}.
  group.RemoveItem(2);
  EXPECT_EQ(group.ItemCount(), 2);
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_TRUE(group.Item(1)->isChecked());
  group.RemoveItem(1);
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(changes, (std::vector<int>{1, 0}));

  group.AddItem("Mox Server");
  // With the selection at 0, removing the item after it leaves the index alone and reports
  // nothing.
  group.RemoveItem(1);  // after the selection: nothing changes
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(group.ItemText(0), "TCP-IP / UDP");
}

TEST(RadioGroup, ColumnsAreFilledTopToBottom) {
  RadioGroup group;
  for (const char* item : {"5 Bits", "6 Bits", "7 Bits", "8 Bits"}) group.AddItem(item);
  group.SetColumns(2);
  group.SetItemIndex(3);
  group.resize(300, 120);
  group.show();
  // Events are processed so that the layout is in place before positions are read. With two
  // columns, items 0 and 1 stack in the first column, and item 2 starts the second column at item
  // 0's height.
  QApplication::processEvents();
  EXPECT_EQ(group.Item(0)->x(), group.Item(1)->x());
  EXPECT_LT(group.Item(0)->y(), group.Item(1)->y());
  EXPECT_GT(group.Item(2)->x(), group.Item(0)->x());
  EXPECT_EQ(group.Item(2)->y(), group.Item(0)->y());
  EXPECT_TRUE(group.Item(3)->isChecked());  // the selection survives the new layout
}

TEST(StatusBar, PanelsHaveFixedWidthsAndTheLastRunsToTheEdge) {
  StatusBar bar;
  bar.AddPanel(120);
  bar.AddPanel(120, Qt::AlignHCenter);
  bar.AddPanel(50, Qt::AlignHCenter, StatusBar::Bevel::None);
  bar.resize(400, 24);
  EXPECT_EQ(bar.PanelRect(0).width(), 120);
  EXPECT_EQ(bar.PanelRect(1).width(), 120);
  EXPECT_GT(bar.PanelRect(1).left(), bar.PanelRect(0).right());
  // The last panel stretches to the bar's right edge, pixel 399 of a 400-wide bar. An index past
  // the last panel gives a null rect.
  EXPECT_EQ(bar.PanelRect(2).right(), 399);
  EXPECT_TRUE(bar.PanelRect(3).isNull());

  bar.SetPanelText(1, "Versão 1.2.03 ");
  // Text sent to a panel that does not exist is dropped, and that panel reads back as empty.
  bar.SetPanelText(7, "ignored");
  EXPECT_EQ(bar.PanelText(1), "Versão 1.2.03 ");
  EXPECT_EQ(bar.PanelText(7), "");
  EXPECT_TRUE(bar.SizeGrip());
  bar.SetSizeGrip(false);
  EXPECT_FALSE(bar.SizeGrip());
}

TEST(MemoLog, EventLinesGoIntoTheMemo) {
  LogReset();
  QPlainTextEdit memo;
  MemoLog log(&memo);
  // LogEvent and LogToMemo each add one line to the memo, ending in ": " and the message.
  LogEvent("first", &log);
  LogToMemo("second", &log);
  const QStringList lines = memo.toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(": first"));
  EXPECT_TRUE(lines[1].endsWith(": second"));
}

TEST(MemoLog, AMemoThatIsGoneTakesNoLines) {
  auto* memo = new QPlainTextEdit;
  MemoLog log(memo);
  // The memo is deleted while the MemoLog still points at it; the test passes if logging
  // afterwards does not crash.
  delete memo;
  LogToMemo("lost", &log);  // must not touch the deleted widget
  SUCCEED();
}
