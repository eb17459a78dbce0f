// Polls the process's controlling terminal on standard input. A key counts
// without Enter only in non-canonical mode, so the terminal is switched for
// the poll and its settings restored before returning.
//
// A terminal's input can't be looked at without reading it, and what the
// host typed ahead is the host's: the bytes read are given back to the
// terminal (TIOCSTI) in their order, all but the one ESC that ends the wait.
// Where the system refuses to take bytes back, nothing is read at all.
#include "platform/console.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace platform {

namespace {

constexpr char kEsc = 0x1B;
// Given back first, then read back, to learn whether the terminal takes
// bytes back before any of the host's are taken.
constexpr char kProbe = 0x00;

// SIGTTOU and SIGTTIN blocked for the life of the object. A process that
// turns into a background job between the foreground check and the mode
// change or the read then has the change made and the read refused, instead
// of being stopped.
class JobSignalsBlocked {
public:
    JobSignalsBlocked() {
        sigset_t job;
        sigemptyset(&job);
        sigaddset(&job, SIGTTOU);
        sigaddset(&job, SIGTTIN);
        pthread_sigmask(SIG_BLOCK, &job, &saved_);
    }
    ~JobSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

bool GiveBack(char byte) { return ioctl(STDIN_FILENO, TIOCSTI, &byte) == 0; }

// Everything pending, without waiting (the terminal is in VMIN 0, VTIME 0).
std::string ReadPending() {
    std::string bytes;
    char block[256];
    ssize_t n = 0;
    while ((n = read(STDIN_FILENO, block, sizeof block)) > 0) bytes.append(block, static_cast<size_t>(n));
    return bytes;
}

}  // namespace

bool ConsoleEscapePressed() {
    if (!isatty(STDIN_FILENO)) return false;
    // The keyboard is the foreground job's: a background host that set the
    // terminal's modes would be stopped, and one that read would take the
    // foreground job's keys. A terminal that is not the process's own
    // controlling terminal has no foreground to compare and is left alone.
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground < 0 || foreground != getpgrp()) return false;

    JobSignalsBlocked blocked;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    // Bytes given back pass the line discipline again: with no echo, no
    // signals and no input translation they come back exactly as they were.
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;

    bool escape = false;
    int pending = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &pending) == 0 && pending > 0 && GiveBack(kProbe)) {
        std::string bytes = ReadPending();
        // The probe went in behind the bytes pending then; a key typed since
        // may follow it.
        const size_t probe = bytes.find(kProbe, static_cast<size_t>(pending));
        if (probe != std::string::npos) bytes.erase(probe, 1);
        const size_t esc = bytes.find(kEsc);
        if (esc != std::string::npos) {
            escape = true;
            bytes.erase(esc, 1);
        }
        for (char byte : bytes)
            if (!GiveBack(byte)) break;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return escape;
}

}  // namespace platform
