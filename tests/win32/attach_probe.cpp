// A DLL with the static-object layout of the libraries: a static object, then
// the application object, then LibraryAttach last. Each logs its steps into
// the program that loaded it.
#include "platform/app.h"

#include <windows.h>

namespace {

void Log(const char* event) {
    using LogCall = void (*)(const char*);
    static const LogCall log = reinterpret_cast<LogCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "AttachProbeLog")));
    if (log != nullptr) log(event);
}

struct StaticObject {
    StaticObject() { Log("static constructed"); }
    ~StaticObject() { Log("static destroyed"); }
};

class ProbeApp : public CWinApp {
public:
    ProbeApp() : CWinApp("probe") { Log("app constructed"); }
    ~ProbeApp() override { Log("app destroyed"); }
    bool InitInstance() override {
        Log("InitInstance");
#ifdef PROBE_REFUSES_ATTACH
        return false;
#else
        return CWinApp::InitInstance();
#endif
    }
    int ExitInstance() override {
        Log("ExitInstance");
        return CWinApp::ExitInstance();
    }
};

StaticObject first;
ProbeApp theApp;
LibraryAttach attach(theApp);

}  // namespace
