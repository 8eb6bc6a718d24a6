/*
 * Tests the message catalog and the message boxes built on it. An entry's text may start with a
 * three-letter kind and a colon, and holds one part per language slot split by "||", slot 0 first.
 * A missing or empty part falls back to slot 0 when fallback is on. Parameters set by
 * SetMessageParam fill "@0@"-style marks and are cleared by the next lookup. ShowMessageText and
 * ShowMessageId pick the box style and default button from the kind and map the answer to a
 * result. Language, fallback, parameters and handler are set through free functions and kept
 * between calls.
 */
#include "shared/catalog_messages.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/scripted_message_box.h"

namespace mb = platform::mb;

namespace {

// The entries cover edge cases: 15202 has an English part with a leading space and no mark, 20002
// only a first part, 20003 empty later parts, 20006 only separators, and 20007 no text.
CatalogFixture MakeCatalog() {
  return CatalogFixture({
      {0, "Função executada com sucesso||Function executed successfully||Función ejecutada con éxito"},
      {15202, "ERW:Arquivo @0@ não foi encontrado|| File was not found"},
      {20001, "INW:um||one||uno"},
      {20002, "WAW:só português"},
      {20003, "ERW:português||||"},
      {20004, "INW:pt||en"},
      {20005, "@1@ sem zero"},
      {20006, "||||"},
      {20007, ""},
  });
}

}  // namespace

// A kind is one of the listed codes in either case, followed by a colon and some text. "INW:"
// alone, unknown codes and "INWx:" give mkNone.
TEST(MessageKind, PrefixesAndNonPrefixes) {
  struct Case {
    const char* text;
    int kind;
  } cases[] = {
      {"INW:x", mkInformation}, {"WAW:x", mkWarning},  {"ERW:x", mkError},
      {"OC1:x", mkOkCancel1},   {"OC2:x", mkOkCancel2}, {"YN1:x", mkYesNo1},
      {"YN2:x", mkYesNo2},      {"YC1:x", mkYesNoCancel1}, {"YC2:x", mkYesNoCancel2},
      {"YC3:x", mkYesNoCancel3}, {"RC1:x", mkRetryCancel1}, {"RC2:x", mkRetryCancel2},
      {"yn2:lower case", mkYesNo2}, {"INW:", mkNone}, {"ERR:x", mkNone}, {"INF:x", mkNone},
      {"IFW:x", mkNone}, {"INWx:", mkNone}, {"", mkNone},
  };
  for (const auto& c : cases) EXPECT_EQ(GetMessageKind(c.text), c.kind) << c.text;
}

// StripMessageKind removes a known prefix and returns its kind; an unknown prefix stays in the
// text.
TEST(MessageKind, StripRemovesOnlyKnownPrefixes) {
  std::string known = "ERW:text";
  EXPECT_EQ(StripMessageKind(known), mkError);
  EXPECT_EQ(known, "text");
  std::string other = "ERR:text";
  EXPECT_EQ(StripMessageKind(other), mkNone);
  EXPECT_EQ(other, "ERR:text");
}

// The fallback flag decides what a missing part gives: the first part when on, the not-found text
// when off. With fallback on, slots 3 and -2 also give the first part.
TEST(MessageText, LanguagePartsAndFallback) {
  auto catalog = MakeCatalog();
  struct Case {
    int id;
    int slot;
    bool fallback;
    const char* expected;
  } cases[] = {
      {20001, 0, true, "um"},   {20001, 1, true, "one"},  {20001, 2, true, "uno"},
      {20002, 1, true, "só português"},
      {20002, 1, false, "Texto não encontrado para o idioma selecionado"},
      {20003, 1, true, "português"},  // an empty part is a missing part
      {20004, 2, true, "pt"},          {20001, 3, true, "um"},  {20001, -2, true, "um"},
      {20004, 5, false, "Texto não encontrado para o idioma selecionado"},
  };
  for (const auto& c : cases) {
    SetMessageFallback(c.fallback);
    std::string out;
    EXPECT_EQ(GetMessageTextLang(c.id, c.slot, out), c.expected) << c.id << " slot " << c.slot;
  }
}

