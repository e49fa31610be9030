// CEnumProcess: lists the running processes through the tool-help snapshot
// functions, looked up by name in "Kernel32" when the object is made.
#pragma once

#include "windows.h"
#include "tlhelp32.h"

class CEnumProcess {
 public:
  CEnumProcess();
  ~CEnumProcess();
  CEnumProcess(const CEnumProcess&) = delete;
  CEnumProcess& operator=(const CEnumProcess&) = delete;

  // FALSE when the snapshot functions could not be found.
  BOOL IsAvailable() const;
  // Takes a new snapshot and returns its first process; FALSE when empty.
  BOOL GetProcessFirst(PROCESSENTRY32* entry);
  BOOL GetProcessNext(PROCESSENTRY32* entry);

 private:
  using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
  using WalkFn = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32);
  void CloseSnapshot();

  HMODULE m_hKernel = nullptr;
  SnapshotFn m_pCreateSnapshot = nullptr;
  WalkFn m_pFirst = nullptr;
  WalkFn m_pNext = nullptr;
  HANDLE m_hSnapshot = INVALID_HANDLE_VALUE;
};
