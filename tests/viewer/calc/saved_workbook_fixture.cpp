/*
 * Runs a separate office process over UNO so that tests can open a saved workbook and read back
 * its sheet names, load filter and cells, or store a copy in another format. SavedWorkbook keeps
 * one connection and at most one loaded document in its Impl, and every query runs inside
 * office.Call with a time limit. Free helpers read and patch the active-sheet field of .xls bytes
 * and find an office's profile folder from its command line. KillOfficeDuringSave runs a polling
 * thread that kills the office as soon as either watched folder holds an entry.
 */
#include "tests/viewer/calc/saved_workbook.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include "platform/child_process.h"
#include "platform/tick.h"
#include "viewer/calc/office_connection.h"
#include "viewer/calc/uno_text.h"

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using uno_text::Ou;
using uno_text::Utf8;

// The connection and the document that Open last loaded; doc is empty before the first Open and
// after Close.
struct SavedWorkbook::Impl {
  OfficeConnection office;
  Reference<sheet::XSpreadsheetDocument> doc;

  void Close() {
    // Returning early on an empty reference lets Close run on a workbook that was never opened and
    // run twice in a row.
    if (!doc.is()) return;
    office.Call(30000, [&] { Reference<util::XCloseable>(doc, UNO_QUERY_THROW)->close(true); });
    doc.clear();
  }
};

SavedWorkbook::SavedWorkbook() : impl_(std::make_unique<Impl>()) {
  // The office starts with the object, so the first Shared() call pays for the start and later
  // tests reuse the running process.
  impl_->office.Start(DefaultOfficeProgramFolder() + "/soffice", OfficeLimits{});
}

SavedWorkbook::~SavedWorkbook() { impl_->Close(); }

SavedWorkbook& SavedWorkbook::Shared() {
  // A function-local static is built on first use, so all tests in the process share one office;
  // its destructor at exit closes whatever document is still open.
  static SavedWorkbook shared;
  return shared;
}

bool SavedWorkbook::Open(const std::string& path) {
  // The previous document is closed first, so at most one workbook stays loaded in the shared
  // office.
  impl_->Close();
  return impl_->office.Call(60000, [&] {
    beans::PropertyValue hidden;
    hidden.Name = "Hidden";
    hidden.Value <<= true;
    uno::Sequence<beans::PropertyValue> args(&hidden, 1);
    Reference<frame::XComponentLoader> loader(impl_->office.Desktop(), UNO_QUERY_THROW);
    // "_blank" loads into a new frame, and the Hidden argument keeps it off screen; the result is
    // whatever office.Call reports.
    impl_->doc.set(loader->loadComponentFromURL(uno_text::FileUrl(path), "_blank", 0, args), UNO_QUERY_THROW);
  });
}

std::vector<std::string> SavedWorkbook::SheetNames() {
  std::vector<std::string> names;
  impl_->office.Call(30000, [&] {
    // If the call fails before the first name, the caller gets an empty vector.
    for (const auto& n : impl_->doc->getSheets()->getElementNames()) names.push_back(Utf8(n));
  });
  return names;
}

std::string SavedWorkbook::FilterName() {
  std::string filter;
  impl_->office.Call(30000, [&] {
    for (const auto& arg : Reference<frame::XModel>(impl_->doc, UNO_QUERY_THROW)->getArgs()) {
      rtl::OUString value;
      // Every argument is scanned and a later FilterName match replaces an earlier one; the result
      // stays empty when the model has none.
      if (arg.Name == "FilterName" && (arg.Value >>= value)) filter = Utf8(value);
    }
  });
  return filter;
}

bool SavedWorkbook::SaveCopyAs(const std::string& path, const std::string& filter) {
  return impl_->office.Call(60000, [&] {
    beans::PropertyValue props[2];
    props[0].Name = "FilterName";
    props[0].Value <<= Ou(filter);
    props[1].Name = "Overwrite";
    props[1].Value <<= true;
    // storeToURL writes a copy and leaves the loaded document at its own location; Overwrite lets
    // the test write over an existing file.
    Reference<frame::XStorable>(impl_->doc, UNO_QUERY_THROW)
        ->storeToURL(uno_text::FileUrl(path), uno::Sequence<beans::PropertyValue>(props, 2));
  });
}

