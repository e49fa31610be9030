// A module for the module tests: one exported function and a counter of
// how often it was loaded, to show unloading.
#include <cstdint>

namespace {
int g_value = 41;
}

extern "C" __attribute__((visibility("default"))) int ModuleTestAnswer() { return ++g_value; }
extern "C" __attribute__((visibility("default"))) const void* ModuleTestDataAddress() { return &g_value; }
