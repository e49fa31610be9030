// What the engine's tests share: the engine loaded by name as a program
// loads it, its three entry points, and a download never left running.
#pragma once

#include <gtest/gtest.h>

#include "Fennic.h"

namespace fennic::test {

class LoadedEngine : public ::testing::Test {
 protected:
  // Loads the engine under `name` (any case maps to the same module).
  void Load(const char* name) {
    module_ = LoadLibraryA(name);
    ASSERT_NE(module_, nullptr);
    start_ = reinterpret_cast<FENNIC_START_FN>(GetProcAddress(module_, "Fennic_Start"));
    status_ = reinterpret_cast<FENNIC_GETSTATUS_FN>(GetProcAddress(module_, "Fennic_GetStatus"));
    abort_ = reinterpret_cast<FENNIC_ABORT_FN>(GetProcAddress(module_, "Fennic_Abort"));
    ASSERT_TRUE(start_ && status_ && abort_);
  }
  void TearDown() override {
    if (abort_) abort_();
    if (module_) FreeLibrary(module_);
  }

  HMODULE module_ = nullptr;
  FENNIC_START_FN start_ = nullptr;
  FENNIC_GETSTATUS_FN status_ = nullptr;
  FENNIC_ABORT_FN abort_ = nullptr;
};

}  // namespace fennic::test
