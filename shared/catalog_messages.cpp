/*
 * Turns catalog entries into shown text. An entry may start with a three-letter kind prefix and a
 * colon, holds one part per language separated by "||", and may name the parameters @0@ and @1@.
 * BuildMessageText finds the raw entry, or builds a not-found or system-error text.
 * LocalizeMessage picks the part for the current or given language slot and fills in the
 * parameters. ShowMessageText treats an unprefixed text as information and maps the kind to the
 * icon, buttons and default button of the message box. Language slot, fallback and parameters are
 * process-wide state set beforehand.
 */
#include "shared/catalog_messages.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "platform/message_box.h"
#include "platform/system_info.h"
#include "shared/message_catalog.h"

namespace {

int g_slot = 0;
bool g_fallback = true;
std::array<std::string, 2> g_params;

// A kind is the index of its prefix in this table, and the same index picks the style in kStyles.
constexpr std::array<const char*, 12> kPrefixes = {"INW", "WAW", "ERW", "OC1", "OC2", "YN1",
                                                   "YN2", "YC1", "YC2", "YC3", "RC1", "RC2"};

// Icon and buttons of each kind.
constexpr std::array<unsigned, 12> kStyles = {
    platform::mb::kIconInformation, platform::mb::kIconWarning, platform::mb::kIconError,
    0x21, 0x21, 0x24, 0x24, 0x23, 0x23, 0x23, 0x25, 0x25};

const char* const kUnspecifiedFailure = "WAW:Falha não específica detectada pela aplicação";
const char* const kNotFoundTemplate =
    "WAW:Mensagem especificada não encontrada\nCódigo fornecido pela aplicação: %04d";
const char* const kNoLanguageText = "Texto não encontrado para o idioma selecionado";

void ReplaceAll(std::string& text, const std::string& mark, const std::string& value) {
  // The search resumes after the inserted value, so a value that itself contains the mark is not
  // replaced again.
  for (std::size_t pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos + value.size()))
    text.replace(pos, mark.size(), value);
}

}  // namespace

void SetMessageLanguage(int slot) { g_slot = slot; }
void SetMessageFallback(bool on) { g_fallback = on; }

void SetMessageParam(int index, const std::string& text) {
  if (index == 0 || index == 1) g_params[static_cast<std::size_t>(index)] = text;
}

int GetMessageKind(const std::string& text) {
  // At least one character must follow the colon. The prefix matches in any letter case, so
  // "erw:x" gives the same kind as "ERW:x".
  if (text.size() < 5 || text[3] != ':') return mkNone;
  std::string prefix = text.substr(0, 3);
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::size_t k = 0; k < kPrefixes.size(); ++k)
    if (prefix == kPrefixes[k]) return static_cast<int>(k);
  return mkNone;
}

int StripMessageKind(std::string& text) {
  int kind = GetMessageKind(text);
  if (kind != mkNone) text.erase(0, 4);
  return kind;
}

