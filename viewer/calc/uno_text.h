#pragma once
// Texts and file names between this program (UTF-8, system paths) and the office (UTF-16, URLs).
#include <filesystem>
#include <string>

#include <osl/file.hxx>
#include <rtl/ustring.hxx>

namespace uno_text {

inline rtl::OUString Ou(const std::string& utf8) {
  return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())),
                                RTL_TEXTENCODING_UTF8);
}

inline std::string Utf8(const rtl::OUString& s) {
  rtl::OString bytes = rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8);
  return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

// The file URL of a path, made absolute first; every character that a URL would read
// otherwise ('#', '%', '?', blanks) is escaped, so a name can only ever name its file.
inline rtl::OUString FileUrl(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  rtl::OUString url;
  osl::FileBase::getFileURLFromSystemPath(Ou(ec ? path : full.lexically_normal().string()), url);
  return url;
}

}  // namespace uno_text
