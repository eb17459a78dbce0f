#include "board/app.h"

CTavik_DAC_IntfApp::CTavik_DAC_IntfApp() = default;

bool CTavik_DAC_IntfApp::InitInstance() {
    CWinApp::InitInstance();
    return true;
}
