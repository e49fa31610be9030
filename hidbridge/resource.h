// Corvale's constants: resource, command and control identifiers, the
// program's window messages, its timers and its tray icon.  Included by the
// code and by Corvale.rc.
#pragma once

// Resources.
#define IDR_MAINFRAME 128
#define IDB_DEVICE_TYPES 132
#define IDR_AVI_CONNECTING 135
#define IDR_AVI_INQUIRY 155
#define IDR_TOOLBAR 149
#define IDI_TRAY_IDLE 153
#define IDI_TRAY_CONNECTED 154
#define IDI_NOTICE_A 166
#define IDI_NOTICE_B 167
#define IDD_ABOUTBOX 100
#define IDD_CONFIGURATION 102
#define IDD_MOUSEPAD 158
#define IDD_NOTICE 159
#define IDD_CONNECTED_NOTICE 162
#define IDR_DEVICE_MENU 130
#define IDR_TRAY_MENU 137

// Controls.
#define IDC_MULTI_CONNECTION 1006
#define IDC_AUTO_SWITCH 1011
#define IDC_LOG_TEXT 102

// Commands.
#define ID_INQUIRE_BT_DEVICES 32773
#define ID_OTHERS 32774
#define ID_DISCONNECT_DEVICE 32775
#define ID_CONNECT_DEVICE 32778
#define ID_OPEN_HOST_MANAGER 32781
#define ID_TRAY_EXIT 32782
#define ID_INQUIRE 32783
#define ID_CONNECT 32784
#define ID_DISCONNECT 32785
#define ID_CONFIGURATION 32786
#define ID_TRAY_HID_SWITCH 32787
#define ID_HID_SWITCH 32788
#define ID_APP_ABOUT_PENDRY 57664

// Strings beyond the commands'.
#define IDS_STATUS_IDLE 61448
#define IDS_STATUS_CLIENT 61449
#define IDS_STATUS_SERVER 61450
#define IDS_TRAY_TIP 57346

// Window messages (WM_HID_CURSOR_POS and WM_HID_SWITCH_KEY are the hook
// library's, Snarel.h).
#define WM_START_REMOTE_CONTROL (WM_USER + 2)
#define WM_END_REMOTE_CONTROL (WM_USER + 3)
#define WM_DISCOVERY_DONE 2028
#define WM_TRAY_NOTIFY 2029
#define WM_STOP_THREAD 2029
#define WM_CONNECT_COMPLETE 2030
// The view's own hand-over of SDK callbacks to its thread (not a message
// anyone else sends).
#define WM_VIEW_CALLBACK (WM_APP + 0x120)

// View timers.
#define PROBE_SEND_TIMER 665
#define REINQUIRY_TIMER 666
#define CONNECT_TIMEOUT_TIMER 667
#define PROBE_CHECK_TIMER 668
// The tray icon's blink after a switch, and dialog 162's second on screen.
#define BLINK_TIMER 669
#define NOTICE_TIMER 670

#define TRAY_ICON_ID 5000
