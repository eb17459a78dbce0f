// A file read from start to end, opened only when it is a regular file.
//
// A name can lead to a FIFO, a device or a directory as well as to a file.
// Opening a FIFO waits for a writer, a device may answer nothing or never end,
// and some systems open a directory and fail only at the first read: none of
// them is an image that can be read to its end, so all are refused at the
// open, and the open never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class RegularFile {
public:
    // `path` opened for reading when it names a regular file (links followed);
    // null when it is missing, can't be opened, or is anything else. Never
    // waits for another process.
    static std::unique_ptr<RegularFile> Open(const char* path);

    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // The next bytes of the file into `buffer`: `size` of them, fewer only at
    // the file's end. The count read (0 at the end), or -1 for a read error,
    // after which the buffer's content is unspecified and the file is not read
    // further.
    int64_t Read(void* buffer, size_t size);

private:
    explicit RegularFile(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;  // the system's own handle or descriptor
};

}  // namespace platform
