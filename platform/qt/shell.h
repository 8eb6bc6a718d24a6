#pragma once
#include <string>
#include <vector>

namespace platform {

// Opens a document, web address or mail address with the desktop's default handler.
bool ShellOpen(const std::string& target);

// Starts another program with an argument vector (never through a shell).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
