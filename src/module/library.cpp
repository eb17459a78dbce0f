// The module's static objects, in their order of construction. Unloading
// destroys them in reverse: the application object first, then the chips.
#include "module/app.h"
#include "sim/sim_board.h"

// The simulated board comes first: its chips attach themselves to the bus,
// which is constant-initialised and so there before any of this runs.
static SimBoard board;

CQXPhyPrimitivesApp theApp;

// Last: attach runs InitInstance once everything above exists, detach runs
// ExitInstance before any of it is destroyed.
static LibraryAttach attach(theApp);
