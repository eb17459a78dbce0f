// Polls a terminal on standard input in non-canonical mode, so a key counts
// without Enter, and restores the terminal's settings before returning.
#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

bool ConsoleEscapePressed() {
    constexpr unsigned char kEsc = 0x1B;
    if (!isatty(STDIN_FILENO)) return false;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    bool escape = false;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    unsigned char key = 0;
    while (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) && read(STDIN_FILENO, &key, 1) == 1) {
        if (key == kEsc) escape = true;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return escape;
}

}  // namespace platform
