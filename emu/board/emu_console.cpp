// The keyboard of the emulated console (emu::Console()) behind the
// platform's ESC poll.
#include "emu/board/emu_board.h"
#include "platform/console.h"

namespace platform {

bool ConsoleEscapePressed() {
    emu::EmuConsole& c = emu::Console();
    if (!c.terminal) return false;
    ++c.polls;
    return c.escapeAtPoll != 0 && c.polls >= c.escapeAtPoll;
}

}  // namespace platform
