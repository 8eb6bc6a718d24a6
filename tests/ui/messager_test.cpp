/*
 * Checks the message program three ways: MessagerCommandLine alone, which turns an argument list
 * into the lines of a message or into no message; the TFmMain window built from such a list inside
 * the test process; and the built program run as a child process. The window tests share a
 * fixture. It installs the program's catalog, picks message language 0, points K7T_PROGRAM_DIR at
 * a temporary folder and records message boxes, so each test can also check that no box was shown.
 * TearDown puts back the catalog, language, variable and application title so that later tests
 * start alike.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextBlock>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "messager/core/command_line.h"
#include "messager/forms/main_form.h"
#include "platform/message_box.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/status_bar.h"
#include "tests/support/env_var.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/foreign_text_fixture.h"

using namespace messager;

using Lines = std::vector<std::string>;

// A message needs a mode argument and a text after the program name, and the table accepts only
// "M" or "Mensagem" as the mode: an empty, lower-case or other mode gives no message. The text is
// split on "\n" alone. A "\r" stays at the end of its line, a trailing newline gives a last empty
// line, an empty text gives one empty line, and arguments after the text are dropped.
TEST(MessagerCommandLine, ModeAndMessage) {
  struct Case {
    Lines arguments;
    std::optional<Lines> lines;
  } cases[] = {
      {{"K7TMessager"}, std::nullopt},
      {{"K7TMessager", "M"}, std::nullopt},
      {{"K7TMessager", "", "text"}, std::nullopt},
      {{"K7TMessager", "m", "text"}, std::nullopt},
      {{"K7TMessager", "X", "text"}, std::nullopt},
      {{"K7TMessager", "M", "text"}, Lines{"text"}},
      {{"K7TMessager", "Mensagem", "text"}, Lines{"text"}},
      {{"K7TMessager", "M", "line 1\nline 2"}, Lines{"line 1", "line 2"}},
      {{"K7TMessager", "M", "line 1\r\nline 2"}, Lines{"line 1\r", "line 2"}},
      {{"K7TMessager", "M", "ends\n"}, Lines{"ends", ""}},
      {{"K7TMessager", "M", ""}, Lines{""}},
      {{"K7TMessager", "M", "a\n\nb", "ignored"}, Lines{"a", "", "b"}},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Each argument is put in brackets so that an empty one still shows in a failure message, e.g.
    // [K7TMessager][][text].
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(MessagerCommandLine(c.arguments), c.lines) << shown;
  }
}

namespace {

// The message window as the program builds it: its own catalog, the user's language English,
// and the program folder pointed at a folder of the test's own.
class MessagerFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(MessagerCatalog());
    SetMessageLanguage(0);
    // The last argument 1 makes setenv replace any value already set, so the window finds its
    // folder files, such as Viewer.ICO, only in this test's folder.
    setenv("K7T_PROGRAM_DIR", folder.Path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("K7T_PROGRAM_DIR");
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
    // A built form sets the application title ("Viewer" in the tests below), so it is cleared here
    // as well.
    platform::SetApplicationTitle("");
  }

  static QStringList MemoLines(const TFmMain& form) {
    QStringList lines;
    // Walks the document's text blocks, one per shown line, so an empty last line left by a
    // trailing newline comes back as an empty string.
    for (QTextBlock b = form.Memo1->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
  }

  void PutGeneratedIcon() {
    // copy_file with default options fails if the target exists; each test gets a fresh folder, so
    // a test may call this only once.
    std::filesystem::copy_file(K7T_BINARY_DIR "/messager/Viewer.ICO", folder.Path() / "Viewer.ICO");
  }

  TempDir folder;
  // The form takes its language from LC_ALL, as the language test shows by changing only this
  // variable, so every window test starts in English.
  EnvVar locale{"LC_ALL", "en_US.UTF-8"};
  // Records each message box instead of showing it, which lets a test assert that Boxes() stays
  // empty.
  ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(MessagerFormTest, ShowsEachLineOfTheMessage) {
  PutGeneratedIcon();
  struct Case {
    const char* message;
    QStringList lines;
  } cases[] = {
      {"line 1\nline 2", {"line 1", "line 2"}},
      {"one line only", {"one line only"}},
      {"crlf\r\nnext", {"crlf", "next"}},  // the CR is not shown as a line of its own
      {"ends\n", {"ends", ""}},
  };
  for (const auto& c : cases) {
    // Each case builds a new form, because the memo is filled from the command line when the form
    // is built. The command line keeps the "\r" of "crlf\r\n", yet the memo's first line reads
    // "crlf".
    TFmMain form({"K7TMessager", "M", c.message});
    EXPECT_FALSE(form.Terminating());
    EXPECT_EQ(MemoLines(form), c.lines) << c.message;
    EXPECT_TRUE(form.Memo1->isReadOnly());
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MessagerFormTest, ButtonAndVersionInTheUsersLanguage) {
  PutGeneratedIcon();
  struct Case {
    const char* locale;
    int slot;
    const char* close;
    const char* version;
  } cases[] = {{"pt_BR.UTF-8", 0, "Fecha", "Versão 1.2.03 "},
               {"en_US.UTF-8", 1, "Close", "Version 1.2.03 "},
               {"es_ES.UTF-8", 2, "Cerrar", "Versión 1.2.03 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Only LC_ALL changes between cases, and the button and version texts still follow it, so the
    // locale is read when the form is built.
    EnvVar language{"LC_ALL", c.locale};
    TFmMain form({"K7TMessager", "M", "text"});
    EXPECT_EQ(form.btClose->text(), c.close);
    EXPECT_EQ(form.SbFooter->PanelText(0), "");
    EXPECT_EQ(form.SbFooter->PanelText(1), "Zorv Vantora");
    EXPECT_EQ(form.SbFooter->PanelText(2), QString::fromUtf8(c.version));
    EXPECT_EQ(ForeignCaptions(&form, MessagerCatalog(), c.slot), std::vector<std::string>{});
    EXPECT_EQ(form.windowTitle(), "K7T_VIEWER");
    EXPECT_EQ(platform::ApplicationTitle(), "Viewer");
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.size(), QSize(424, 209));
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MessagerFormTest, MissingOrUnreadableIconStillShowsTheMessage) {
  // The first pass runs with no icon in the folder at all. The second writes plain text under the
  // icon's name. In both the form must still build with its message and the English version text.
  for (bool garbage : {false, true}) {
    if (garbage) WriteWholeFile(folder.File("Viewer.ICO"), "not an icon at all");
    TFmMain form({"K7TMessager", "M", "line 1\nline 2"});
    EXPECT_FALSE(form.Terminating());
    EXPECT_EQ(MemoLines(form), QStringList({"line 1", "line 2"})) << (garbage ? "unreadable" : "missing");
    EXPECT_EQ(form.SbFooter->PanelText(2), "Version 1.2.03 ");
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MessagerFormTest, UnusableCommandLineHidesAndEnds) {
  // The cases are no mode, a mode without text, and a lower-case mode. The argument count printed
  // on failure tells which case failed.
  for (const Lines& arguments : {Lines{"K7TMessager"}, Lines{"K7TMessager", "M"}, Lines{"K7TMessager", "m", "x"}}) {
    TFmMain form(arguments);
    EXPECT_TRUE(form.Terminating()) << arguments.size();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  }
  EXPECT_TRUE(boxes.Boxes().empty());  // silently
}

TEST_F(MessagerFormTest, CloseButtonClosesTheWindow) {
  TFmMain form({"K7TMessager", "M", "text"});
  int closed = 0;
  // Counts how many times Closed is emitted; one click must give exactly one.
  QObject::connect(&form, &TFmMain::Closed, [&closed] { ++closed; });
  form.show();
  form.btClose->click();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(form.isVisible());
}

namespace {

// Runs the built program with QT_QPA_PLATFORM=offscreen added to the inherited environment, so no
// display is needed. The caller owns the returned process; the tests hold it in a unique_ptr.
QProcess* StartMessager(const QStringList& arguments) {
  auto* process = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process->setProcessEnvironment(env);
  process->start(K7T_BINARY_DIR "/messager/K7TMessager", arguments);
  return process;
}

}  // namespace

TEST(MessagerProgram, EndsAtOnceWithoutAMessageAndStaysWithOne) {
  // None of these lists holds a usable message, so the program must end by itself within ten
  // seconds, exit normally and return code 0.
  for (const QStringList& bad : {QStringList{}, QStringList{"M"}, QStringList{"m", "text"}}) {
    std::unique_ptr<QProcess> process(StartMessager(bad));
    ASSERT_TRUE(process->waitForStarted(10000));
    EXPECT_TRUE(process->waitForFinished(10000)) << bad.join(' ').toStdString();
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
  }

  // A message that looks like an option of the toolkit is only text.
  std::unique_ptr<QProcess> good(StartMessager({"M", "-platform", "nonexistent"}));
  ASSERT_TRUE(good->waitForStarted(10000));
  EXPECT_FALSE(good->waitForFinished(1000));  // the window waits for its user
  // The window never ends by itself, so the child is killed. The wait that follows lets it stop
  // before the QProcess is destroyed.
  good->kill();
  good->waitForFinished(10000);
}
