// The module's static objects, in their order of construction. Unloading
// destroys them in reverse: the application object first, then the chips.
#include "module/app.h"

// The simulated bus, then its chips, come first: the chips attach themselves
// to the bus as they are built.

CQXPhyPrimitivesApp theApp;

// Last: attach runs InitInstance once everything above exists, detach runs
// ExitInstance before any of it is destroyed.
static LibraryAttach attach(theApp);
