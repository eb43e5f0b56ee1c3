// Reading a whole small text file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velorin {

// Reads the regular file at path into text (at most maxSize bytes). With
// noFollow a symbolic link as the last part of the path is refused. False,
// with a message on standard error that starts with what (for instance
// "Preset") and names the path, when the file cannot be opened, is not a
// regular file, is larger than maxSize or cannot be read. The open never
// waits: a FIFO without a writer is refused as not regular.
//
// When enough is given it is asked after every piece read whether the text
// so far is all the caller needs; reading then stops early.
bool readTextFile(const char* path, size_t maxSize, bool noFollow, const char* what, std::string& text,
                  const std::function<bool(std::string_view text)>& enough = nullptr);

}  // namespace velorin
