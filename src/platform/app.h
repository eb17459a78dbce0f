// The application-object base and the library's attach and detach.
//
// Each library has one static application object derived from CWinApp. Its
// InitInstance runs when the library is attached to the process, after every
// static object of the library has been constructed; its ExitInstance runs at
// detach, before any static object is destroyed.
#pragma once

class CWinApp {
public:
    // `appName` may be null (no application name).
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Library attach. True: the library may load.
    virtual bool InitInstance();
    // Library detach. Returns the exit code (0).
    virtual int ExitInstance();

    const char* AppName() const { return appName_; }

private:
    const char* appName_;
};

// Ties an application object to the library's attach and detach. Define
// exactly one per library, after every other static object, in the
// translation unit that defines them: where the platform has no attach
// notification of its own, construction of this object is the attach and its
// destruction the detach; where it has (DllMain), it only names the object.
class LibraryAttach {
public:
    explicit LibraryAttach(CWinApp& app);
    ~LibraryAttach();

    LibraryAttach(const LibraryAttach&) = delete;
    LibraryAttach& operator=(const LibraryAttach&) = delete;

private:
    CWinApp& app_;
};
