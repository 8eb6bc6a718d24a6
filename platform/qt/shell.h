#pragma once
#include <string>
#include <vector>

namespace platform {

// Opens a document, web address or mail address with the desktop's default handler.
bool ShellOpen(const std::string& target);

// How long the desktop's opener is given to say that it could not open a document. An opener
// that runs the document's program itself keeps running; past this it counts as a success.
constexpr unsigned kOpenerVerdictMs = 10000;

// Opens a document file through the desktop's opener (xdg-open) and waits, painting the
// windows meanwhile, up to `verdictMs` for its verdict: false when it could not be started
// or ended with a failure. What it writes goes to `output` (the last 4 KB), never to the
// terminal.
bool OpenDocument(const std::string& path, std::string* output = nullptr, unsigned verdictMs = kOpenerVerdictMs);

// Starts another program with an argument vector (never through a shell).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
