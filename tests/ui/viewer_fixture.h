#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/locale_format.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/event_log.h"
#include "shared/ini_database.h"
#include "shared/message_catalog.h"
#include "shared/script_file.h"
#include "tests/support/env_var.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "viewer/core/glob_env.h"
#include "viewer/core/report_writer.h"
#include "viewer/forms/main_form.h"

// The viewer's main form in a program folder of its own, with the program's real catalog in
// English, a collect and a report folder inside that folder, and a scripted user at the boxes.
class ViewerFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ViewerCatalog());
    viewer::GlobEnv()->LangId = 0x0409;
    viewer::GlobEnv()->LangSlot = 1;
    SetMessageLanguage(1);
    platform::OverrideUserLocaleFormat(platform::LocaleFormat{".", "/", ":"});
    std::filesystem::create_directories(collect);
    std::filesystem::create_directories(reports);
  }
  void TearDown() override {
    platform::OverrideUserLocaleFormat(std::nullopt);
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
    viewer::FreeGlobEnv();
    LogReset();
  }

  // A valid settings file of this program: collect and report folders of the test, nothing
  // opened automatically; `extra` lines go to the end of the application section and win.
  std::string WriteSettings(const std::string& name, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"[MAIN_SESSION]", "M_WIN_LEFT=40", "M_WIN_TOP=30", "M_WIN_WIDTH=700",
                                      "M_WIN_HEIGHT=400", "[APPLICATION_SESSION]", "APP_NAME=K7T_Viewer",
                                      "SEARCH_FOLDER=" + collect, "REPORT_DIR=" + reports, "SHEET_AUTO_OPEN=0",
                                      "DEL_SEARCH_FILE=1", "KEEP_DATA_FILE=1"};
    for (const std::string& line : extra) {
      const std::string key = line.substr(0, line.find('=') + 1);
      std::erase_if(lines, [&key](const std::string& l) { return l.rfind(key, 0) == 0; });
      lines.push_back(line);
    }
    TScriptFile file;
    file.Lines() = lines;
    EXPECT_EQ(file.SaveToScriptFile(dir.File(name)), 0);
    return dir.File(name);
  }

  std::string Stored(const std::string& path, const char* section, const char* key) {
    TIniDataBase store(path);
    return store.Status() == 0 ? store.Ini().ReadString(section, key, "<missing>") : "<unreadable>";
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }

  // Delivers the messages the form has posted to itself.
  static void Deliver() { QCoreApplication::processEvents(); }

  TempDir dir;
  EnvVar programDir{"K7T_PROGRAM_DIR", dir.Path().string()};
  EnvVar home{"HOME", dir.Path().string()};
  ScriptedMessageBox boxes;
  std::string collect = dir.File("collect") + "/";
  std::string reports = dir.File("reports") + "/";
};

// A report writer that writes a small file for every report and records nothing else.
class StubReportWriter : public viewer::ReportWriter {
 public:
  StatusCode OpenTemplate(const std::string&) override { return 0; }
  StatusCode WriteFifoBlock(const std::string&, const std::string&, const std::uint8_t*, std::uint32_t,
                            const TFifoRecordHeader&, bool) override {
    return 0;
  }
  StatusCode SaveReport(const std::string& reportPath) override {
    WriteWholeFile(reportPath, "report");
    return 0;
  }
  void EndPass() override {}
};

inline viewer::MainFormSurroundings StubSurroundings(bool trayAvailable = true) {
  viewer::MainFormSurroundings s;
  s.reportWriter = [] { return std::make_unique<StubReportWriter>(); };
  s.trayAvailable = [trayAvailable] { return trayAvailable; };
  s.openReport = [](const std::string&) { return true; };
  return s;
}
