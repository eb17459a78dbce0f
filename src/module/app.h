// The module's application object: its InitInstance and ExitInstance are the
// library's load and unload hooks.
#pragma once

#include "platform/app.h"

class CQXPhyPrimitivesApp : public CWinApp {
public:
    CQXPhyPrimitivesApp() : CWinApp(nullptr) {}

    // Clears the device table; always loads.
    bool InitInstance() override;
    // Closes the driver handles, then withdraws port access if a
    // parallel-port use enabled it.
    int ExitInstance() override;
};

extern CQXPhyPrimitivesApp theApp;
