// The library's attach and detach on Windows. The C runtime's DLL entry runs
// every static constructor before it calls DllMain for the process attach, and
// calls DllMain for the detach before it runs any static destructor; so
// DllMain is where InitInstance and ExitInstance belong, and LibraryAttach only
// names the object. Linked into a program rather than a DLL, DllMain is never
// called: there LibraryAttach's construction is the attach and its
// destruction the detach, as on Linux.
#include "platform/app.h"

#include <windows.h>

namespace {

CWinApp* attachedApp = nullptr;
// Set when InitInstance succeeded: a refused attach gets no ExitInstance.
bool started = false;

bool LinkedIntoProgram() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&LinkedIntoProgram), &self)) {
        return false;
    }
    return self == GetModuleHandleA(nullptr);
}

}  // namespace

CWinApp::CWinApp(const char* appName) : appName_(appName) {}
CWinApp::~CWinApp() = default;

bool CWinApp::InitInstance() { return true; }
int CWinApp::ExitInstance() { return 0; }

LibraryAttach::LibraryAttach(CWinApp& app) : app_(app) {
    attachedApp = &app_;
    if (LinkedIntoProgram()) started = app_.InitInstance();
}

LibraryAttach::~LibraryAttach() {
    if (LinkedIntoProgram() && started) app_.ExitInstance();
    if (attachedApp == &app_) {
        attachedApp = nullptr;
        started = false;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (attachedApp != nullptr) {
            started = attachedApp->InitInstance();
            return started ? TRUE : FALSE;
        }
        return TRUE;
    case DLL_PROCESS_DETACH:
        if (attachedApp != nullptr && started) {
            started = false;
            attachedApp->ExitInstance();
        }
        return TRUE;
    default:
        return TRUE;
    }
}
