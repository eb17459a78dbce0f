// CreateFile refuses a directory unless asked for backup semantics; the
// handle's type then refuses consoles, pipes and other devices, which the
// same call opens by name.
#include "platform/regular_file.h"

#include <windows.h>

namespace platform {

std::unique_ptr<RegularFile> RegularFile::Open(const char* path) {
    if (path == nullptr) return nullptr;
    // Shared as the C runtime's "rb" shares: others may go on reading and writing.
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        CloseHandle(file);
        return nullptr;
    }
    return std::unique_ptr<RegularFile>(new RegularFile(reinterpret_cast<intptr_t>(file)));
}

RegularFile::~RegularFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

int64_t RegularFile::Read(void* buffer, size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < size) {
        const DWORD want = static_cast<DWORD>(size - got > 0x10000000 ? 0x10000000 : size - got);
        DWORD n = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), bytes + got, want, &n, nullptr)) return -1;
        if (n == 0) break;
        got += n;
    }
    return static_cast<int64_t>(got);
}

}  // namespace platform
