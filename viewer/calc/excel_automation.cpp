#include "viewer/calc/excel_automation.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/NoSuchElementException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <osl/file.hxx>
#include <rtl/ustring.hxx>

#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "shared/message_format.h"
#include "viewer/calc/office_connection.h"
#include "viewer/calc/sheet_name.h"
#include "viewer/calc/uno_text.h"

using namespace css;
using rtl::OString;
using rtl::OUString;
using uno_text::FileUrl;
using uno_text::Ou;
using uno_text::Utf8;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;

// The workbook's setting that makes the office keep what each change replaces.
constexpr char kUndoSetting[] = "IsUndoEnabled";

// Catalog texts of the reasons (resources/viewer/calc.txt).
constexpr int kIdTooManyRows = 40244;
constexpr int kIdTooManyColumns = 40245;

// What a program killed while saving a report into a folder left there goes at the first
// save into that folder: its copies on the way in, and the ".~<name>.<pid>.part" files that
// earlier versions had the office write beside the report.
void RemoveAbandonedCopiesOnce(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  std::lock_guard<std::mutex> lock(mutex);
  if (!cleaned.insert(folder).second) return;
  platform::RemoveAbandonedTempFiles(folder + "/");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".part";
    if (name.rfind(".~", 0) != 0 || name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const std::string owner = stem.substr(stem.rfind('.') + 1);
    if (owner.empty() || owner.size() > 9 || owner.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(owner));
    std::error_code removeError;
    if (pid != getpid() && !platform::ProcessRunning(pid) && entry.is_regular_file(removeError)) {
      std::filesystem::remove(entry.path(), removeError);
    }
  }
}

template <class T>
const Reference<T>& Need(const Reference<T>& r) {
  if (!r.is()) throw uno::RuntimeException("no such object");
  return r;
}

template <class T>
void Drop(Reference<T>& r) noexcept {
  try {
    r.clear();
  } catch (...) {
  }
}

beans::PropertyValue Property(const char* name, const Any& value) {
  beans::PropertyValue p;
  p.Name = OUString::createFromAscii(name);
  p.Value = value;
  return p;
}

// The workbook's formats that cannot hold a full sheet of the office: saving into them
// would drop cells silently, so writing beyond them fails instead.
bool IsExcel97Family(const OUString& filter) {
  return filter.startsWith("MS Excel 97") || filter.startsWith("MS Excel 95") ||
         filter.startsWith("MS Excel 5.0");
}

// Days from 30/12/1899 to the given day of the proleptic Gregorian calendar.
double DaysSince1899(const util::Date& d) {
  using namespace std::chrono;
  sys_days day = year_month_day(year(d.Year), month(d.Month), std::chrono::day(d.Day));
  sys_days base = year_month_day(year(1899), month(12), std::chrono::day(30));
  return static_cast<double>((day - base).count());
}

const char* FormatCode(DateDisplay display) {
  switch (display) {
    case DateDisplay::DateOnly: return "DD/MM/YYYY";
    case DateDisplay::TimeOnly: return "HH:MM:SS";
    case DateDisplay::DateAndTime: break;
  }
  return "DD/MM/YYYY HH:MM:SS";
}

}  // namespace

struct TExcelAutomation::SheetRef {
  Reference<sheet::XSpreadsheet> sheet;
};

struct TExcelAutomation::References {
  std::unique_ptr<OfficeConnection> application;
  Reference<frame::XComponentLoader> workBooks;
  Reference<sheet::XSpreadsheetDocument> workbook;
  Reference<sheet::XSpreadsheets> workSheets;
  Reference<sheet::XSpreadsheet> sheet;
  Reference<table::XCellRange> cells;

  // While cells are written the office neither updates its view of the workbook, nor
  // calculates, nor keeps what each write replaces for an undo; all come back before the save.
  bool writing = false;
  bool automaticCalculation = false;  // what the template had
  bool undo = false;                  // what the workbook had