// MessageText and GetMessageText look in the slot set by SetMessageLanguage, which is the slot -1
// stands for.
TEST(MessageText, CurrentSlotIsUsedForMinusOne) {
  auto catalog = MakeCatalog();
  SetMessageLanguage(2);
  EXPECT_EQ(MessageText(20001), "uno");
  std::string out;
  GetMessageText(20001, out);
  EXPECT_EQ(out, "uno");
}

// A lookup clears the parameters, so the next "@0@" becomes empty text.
TEST(MessageText, ParametersAreSubstitutedAndConsumed) {
  auto catalog = MakeCatalog();
  SetMessageParam(0, "/tmp/a.kvf");
  EXPECT_EQ(MessageText(15202), "Arquivo /tmp/a.kvf não foi encontrado");
  // Consumed: the next use finds them empty.
  EXPECT_EQ(MessageText(15202), "Arquivo  não foi encontrado");

  SetMessageParam(0, "x");
  std::string out;
  // The English part has no mark, yet this lookup still clears the parameter set just before it.
  EXPECT_EQ(GetMessageTextLang(15202, 1, out), " File was not found");
  EXPECT_EQ(MessageText(15202), "Arquivo  não foi encontrado") << "the English part names no file, "
                                                                   "but the parameters were consumed";
}

TEST(MessageText, OnlyFirstMarkTriggersSubstitution) {
  auto catalog = MakeCatalog();
  SetMessageParam(1, "one");
  // Without "@0@" in the text, no mark is replaced, so "@1@" stays as written even though
  // parameter 1 is set.
  EXPECT_EQ(MessageText(20005), "@1@ sem zero");
  SetMessageParam(0, "zero");
  SetMessageParam(0, "");  // still set: index 1 kept its value
  // Indices 2 and -1 are outside the parameters and change nothing.
  SetMessageParam(2, "ignored");
  SetMessageParam(-1, "ignored");
  EXPECT_EQ(MessageText(15202), "Arquivo  não foi encontrado");
}

// -1 has a fixed text, and an id with no entry gives the not-found text with the id padded to four
// digits: 42 becomes "0042", while 123456 is shown whole. These texts are the same in every slot.
TEST(MessageText, SpecialIds) {
  auto catalog = MakeCatalog();
  for (int slot : {0, 1, 2}) {
    SetMessageLanguage(slot);
    EXPECT_EQ(MessageText(-1), "Falha não específica detectada pela aplicação");
    EXPECT_EQ(MessageText(42), "Mensagem especificada não encontrada\nCódigo fornecido pela aplicação: 0042");
    EXPECT_EQ(MessageText(123456), "Mensagem especificada não encontrada\nCódigo fornecido pela aplicação: 123456");
  }
  // OsErrorStatus wraps a system error number, and the text shown is the system's text for it.
  EXPECT_EQ(MessageText(OsErrorStatus(2)), "No such file or directory");
  SetMessageLanguage(1);
  // Entry 0 is an entry like any other, and slot 1 gives its English part.
  EXPECT_EQ(MessageText(0), "Function executed successfully");
}

// An entry with no text, or with only separators, gives empty text rather than the not-found text.
TEST(MessageText, EmptyEntryIsAnEntry) {
  auto catalog = MakeCatalog();
  EXPECT_EQ(MessageText(20007), "");
  EXPECT_EQ(MessageText(20006), "");
}

// Each slot above 0 adds one "||" before the text, so slot 2 gets four bars; mkNone adds no
// prefix.
TEST(MessageText, PrefixMessageKindPutsTextInItsSlot) {
  EXPECT_EQ(PrefixMessageKind("t", mkWarning, 0), "WAW:t");
  EXPECT_EQ(PrefixMessageKind("t", mkWarning, 2), "WAW:||||t");
  EXPECT_EQ(PrefixMessageKind("t", mkNone, 1), "||t");
}

