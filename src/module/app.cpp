#include "module/app.h"

#include "diag/diag_backend.h"
#include "module/device_table.h"
#include "platform/port_io.h"

bool CQXPhyPrimitivesApp::InitInstance() {
    CWinApp::InitInstance();
    ClearDeviceTable();
    platform::InitializeWinIo();
    return true;
}

int CQXPhyPrimitivesApp::ExitInstance() {
    DiagCloseAll();
    platform::ShutdownWinIo();
    return CWinApp::ExitInstance();
}
