// Identifiers shared by the class-library scenario and its resource module.
#pragma once

#define IDR_DEMOFRAME 128
#define IDR_DEMOTOOLBAR 149
#define ID_DEMO_INQUIRE 32783
#define ID_DEMO_CONNECT 32784
#define ID_DEMO_CONFIGURE 32786
#define IDS_DEMO_READY 61448
#define IDS_DEMO_CONNECTED 61449
#define IDD_DEMO_CONFIG 102
#define IDC_DEMO_AUTO_SWITCH 1011
#define IDC_DEMO_MULTI 1006
