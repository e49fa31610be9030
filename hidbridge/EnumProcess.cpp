// CEnumProcess: the process list through the snapshot functions of
// "Kernel32", found at run time so that the program starts where they are
// missing and simply sees no processes.
#include "EnumProcess.h"

CEnumProcess::CEnumProcess() {
  m_hKernel = LoadLibraryA("Kernel32");
  if (!m_hKernel) return;
  m_pCreateSnapshot = reinterpret_cast<SnapshotFn>(GetProcAddress(m_hKernel, "CreateToolhelp32Snapshot"));
  m_pFirst = reinterpret_cast<WalkFn>(GetProcAddress(m_hKernel, "Process32First"));
  m_pNext = reinterpret_cast<WalkFn>(GetProcAddress(m_hKernel, "Process32Next"));
}

CEnumProcess::~CEnumProcess() {
  CloseSnapshot();
  if (m_hKernel) FreeLibrary(m_hKernel);
}

BOOL CEnumProcess::IsAvailable() const { return m_pCreateSnapshot && m_pFirst && m_pNext; }

void CEnumProcess::CloseSnapshot() {
  if (m_hSnapshot != INVALID_HANDLE_VALUE && m_hSnapshot) CloseHandle(m_hSnapshot);
  m_hSnapshot = INVALID_HANDLE_VALUE;
}

BOOL CEnumProcess::GetProcessFirst(PROCESSENTRY32* entry) {
  if (!IsAvailable()) return FALSE;
  CloseSnapshot();
  m_hSnapshot = m_pCreateSnapshot(TH32CS_SNAPPROCESS, 0);
  if (m_hSnapshot == INVALID_HANDLE_VALUE || !m_hSnapshot) return FALSE;
  entry->dwSize = sizeof(PROCESSENTRY32);
  return m_pFirst(m_hSnapshot, entry);
}

BOOL CEnumProcess::GetProcessNext(PROCESSENTRY32* entry) {
  if (!IsAvailable() || m_hSnapshot == INVALID_HANDLE_VALUE || !m_hSnapshot) return FALSE;
  entry->dwSize = sizeof(PROCESSENTRY32);
  return m_pNext(m_hSnapshot, entry);
}