  // What writing into the workbook needs to know of it.
  OUString filterName;
  int maxRows = kXlsMaxRows;
  int maxColumns = kXlsMaxColumns;
  double nullDateOffset = 0;  // the workbook's day 0 counted from 30/12/1899
  Reference<util::XNumberFormats> formats;
  std::map<DateDisplay, sal_Int32> dateKeys;
  std::map<sal_Int32, bool> keyIsDate;

  void Activate(const Reference<sheet::XSpreadsheet>& s) {
    Reference<frame::XModel> model(Need(workbook), UNO_QUERY_THROW);
    Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
    if (view.is()) view->setActiveSheet(Need(s));
  }

  sal_Int32 DateKey(DateDisplay display) {
    auto it = dateKeys.find(display);
    if (it != dateKeys.end()) return it->second;
    lang::Locale locale("en", "US", "");
    OUString code = OUString::createFromAscii(FormatCode(display));
    sal_Int32 key = Need(formats)->queryKey(code, locale, false);
    if (key < 0) key = formats->addNew(code, locale);
    dateKeys[display] = key;
    keyIsDate[key] = true;
    return key;
  }

  bool IsDateFormat(sal_Int32 key) {
    auto it = keyIsDate.find(key);
    if (it != keyIsDate.end()) return it->second;
    sal_Int16 type = 0;
    Reference<beans::XPropertySet> props = Need(formats)->getByKey(key);
    if (props.is()) props->getPropertyValue("Type") >>= type;
    bool date = (type & (util::NumberFormat::DATE | util::NumberFormat::TIME)) != 0;
    keyIsDate[key] = date;
    return date;
  }

  // A range that holds date-times gets a date-time display, unless the template already
  // gave it one of its own.
  void ShowAsDate(const Reference<table::XCellRange>& range, DateDisplay display) {
    Reference<beans::XPropertySet> props(range, UNO_QUERY_THROW);
    sal_Int32 current = -1;
    if ((props->getPropertyValue("NumberFormat") >>= current) && current >= 0 && IsDateFormat(current)) return;
    props->setPropertyValue("NumberFormat", Any(DateKey(display)));
  }

  Any ToAny(const CellValue& value) const {
    return std::visit(
        [this](const auto& v) -> Any {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            return Any(Ou(v));
          } else if constexpr (std::is_same_v<T, CellDateTime>) {
            return Any(v.days - nullDateOffset);
          } else {
            return Any(static_cast<double>(v));
          }
        },
        value);
  }

  // Stops the view work, the calculation and the undo copies that each write would otherwise
  // cost.
  void BeginWriting(const Reference<lang::XComponent>& doc) {
    Reference<sheet::XCalculatable> calculatable(doc, UNO_QUERY);
    automaticCalculation = calculatable.is() && calculatable->isAutomaticCalculationEnabled();
    if (automaticCalculation) calculatable->enableAutomaticCalculation(false);
    Reference<beans::XPropertySet> settings(doc, UNO_QUERY);
    undo = false;
    if (settings.is() && settings->getPropertySetInfo()->hasPropertyByName(kUndoSetting)) {
      settings->getPropertyValue(kUndoSetting) >>= undo;
    }
    if (undo) settings->setPropertyValue(kUndoSetting, Any(false));
    Reference<frame::XModel>(doc, UNO_QUERY_THROW)->lockControllers();
    writing = true;
  }

  // Gives the workbook back its view and its calculation, and calculates what the writes
  // made out of date, so that the saved formulas hold the values of the cells written.
  void EndWriting() {
    if (!writing) return;
    writing = false;
    Reference<frame::XModel> model(Need(workbook), UNO_QUERY_THROW);
    if (model->hasControllersLocked()) model->unlockControllers();
    if (undo) Reference<beans::XPropertySet>(model, UNO_QUERY_THROW)->setPropertyValue(kUndoSetting, Any(true));
    if (!automaticCalculation) return;
    Reference<sheet::XCalculatable> calculatable(model, UNO_QUERY_THROW);
    calculatable->enableAutomaticCalculation(true);
    calculatable->calculate();
  }

  bool Fits(int row, int column) const {
    return row >= 1 && column >= 1 && row <= maxRows && column <= maxColumns;
  }
};

