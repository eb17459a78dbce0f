// The module's core over the real Windows platform with the stand-in WinIo
// beside it: nothing is loaded while the library attaches (that runs under the
// loader lock), WinIo is bound and started by the first configuration run
// that names a parallel port, once, and released at detach only if it was.
#include "fake_state.h"
#include "module/app.h"
#include "module/entry_points.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

bool WinIoLoaded() { return GetModuleHandleA("WinIo32.dll") != nullptr || GetModuleHandleA("WinIo.dll") != nullptr; }

WinIoState* Calls() { return StateOf<WinIoState>("WinIo32.dll", "FakeWinIoState"); }

TEST(LazyWinIo, AttachAndRunsWithoutAPortMaskLoadNothing) {
    EXPECT_FALSE(WinIoLoaded()) << "the attach bound WinIo";
    ModulePhySetConfig(0, 0, 0, 1, 0, 1);
    ModulePhySetConfig(1, 0, 0xFFFF, 0, 0, 1);  // the simulation alone
    ModuleGetLptPortMap();
    EXPECT_FALSE(WinIoLoaded());
    theApp.ExitInstance();
    EXPECT_FALSE(WinIoLoaded()) << "the detach bound WinIo";
}

TEST(LazyWinIo, FirstRunWithAPortMaskBindsAndStartsItOnce) {
    ModulePhySetConfig(0, 0, 0x1, 0, 0, 1);
    WinIoState* calls = Calls();
    ASSERT_NE(calls, nullptr) << "WinIo32.dll not bound";
    EXPECT_EQ(calls->initializeCalls, 1);
    ModulePhySetConfig(0, 0, 0xFFFF, 0, 0, 2);
    ModulePhySetConfig(0, 0, 0x4, 0, 0, 3);
    EXPECT_EQ(calls->initializeCalls, 1);
    EXPECT_EQ(calls->shutdownCalls, 0);
    theApp.ExitInstance();
    EXPECT_EQ(calls->shutdownCalls, 1) << "the detach releases what the first run bound";
    theApp.ExitInstance();
    EXPECT_EQ(calls->shutdownCalls, 1);
}

}  // namespace
