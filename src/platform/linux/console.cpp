// A terminal's input can't be looked at without harm to the host: a key
// counts without Enter only once line mode is off, and switching it off and
// on again finishes a partly typed line (Backspace can't erase it then, a
// Ctrl-D is lost, lines merge); the keys read would have to be given back,
// where they can land in another job's input; and arrow keys, function keys
// and Alt+key all begin with ESC. So the keyboard is never read here: the
// wait that offers ESC is bounded, and the host's own signals (Ctrl-C) end
// it sooner.
#include "platform/console.h"

namespace platform {

bool ConsoleEscapePressed() { return false; }

}  // namespace platform
