// CBTHIDControl: the control channel end (PSM 0x1011) of an HID connection.
#pragma once

#include "BTHIDChannel.h"

class CBTHIDControl : public CBTHIDChannel {
  DECLARE_DYNCREATE(CBTHIDControl)

 public:
  CBTHIDControl(HWND owner, UINT16 psm);
  ~CBTHIDControl() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  void OnIncomingConnection() override;
  void OnConnected() override;
  void OnDataReceived(void* p_data, UINT16 length) override;
  void OnRemoteDisconnected(UINT16 reason) override;

  UINT16 m_nPsm = 0;
  HWND m_hOwner = nullptr;

  // Listen again for the next peer, or retire when the slots of this kind
  // are more than one connection needs.
  void Relisten();

 protected:
  CBTHIDControl();

 private:
  // Listen again for the next peer, or retire when the slots of this kind
  // are more than one connection needs.
  void OnStopThread(WPARAM, LPARAM);
};
