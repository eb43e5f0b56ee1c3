// Reading a whole small text file.
#pragma once

#include <cstddef>
#include <string>

namespace velorin {

// Reads the regular file at path into text (at most maxSize bytes). With
// noFollow a symbolic link as the last part of the path is refused. False,
// with a message on standard error that starts with what (for instance
// "Preset") and names the path, when the file cannot be opened, is not a
// regular file, is larger than maxSize or cannot be read.
bool readTextFile(const char* path, size_t maxSize, bool noFollow, const char* what, std::string& text);

}  // namespace velorin
