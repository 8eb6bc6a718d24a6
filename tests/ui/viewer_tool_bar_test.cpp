// The viewer's tool bar and Tools menu show images, as the extractor's do.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "tests/ui/viewer_fixture.h"

using namespace viewer;

TEST_F(ViewerFormTest, ToolBarButtonsAndToolsHaveImages) {
  WriteSettings("Viewer0409.kvf");
  TFmMain form({}, StubSurroundings());
  ASSERT_EQ(form.StartStatus, 0);
  QList<QAction*> actions = form.ToolBar1->actions() + form.Ferramentas1->actions();
  ASSERT_FALSE(actions.isEmpty());
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    SCOPED_TRACE(action->objectName().toStdString());
    EXPECT_FALSE(action->icon().isNull());
  }
}
