// Reads the console's pending input events without waiting; a key counts on
// its key-down event, with no Enter needed. A standard input that is not a
// console (a pipe, a file, nothing) is left unread.
#include "platform/console.h"

#include <windows.h>

namespace platform {

bool ConsoleEscapePressed() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return false;
    bool escape = false;
    DWORD pending = 0;
    while (GetNumberOfConsoleInputEvents(input, &pending) && pending > 0) {
        INPUT_RECORD events[16];
        DWORD got = 0;
        // Only what is pending: ReadConsoleInput would wait on an empty queue.
        const DWORD want = pending < 16 ? pending : 16;
        if (!ReadConsoleInputA(input, events, want, &got) || got == 0) break;
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& e = events[i];
            if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown &&
                (e.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE || e.Event.KeyEvent.uChar.AsciiChar == 0x1B)) {
                escape = true;
            }
        }
    }
    return escape;
}

}  // namespace platform