TExcelAutomation::TExcelAutomation()
    : refs_(std::make_unique<References>()), officeProgram_(DefaultOfficeProgramFolder() + "/soffice") {}

TExcelAutomation::~TExcelAutomation() {
  try {
    Disconnect();
  } catch (...) {
  }
  try {
    refs_.reset();
  } catch (...) {
  }
}

template <class F>
bool TExcelAutomation::Invoke(unsigned limitMs, F&& call) {
  lastCallError_.clear();
  OfficeConnection* office = refs_->application.get();
  if (office == nullptr || !office->Alive()) {
    // Without a live office the references are dead and fail at once; no time limit needed.
    try {
      call();
      return true;
    } catch (const uno::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
  }
  bool ok = office->Call(limitMs, call);
  if (!office->Alive()) {
    lost_ = true;
    Disconnect();
  } else if (!ok) {
    lastCallError_ = office->LastError();
  }
  return ok;
}

void TExcelAutomation::NoteFailure(const std::string& reason) {
  if (failureReason_.empty()) failureReason_ = reason;
}

std::string TExcelAutomation::LimitReason(int row, int column) const {
  if (row > refs_->maxRows) return FormatMessageText(kIdTooManyRows, {std::to_string(refs_->maxRows)});
  if (column > refs_->maxColumns) return FormatMessageText(kIdTooManyColumns, {std::to_string(refs_->maxColumns)});
  return {};
}

void TExcelAutomation::SetActive(bool connect) {
  if (connect == active_) return;
  if (!connect) {
    Disconnect();
    return;
  }
  lost_ = false;
  auto office = std::make_unique<OfficeConnection>();
  if (!office->Start(officeProgram_, limits_)) return;
  Reference<frame::XComponentLoader> books(office->Desktop(), UNO_QUERY);
  if (!books.is()) return;  // the office is ended with `office`
  refs_->application = std::move(office);
  refs_->workBooks = books;
  active_ = true;
}

void TExcelAutomation::Disconnect() {
  // A headless office shows nothing and asks nothing, so hiding it and switching its alerts
  // off have no counterpart here; quitting closes the documents unsaved and reaps the process.
  std::unique_ptr<OfficeConnection> office = std::move(refs_->application);
  active_ = false;
  if (office) office->Quit();
}

void TExcelAutomation::RemoveLeftoversOfDeadRuns() { OfficeConnection::RemoveLeftoversOfDeadRuns(); }

pid_t TExcelAutomation::OfficeProcessId() const {
  return refs_->application ? refs_->application->ProcessId() : 0;
}

StatusCode TExcelAutomation::OpenWorkbook(const std::string& path) {
  if (!active_) return kCalcNotActive;
  if (!platform::FileExists(path)) return kCalcFileNotFound;
  std::error_code sizeError;
  if (std::filesystem::file_size(path, sizeError) == 0 || sizeError) return kCalcOpenFailed;
  const OUString url = FileUrl(path);
  References opened;
  bool ok = Invoke(limits_.longCallMs, [&] {
    // Templates come from outside: their macros never run and their links are not updated.
    const beans::PropertyValue props[] = {
        Property("Hidden", Any(true)),
        Property("MacroExecutionMode", Any(document::MacroExecMode::NEVER_EXECUTE)),
        Property("UpdateDocMode", Any(document::UpdateDocMode::NO_UPDATE)),
    };
    const Sequence<beans::PropertyValue> args(props, 3);
    Reference<lang::XComponent> doc = Need(refs_->workBooks)->loadComponentFromURL(url, "_blank", 0, args);
    try {
      opened.workbook.set(doc, UNO_QUERY_THROW);  // anything but a spreadsheet is refused
      Reference<frame::XModel> model(doc, UNO_QUERY_THROW);
      for (const auto& arg : model->getArgs()) {
        if (arg.Name == "FilterName") arg.Value >>= opened.filterName;
      }
      // A file that the office could read only as plain text is no spreadsheet template.
      if (opened.filterName.startsWith("Text") || opened.filterName.startsWith("HTML")) {
        throw uno::RuntimeException("not a spreadsheet");
      }
      opened.workSheets.set(opened.workbook->getSheets(), UNO_QUERY_THROW);
      Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
      if (view.is()) opened.sheet = view->getActiveSheet();
      if (!opened.sheet.is()) {
        Reference<container::XIndexAccess> byIndex(opened.workSheets, UNO_QUERY_THROW);
        opened.sheet.set(byIndex->getByIndex(0), UNO_QUERY_THROW);
      }
      opened.cells.set(opened.sheet, UNO_QUERY_THROW);

      Reference<table::XColumnRowRange> extent(opened.sheet, UNO_QUERY_THROW);
      opened.maxRows = extent->getRows()->getCount();
      opened.maxColumns = extent->getColumns()->getCount();
      if (IsExcel97Family(opened.filterName)) {
        opened.maxRows = std::min(opened.maxRows, kXlsMaxRows);
        opened.maxColumns = std::min(opened.maxColumns, kXlsMaxColumns);
      }
      Reference<util::XNumberFormatsSupplier> supplier(doc, UNO_QUERY_THROW);
      util::Date nullDate(30, 12, 1899);
      supplier->getNumberFormatSettings()->getPropertyValue("NullDate") >>= nullDate;
      opened.nullDateOffset = DaysSince1899(nullDate);
      opened.formats = supplier->getNumberFormats();
      opened.BeginWriting(doc);
    } catch (...) {
      Reference<util::XCloseable> closeable(doc, UNO_QUERY);
      try {
        if (closeable.is()) closeable->close(true);
      } catch (const uno::Exception&) {
      }
      throw;
    }
  });
  if (!ok) {
    NoteFailure(lastCallError_);
    return kCalcOpenFailed;
  }
  References& r = *refs_;
  r.workbook = opened.workbook;
  r.workSheets = opened.workSheets;
  r.sheet = opened.sheet;
  r.cells = opened.cells;
  r.filterName = opened.filterName;
  r.maxRows = opened.maxRows;
  r.maxColumns = opened.maxColumns;
  r.nullDateOffset = opened.nullDateOffset;
  r.formats = opened.formats;
  r.writing = opened.writing;
  r.automaticCalculation = opened.automaticCalculation;
  r.undo = opened.undo;
  r.dateKeys.clear();
  r.keyIsDate.clear();
  return kStatusOk;
}

void TExcelAutomation::CloseWorkbook() {
  References& r = *refs_;
  Reference<sheet::XSpreadsheetDocument> workbook = r.workbook;
  // References into an office that has gone throw when they are released; they are dropped
  // all the same.
  Drop(r.workbook);
  Drop(r.workSheets);
  Drop(r.sheet);
  Drop(r.cells);
  Drop(r.formats);
  r.writing = false;
  r.dateKeys.clear();
  r.keyIsDate.clear();
  if (workbook.is() && active_) {
    Invoke(limits_.callMs, [&] {
      Reference<util::XCloseable> closeable(workbook, UNO_QUERY_THROW);
      try {
        closeable->close(true);
      } catch (const util::CloseVetoException&) {
        // The office keeps a document it is still busy with; it goes when the office quits.
      }
    });
  }
  Drop(workbook);
}

StatusCode TExcelAutomation::SaveWorkbookAs(const std::string& path) {
  if (!active_) return kCalcNotActive;
  if (!refs_->workbook.is()) return kCalcNoWorkbook;
  namespace fs = std::filesystem;
  auto refused = [this](int error) {
    NoteFailure(platform::SystemErrorText(error));
    return kCalcSaveFailed;
  };
  std::error_code ec;
  const fs::path target = fs::absolute(path, ec);
  if (ec || target.filename().empty()) return refused(ENOENT);
  const std::string folder = target.parent_path().string();
  if (!platform::DirectoryExists(folder)) return refused(fs::exists(folder, ec) ? ENOTDIR : ENOENT);
  if (fs::exists(fs::symlink_status(target, ec))) return refused(EEXIST);
  RemoveAbandonedCopiesOnce(folder);
  // The office writes into its own folder, where it also leaves its temporary copy when it
  // dies during the save; the finished file then moves to its place in one step.
  const std::string saved = refs_->application->SaveFolder() + "/" + target.filename().string();
  platform::DeleteFile(saved);
  const OUString savedUrl = FileUrl(saved);
  bool ok = Invoke(limits_.longCallMs, [&] {
    refs_->EndWriting();
    Reference<frame::XStorable> storable(Need(refs_->workbook), UNO_QUERY_THROW);
    const beans::PropertyValue props[] = {
        Property("FilterName", Any(refs_->filterName.isEmpty() ? OUString("calc8") : refs_->filterName)),
        Property("Overwrite", Any(true)),
    };
    const Sequence<beans::PropertyValue> args(props, 2);
    storable->storeToURL(savedUrl, args);
  });
  if (!ok) {
    NoteFailure(lastCallError_);
    platform::DeleteFile(saved);
    return kCalcSaveFailed;
  }
  if (int error = platform::MoveFileTo(saved, target.string()); error != 0) {
    platform::DeleteFile(saved);
    return refused(error);
  }
  return kStatusOk;
}

StatusCode TExcelAutomation::SelectSheet(const std::string& name, bool activate) {
  if (!refs_->workbook.is()) return kStatusUnspecified;
  bool ok = Invoke(limits_.callMs, [&] {
    Reference<sheet::XSpreadsheet> found;
    for (const OUString& candidate : Need(refs_->workSheets)->getElementNames()) {
      if (SameSheetName(Utf8(candidate), name)) {
        found.set(refs_->workSheets->getByName(candidate), UNO_QUERY_THROW);
        break;
      }
    }
    if (!found.is()) throw container::NoSuchElementException();
    refs_->sheet = found;
    refs_->cells.set(found, UNO_QUERY_THROW);
    if (activate) refs_->Activate(found);
  });
  return ok ? kStatusOk : kStatusUnspecified;
}

StatusCode TExcelAutomation::AddSheet() {
  if (!refs_->workbook.is()) return kCalcNoWorkbook;
  bool ok = Invoke(limits_.callMs, [&] {
    Sequence<OUString> names = Need(refs_->workSheets)->getElementNames();
    auto taken = [&](const std::string& n) {
      for (const OUString& s : names) {
        if (SameSheetName(Utf8(s), n)) return true;
      }
      return false;
    };
    std::string name;
    for (int n = names.getLength() + 1; name.empty() || taken(name); ++n) name = "Sheet" + std::to_string(n);
    // A new sheet goes after the others: the sheets of the template keep their places, and
    // with them the sheet that a saved workbook opens on.
    const sal_Int16 position = static_cast<sal_Int16>(names.getLength());
    refs_->workSheets->insertNewByName(Ou(name), position);
    Reference<sheet::XSpreadsheet> added(refs_->workSheets->getByName(Ou(name)), UNO_QUERY_THROW);
    refs_->sheet = added;
    refs_->Activate(added);
    refs_->cells.set(added, UNO_QUERY_THROW);
  });
  if (!ok) NoteFailure(lastCallError_);
  return ok ? kStatusOk : kCalcAddSheetFailed;
}

StatusCode TExcelAutomation::RenameSheet(const std::string& newName) {
  if (!refs_->workbook.is()) return kStatusUnspecified;
  if (!IsValidSheetName(newName)) return kStatusUnspecified;
  bool ok = Invoke(limits_.callMs, [&] {
    Reference<container::XNamed> named(Need(refs_->sheet), UNO_QUERY_THROW);
    const OUString current = named->getName();
    for (const OUString& other : Need(refs_->workSheets)->getElementNames()) {
      if (other != current && SameSheetName(Utf8(other), newName)) throw uno::RuntimeException("name taken");
    }
    named->setName(Ou(newName));
    // The office ignores a name it does not accept; only the name read back tells.
    if (named->getName() != Ou(newName)) throw uno::RuntimeException("name refused");
  });
  return ok ? kStatusOk : kStatusUnspecified;
}

StatusCode TExcelAutomation::SetCellValue(int row, int column, const CellValue& value) {
  bool ok = Invoke(limits_.callMs, [&] {
    if (!refs_->Fits(row, column)) throw lang::IndexOutOfBoundsException();
    Reference<table::XCell> cell = Need(refs_->cells)->getCellByPosition(column - 1, row - 1);
    if (const auto* text = std::get_if<std::string>(&value)) {
      Reference<text::XText>(cell, UNO_QUERY_THROW)->setString(Ou(*text));  // never a formula
      return;
    }
    double number = 0;
    refs_->ToAny(value) >>= number;
    cell->setValue(number);
    if (const auto* date = std::get_if<CellDateTime>(&value)) {
      refs_->ShowAsDate(Reference<table::XCellRange>(cell, UNO_QUERY_THROW), date->display);
    }
  });
  if (!ok) NoteFailure(refs_->Fits(row, column) ? lastCallError_ : LimitReason(row, column));
  return ok ? kStatusOk : kCalcWriteFailed;
}

StatusCode TExcelAutomation::SetRangeValues(const CellRect& rect) {
  if (rect.rows <= 0 || rect.columns <= 0) return kStatusOk;
  // Cells off the sheet, or beyond what the workbook's format can hold, are not written and
  // fail the call; the rest of the rectangle is written as each cell would be on its own.
  const int top = std::max(rect.top, 1);
  const int left = std::max(rect.left, 1);
  const int bottom = std::min(rect.top + rect.rows - 1, refs_->maxRows);
  const int right = std::min(rect.left + rect.columns - 1, refs_->maxColumns);
  NoteFailure(LimitReason(rect.top + rect.rows - 1, rect.left + rect.columns - 1));
  if (top > bottom || left > right) return kCalcWriteFailed;
  const int rows = bottom - top + 1;
  const int columns = right - left + 1;
  const int skipRows = top - rect.top;
  const int skipColumns = left - rect.left;
  auto valueAt = [&](int r, int c) -> const CellValue& { return rect.At(skipRows + r, skipColumns + c); };
  bool ok = Invoke(limits_.longCallMs, [&] {
    Reference<table::XCellRange> range =
        Need(refs_->cells)->getCellRangeByPosition(left - 1, top - 1, right - 1, bottom - 1);
    Sequence<Sequence<Any>> data(rows);
    auto* dataRows = data.getArray();
    for (int r = 0; r < rows; ++r) {
      dataRows[r].realloc(columns);
      Any* cellsOfRow = dataRows[r].getArray();
      for (int c = 0; c < columns; ++c) cellsOfRow[c] = refs_->ToAny(valueAt(r, c));
    }
    Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
    // Date-times get their display column by column, one call per run of equal displays.
    for (int c = 0; c < columns; ++c) {
      int r = 0;
      while (r < rows) {
        const auto* date = std::get_if<CellDateTime>(&valueAt(r, c));
        if (date == nullptr) {
          ++r;
          continue;
        }
        int end = r + 1;
        while (end < rows) {
          const auto* next = std::get_if<CellDateTime>(&valueAt(end, c));
          if (next == nullptr || next->display != date->display) break;
          ++end;
        }
        refs_->ShowAsDate(range->getCellRangeByPosition(c, r, c, end - 1), date->display);
        r = end;
      }
    }
  });
  if (!ok) NoteFailure(lastCallError_);
  return ok && rows == rect.rows && columns == rect.columns ? kStatusOk : kCalcWriteFailed;
}

std::string TExcelAutomation::CurrentSheetName() {
  std::string name;
  Invoke(limits_.callMs, [&] { name = Utf8(Reference<container::XNamed>(Need(refs_->sheet), UNO_QUERY_THROW)->getName()); });
  return name;
}

TExcelAutomation::SheetHandle TExcelAutomation::CurrentSheet() const {
  auto handle = std::make_shared<SheetRef>();
  handle->sheet = refs_->sheet;
  return handle;
}

bool TExcelAutomation::ActivateSheet(const SheetHandle& sheet) {
  if (!sheet) return false;
  return Invoke(limits_.callMs, [&] { refs_->Activate(sheet->sheet); });
}
