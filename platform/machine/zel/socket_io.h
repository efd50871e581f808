// Whole-record reads and writes on a local stream socket, for the requests that the machine's
// processes send each other: a short transfer is continued, an interrupted one retried, and a
// closed peer ends the exchange without a signal.
#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

namespace zel::socket_io {

inline bool WriteAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

inline bool ReadAll(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace zel::socket_io
