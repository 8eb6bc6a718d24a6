#include "extractor/forms/fm_fifo_debug.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "extractor/core/glob_env.h"
#include "tests/support/scripted_message_box.h"
#include "tests/ui/sim_port_fixture.h"

using namespace extractor;

namespace {

class FifoDebugTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeFifoDebug();
    FreeGlobEnv();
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
  ASSERT_EQ(sim.OpenStatus(), 0);
  GlobEnv()->ComPort = &sim.Port();
  GlobEnv()->Station = 3;
  PlaceHeader(0x4321);
  TfmFifoDebug* form = ShowFifoDebug(nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->HeaderAddress(), 0x4321);
  EXPECT_EQ(form->edFifoHeader->text(), "F0:5, F1:-1, F2:0, F3:0");
  EXPECT_EQ(form->edFOStatus->text(), "3Ch");
  EXPECT_EQ(form->edFifo[1]->text(), "ST:00 - SP:0010 EP:0020 - WP:0000 - RP:0000 - SP:8180");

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

TEST_F(FifoDebugTest, AStationThatDoesNotAnswerLeavesTheFieldsEmpty) {
  ASSERT_EQ(sim.OpenStatus(), 0);
  GlobEnv()->ComPort = &sim.Port();
  GlobEnv()->Station = 9;  // nobody answers there
  TfmFifoDebug* form = ShowFifoDebug(nullptr);
  EXPECT_EQ(form->HeaderAddress(), 0);
  EXPECT_TRUE(form->edFifoHeader->text().isEmpty());
  form->BitBtn2->click();
  EXPECT_EQ(form->ShowFifoHeader(), -1);
  form->edPages->setText("3");
  form->btPointers->click();
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FifoDebugTest, WithoutAPortNothingIsAsked) {
  TfmFifoDebug* form = ShowFifoDebug(nullptr);
  EXPECT_EQ(form->HeaderAddress(), 0);
  form->btPointers->click();
  form->edPages->setText("many");
  form->btPointers->click();
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(sim.Station().Requests().empty());
}
