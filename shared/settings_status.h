#pragma once
#include "shared/status_code.h"

// Catalog ids returned by the settings container, the script file and the settings database.
// Every failure that names a file puts the file's name into message parameter "@0@".
constexpr StatusCode kStFileNotFound = 15202;      // the file does not exist
constexpr StatusCode kStFileCreateFailed = 15205;  // the file cannot be created
constexpr StatusCode kStWrongFileClass = 15207;    // the header names another file class
constexpr StatusCode kStBadChecksum = 15208;       // the header's byte sum does not match
constexpr StatusCode kStFileOpenFailed = 15209;    // the file cannot be opened for reading
constexpr StatusCode kStFileAccessDenied = 15210;  // the file cannot be reopened with the asked mode
constexpr StatusCode kStBadTypeString = 15211;     // type string too long, or not the expected one
constexpr StatusCode kStFileNotOpen = 15212;       // no file open, or it vanished while open
constexpr StatusCode kStBufferTooSmall = 15213;    // the payload does not fit the caller's buffer
constexpr StatusCode kStFileReadFailed = 15214;    // fewer payload bytes read than the file holds
constexpr StatusCode kStFileWriteFailed = 15215;   // fewer bytes written than asked
constexpr StatusCode kStFileTooShort = 15216;      // shorter than a header
constexpr StatusCode kStScriptLineOverflow = 15230;  // a line the script file cannot carry
constexpr StatusCode kStScriptCorrupted = 15235;     // the payload does not end a line
