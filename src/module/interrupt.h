// The question a long wait in a back end asks on every pass: does the caller
// want it to stop? The module installs the answer; the back ends know nothing
// of who gives it. Without one installed nothing is ever interrupted.
//
// The query is cheap to ask (it paces itself) and, once it has said yes, says
// yes for the rest of the module call. A wait that hears yes stops where its
// transport is idle (between whole scans, between whole frames) and fails.
#pragma once

using InterruptQuery = bool (*)();

inline InterruptQuery installedInterruptQuery = nullptr;

inline void InstallInterruptQuery(InterruptQuery query) { installedInterruptQuery = query; }

inline bool InterruptRequested() { return installedInterruptQuery != nullptr && installedInterruptQuery(); }
