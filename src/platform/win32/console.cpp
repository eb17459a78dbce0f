// Looks at the console's pending input events without waiting and without
// taking them; a key counts on its key-down event, with no Enter needed. Only
// when an ESC is among them are the events read, and all but that ESC written
// back in their order: the rest is the host's typed-ahead input. A standard
// input that is not a console (a pipe, a file, nothing) is left unread.
#include "platform/console.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// Only the ESC key itself: not Ctrl+[ (which types the same character), nor
// ESC held with Ctrl or Alt (the system's own shortcuts).
constexpr DWORD kModifiers = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

bool IsEscapeDown(const INPUT_RECORD& e) {
    return e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown && e.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE &&
           (e.Event.KeyEvent.dwControlKeyState & kModifiers) == 0;
}

}  // namespace

bool ConsoleEscapePressed() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return false;
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(input, &pending) || pending == 0) return false;
    std::vector<INPUT_RECORD> events(pending);
    DWORD seen = 0;
    if (!PeekConsoleInputA(input, events.data(), pending, &seen) || seen == 0) return false;
    events.resize(seen);
    size_t esc = 0;
    while (esc < events.size() && !IsEscapeDown(events[esc])) ++esc;
    if (esc == events.size()) return false;

    // Exactly the events looked at, the oldest ones: ReadConsoleInput would
    // wait on an empty queue, and this one holds at least `seen`. The events
    // written back go in behind any that came in the meantime.
    DWORD got = 0;
    if (!ReadConsoleInputA(input, events.data(), seen, &got)) return false;
    events.resize(got);
    for (size_t i = 0; i < events.size(); ++i) {
        if (IsEscapeDown(events[i])) {
            events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (!events.empty()) {
        DWORD written = 0;
        WriteConsoleInputA(input, events.data(), static_cast<DWORD>(events.size()), &written);
    }
    return true;
}

}  // namespace platform
