#pragma once
#include <filesystem>
#include <functional>
#include <vector>

// Runs `body` where file permissions bind. An ordinary user runs it as it is. The superuser
// (as CI runs) runs it in a forked child process that hands `folder` over to the user "nobody"
// and then becomes that user; a failure inside the body fails the test. The folder stays the
// caller's to remove (root can).
void RunWithoutPrivileges(const std::filesystem::path& folder, const std::function<void()>& body);
// The same with several folders handed over (say, one on another file system).
void RunWithoutPrivileges(const std::vector<std::filesystem::path>& folders, const std::function<void()>& body);
