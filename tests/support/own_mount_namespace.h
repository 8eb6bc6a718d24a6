#pragma once
#include <functional>
#include <string>

// File systems mounted by a test, seen by nothing outside it: a forked child process with a mount
// namespace of its own, whose mounts go with it. The superuser's child makes every mount private
// to it; another user's gets a user namespace of its own as well, where the system allows it.

// Empty when such a child can mount a file system here; else why not (the test skips).
std::string OwnMountNamespaceRefused();
// Runs `body` in such a child; a failure inside the body fails the test. Only the calling
// thread goes into the child: no other thread may run at that moment.
void RunInOwnMountNamespace(const std::function<void()>& body);
