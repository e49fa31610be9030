// CMousePad: the capture window (dialog 158) that covers the screen while
// this machine's keyboard and mouse drive a peer.
#pragma once

#include "afxwin.h"
#include "resource.h"

class CMousePad : public CDialog {
 public:
  CMousePad();

  BOOL OnInitDialog() override;
};
