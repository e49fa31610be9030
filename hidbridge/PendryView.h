// CPendryView: the device list and the program's controller: owner of the
// SDK's local-device interface, the channel-thread slots, the connection
// flags, the PSM registrations and the service record, and the timers.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "afxcmn.h"
#include "afxcview.h"
#include "BtIfClasses.h"
#include "HidServiceRecord.h"
#include "Pendry.h"

class CBTHIDControl;
class CBTHIDInterrupt;
class CBTHIDChannel;
class CMousePad;

constexpr int kServerSlots = 7;

class CPendryView : public CListView, public CBtIf {
  DECLARE_DYNCREATE(CPendryView)

 public:
  CPendryView();
  ~CPendryView() override;

  // Channel-thread slots.
  CBTHIDControl* m_pClientControl = nullptr;
  CBTHIDInterrupt* m_pClientInterrupt = nullptr;
  CBTHIDControl* m_pServerControl[kServerSlots] = {};
  CBTHIDInterrupt* m_pServerInterrupt[kServerSlots] = {};

  // Connection flags.
  BOOL m_bControlConnected = FALSE;
  BOOL m_bInterruptConnected = FALSE;
  BOOL m_bClientConnected = FALSE;
  BOOL m_bWaitIncoming = TRUE;
  BOOL m_bReconnectKnown = FALSE;
  BOOL m_bReinquiryDone = FALSE;

  // The registered PSMs and the published record.
  CL2CapIf* m_pControlIf = nullptr;
  CL2CapIf* m_pInterruptIf = nullptr;
  CSdpService* m_pSdpService = nullptr;

  // What was read of a peer.
  CSdpDiscoveryRec m_DiscoveryRecs[10];
  UINT16 m_nRemoteControlPsm = 0;
  UINT16 m_nRemoteInterruptPsm = 0;
  hidrecord::HidAttributes m_HidAttr;

  BD_ADDR m_TargetAddress = {};
  BD_ADDR m_LastIncomingPeer = {};
  BD_ADDR m_KnownAddress = {};
  CString m_strNetClassKey;
  int m_nSortColumn = 0;
  BOOL m_bSortAscending = TRUE;
  // No header has been clicked yet: the first click sorts in the current
  // direction instead of reversing an order the rows never had.
  BOOL m_bSorted = FALSE;
  CMousePad* m_pCapture = nullptr;

  // Service record and PSMs (HidServiceRecord.cpp).
  BOOL RegisterPsms();
  BOOL PublishRecord();
  void RemoveRecordAndPsms();
  int ReadPeerRecords(const BD_ADDR address);
  BOOL ReadPeerPsms();
  void ReadHidAttributes();

  // Remembered peer under the network adapter class.
  void LoadKnownDevice();
  void RememberPeer(const BD_ADDR address);

  // Server slots.
  void OpenServer();
  void CloseServer();
  void EnableMultiConnection();
  void DisableMultiConnection();
  // Back to listening after a connect request failed.
  void ReopenServer();
  // The server refused the client's channel.
  void OnConnectRefused();
  // Stops a channel thread that may still run, waiting for its end.
  void StopChannelThread(CBTHIDChannel* channel);

  // Connecting (PendryViewConnections.cpp).  The toolbar's Connect closes
  // the server first; the request itself discovers the target's services
  // on a worker thread and continues in OnDiscoveryDone.
  void ConnectFromToolbar();
  // Closes the server and starts a connect request (to the remembered
  // peer when m_bReconnectKnown is set).
  void CloseServerAndConnect();
  void ConnectRequest();
  // Starts a connect request to the remembered peer, as the toolbar's
  // Connect would, when nothing else is going on.
  void ReconnectKnownPeer();
  void DisconnectFromToolbar();
  // Server: disconnects every slot of the selected device; FALSE when none
  // was connected to it.
  BOOL DisconnectSelectedClient();

  // Control switching, hooks and probes (PendryViewSwitching.cpp).
  // Cursor at `x`, `y` from the hook path; `rightEdge` is the first x that
  // counts as the right edge (the frame and the view differ by one).
  void OnCursorAt(int x, int y, int rightEdge);
  // Ctrl+F1 and the "HID Switch" command.
  void OnUserKeyboard();
  void HidSwitch();
  // A control packet from `channel`'s peer (SDK thread); any bytes will
  // do, what is not a control message of the program is dropped.
  void OnControlMessage(CBTHIDControl* channel, std::span<const BYTE> packet);
  // SlaveControlCount from the server slots; call under CSharedLock.
  void RecountControlling();
  void InstallHooks();
  void RemoveHooks();

