// Linux has no attach notification for a shared library's C++ objects that is
// ordered against their construction, so the LibraryAttach object, defined
// last in the library's static-object translation unit, is the attach.
#include "platform/app.h"

CWinApp::CWinApp(const char* appName) : appName_(appName) {}
CWinApp::~CWinApp() = default;

bool CWinApp::InitInstance() { return true; }
int CWinApp::ExitInstance() { return 0; }

LibraryAttach::LibraryAttach(CWinApp& app) : app_(app) { app_.InitInstance(); }
LibraryAttach::~LibraryAttach() { app_.ExitInstance(); }
