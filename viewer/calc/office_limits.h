#pragma once
#include <string>

// How long the office may take before an operation is given up and the office ended.
// Every call to the office runs under one of these limits.
struct OfficeLimits {
  unsigned startMs = 60000;     // start the office and connect to it
  unsigned callMs = 30000;      // one ordinary call (select a sheet, write a cell)
  unsigned longCallMs = 300000; // open or save a workbook, write a block of cells
  unsigned quitMs = 15000;      // close the documents and end the office
};

// The office program and where it lives; the build records the installed one.
std::string DefaultOfficeProgramFolder();
