// Marks a function as exported from the shared library under its plain name;
// the build hides every other symbol.
#pragma once

#if defined(_WIN32)
#define DLL_EXPORT __declspec(dllexport)
#else
#define DLL_EXPORT __attribute__((visibility("default")))
#endif