std::string SelectLanguagePart(std::string& text, int slot, int& kind) {
  kind = StripMessageKind(text);
  if (slot < 0) return std::string();
  std::size_t start = 0;
  // Skips one separator per slot: for "a||b||c", slot 1 gives "b", while slot 3 finds no third
  // separator and gives empty text.
  for (int part = 0; part < slot; ++part) {
    std::size_t sep = text.find("||", start);
    if (sep == std::string::npos) return std::string();
    start = sep + 2;
  }
  std::size_t end = text.find("||", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string LocalizeMessage(const std::string& text, int& kind, int slot) {
  if (slot == -1) slot = g_slot;
  std::string work = text;
  std::string part = SelectLanguagePart(work, slot, kind);
  // An empty part counts as missing. With fallback on, the first part of the text is used instead.
  if (part.empty()) {
    if (g_fallback) {
      int ignored;
      std::string again = text;
      part = SelectLanguagePart(again, 0, ignored);
    } else {
      part = kNoLanguageText;
    }
  }
  if (part.find("@0@") != std::string::npos) {
    ReplaceAll(part, "@0@", g_params[0]);
    ReplaceAll(part, "@1@", g_params[1]);
  }
  // The parameters belong to this text even where the chosen language part does not name
  // them; left set, they would turn up in some later, unrelated message.
  if (text.find("@0@") != std::string::npos) {
    g_params[0].clear();
    g_params[1].clear();
  }
  return part;
}

std::string PrefixMessageKind(const std::string& text, int kind, int slot) {
  std::string out;
  if (kind >= 0 && kind < mkNone) {
    out = kPrefixes[static_cast<std::size_t>(kind)];
    out += ':';
  }
  // Places the text in the given slot behind empty parts: kind 2 with slot 1 gives "ERW:||text".
  for (int i = 0; i < slot; ++i) out += "||";
  return out + text;
}

std::string BuildMessageText(int id, int osError, int slot) {
  if (slot == -1) slot = g_slot;
  if (id == -1) return kUnspecifiedFailure;
  // Any other negative id is an error code with the top bit set. Masking that bit leaves the code,
  // so 0x80000002 shows the system's text for error 2.
  if (id < 0) return platform::SystemErrorText(static_cast<int>(static_cast<unsigned>(id) & 0x7FFFFFFFu));

  std::string raw;
  if (auto entry = LookupCatalogEntry(id)) {
    raw = *entry;
  } else {
    int kind;
    std::string format = LocalizeMessage(kNotFoundTemplate, kind, -1);
    char buffer[512];
    // The id fills the template's four-digit field, so 7 becomes 0007.
    std::snprintf(buffer, sizeof buffer, format.c_str(), id);
    raw = PrefixMessageKind(buffer, kind, slot);
  }
  if (osError != 0) {
    // The operating system's word follows the catalog text.
    int kind;
    // The entry is localized before the system text is appended, so the appended text is not split
    // across language parts. The result is then wrapped again as an error text in the same slot.
    std::string shown = LocalizeMessage(raw, kind, slot);
    shown += "\n\nOS Info\n\n" + platform::SystemErrorText(osError);
    raw = PrefixMessageKind(shown, mkError, slot);
  }
  return raw;
}

void GetMessageText(int id, std::string& out) { GetMessageTextLang(id, -1, out); }

std::string& GetMessageTextLang(int id, int slot, std::string& out) {
  int kind;
  out = LocalizeMessage(BuildMessageText(id, 0, slot), kind, slot);
  return out;
}

std::string MessageText(int id) {
  std::string out;
  return GetMessageTextLang(id, -1, out);
}

MessageResult ShowMessageBox(const std::string& text, int kind, unsigned defaultButton) {
  unsigned style = (kind >= 0 && kind < mkNone) ? kStyles[static_cast<std::size_t>(kind)] : 0u;
  style |= defaultButton | platform::mb::kTaskModal;
  int answer = platform::MessageBox(text, platform::ApplicationTitle(), style);
  switch (answer) {
    case platform::mb::kIdOk:
    // Yes counts as OK. An answer with no mapping is returned exactly as the box gave it.
    case platform::mb::kIdYes: return mrOk;
    case platform::mb::kIdNo: return mrNo;
    case platform::mb::kIdCancel: return mrCancel;
    case platform::mb::kIdRetry: return mrRetry;
    default: return answer;
  }
}

MessageResult ShowMessageText(const std::string& text) {
  int kind;
  std::string shown = LocalizeMessage(text, kind, g_slot);
  if (kind == mkNone) kind = mkInformation;
  unsigned defaultButton = 0;
  // For kinds mkOkCancel1 through mkRetryCancel2, the third character of the text chooses the
  // default button: a digit 2 or 3 selects that button, and any other character keeps the box's
  // default.
  if (kind >= mkOkCancel1 && kind <= mkRetryCancel2 && text.size() > 2) {
    char digit = text[2];
    int n = std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : 0;
    if (n > 3) n = 0;
    defaultButton = n == 2 ? platform::mb::kDefButton2 : n == 3 ? platform::mb::kDefButton3 : 0u;
  }
  return ShowMessageBox(shown, kind, defaultButton);
}

MessageResult ShowMessageId(int id, int osError) { return ShowMessageText(BuildMessageText(id, osError, g_slot)); }
