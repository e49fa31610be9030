// CBTHIDInterrupt: the interrupt channel end (PSM 0x1013) of an HID
// connection, which carries the input reports.
#pragma once

#include <span>

#include "BTHIDChannel.h"
#include "HidReports.h"

class CBTHIDInterrupt : public CBTHIDChannel {
  DECLARE_DYNCREATE(CBTHIDInterrupt)

 public:
  CBTHIDInterrupt(HWND owner, UINT16 psm);
  ~CBTHIDInterrupt() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  void OnIncomingConnection() override;
  void OnConnected() override;
  void OnDataReceived(void* p_data, UINT16 length) override;
  void OnRemoteDisconnected(UINT16 reason) override;

  UINT16 m_nPsm = 0;
  HWND m_hOwner = nullptr;
  // Last keyboard report applied here: modifiers, reserved, six keys.
  BYTE m_KeyState[8] = {};
  BYTE m_ButtonState = 0;
  BOOL m_bProbeReceived = FALSE;
  BOOL m_bPeerControlling = FALSE;

  // Listen again for the next peer, or retire when the slots of this kind
  // are more than one connection needs.
  void Relisten();

  // The input report handler: injects what one received packet changes
  // against m_KeyState and m_ButtonState, or places the cursor.  Any bytes
  // will do; what is not a whole report of the program is dropped.
  void OnInputReport(std::span<const BYTE> packet);

 protected:
  CBTHIDInterrupt();

 private:
  void OnStopThread(WPARAM, LPARAM);
  void ApplyKeyboard(const hidreport::KeyboardReport& report);
  void ApplyMouse(const hidreport::MouseReport& report);
};
