#include "module/app.h"

#include "module/device_table.h"

// Nothing is loaded or started here: on Windows this runs under the loader
// lock, where binding a library or starting a driver may deadlock. Port
// access is enabled at the first parallel-port use instead.
bool CQXPhyPrimitivesApp::InitInstance() {
    CWinApp::InitInstance();
    ClearDeviceTable();
    return true;
}

int CQXPhyPrimitivesApp::ExitInstance() {
    UnloadBackends();
    return CWinApp::ExitInstance();
}
