// Quorn's constants: resource, control and command identifiers and its
// timer.  Included by the code and by Quorn.rc.
#pragma once

// Resources.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QUORN_DIALOG 102
#define IDR_MAINFRAME 103
#define IDD_COMPLETE 130

// Controls.
#define IDC_PROGRESS 1000
#define IDC_BROWSE 1001
#define IDC_FILENAME 1002
#define IDC_STATUS 1003
#define IDC_PROMPT 1004
#define IDC_DONT_SHOW_AGAIN 1006
#define IDC_COMPLETE_TEXT 1007
#define IDC_FILE_LABEL 1008
#define IDC_PROGRESS_LABEL 1009
#define IDC_STATUS_LABEL 1010

// The system menu's About entry.
#define IDM_ABOUTBOX 0x0010

// The status poll while a download runs.
#define STATUS_TIMER 1
#define STATUS_POLL_MS 500
