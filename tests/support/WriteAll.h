// Writes a whole buffer to a descriptor (a child program's input pipe),
// across short writes.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace velorin {

// False when a write fails or the reader has gone.
inline bool writeAll(int fd, const uint8_t* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace velorin
