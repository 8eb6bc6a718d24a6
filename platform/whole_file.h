#pragma once
#include <string>

namespace platform {

// Reads the whole plain file at `path` into `bytes`: 0, or errno (ENOENT when there is none,
// EISDIR for a folder). A read that fails part-way is that read's error, never the end of the
// file: nothing read before it counts, and `bytes` is left as it was.
int ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace platform
