#pragma once
#include <filesystem>
#include <functional>
#include <vector>

// Runs `body` where file permissions bind. An ordinary user runs it as it is. The superuser
// (as CI runs) runs it in a forked child process that hands `folder` over to the user "nobody"
// and then becomes that user; a failure inside the body fails the test. The folder stays the
// caller's to remove (root can). Only the calling thread goes into the child: no other thread
// may run at that moment, or a lock it holds (the allocator's among them) stays held there.
void RunWithoutPrivileges(const std::filesystem::path& folder, const std::function<void()>& body);
// The same with several folders handed over (say, one on another file system).
void RunWithoutPrivileges(const std::vector<std::filesystem::path>& folders, const std::function<void()>& body);
