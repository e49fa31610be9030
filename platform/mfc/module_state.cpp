// Module state: the current resource module, the instance and the
// application, per module and per machine (two copies of a program in one
// test process each have their own application and resource module).
#include <map>
#include <mutex>

#include "afximpl.h"
#include "suite/machine.h"

namespace {

struct MachineStates {
  std::mutex lock;
  std::map<HMODULE, std::unique_ptr<AFX_MODULE_STATE>> modules;
};

thread_local AFX_MODULE_STATE* t_current = nullptr;

AFX_MODULE_STATE* StateOf(HMODULE module) {
  MachineStates& states = suite::machine::Current()->Get<MachineStates>();
  std::lock_guard<std::mutex> guard(states.lock);
  auto& slot = states.modules[module];
  if (!slot) {
    slot = std::make_unique<AFX_MODULE_STATE>();
    slot->m_hCurrentInstanceHandle = reinterpret_cast<HINSTANCE>(module);
    slot->m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(module);
  }
  return slot.get();
}

}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() {
  if (t_current) return t_current;
  return StateOf(GetModuleHandleA(nullptr));
}

AFX_MODULE_STATE* AfxModuleStateOf(const void* anchor) { return StateOf(suite::modules::FromAddress(anchor)); }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : previous_(t_current) { t_current = state; }
AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_current = previous_; }

// Threads the class library starts take their creator's state.
void AfxSetThreadModuleState(AFX_MODULE_STATE* state) { t_current = state; }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE resource) { AfxGetModuleState()->m_hCurrentResourceHandle = resource; }
HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) {
  HINSTANCE resource = AfxGetResourceHandle();
  if (FindResourceA(reinterpret_cast<HMODULE>(resource), name, type)) return resource;
  return AfxGetInstanceHandle();
}

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

LPCSTR AfxGetAppName() {
  const AFX_MODULE_STATE* state = AfxGetModuleState();
  return state->m_lpszCurrentAppName ? state->m_lpszCurrentAppName : "";
}
