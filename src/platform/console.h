// The keyboard, for a wait that offers to be skipped.
#pragma once

namespace platform {

// True when the ESC key itself (no other key that sends an ESC code) has
// been pressed on the process's console since the last call, where the
// console can be looked at without taking the host's input: a Windows
// console. Elsewhere always false, with nothing read and the terminal
// untouched. Never waits for a key, and takes only that one ESC: every other
// key pending stays for the host to read, in its order. False, with nothing
// read, when standard input is not an interactive console (a host fed from a
// pipe or a file) and where the pending keys could not be left for the host.
bool ConsoleEscapePressed();

}  // namespace platform
