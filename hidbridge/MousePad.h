// CMousePad: the capture window (dialog 158) that covers the screen while
// this machine's keyboard and mouse drive a peer, and turns their messages
// into input reports on the client interrupt channel.
#pragma once

#include <array>

#include "afxwin.h"
#include "KeyUsage.h"
#include "resource.h"

class CMousePad : public CDialog {
 public:
  CMousePad();

  BOOL OnInitDialog() override;
  // Keys become keyboard reports while capturing; Escape and Return are
  // sent but not dispatched, so they do not close the dialog.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Bytes 2..9 of every keyboard report: the modifier byte, a reserved
  // byte (always 0) and six key places, filled from the front.
  BYTE m_ReportState[8] = {};
  // Usages pressed while all six places were held, in order.
  BYTE m_Overflow[keyusage::kUsageCount] = {};
  int m_nOverflow = 0;
  BOOL m_bLeftDown = FALSE;
  BOOL m_bRightDown = FALSE;
  // The cursor position of the previous mouse report.
  CPoint m_LastPosition;

 protected:
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnRButtonUp(UINT flags, CPoint point) override;

 private:
  LRESULT OnRButtonDblClk(WPARAM, LPARAM);
  LRESULT OnStartRemoteControl(WPARAM, LPARAM);
  LRESULT OnEndRemoteControl(WPARAM, LPARAM);
  // Ends capturing: local input back, nothing held on the peer, the cursor
  // placed by the edge control came back from.  Also the escape of both
  // mouse buttons.
  void EndCapture();

  // A key going down or up; TRUE when a seventh key overflows the places.
  BOOL PressUsage(BYTE usage);
  void ReleaseUsage(BYTE usage);
  void SendKeyboard(BOOL rollOver);
  void SendMouse(BYTE buttons, int dx, int dy);

  // The cursor was hidden by the start of capturing and not shown again.
  BOOL m_bCursorHidden = FALSE;
};
