// Firmware paths that name no regular file, of the kinds only a POSIX system
// makes: each is a file that was not opened, and none makes the call wait.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "board_fixture.h"

namespace {

// A call that waits for ever kills the test instead of hanging the run.
class NeverWaits {
public:
    NeverWaits() { alarm(20); }
    ~NeverWaits() { alarm(0); }
};

class Fifo {
public:
    Fifo() : path_(::testing::TempDir() + "board_fifo_" + std::to_string(::getpid())) {
        ok_ = mkfifo(path_.c_str(), 0600) == 0;
    }
    ~Fifo() { unlink(path_.c_str()); }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

class PosixFirmwareTest : public BoardTest {};

TEST_F(PosixFirmwareTest, FifoWithoutAWriterIsNotOpened) {
    Fifo fifo;
    ASSERT_TRUE(fifo.ok());
    NeverWaits guard;
    EXPECT_EQ(InstallFirmware(device_, fifo.path().c_str()), 0);
    EXPECT_EQ(Output(), "The file '" + fifo.path() + "' was not opened\n");
    EXPECT_TRUE(emu::Bus().events.empty());
}

// A writer that has already sent bytes doesn't make a FIFO an image: the
// bytes stay for whoever reads them.
TEST_F(PosixFirmwareTest, FifoWithPendingBytesIsNotOpened) {
    Fifo fifo;
    ASSERT_TRUE(fifo.ok());
    const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(fifo.path().c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "image", 5), 5);
    NeverWaits guard;
    EXPECT_EQ(InstallFirmware(device_, fifo.path().c_str()), 0);
    EXPECT_EQ(Output(), "The file '" + fifo.path() + "' was not opened\n");
    EXPECT_TRUE(emu::Bus().events.empty());
    char bytes[8] = {};
    EXPECT_EQ(read(reader, bytes, sizeof bytes), 5);
    close(writer);
    close(reader);
}

// A character device reads as an empty file: without the check it would
// restart the board on an empty image.
TEST_F(PosixFirmwareTest, DeviceIsNotOpened) {
    NeverWaits guard;
    EXPECT_EQ(InstallFirmware(device_, "/dev/null"), 0);
    EXPECT_EQ(Output(), "The file '/dev/null' was not opened\n");
    EXPECT_TRUE(emu::Bus().events.empty());
    EXPECT_EQ(board().restarts, 0);
}

// The file is looked at before the device: a FIFO gets its message and no
// wait with a null device too.
TEST_F(PosixFirmwareTest, FifoWithANullDeviceIsNotOpened) {
    Fifo fifo;
    ASSERT_TRUE(fifo.ok());
    NeverWaits guard;
    EXPECT_EQ(InstallFirmware(nullptr, fifo.path().c_str()), 0);
    EXPECT_EQ(Output(), "The file '" + fifo.path() + "' was not opened\n");
}

TEST(PosixFirmwareBeforeInit, FifoIsNotOpened) {
    Fifo fifo;
    ASSERT_TRUE(fifo.ok());
    NeverWaits guard;
    testing::internal::CaptureStdout();
    const int count = InstallFirmware(nullptr, fifo.path().c_str());
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(text, "The file '" + fifo.path() + "' was not opened\n");
}

}  // namespace
