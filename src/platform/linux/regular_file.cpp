// The open is non-blocking so that a FIFO without a writer returns at once;
// the descriptor's own type decides, so that a name swapped between the look
// and the open can't slip a FIFO or a device through.
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<RegularFile> RegularFile::Open(const char* path) {
    if (path == nullptr) return nullptr;
    // Not even opened when it is plainly no file: opening some devices acts
    // on them (a tape rewinds, a modem line rises).
    struct stat named {};
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<RegularFile>(new RegularFile(fd));
}

RegularFile::~RegularFile() { close(static_cast<int>(handle_)); }

int64_t RegularFile::Read(void* buffer, size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(static_cast<int>(handle_), bytes + got, size - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

}  // namespace platform
