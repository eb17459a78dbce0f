// Firmware images from files, read through the platform's regular-file
// seam rather than fopen, which opens a directory on Linux and waits on a FIFO.
#include "board/firmware_image.h"

#include "platform/regular_file.h"

namespace board {

namespace {

class FileImage : public ImageReader {
public:
    explicit FileImage(std::unique_ptr<platform::RegularFile> file) : file_(std::move(file)) {}
    int64_t Read(uint8_t* buffer, size_t size) override { return file_->Read(buffer, size); }

private:
    std::unique_ptr<platform::RegularFile> file_;
};

}  // namespace

std::unique_ptr<ImageReader> OpenImageFile(const char* path) {
    std::unique_ptr<platform::RegularFile> file = platform::RegularFile::Open(path);
    if (file == nullptr) return nullptr;
    return std::make_unique<FileImage>(std::move(file));
}

}  // namespace board
