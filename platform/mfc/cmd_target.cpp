// Command targets: the command and update tables, and CCmdUI.
#include <algorithm>
#include <atomic>

#include "afxwin.h"
#include "suite/machine.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::~CCmdTarget() = default;

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // Newest entries first: a derived class's constructor registers after its
  // base's.
  if (code == static_cast<int>(CN_UPDATE_COMMAND_UI) && ui) {
    for (auto it = updates_.rbegin(); it != updates_.rend(); ++it) {
      if (it->id != id) continue;
      ui->m_bContinueRouting = FALSE;
      it->fn(ui);
      if (!ui->m_bContinueRouting) return TRUE;
    }
    // A command with a handler and no update handler is enabled.
    for (const auto& c : commands_)
      if (id >= c.first && id <= c.last) return TRUE;
    return FALSE;
  }
  if (code != CN_COMMAND) return FALSE;
  for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
    if (id >= it->first && id <= it->last) {
      it->fn(id);
      return TRUE;
    }
  }
  return FALSE;
}

namespace {
struct WaitCursors {
  std::atomic<int> count{0};
};
WaitCursors& Waits() { return suite::machine::Current()->Get<WaitCursors>(); }
}  // namespace

void CCmdTarget::BeginWaitCursor() { ++Waits().count; }

void CCmdTarget::EndWaitCursor() {
  // An end without a begin is ignored, as the cursor cannot go below none.
  int n = Waits().count.load();
  while (n > 0 && !Waits().count.compare_exchange_weak(n, n - 1)) {
  }
}

CWaitCursor::CWaitCursor() { ++Waits().count; }
CWaitCursor::~CWaitCursor() {
  int n = Waits().count.load();
  while (n > 0 && !Waits().count.compare_exchange_weak(n, n - 1)) {
  }
}

int AfxWaitCursorCount() { return Waits().count.load(); }

void CCmdUI::Enable(BOOL on) {
  m_bEnabled = on;
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

void CCmdUI::SetText(LPCSTR) {}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  m_bEnableChanged = FALSE;
  const BOOL handled = target && target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this);
  if (!handled && disableIfNoHandler && !m_bEnableChanged) Enable(FALSE);
  return handled;
}
