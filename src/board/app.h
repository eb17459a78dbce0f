// The board library's application object: nothing of its own happens at
// load or unload.
#pragma once

#include "platform/app.h"

class CTavik_DAC_IntfApp : public CWinApp {
public:
    CTavik_DAC_IntfApp();
    bool InitInstance() override;
};
