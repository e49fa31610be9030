// What Quorn's tests share: the program run in-process on a thread of its
// own, read and driven through its main dialog as a person would, and
// DFU files for the default radio.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "Quorn.h"
#include "dfu_test_file.h"
#include "QuornResource.h"
#include "suite/controls.h"

namespace quorntest {

constexpr const char* kCaption = "Bluetooth Device Firmware Upgrade";

class Program {
 public:
  Program() = default;
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts the program; returns once its main dialog is up, or once a
  // message box is, when the engine is not right (the dialog follows when
  // the box is answered).
  bool Start();
  bool Ended(DWORD waitMs = 0);
  // The main dialog and its controls.
  HWND Dialog() const;
  HWND Control(int id) const;
  std::string Text(int id) const;
  bool Enabled(int id) const;
  bool ReadOnly(int id) const;
  suite::controls::ProgressState Progress() const;
  // Clicks a button of the main dialog and lets the program take it in.
  bool Click(int id);
  // Replaces the file edit's text as a person typing would.
  void TypeFileName(const std::string& path);

 private:
  CQuornApp* app_ = nullptr;
  HANDLE thread_ = nullptr;
};

// Waits for the message box that is up next, answers OK and returns its
// text ("" when none came).
std::string AnswerMessageBox();

// A DFU file for the default radio in the scratch folder.
std::string DfuFile(const std::string& name, size_t imageBytes, uint16_t device = 0x0200);

// HKEY_CURRENT_USER\Software\Tessary\Fennic values.
void StoreFileName(const std::string& path);
std::string StoredFileName();
void StoreDontShowAgain(DWORD value);
DWORD StoredDontShowAgain();

std::string Screen();

}  // namespace quorntest