  // The inquiry of the toolbar, the context menu and the re-inquiry timer.
  void InquireDevices(BOOL fromContextMenu);

  // Rows.
  static int ImageForClass(const DEV_CLASS deviceClass);
  static CString RowLabel(const BD_ADDR address, const BD_NAME name);
  static int CompareRecords(const DeviceRecord* a, const DeviceRecord* b, int column, BOOL ascending);
  void SortByColumn(int column);
  // Column 2 of every row whose record is this peer.
  void SetRowState(const BD_ADDR peer, LPCSTR state);
  // A server slot accepted this peer: its rows show "Connected", and it
  // gets a row (and a record) of its own when it has none.
  void ShowIncomingPeer(const BD_ADDR peer);

  // Enable rules of the toolbar and the tray menu.
  BOOL CanConnect();
  BOOL CanDisconnect();
  BOOL CanHidSwitch();

  // The hook library and, outside the NT family, the hook window's thread.
  HMODULE m_hHookLibrary = nullptr;
  HHOOK m_hMessageHook = nullptr;
  HANDLE m_hHookThread = nullptr;

  // Tray and frame icon, sounds and status line.
  void SetStateIcon(UINT iconId);
  void PlayCue(LPCSTR wave);
  void ShowStatus(UINT textId);
  void ConnectionEnded();
  // A client took control while automatic switching is off: the balloon
  // tells how to take it back, then the icon blinks five times, by a
  // timer, so the view's thread never waits for it; a switch while it
  // blinks starts the five times again.
  void ShowSwitchBackBalloon();
  void BlinkTrayIcon();

  // Runs `work` on the view's thread, after what was handed over before.
  void RunOnViewThread(std::function<void()> work);

  void OnInitialUpdate() override;

  // CBtIf callbacks (SDK threads).
  void OnInquiryComplete(BOOL success, short num_responses) override;
  void OnDeviceResponded(BD_ADDR p_bda, DEV_CLASS dev_class, BD_NAME bd_name, BOOL b_connected) override;
  void OnDiscoveryComplete() override;

 protected:
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  void OnContextMenu(CWnd* wnd, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data) override;

 private:
  LRESULT OnViewCallback(WPARAM, LPARAM);
  LRESULT OnTrayNotify(WPARAM id, LPARAM mouse);
  LRESULT OnConnectComplete(WPARAM, LPARAM);
  LRESULT OnDiscoveryDone(WPARAM, LPARAM);
  LRESULT OnHidSwitchKey(WPARAM, LPARAM);
  LRESULT OnHidCursorPos(WPARAM x, LPARAM y);
  void OnConnectContext();
  void OnDisconnectContext();
  void OnConnectTimeout();
  void OnProbeSend();
  void OnProbeCheck();
  // Sends a switch with `position` to a peer on its two channels.
  static void SendSwitch(CBTHIDControl* control, CBTHIDInterrupt* interrupt, BYTE position);
  // Sends a switch for every edge the cursor hits, left, right, top.
  static BOOL SendEdgeSwitches(CBTHIDControl* control, CBTHIDInterrupt* interrupt, int x, int y, int rightEdge);
  void StartRemoteControl();
  // The double-click and the context menu's "Connect".
  void ConnectFromList();
  // The connecting animation (and the inquiry's, which it replaces).
  void ShowConnecting(BOOL show);
  // "happy.wav" and dialog 162 for a second (by a timer; a completion
  // while it shows keeps the one notice up for another second).
  void ShowConnectedNotice();
  void OnBlinkTimer();
  // The tray and frame icon, without ending a blink.
  void ShowTrayIcon(UINT iconId);
  void CloseConnectedNotice();
  // The channels connecting or connected as the client, stopped.
  void StopClientChannels();
  static DWORD WINAPI DiscoveryWorker(LPVOID view);
  void OnColumnClick(NMHDR* header, LRESULT* result);
  void OnInquireContext();
  void OnOpenHostManager();
  void OnTrayExit();
  void OnTrayHidSwitch();
  void OnNoAction();
  void AddTrayIcon();
  void CenterAnimations();
  void FreeDeviceList();
  void DeviceResponded(const BD_ADDR address, const DEV_CLASS deviceClass, const BD_NAME name, BOOL connected);
  static DWORD WINAPI InquiryWorker(LPVOID view);

  CImageList m_ImageList;
  CAnimateCtrl m_InquiryAnimate;
  CAnimateCtrl m_ConnectAnimate;
  int m_nTrayIcon = IDI_TRAY_IDLE;
  int m_nBlinkStep = 0;
  std::unique_ptr<CDialog> m_pConnectedNotice;
};
