// The ESC poll on a POSIX terminal, which reads no keyboard at all: a
// pseudo-terminal stands in for the keyboard, a pipe for a host fed from a
// file. The poll runs in a child
// whose controlling terminal is the pseudo-terminal, as a foreground job or a
// background one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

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

// A terminal that is not the process's controlling terminal has no
// foreground job to be: it is left as it is.
TEST(PosixConsole, TerminalThatIsNotTheControllingOneIsNeverRead) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_EQ(write(master, "\x1b\n", 2), 2);
    tcdrain(master);
    usleep(20000);
    bool pressed = true;
    {
        StdinFrom in(slave);
        pressed = platform::ConsoleEscapePressed();
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_FALSE(pressed);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ASSERT_TRUE(Pending(slave)) << "the host's input was consumed";
    char line[8] = {};
    EXPECT_EQ(read(slave, line, sizeof line), 2);
    close(master);
    close(slave);
}

// What the child saw, sent back over a pipe.
struct TerminalReport {
    bool pressed = false;
    bool stopped = false;   // the polling process was stopped (and killed)
    bool finished = false;  // the poll returned
    tcflag_t lflagBefore = 0, lflagAfter = 0, iflagBefore = 0, iflagAfter = 0;
    cc_t vminBefore = 0, vminAfter = 0;
    size_t left = 0;  // bytes readable by the host after the poll
    char leftBytes[64] = {};
};

// In the child: the poll itself, directly or in a process of its own group,
// which the terminal then sees as a background job.
void PollAsJob(bool background, TerminalReport& report) {
    if (!background) {
        report.pressed = platform::ConsoleEscapePressed();
        report.finished = true;
        return;
    }
    int result[2];
    if (pipe(result) != 0) return;
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        const char pressed = platform::ConsoleEscapePressed() ? 1 : 0;
        (void)!write(result[1], &pressed, 1);
        _exit(0);
    }
    setpgid(job, job);
    close(result[1]);
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        report.stopped = true;
        kill(job, SIGKILL);
        waitpid(job, &status, 0);
    }
    char pressed = 0;
    if (read(result[0], &pressed, 1) == 1) {
        report.finished = true;
        report.pressed = pressed != 0;
    }
    close(result[0]);
}

// Types `keys` on a new pseudo-terminal, then polls in a child that has it as
// controlling terminal, and reports what the poll returned and what it left.
TerminalReport PollOnControllingTerminal(const std::string& keys, bool background) {
    TerminalReport report;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return report;
    }
    EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // The line discipline hands the bytes on only after they crossed over.
    tcdrain(master);
    usleep(20000);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);  // a poll that hangs fails the test instead of the run
        close(master);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        termios t{};
        tcgetattr(STDIN_FILENO, &t);
        report.lflagBefore = t.c_lflag;
        report.iflagBefore = t.c_iflag;
        report.vminBefore = t.c_cc[VMIN];
        PollAsJob(background, report);
        tcgetattr(STDIN_FILENO, &t);
        report.lflagAfter = t.c_lflag;
        report.iflagAfter = t.c_iflag;
        report.vminAfter = t.c_cc[VMIN];
        // Everything the host could still read, partial line included.
        t.c_lflag &= static_cast<tcflag_t>(~ICANON);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
        ssize_t n = 0;
        while (report.left < sizeof report.leftBytes &&
               (n = read(STDIN_FILENO, report.leftBytes + report.left, sizeof report.leftBytes - report.left)) > 0)
            report.left += static_cast<size_t>(n);
        (void)!write(out[1], &report, sizeof report);
        _exit(0);
    }
    close(out[1]);
    EXPECT_EQ(read(out[0], &report, sizeof report), static_cast<ssize_t>(sizeof report)) << "the child died";
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    close(master);
    close(slave);
    return report;
}

struct KeysCase {
    std::string keys;
    std::string left;  // for the host after the poll
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.keys); }

class PosixConsoleKeys : public ::testing::TestWithParam<KeysCase> {};

// In the foreground too, nothing is taken and the terminal stays in line
// mode: an ESC, an arrow key's ESC sequence and a partly typed line all stay
// the host's, and Backspace still erases in that line.
TEST_P(PosixConsoleKeys, ForegroundReadsNothing) {
    const KeysCase& c = GetParam();
    const TerminalReport r = PollOnControllingTerminal(c.keys, false);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.pressed);
    EXPECT_EQ(std::string(r.leftBytes, r.left), c.left);
    EXPECT_EQ(r.lflagAfter, r.lflagBefore);
    EXPECT_EQ(r.iflagAfter, r.iflagBefore);
    EXPECT_EQ(r.vminAfter, r.vminBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PosixConsoleKeys,
    ::testing::Values(KeysCase{"\x1b", "\x1b"}, KeysCase{"ab\x1b" "cd", "ab\x1b" "cd"},
                      KeysCase{"\x1b[A", "\x1b[A"}, KeysCase{"", ""}, KeysCase{"ls\r", "ls\n"},
                      KeysCase{"abc\x7f", "ab"}));

// A background host is neither stopped by the poll nor robbed of its keys:
// the poll doesn't touch the terminal.
TEST(PosixConsole, BackgroundJobIsNotStoppedAndReadsNothing) {
    const TerminalReport r = PollOnControllingTerminal("ab\x1b", true);
    EXPECT_FALSE(r.stopped) << "the poll stopped a background job";
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.pressed);
    EXPECT_EQ(std::string(r.leftBytes, r.left), "ab\x1b");
    EXPECT_EQ(r.lflagAfter, r.lflagBefore);
}

}  // namespace
