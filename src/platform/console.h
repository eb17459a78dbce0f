// The keyboard, for a wait that offers to be skipped.
#pragma once

namespace platform {

// True when the ESC key has been pressed on the process's console since the
// last call. Never waits for a key, and takes only that one ESC: every other
// key pending stays for the host to read, in its order. False, with nothing
// read and the terminal untouched, when standard input is not an interactive
// console (a host fed from a pipe or a file), when the process is not the
// console's foreground job (a background host is never stopped by the
// poll), and where the pending keys could not be left for the host.
bool ConsoleEscapePressed();

}  // namespace platform
