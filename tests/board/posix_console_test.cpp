// The ESC poll on the real terminal calls: a pseudo-terminal stands in for
// the keyboard, a pipe for a host fed from a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

// Standard input replaced by `fd` for the life of the object.
class StdinFrom {
public:
    explicit StdinFrom(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StdinFrom() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

bool Pending(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

TEST(PosixConsole, StandardInputFromAPipeIsNeverRead) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
    bool pressed = true;
    {
        StdinFrom in(fds[0]);
        pressed = platform::ConsoleEscapePressed();
    }
    EXPECT_FALSE(pressed);
    EXPECT_TRUE(Pending(fds[0])) << "the host's input was consumed";
    close(fds[0]);
    close(fds[1]);
}

struct KeysCase {
    const char* keys;
    bool escape;
};

class PosixConsoleKeys : public ::testing::TestWithParam<KeysCase> {};

// On a terminal a key counts without Enter, every pending key is taken, and
// the terminal's own settings are back afterwards.
TEST_P(PosixConsoleKeys, EscapeAmongThePendingKeysCounts) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const std::string keys = GetParam().keys;
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // The line discipline hands the bytes on only after they crossed over.
    tcdrain(master);
    usleep(20000);

    bool pressed = !GetParam().escape;
    {
        StdinFrom in(slave);
        pressed = platform::ConsoleEscapePressed();
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(pressed, GetParam().escape);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    // Back in canonical mode nothing is pending, not even a partial line.
    termios raw = after;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &raw);
    EXPECT_FALSE(Pending(slave)) << "keys were left for the host";
    close(master);
    close(slave);
}

INSTANTIATE_TEST_SUITE_P(Keys, PosixConsoleKeys,
                         ::testing::Values(KeysCase{"\x1b", true}, KeysCase{"ab\x1b" "cd", true},
                                           KeysCase{"abc", false}, KeysCase{"", false}));

}  // namespace
