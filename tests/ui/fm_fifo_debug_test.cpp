#include "extractor/forms/fm_fifo_debug.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "extractor/core/fifo_dump.h"
#include "extractor/core/glob_env.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/ui/sim_port_fixture.h"

using namespace extractor;

namespace {

class FifoDebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
  }
  void TearDown() override {
    FreeFifoDebug();
    FreeGlobEnv();
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }
  void UseStation(int station) {
    ASSERT_EQ(sim.OpenStatus(), 0);
    GlobEnv()->ComPort = &sim.Port();
    GlobEnv()->Station = station;
  }
  // A descriptor block whose bytes 108 and 109 point at `address`, and the header block there.
  void PlaceHeader(std::uint16_t address) {
    simframe::Bytes descriptor(110, 0);
    descriptor[108] = static_cast<std::uint8_t>(address);
    descriptor[109] = static_cast<std::uint8_t>(address >> 8);
    sim.Station().SetDescriptor(descriptor);
    simframe::Bytes block(73, 0);
    block[0] = 5;            // F0
    block[2] = 0xFF;         // F1 = -1
    block[3] = 0xFF;
    block[8] = 0x3C;         // status
    block[21 + 13 + 1] = 0x10;  // FIFO 1: SP 0x0010, EP 0x0020, count 12
    block[21 + 13 + 3] = 0x20;
    block[21 + 13 + 9] = 12;
    sim.Station().SetMemory(address, block);
  }

  SimPortFixture sim{3};
  ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(FifoDebugTest, ShowsTheHeaderWordsReadBack) {
  UseStation(3);
  PlaceHeader(0x4321);
  TfmFifoDebug* form = ShowFifoDebug(nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->HeaderAddress(), 0x4321);
  EXPECT_EQ(form->edFifoHeader->text(), "F0:5, F1:-1, F2:0, F3:0");
  EXPECT_EQ(form->edFOStatus->text(), "3Ch");
  EXPECT_EQ(form->edFifo[1]->text(), "ST:00 - SP:0010 EP:0020 - WP:0000 - RP:0000 - SP:8180");
  EXPECT_TRUE(form->lbStatus->text().isEmpty());

  // Refresh reads the block again from the same address.
  simframe::Bytes status = {0x7E};
  sim.Station().SetMemory(0x4321 + 8, status);
  form->BitBtn2->click();
  EXPECT_EQ(form->edFOStatus->text(), "7Eh");

  // One window a run: closing hides it, the action shows the same one again.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(ShowFifoDebug(nullptr), form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The station as the simulated-station program serves it: the header block and the page
// pointers follow its FIFOs.
TEST_F(FifoDebugTest, ShowsTheFifosOfTheSimulatedStation) {
  UseStation(3);
  SimFifo fifo;
  fifo.description = SimRecordDescription(0, {{1, 1, 3}});  // 6-byte records
  fifo.fileSpec = "SIMA.DAT;3;100";
  fifo.controlWord = 100;
  sim.Station().SetFifo(0, fifo);
  sim.Station().AddRecords(0, simframe::Bytes(600, 0x11));
  TfmFifoDebug* form = ShowFifoDebug(nullptr);
  EXPECT_EQ(form->HeaderAddress(), SimStation::kFifoHeaderAddress);
  EXPECT_EQ(form->edFifoHeader->text(), "F0:4, F1:0, F2:0, F3:0");
  EXPECT_EQ(form->edFifo[0]->text(), "ST:01 - SP:0000 EP:0004 - WP:0001 - RP:0000 - SP:1448");
  EXPECT_EQ(form->edFifo[1]->text(), "ST:00 - SP:0000 EP:0000 - WP:0000 - RP:0000 - SP:0");

  // Refresh shows what the FIFO holds now.
  sim.Station().AddRecords(0, simframe::Bytes(600, 0x22));
  form->BitBtn2->click();
  EXPECT_EQ(form->edFifo[0]->text(), "ST:01 - SP:0000 EP:0004 - WP:0002 - RP:0000 - SP:848");

  // Pointers lists the FIFO's four pages, then says where the memory ended.
  form->btPointers->click();
  EXPECT_EQ(form->Memo1->toPlainText(),
            "000 - wp:200, rp:00\n001 - wp:200, rp:00\n002 - wp:B0, rp:00\n003 - wp:00, rp:00");
  EXPECT_EQ(form->lbStatus->text(), "FIFO page 4 not read: Invalid command or not recognized");
  form->edPages->setText("2");
  form->btPointers->click();
  EXPECT_EQ(form->Memo1->toPlainText(), "000 - wp:200, rp:00\n001 - wp:200, rp:00");
  EXPECT_TRUE(form->lbStatus->text().isEmpty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FifoDebugTest, WhatCannotBeShownIsSaidInTheWindow) {
  struct Case {
    const char* name;
    int station;       // 9: nobody answers there; 0: no port
    bool shortBlock;   // a controller whose descriptor ends at byte 108
    std::string said;  // the start of what the window says
  } cases[] = {
      {"a station that does not answer", 9, false, "FIFO descriptor not read: "},
      {"a controller without the header address", 3, true,
       "The controller gives no FIFO header address (an answer of 108 bytes instead of 110)"},
      {"no port", 0, false, "No communication port: nothing is asked of the controller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.station != 0) {
      UseStation(c.station);
    } else {
      GlobEnv()->ComPort = nullptr;
    }
    if (c.shortBlock) sim.Station().SetDescriptor(simframe::Bytes(108, 0));
    sim.Station().ClearRequests();
    TfmFifoDebug* form = ShowFifoDebug(nullptr);
    EXPECT_EQ(form->HeaderAddress(), 0);
    EXPECT_TRUE(form->edFifoHeader->text().isEmpty());
    EXPECT_EQ(form->lbStatus->text().toStdString().rfind(c.said, 0), 0u) << form->lbStatus->text().toStdString();

    // Refresh without an address asks nothing and says so.
    const std::size_t asked = sim.Station().Requests().size();
    form->BitBtn2->click();
    if (c.station != 0) {
      EXPECT_EQ(form->ShowFifoHeader(), kFifoDumpAddressUnknown);
      EXPECT_EQ(form->lbStatus->text(), "FIFO header address unknown: use Get Add");
    }
    EXPECT_EQ(sim.Station().Requests().size(), asked);
    form->edPages->setText("3");
    form->btPointers->click();
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(form->lbStatus->text().isEmpty());
    if (c.station == 0) {
      EXPECT_TRUE(sim.Station().Requests().empty());
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    FreeFifoDebug();
  }
}
