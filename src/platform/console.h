// The keyboard, for a wait that offers to be skipped.
#pragma once

namespace platform {

// True when standard input is an interactive terminal and the ESC key has
// been pressed since the last call. Never waits for a key; pending keys other
// than ESC are consumed. False (and nothing consumed) when standard input is
// not a terminal, so a host fed from a pipe or a file is never read.
bool ConsoleEscapePressed();

}  // namespace platform
