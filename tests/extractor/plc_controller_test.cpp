/*
 * Checks the controller protocol layer against a scripted controller. It covers the setup
 * checksum, the translation between packed and unpacked base-setup layouts, and version and
 * firmware-family comparisons. It also covers the name tables and TController's setup and
 * identification reads and writes. TCodeLoader's header and compatibility checks and
 * TTarnPlcAccess text reads are covered too. The fixture installs the extractor message catalog in
 * language 1, so question texts can be matched; questions asked through op show up in boxes, whose
 * queued answer decides them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "extractor/plc/controller.h"
#include "extractor/plc/equipment_names.h"
#include "extractor/plc/setup_translation.h"
#include "platform/message_box.h"
#include "resources/catalogs.h"
#include "shared/box_operator.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/extractor/scripted_controller.h"
#include "tests/support/scripted_message_box.h"

using namespace extractor;

namespace {

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
  }
  // The catalog and language are reset so the next test starts with neither installed.
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }
  ScriptedController plc;
  ScriptedMessageBox boxes;
  BoxOperator op;
};

// A packed base setup with a right checksum; body bytes count up from 32.
BaseSetupPacked PackedBase(std::uint16_t version, std::uint16_t firmware, std::uint16_t subVersion) {
  // Body byte i holds i + 1, so the body byte at record offset n holds n - 31. The checksum is
  // computed last, over the finished record.
  BaseSetupPacked p{};
  p.head.length = 96;
  p.head.version = version;
  p.head.firmwareType = firmware;
  p.head.firmwareSubVersion = subVersion;
  for (int i = 0; i < 64; ++i) p.body[i] = static_cast<std::uint8_t>(i + 1);
  p.head.checksum = SetupChecksum(&p, sizeof p);
  return p;
}

// A 144-byte setup record sits at the start of a 176-byte answer, with the rest zero. A wrong
// checksum is made by flipping its lowest bit.
std::vector<std::uint8_t> SetupAnswer(std::uint16_t version, bool rightChecksum) {
  ControllerSetup s{};
  s.length = 144;
  s.version = version;
  s.d64 = 0x01020304;
  s.w117 = 77;
  s.checksum = static_cast<std::uint16_t>(SetupChecksum(&s, sizeof s) ^ (rightChecksum ? 0 : 1));
  std::vector<std::uint8_t> answer(176);
  std::memcpy(answer.data(), &s, sizeof s);
  return answer;
}

}  // namespace

TEST(SetupTranslation, ChecksumIsTheComplementedSumFromByteTwo) {
  const std::uint8_t bytes[] = {0xAA, 0xBB, 1, 2, 0xFF};
  // Only bytes from index 2 on are summed: 1 + 2 + 255 = 258, or 0x0102, and complemented that
  // gives 0xFEFD.
  EXPECT_EQ(SetupChecksum(bytes, sizeof bytes), static_cast<std::uint16_t>((1 + 2 + 0xFF) ^ 0xFFFF));
  std::vector<std::uint8_t> many(70000, 0xFF);  // the sum wraps at 16 bits
  EXPECT_EQ(SetupChecksum(many.data(), many.size()), static_cast<std::uint16_t>(((69998u * 0xFF) & 0xFFFF) ^ 0xFFFF));
}

// Version 1100 from a loader (firmware 250) with sub-version 1300 is kept as 1103, while
// sub-version 1500 keeps 1100. Version 1250 takes the new layout only outside that loader case.
// The new layout copies bytes 32..95 straight and leaves 96..135 zero. The old layout spreads its
// fields to the offsets noted.
TEST(SetupTranslation, BaseSetupLayoutsByVersion) {
  struct Case {
    std::uint16_t version, firmware, subVersion;
    std::uint16_t keptVersion;
    bool newLayout;
  } cases[] = {{1100, 250, 1300, 1103, false},  // an old loader is read as 1103
               {1100, 250, 1500, 1100, false},
               {1250, 250, 1300, 1103, false},  // the loader rule also picks the old layout
               {1250, 3, 0, 1250, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    BaseSetup kept{};
    ASSERT_EQ(UnpackBaseSetup(PackedBase(c.version, c.firmware, c.subVersion), kept), 0);
    EXPECT_EQ(static_cast<int>(kept.head.version), c.keptVersion);
    const auto* k = reinterpret_cast<const std::uint8_t*>(&kept);
    if (c.newLayout) {
      for (int i = 32; i < 96; ++i) EXPECT_EQ(k[i], i - 31);
      for (int i = 96; i < 136; ++i) EXPECT_EQ(k[i], 0);
    } else {
      EXPECT_EQ(k[40], 36 - 31);    // 4 bytes 36 -> 40
      EXPECT_EQ(k[56], 44 - 31);    // 6 bytes 44 -> 56
      EXPECT_EQ(k[64], 50 - 31);    // 16-bit 50 -> 64
      EXPECT_EQ(k[96], 56 - 31);    // 16-bit 56 -> 96
      EXPECT_EQ(k[104], 64 - 31);   // 32 bytes 64 -> 104
      EXPECT_EQ(k[135], 95 - 31);
      EXPECT_EQ(k[36], 0);          // nothing fills 36..39
    }
  }
  // One flipped body bit breaks the checksum. Unpacking then fails with 16275 and leaves the
  // destination as it was, with w8 still 9.
  BaseSetupPacked broken = PackedBase(1250, 3, 0);
  broken.body[5] ^= 1;
  BaseSetup untouched{};
  untouched.head.w8 = 9;
  EXPECT_EQ(UnpackBaseSetup(broken, untouched), 16275);
  EXPECT_EQ(static_cast<int>(untouched.head.w8), 9);
}

// For both layouts, packing the unpacked record gives back the same bytes, and unpacking those
// gives the same record again.
TEST(SetupTranslation, PackingAndUnpackingGiveTheSameBaseSetup) {
  for (std::uint16_t version : {1100, 1300}) {
    SCOPED_TRACE(version);
    BaseSetupPacked packed = PackedBase(version, 3, 0);
    std::memset(packed.body + 16, 0, 2);  // old layout: bytes 48-49 carry nothing
    packed.head.checksum = SetupChecksum(&packed, sizeof packed);
    BaseSetup kept{};
    ASSERT_EQ(UnpackBaseSetup(packed, kept), 0);
    BaseSetupPacked again{};
    PackBaseSetup(kept, again);
    EXPECT_EQ(std::memcmp(&again, &packed, sizeof packed), 0);
    BaseSetup keptAgain{};
    ASSERT_EQ(UnpackBaseSetup(again, keptAgain), 0);
    EXPECT_EQ(std::memcmp(&keptAgain, &kept, sizeof kept), 0);
  }
}

TEST(SetupTranslation, VersionsAndFirmwareFamilies) {
  // Versions compare by hundreds: 1299 and 1201 are both 12, so they are equal.
  EXPECT_EQ(CompareVersionHundreds(1299, 1201), 0);
  EXPECT_EQ(CompareVersionHundreds(1301, 1299), 1);
  EXPECT_EQ(CompareVersionHundreds(1299, 1301), -1);
  EXPECT_EQ(CompareVersionExact(5, 5), 0);
  EXPECT_EQ(CompareVersionExact(5, 4), 1);
  EXPECT_EQ(CompareVersionExact(4, 5), -1);
  // Compatibility is not symmetric: controller 250 takes code 57, but controller 57 does not take
  // code 250.
  struct Case {
    int controller, code;
    bool compatible;
  } cases[] = {{52, 10, true}, {10, 54, true}, {1, 10, false}, {250, 57, true}, {57, 250, false},
               {51, 1, true},  {55, 12, true}, {30, 30, true}, {50, 52, false}};
  for (const Case& c : cases) EXPECT_EQ(IsFirmwareCompatible(c.controller, c.code), c.compatible) << c.controller << "," << c.code;
}

// An unknown id gives "Not identified" and 0 gives "Not Defined".
TEST_F(ControllerTest, NameTables) {
  EXPECT_STREQ(GetFirmwareTypeName(5), "Not identified");
  EXPECT_STREQ(GetFirmwareTypeName(300), "Not identified");
  EXPECT_STREQ(GetFirmwareTypeName(0), "Not Defined");
  EXPECT_STREQ(GetFirmwareTypeName(250), "LOADER");
  EXPECT_STREQ(GetFirmwareTypeName(249), "Production Support");
  EXPECT_STREQ(GetEquipmentModelName(0), "Not Defined");
  EXPECT_STREQ(GetEquipmentModelName(3), "Model 03");
  EXPECT_STREQ(GetEquipmentModelName(99), "Not identified");
  // The firmware table must be sorted by id strictly ascending, with no duplicates.
  for (std::size_t i = 1; i < FirmwareTypeTable.size(); ++i) EXPECT_LT(FirmwareTypeTable[i - 1].id, FirmwareTypeTable[i].id);
  // Every name has its text in the catalog.
  for (const auto& row : EquipmentModelTable) EXPECT_FALSE(MessageText(row.nameId).empty()) << row.id;
  for (const auto& row : FirmwareTypeTable) EXPECT_FALSE(MessageText(row.nameId).empty()) << row.id;
}

// ReadSetup fills the record even when it fails. Version 2500 passes ReadSetup but fails
// ReadSetupRaw with 16522. Version 1999 fails both with 16522, and a wrong checksum fails both
// with 16275.
TEST_F(ControllerTest, SetupReadsCheckChecksumAndVersion) {
  TController controller(plc, &op);
  struct Case {
    std::uint16_t version;
    bool rightChecksum;
    int read, raw;
  } cases[] = {{3000, true, 0, 0}, {2500, true, 0, 16522}, {1999, true, 16522, 16522}, {3000, false, 16275, 16275}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    plc.setup = SetupAnswer(c.version, c.rightChecksum);
    ControllerSetup s{};
    EXPECT_EQ(controller.ReadSetup(1, s), c.read);
    EXPECT_EQ(static_cast<int>(s.version), c.version);  // filled in every case
    EXPECT_EQ(static_cast<int>(s.w117), 77);
    std::uint8_t raw[144];
    EXPECT_EQ(controller.ReadSetupRaw(1, raw), c.raw);
  }
  // A controller fault is passed through unchanged.
  plc.Fault = [](const ScriptedController::Call&) { return 19105; };
  ControllerSetup s{};
  EXPECT_EQ(controller.ReadSetup(1, s), 19105);
}

// Each identification byte i holds 0x80 + i, so each field can be traced to its source byte.
TEST_F(ControllerTest, IdentificationCopiesFieldsAndMarksABlankModelLetter) {
  TController controller(plc, &op);
  for (std::size_t i = 0; i < 64; ++i) plc.identification[i] = static_cast<std::uint8_t>(0x80 + i);
  plc.identification[0] = 0xD0;  // version 0x81D0 = 33232
  plc.identification[5] = ' ';
  ControllerIdentification id{};
  ASSERT_EQ(controller.ReadIdentification(1, id), 0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&id);
  EXPECT_EQ(bytes[54], 0x80 + 54);
  for (int i = 55; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;  // reserved bytes stay zero
  // The raw read turns the blank model letter at byte 5 into '!'. A version of 0x0710, which is
  // 1808, is turned down with 16522.
  std::uint8_t raw[64];
  ASSERT_EQ(controller.ReadIdentificationRaw(1, raw), 0);
  EXPECT_EQ(raw[5], '!');
  plc.identification[0] = 0x10;
  plc.identification[1] = 0x07;  // 1808
  EXPECT_EQ(controller.ReadIdentificationRaw(1, raw), 16522);
}

// Each write sends the record's own size, 144 or 96 bytes, whatever its length byte says, and
// makes the checksum hold. WriteSetupRaw also sets the checksum in the caller's buffer.
TEST_F(ControllerTest, WritesSendTheRecordsOwnSize) {
  TController controller(plc, &op);
  ControllerSetup s{};
  s.length = 250;  // a length byte that would ask for more than the record
  s.version = 3100;
  std::memset(s.reserved, 0x55, sizeof s.reserved);
  ASSERT_EQ(controller.WriteSetup(1, s), 0);
  ASSERT_EQ(plc.written.size(), 1u);
  ASSERT_EQ(plc.written[0].size(), 144u);
  EXPECT_TRUE(SetupChecksumHolds(plc.written[0].data(), 144));
  EXPECT_EQ(plc.written[0][119], 0);  // reserved bytes go out as zero

  BaseSetup base{};
  base.head.length = 200;
  base.head.version = 1300;
  ASSERT_EQ(controller.WriteBaseSetup(1, base), 0);
  ASSERT_EQ(plc.written.size(), 2u);
  EXPECT_EQ(plc.written[1].size(), 96u);
  EXPECT_TRUE(SetupChecksumHolds(plc.written[1].data(), 96));

  std::uint8_t raw[144] = {};
  raw[3] = 0x10;
  ASSERT_EQ(controller.WriteSetupRaw(1, raw), 0);
  EXPECT_TRUE(SetupChecksumHolds(raw, 144));
  EXPECT_EQ(plc.written[2].size(), 144u);
}

// Writing base version 1100 to loader firmware with sub-version 1050 first asks a question. "No"
// returns 20010 and writes nothing; "Yes" writes the setup.
TEST_F(ControllerTest, OldLoaderAsksBeforeTheBaseSetupIsWritten) {
  TController controller(plc, &op);
  BaseSetup base{};
  base.head.version = 1100;
  base.head.firmwareType = 250;
  base.head.firmwareSubVersion = 1050;
  boxes.Answer(platform::mb::kIdNo);
  EXPECT_EQ(controller.WriteBaseSetup(1, base), 20010);
  EXPECT_TRUE(plc.written.empty());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("has no support to update"), std::string::npos);
  boxes.Answer(platform::mb::kIdYes);
  EXPECT_EQ(controller.WriteBaseSetup(1, base), 0);
  EXPECT_EQ(plc.written.size(), 1u);
}

// The loader is built with 1299, which the header's environment version is compared against by
// hundreds: 1301 is refused, while 1201 shares the hundreds and passes. Loader code (firmware 250)
// passes despite the type and version that differ.
TEST_F(ControllerTest, CodeHeaderTests) {
  TCodeLoader loader(plc, 1299, &op);
  ControllerCodeInfo info{};
  info.modelId = 3;
  info.firmwareType = 10;
  info.firmwareVersion = 205;
  auto header = [] {
    CodeFileHeader h{};
    h.magic = 1100;
    h.environmentKind = 2;
    h.environmentVersion = 1250;
    h.modelId = 3;
    h.firmwareType = 10;
    h.firmwareVersion = 205;
    return h;
  };
  struct Case {
    const char* what;
    std::function<void(CodeFileHeader&)> change;
    int expected;
  } cases[] = {{"good", [](CodeFileHeader&) {}, 0},
               {"magic", [](CodeFileHeader& h) { h.magic = 1101; }, 16422},
               {"kind", [](CodeFileHeader& h) { h.environmentKind = 3; }, 16423},
               {"newer environment", [](CodeFileHeader& h) { h.environmentVersion = 1301; }, 16424},
               {"same hundreds", [](CodeFileHeader& h) { h.environmentVersion = 1201; }, 0},
               {"model", [](CodeFileHeader& h) { h.modelId = 4; }, 16425},
               {"firmware", [](CodeFileHeader& h) { h.firmwareType = 52; }, 16426},
               {"version", [](CodeFileHeader& h) { h.firmwareVersion = 206; }, 16427},
               {"loader code", [](CodeFileHeader& h) { h.firmwareType = 250; h.firmwareVersion = 1; }, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CodeFileHeader h = header();
    c.change(h);
    EXPECT_EQ(loader.CheckCodeHeader(h, info, 2), c.expected);
  }
  // A set OnHeader hook has the last word on the result.
  loader.OnHeader = [](const CodeFileHeader&, const ControllerCodeInfo&, int& result) { result = 777; };
  EXPECT_EQ(loader.CheckCodeHeader(header(), info, 2), 777);
}

// Firmware 52 fits controller type 10 but not 12.
TEST_F(ControllerTest, CodeCompatibilityTests) {
  TCodeLoader loader(plc, 0, &op);
  CodeFileHeader h{};
  h.magic = 1100;
  h.modelId = 3;
  h.firmwareType = 52;
  h.loadAddress = 0x4000;
  ControllerCodeInfo info{};
  info.modelId = 3;
  info.firmwareType = 10;
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 0);
  info.firmwareType = 12;
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 16426);

  // A loader: the load address at the offset of its layout.
  info.firmwareType = 250;
  // With loader firmware, a layout version of 1200 compares the header's 0x4000 with loadAddress
  // and passes. At 1199 the check uses oldLoadAddress 0x5000 and fails with 16420, unless
  // SkipLoadAddressTest is set.
  info.layoutVersion = 1200;
  info.loadAddress = 0x4000;
  info.oldLoadAddress = 0x5000;
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 0);
  info.layoutVersion = 1199;
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 16420);
  loader.SkipLoadAddressTest = true;
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 0);

  // Another model: refused, or asked when the flag says so.
  info.modelId = 5;
  // Another model is refused without a question unless AskOtherModel is set. Then "No" still
  // refuses, while "Yes" passes and runs the OnCompatibility hook once.
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 16425);
  EXPECT_TRUE(boxes.Boxes().empty());
  loader.AskOtherModel = true;
  boxes.Answer(platform::mb::kIdNo);
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 16425);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("connected equipment as: Model 05.\nYou are trying to download firmware type: "
                                        "Firmware 52, for equipment type: Model 03."),
            std::string::npos);
  boxes.Answer(platform::mb::kIdYes);
  int hooked = 0;
  loader.OnCompatibility = [&](const CodeFileHeader&, const ControllerCodeInfo&, int&) { ++hooked; };
  EXPECT_EQ(loader.CheckCodeCompatibility(h, info), 0);
  EXPECT_EQ(hooked, 1);
}

// Text variable 0 is read at address 2975 with 25 words, and variable 119 at 0, so variable n lies
// at 2975 - 25 × n.
TEST_F(ControllerTest, TextVariablesLieBelowTheTextArea) {
  TTarnPlcAccess access(plc, 0);
  plc.SetText(0, "LOG.DAT");
  plc.SetText(119, "LAST");
  std::uint8_t text[50];
  ASSERT_EQ(access.ReadText(1, 0, 50, text), 0);
  // The text starts at byte 1 of the buffer.
  EXPECT_EQ(plc.calls.back().a, 2975);
  EXPECT_EQ(plc.calls.back().b, 25);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1)), "LOG.DAT");
  ASSERT_EQ(access.ReadText(1, 119, 50, text), 0);
  EXPECT_EQ(plc.calls.back().a, 0);
  // Beyond the text area: refused without a request.
  const std::size_t before = plc.calls.size();
  // Index 120 lies outside the text area, so it is refused before any request is made.
  EXPECT_EQ(access.ReadText(1, 120, 50, text), 16184);
  EXPECT_EQ(plc.calls.size(), before);
  // With a 50-byte buffer, a 48-character text is read but a 49-character one is refused with
  // 16082.
  plc.SetText(1, "X", 49);
  EXPECT_EQ(access.ReadText(1, 1, 50, text), 16082);
  plc.SetText(1, "X", 48);
  EXPECT_EQ(access.ReadText(1, 1, 50, text), 0);
}
