#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/ini_file.h"
#include "shared/status_code.h"

namespace extractor {

// The parameter file: an ini file (Windows-1252 on disk) whose sections OUTPUT_SESSION_0,
// OUTPUT_SESSION_1, ... each give one value for a block of controller variables. The first
// missing number ends the file. Every item is checked and scaled when it is read, so a file
// is refused before anything of it is sent.

// Message ids of the parameter dialog.
constexpr StatusCode kMacFilter = 19700;
constexpr StatusCode kMacSelectTitle = 19701;
constexpr StatusCode kMacInvalidStation = 19702;
constexpr StatusCode kMacInvalidType = 19703;
constexpr StatusCode kMacInvalidVariable = 19704;
constexpr StatusCode kMacInvalidEngineeringScale = 19706;
constexpr StatusCode kMacInvalidControllerScale = 19707;
constexpr StatusCode kMacValueOutOfScale = 19708;
constexpr StatusCode kMacNoFile = 19709;
constexpr StatusCode kMacNoPort = 19710;
constexpr StatusCode kMacNoItem = 19711;
constexpr StatusCode kMacConfirm = 19712;
constexpr StatusCode kMacSending = 19713;
constexpr StatusCode kMacSent = 19714;
constexpr StatusCode kMacAllSent = 19715;
constexpr StatusCode kMacValueDoesNotFit = 19716;
constexpr StatusCode kMacBadLine = 19717;
constexpr StatusCode kMacNotRead = 19718;

// Variable types of an item.
constexpr int kMacContacts = 0;       // R, one byte each: 0xFF on, 0x00 off
constexpr int kMacIntMemories = 1;    // M, signed 16-bit words
constexpr int kMacRealMemories = 2;   // D, 32-bit floats

// Variables are numbered in 16 bits: a block ends at 65535 at the latest.
constexpr int kMacVariableLimit = 65536;

struct TMacOutputItem {
  int station = 255;      // CtrlId
  int type = -1;          // VarType
  int firstVariable = -1; // VarNumber
  int quantity = 1;       // VarQuant
  float ucMin = -1, ucMax = -1;  // scale in controller units; -1: no such end
  float ueMin = -1, ueMax = -1;  // scale in engineering units
  float setValue = 0;     // in engineering units
  float valueToSend = 0;  // the set value in controller units
};

// Why a file was refused: a catalog id, the section it names and, for an invalid station,
// the station read; for a line that is no ini line, its number (from 1); for a file that
// could not be read, its path (in `section`) and the errno (in `value`).
struct TMacFailure {
  StatusCode id = 0;
  std::string section;
  int value = 0;
  int line = 0;
};

// The value text of a key as a number: upper-cased, the first `decimalSeparator` read as a
// point, leading blanks skipped, the longest number at the start taken and the rest ignored.
// False (value -1) when the text does not start with a number.
bool ParseMacNumber(const std::string& text, const std::string& decimalSeparator, float& value);

// "OUTPUT_SESSION_<n>".
std::string MacSectionName(int n);

// Reads, checks and scales section n. False without a failure when the section is missing.
bool ReadMacItem(const IniFile& file, int n, const std::string& decimalSeparator, TMacOutputItem& item,
                 TMacFailure& failure);

// Reads every item of the file at `path` into `items` (emptied first): 0, or -1 with the
// failure. A missing file, or a section 0 that is missing, gives no items and 0; a file that
// cannot be read gives kMacNotRead.
// Items read before a failing section stay in the list.
int LoadMacFile(const std::string& path, const std::string& decimalSeparator, std::vector<TMacOutputItem>& items,
                TMacFailure& failure);

// The message of a failure in the current language, without its kind.
std::string MacFailureText(const TMacFailure& failure);

// The bytes, words or floats of one item's block.
std::vector<char> MacContactBlock(const TMacOutputItem& item);
std::vector<std::int16_t> MacIntBlock(const TMacOutputItem& item);
std::vector<std::int32_t> MacRealBlock(const TMacOutputItem& item);

// What the parameter dialog needs of the port: the three block writes, each a catalog id.
class TMacWriter {
 public:
  virtual ~TMacWriter() = default;
  virtual int WriteContacts(int station, int first, int count, const char* data) = 0;
  virtual int WriteIntMemories(int station, int first, int count, const std::int16_t* data) = 0;
  virtual int WriteRealMemories(int station, int first, int count, const std::int32_t* data) = 0;
};

// A port's writes as a TMacWriter.
template <class Port>
class TPortMacWriter : public TMacWriter {
 public:
  explicit TPortMacWriter(Port& port) : port_(port) {}
  int WriteContacts(int station, int first, int count, const char* data) override {
    return port_.WriteContacts(station, first, count, data);
  }
  int WriteIntMemories(int station, int first, int count, const std::int16_t* data) override {
    return port_.WriteIntMemories(station, first, count, data);
  }
  int WriteRealMemories(int station, int first, int count, const std::int32_t* data) override {
    return port_.WriteRealMemories(station, first, count, data);
  }

 private:
  Port& port_;
};

// Writes every item through the port in list order, calling `progress` with the number of
// items done after each. The first failure ends the sending and is returned; the items
// before it stay written. Needs of the port:
//   int WriteContacts(int station, int first, int count, const char* data)
//   int WriteIntMemories(int station, int first, int count, const std::int16_t* data)
//   int WriteRealMemories(int station, int first, int count, const std::int32_t* data)
template <class Port>
StatusCode SendMacValues(Port& port, const std::vector<TMacOutputItem>& items,
                         const std::function<void(int done)>& progress) {
  int done = 0;
  for (const TMacOutputItem& item : items) {
    StatusCode status = 0;
    switch (item.type) {
      case kMacContacts:
        status = port.WriteContacts(item.station, item.firstVariable, item.quantity, MacContactBlock(item).data());
        break;
      case kMacIntMemories:
        status = port.WriteIntMemories(item.station, item.firstVariable, item.quantity, MacIntBlock(item).data());
        break;
      default:
        status = port.WriteRealMemories(item.station, item.firstVariable, item.quantity, MacRealBlock(item).data());
        break;
    }
    if (status != 0) return status;
    if (progress) progress(++done);
  }
  return 0;
}

}  // namespace extractor
