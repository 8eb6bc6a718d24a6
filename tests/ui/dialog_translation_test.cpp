// Every caption of the dialogs has its catalog text in each language (a missing one would
// stop the translation with a box), and none is left in another language.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "comm/forms/fm_mox_cfg.h"
#include "extractor/core/glob_env.h"
#include "extractor/forms/fm_com_test_form.h"
#include "extractor/forms/fm_ld_file_mac.h"
#include "extractor/forms/fm_options.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/about_panel.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/foreign_text_fixture.h"
#include "viewer/core/glob_env.h"
#include "viewer/forms/options_dialog.h"

using namespace extractor;

// Builds each dialog once for every language slot, under its own program's catalog. It checks that
// construction showed no box, that the window has a title, and that no caption is flagged as
// foreign.
TEST(DialogTranslation, EveryCaptionHasItsTextInEveryLanguage) {
  TempDir dir;
  // Gives the configuration dialog a small communication file, with a port entry, at the path that
  // MoxConfigPath names.
  WriteWholeFile(dir.File("MoxConfig.psf"), "[PC_PORT_SESSION]\r\npcpsPort=1\r\n");
  GlobEnv()->MoxConfigPath = dir.File("MoxConfig.psf");
  TCommConfig record{};
  struct Dialog {
    const char* name;
    const CatalogTable& (*catalog)();
    // One factory per dialog, so each dialog is built anew under the catalog and slot of the
    // current pass.
    std::function<std::unique_ptr<QWidget>()> make;
  } dialogs[] = {
      {"configuration", ExtractorCatalog, [&record] { return std::make_unique<TFmMoxCfg>(nullptr, record); }},
      {"options", ExtractorCatalog, [] { return std::make_unique<TfmOptions>(nullptr, "Extractor0409.kvf"); }},
      {"communication test", ExtractorCatalog, [] { return std::make_unique<TFmComTest>(nullptr, 1, nullptr); }},
      {"parameter file", ExtractorCatalog, [] { return std::make_unique<TFmLdFileMAC>(nullptr, "/", nullptr); }},
      {"about", ExtractorCatalog, [] { return std::make_unique<TfmAboutPanel>(nullptr); }},
      {"viewer options", ViewerCatalog,
       [] { return std::make_unique<viewer::TfmOptions>(nullptr, "Viewer0409.kvf"); }},
      {"viewer about", ViewerCatalog, [] { return std::make_unique<TfmAboutPanel>(nullptr); }},
  };
  for (int slot : {0, 1, 2}) {
    SetMessageLanguage(slot);
    for (const Dialog& d : dialogs) {
      InstallMessageCatalog(d.catalog());
      // A fresh box recorder per dialog, so any box is charged to the dialog that showed it.
      ScriptedMessageBox boxes;
      auto dialog = d.make();
      EXPECT_EQ(boxes.Texts(), std::vector<std::string>{}) << d.name << " in language " << slot;
      EXPECT_FALSE(dialog->windowTitle().isEmpty()) << d.name << " in language " << slot;
      EXPECT_EQ(ForeignCaptions(dialog.get(), d.catalog(), slot), std::vector<std::string>{}) << d.name << " in language " << slot;
    }
  }
  // Restores slot 0 and an empty catalog, and frees both programs' global environments, so that
  // later tests start from the defaults.
  SetMessageLanguage(0);
  InstallMessageCatalog({nullptr, 0});
  FreeGlobEnv();
  viewer::FreeGlobEnv();
}