// Each kind sets the icon and the buttons, and the 2 and 3 variants also set the default button.
// Every box is task-modal, with the application title as caption. Texts without a known kind are
// shown whole with the style of INW, and an answer with no result of its own, such as abort, is
// returned unchanged.
TEST(MessageBox, StylesDefaultsAndResults) {
  auto catalog = MakeCatalog();
  platform::SetApplicationTitle("K7T Test");
  struct Case {
    const char* text;
    int answer;
    unsigned style;
    int result;
    const char* shown;
  } cases[] = {
      {"INW:info", mb::kIdOk, 0x40, mrOk, "info"},
      {"WAW:warn", mb::kIdOk, 0x30, mrOk, "warn"},
      {"ERW:err", mb::kIdOk, 0x10, mrOk, "err"},
      {"OC1:q", mb::kIdCancel, 0x21, mrCancel, "q"},
      {"OC2:q", mb::kIdOk, 0x21 | mb::kDefButton2, mrOk, "q"},
      {"YN1:q", mb::kIdYes, 0x24, mrYes, "q"},
      {"YN2:q", mb::kIdNo, 0x24 | mb::kDefButton2, mrNo, "q"},
      {"YC3:q", mb::kIdCancel, 0x23 | mb::kDefButton3, mrCancel, "q"},
      {"RC1:q", mb::kIdRetry, 0x25, mrRetry, "q"},
      {"RC2:q", mb::kIdCancel, 0x25 | mb::kDefButton2, mrCancel, "q"},
      {"ERR:shown as is", mb::kIdOk, 0x40, mrOk, "ERR:shown as is"},
      {"INW:", mb::kIdOk, 0x40, mrOk, "INW:"},
      {"plain", mb::kIdAbort, 0x40, mb::kIdAbort, "plain"},  // unknown answers pass through
  };
  for (const auto& c : cases) {
    // The scripted handler records each box and answers with the given id.
    ScriptedMessageBox user;
    user.Answer(c.answer);
    EXPECT_EQ(ShowMessageText(c.text), c.result) << c.text;
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].style, c.style | mb::kTaskModal) << c.text;
    EXPECT_EQ(user.Boxes()[0].text, c.shown);
    EXPECT_EQ(user.Boxes()[0].caption, "K7T Test");
  }
}

TEST(MessageBox, ShowMessageIdOfSpecialIds) {
  auto catalog = MakeCatalog();
  ScriptedMessageBox user;
  // With no answer scripted, each call returns mrOk. -1 and an unknown id show a warning icon, and
  // a system error shows an information icon.
  EXPECT_EQ(ShowMessageId(-1), mrOk);
  EXPECT_EQ(ShowMessageId(42), mrOk);
  EXPECT_EQ(ShowMessageId(OsErrorStatus(2)), mrOk);
  ASSERT_EQ(user.Boxes().size(), 3u);
  EXPECT_EQ(user.Boxes()[0].style & mb::kIconMask, mb::kIconWarning);
  EXPECT_EQ(user.Boxes()[1].style & mb::kIconMask, mb::kIconWarning);
  EXPECT_EQ(user.Boxes()[1].text, "Mensagem especificada não encontrada\nCódigo fornecido pela aplicação: 0042");
  EXPECT_EQ(user.Boxes()[2].style & mb::kIconMask, mb::kIconInformation);
}

TEST(MessageBox, NoHandlerMeansOk) {
  auto catalog = MakeCatalog();
  // With no handler every call returns mrOk, even for a yes/no question.
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(ShowMessageText("YN2:nobody answers"), mrOk);
}

TEST(MessageBox, OsErrorFollowsTheCatalogText) {
  auto catalog = MakeCatalog();
  SetMessageLanguage(1);
  ScriptedMessageBox user;
  // A system error number as the second argument appends a blank line, "OS Info", another blank
  // line and the system's text. It also turns the icon to error, though the entry's kind is
  // information.
  ShowMessageId(20001, 13);
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].text, "one\n\nOS Info\n\nPermission denied");
  EXPECT_EQ(user.Boxes()[0].style & mb::kIconMask, mb::kIconError);
}
