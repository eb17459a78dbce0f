// InitInstance runs after every static constructor of the DLL and ExitInstance
// before any static destructor; a refused InitInstance fails the load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
std::vector<std::string> events;

std::string Beside(const char* fileName) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + fileName;
}
}  // namespace

extern "C" __declspec(dllexport) void AttachProbeLog(const char* event) { events.emplace_back(event); }

TEST(LibraryAttach, InitInstanceFollowsConstructionAndExitInstancePrecedesDestruction) {
    events.clear();
    HMODULE probe = LoadLibraryA(Beside("attach_probe.dll").c_str());
    ASSERT_NE(probe, nullptr) << "error " << GetLastError();
    EXPECT_THAT(events, ElementsAre("static constructed", "app constructed", "InitInstance"));

    events.clear();
    ASSERT_TRUE(FreeLibrary(probe));
    EXPECT_THAT(events, ElementsAre("ExitInstance", "app destroyed", "static destroyed"));
}

TEST(LibraryAttach, RefusedInitInstanceFailsTheLoadWithoutExitInstance) {
    events.clear();
    HMODULE probe = LoadLibraryA(Beside("refusing_probe.dll").c_str());
    EXPECT_EQ(probe, nullptr);
    EXPECT_THAT(events, ElementsAre("static constructed", "app constructed", "InitInstance", "app destroyed",
                                    "static destroyed"));
    if (probe != nullptr) FreeLibrary(probe);
}
