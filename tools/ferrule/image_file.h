// Writing the image file so that a failure never leaves half of one.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ferrule {

// Writes `bytes` to a new temporary file beside `path` (its name and a dot
// and six characters, the name cut short where the whole would be longer
// than a name may be), flushes it to the disk and renames it to `path`, which it replaces when it exists (a link
// there is replaced, not written through). Returns "" or why the file could
// not be written; the temporary file is then removed and whatever stood at
// `path` is as it was. Ctrl-C, SIGTERM or SIGHUP while the temporary file
// exists remove it before the program ends. The file gets the permissions a
// new file gets (0666 less the umask).
std::string writeFileInPlace(const std::string& path, std::span<const uint8_t> bytes);

// Reads the file at `path` (a FIFO or a device too, to its end) into
// `bytes`, but no more than `most` + 1 bytes, so that the caller can tell
// a file that is too long. Returns "" or why the file cannot be read.
std::string readFileUpTo(const std::string& path, size_t most, std::vector<uint8_t>& bytes);

} // namespace ferrule
