// The module's static objects, in their order of construction. Unloading
// destroys them in reverse: the application object first, then the chips.
#include "module/app.h"
#include "sim/multi_port_chips.h"
#include "sim/sim_board.h"

// The simulated bus, then its chips, come first: the chips attach themselves
// to the bus as they are built. The bus is constant-initialised, so it is
// there even before any dynamic initialisation runs.
PhyBus SimBus;
static BusPort<SolenPort> solen0(SimBus, 0);
static BusPort<SolenPort> solen2(SimBus, 2);
static BusPort<MirelPort> mirel4(SimBus, 4);
static BusPort<MirelPort> mirel14(SimBus, 14);
static OctenChip octen(&SimBus, 5);
static QuarnChip quarn(&SimBus, 15);

CQXPhyPrimitivesApp theApp;

// Last: attach runs InitInstance once everything above exists, detach runs
// ExitInstance before any of it is destroyed.
static LibraryAttach attach(theApp);
