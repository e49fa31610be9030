// What the control and interrupt ends of a channel do alike: creating one
// in a slot, starting in a server slot or as the client's channel, and the
// re-listen rule of a server slot.  The two ends differ only in their slots, the CL2CapIf they
// use and their trace texts; the interrupt end's re-listen also sets
// g_bServerMode.
#pragma once

#include "BTHIDChannel.h"
#include "Pendry.h"
#include "PendryView.h"

struct ChannelKind {
  const char* retireTrace;     // "CBTHIDControl -- Terminate self"
  const char* connectFailure;  // "Fail to create L2CAP Control channel."
  bool setsServerMode;
};

// Listens for the next peer, or retires when multiple connections are off
// and two slots of this kind are occupied.
template <class Channel>
void RelistenChannel(Channel* self, CL2CapIf* psm, Channel* (&slots)[kServerSlots], const ChannelKind& kind) {
  CPendryView* view = g_pView;
  if (!view) return;
  BOOL retire = FALSE;
  {
    CSharedLock lock;
    if (!g_bMultiConnection) {
      int occupied = 0;
      for (int i = 0; i < kServerSlots && occupied < 2; ++i)
        if (slots[i]) ++occupied;
      retire = occupied >= 2;
    }
    if (retire) {
      HidTrace("%s", kind.retireTrace);
      self->PostThreadMessage(WM_STOP_THREAD, 0, 0);
      for (auto& slot : slots)
        if (slot == self) slot = nullptr;
    }
  }
  if (!retire) self->Listen(psm);
  CSharedLock lock;
  view->m_bWaitIncoming = TRUE;
  if (kind.setsServerMode) g_bServerMode = TRUE;
}

// The thread's start: a server slot listens (the re-listen rule), the
// client's channel connects to its peer.
template <class Channel>
BOOL StartChannel(Channel* self, CL2CapIf* psm, const ChannelKind& kind, void (Channel::*relisten)()) {
  BOOL server;
  {
    CSharedLock lock;
    server = g_bServerMode;
  }
  if (server) {
    (self->*relisten)();
    return TRUE;
  }
  if (!g_pView || !self->Connect(psm, self->m_RemoteBdAddr, L2CAP_DEFAULT_MTU)) {
    ::MessageBoxA(self->m_pMainWnd ? self->m_pMainWnd->m_hWnd : nullptr, kind.connectFailure, "Corvale",
                  MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  return TRUE;
}

// Creates a channel thread in `slot`; on failure the slot stays empty and
// `failure` is traced.
template <class Channel>
BOOL CreateSlotThread(Channel*& slot, HWND owner, UINT16 psm, const char* failure) {
  auto* channel = new Channel(owner, psm);
  {
    CSharedLock lock;
    slot = channel;
  }
  if (StartChannelThread(channel)) return TRUE;
  CSharedLock lock;
  if (slot == channel) slot = nullptr;
  HidTrace("%s", failure);
  return FALSE;
}
