#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "shared/status_code.h"

// The communication exception: every failure of the serial and modem drivers is thrown as
// one, carrying the catalog id of the failure and the operating-system error (an errno value,
// 0 when there is none). The link layer and the port turn it back into a status.
class EMox : public std::exception {
 public:
  EMox(std::int32_t ident, std::int32_t osError);

  // The raw catalog entry of Ident (kind prefix and all languages), or "Mox error <id>"
  // when the program's catalog has none.
  const char* what() const noexcept override { return message_.c_str(); }

  std::int32_t Ident;
  std::int32_t osError;

 private:
  std::string message_;
};

// The status of a communication exception: its operating-system error as a status when it
// carries one, else its catalog id.
inline StatusCode StatusOfException(const EMox& failure) {
  return failure.osError != 0 ? OsErrorStatus(failure.osError) : failure.Ident;
}
