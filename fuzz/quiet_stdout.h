// Standard output sent to /dev/null and back: the board library prints its
// progress text on every export, which a harness neither reads nor wants on
// its console. Lives as long as the harness's world.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStdout {
public:
    QuietStdout() : devNull_(::open("/dev/null", O_WRONLY)), saved_(::dup(STDOUT_FILENO)) {}
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

    void Quiet() { Redirect(devNull_); }
    void Loud() { Redirect(saved_); }

private:
    static void Redirect(int fd) {
        std::fflush(stdout);
        if (fd >= 0) ::dup2(fd, STDOUT_FILENO);
    }
    int devNull_;
    int saved_;
};
