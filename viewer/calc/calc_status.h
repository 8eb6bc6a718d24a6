#pragma once
#include "shared/status_code.h"

// Catalog ids of the spreadsheet automation and the report writer (resources/viewer/calc.txt).
constexpr StatusCode kCalcNotActive = 40222;        // "Spreadsheet application fail, sheet was not opened"
constexpr StatusCode kCalcFileNotFound = 40224;     // "Spreadsheet application fail, specified file not found"
constexpr StatusCode kCalcOpenFailed = 40225;       // "Spreadsheet application fail when opening a workbook"
constexpr StatusCode kCalcNoWorkbook = 40226;       // "Spreadsheet application fail, workbook was not created or opened "
constexpr StatusCode kCalcSaveFailed = 40227;       // "Spreadsheet application fail when saving a workbook"
constexpr StatusCode kCalcAddSheetFailed = 40231;   // "Spreadsheet application fail when adding a sheet"
constexpr StatusCode kCalcWriteFailed = 40235;      // "Spreadsheet application fail when writing data"
constexpr StatusCode kReportNoTemplate = 40240;     // "Template file not specified"
constexpr StatusCode kReportNoReportFile = 40241;   // "Report file not specified"
constexpr StatusCode kReportBadData = 40242;        // "Invalid or not recognized data format"
constexpr StatusCode kCalcOfficeStopped = 40243;    // the office died or stopped answering