SavedCell SavedWorkbook::Cell(const std::string& sheetName, int row, int column) {
  SavedCell out;
  impl_->office.Call(30000, [&] {
    Reference<sheet::XSpreadsheet> s(impl_->doc->getSheets()->getByName(Ou(sheetName)), UNO_QUERY_THROW);
    // Row and column are 1-based here; getCellByPosition takes 0-based column then row, so Cell(s,
    // 5, 3) reads C5.
    Reference<table::XCell> cell = s->getCellByPosition(column - 1, row - 1);
    switch (cell->getType()) {
      case table::CellContentType_VALUE: out.kind = SavedCell::kNumber; break;
      case table::CellContentType_TEXT: out.kind = SavedCell::kText; break;
      case table::CellContentType_FORMULA: out.kind = SavedCell::kFormula; break;
      default: out.kind = SavedCell::kEmpty; break;
    }
    // Number and text are read for every kind, including empty cells, so callers compare whichever
    // field matters.
    out.number = cell->getValue();
    out.text = Utf8(Reference<text::XText>(cell, UNO_QUERY_THROW)->getString());
    sal_Int32 key = 0;
    // The cell's format key is resolved through the document's number formats to its format code;
    // the key stays 0 if the property cannot be read.
    Reference<beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("NumberFormat") >>= key;
    Reference<util::XNumberFormatsSupplier> supplier(impl_->doc, UNO_QUERY_THROW);
    rtl::OUString code;
    supplier->getNumberFormats()->getByKey(key)->getPropertyValue("FormatString") >>= code;
    out.format = Utf8(code);
  });
  return out;
}

namespace {
// WINDOW1: record 0x003D of 18 bytes; the active sheet is the 16-bit field at offset 10.
constexpr char kWindow1[] = {'\x3d', '\x00', '\x12', '\x00'};
}  // namespace

int XlsActiveSheet(const std::string& bytes) {
  // Only the first occurrence of the 4-byte record header counts.
  auto at = bytes.find(std::string(kWindow1, 4));
  // The 4 header bytes plus the 18-byte body must lie inside the string; a missing or truncated
  // record gives -1.
  if (at == std::string::npos || at + 4 + 18 > bytes.size()) return -1;
  // The field is little-endian at offset 4 + 10: bytes 01 00 at at+14 give sheet 1.
  return static_cast<unsigned char>(bytes[at + 14]) | (static_cast<unsigned char>(bytes[at + 15]) << 8);
}

bool SetXlsActiveSheet(std::string& bytes, int sheet) {
  auto at = bytes.find(std::string(kWindow1, 4));
  if (at == std::string::npos || at + 4 + 18 > bytes.size()) return false;
  // Low byte first, then high byte, matching the read in XlsActiveSheet; bits above 16 are
  // dropped.
  bytes[at + 14] = static_cast<char>(sheet & 0xFF);
  bytes[at + 15] = static_cast<char>(sheet >> 8);
  return true;
}

bool ProcessGroupExists(int pgid) { return platform::ProcessGroupAlive(pgid); }

std::string OfficeProfileFolder(pid_t launcher) {
  // /proc/<pid>/cmdline holds the arguments separated by NUL bytes; an unreadable file gives an
  // empty line and so an empty result.
  std::ifstream in("/proc/" + std::to_string(launcher) + "/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string key = "-env:UserInstallation=file://";
  auto at = line.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  // The value runs to the next NUL; if none follows, npos minus at exceeds the length and substr
  // stops at the end of the line.
  return line.substr(at, line.find('\0', at) - at);
}

namespace {

bool HoldsAFile(const std::string& folder) {
  std::error_code ec;
  // A missing or unreadable folder leaves ec set and yields the end iterator, so it counts as
  // holding nothing, as does an empty name.
  return !folder.empty() && std::filesystem::directory_iterator(folder, ec) != std::filesystem::directory_iterator();
}

}  // namespace

KillOfficeDuringSave::KillOfficeDuringSave(pid_t group, const std::string& watched) {
  office_ = platform::FindGroupProcess(group, "soffice.bin");
  // The private folder is the parent of the profile folder; when no profile is found it is empty,
  // saveFolder stays empty, and only the watched folder can trigger the kill.
  privateFolder_ = std::filesystem::path(OfficeProfileFolder(group)).parent_path().string();
  const std::string saveFolder = privateFolder_.empty() ? std::string() : privateFolder_ + "/save";
  // saveFolder and watched are captured by value because the thread outlives the constructor's
  // locals.
  thread_ = std::thread([this, saveFolder, watched] {
    const std::uint32_t start = platform::TickCount();
    // The loop ends when the destructor sets stop_, when no office process was found (office_ not
    // positive), or after 120000 ticks.
    while (!stop_ && office_ > 0 && platform::TicksSince(start) < 120000) {
      if (HoldsAFile(saveFolder) || HoldsAFile(watched)) {
        // The first entry in either folder sends SIGKILL to the office process alone and ends the
        // thread with killed_ set.
        kill(office_, SIGKILL);
        killed_ = true;
        return;
      }
      platform::SleepMs(1);
    }
  });
}

KillOfficeDuringSave::~KillOfficeDuringSave() {
  // stop_ is set before the join so an unfinished poll loop ends at its next check instead of
  // running to its time limit.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool KillOfficeDuringSave::Killed() {
  // The join waits for the thread to finish, by a kill or by its time limit, so killed_ is final
  // when it is read.
  if (thread_.joinable()) thread_.join();
  return killed_;
}
