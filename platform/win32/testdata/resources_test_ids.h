// Identifiers shared by the resource tests' script and code.
#pragma once

#define IDS_READY 61448
#define IDS_DEVICE (IDS_READY + 1)
#define IDD_ABOUT 100
#define IDC_NAME 1001
#define IDM_TRAY 137
#define ID_TRAY_EXIT 57665
#define IDR_PANEL 103
