// The resource identifiers of the stack's resource library "Omblet.dll"
// that the Send-To library and the connection wizard use: dialog templates
// and their controls, texts, bitmaps, clips and the two icon sets.  Plain
// #defines, so that the library's resource script includes them too.
#pragma once

// ---- Device selection (Send-To) ----
#define IDD_SELECT_DEVICE 7069
#define IDC_SD_SEARCH 7304
#define IDC_SD_DEVICES 7307
#define IDC_SD_STATUS 7308
#define IDC_SD_COMBO 7310
#define IDC_SD_SELECT 7311
#define IDC_SD_ANIMATION 7312

// ---- Object push and file transfer (Send-To) ----
#define IDD_FILE_TRANSFER 10201
#define IDD_OBJECT_PUSH 10204
#define IDC_FT_STATUS 10313
#define IDC_FT_PROGRESS 10315
#define IDC_FT_CANCEL 10316
#define IDC_ANIMATION 10318
#define IDC_FT_ANIMATION 10319
#define IDC_FT_FILE 10320
#define IDC_FT_ROUTE 10321
#define IDC_OP_PROGRESS 10324
#define IDC_OP_MESSAGE 10325

// ---- Connection wizard ----
#define IDD_WIZ_FIRST 9100
#define IDD_WIZ_LAST 9101
#define IDD_WIZ_PAIR 9102
#define IDD_SERVICE_CHOOSER 9103
#define IDC_WIZ_ICON 9201
#define IDC_SC_SERVICES 9300
#define IDC_WIZ_SEARCH 9301
#define IDC_WIZ_SECURE 9302
#define IDC_WIZ_SEARCH_STATUS 9303
#define IDC_WIZ_CONNECTION_NAME 9304
#define IDC_WIZ_DEFAULT 9305
#define IDC_WIZ_SERVICE_COMBO 9306
#define IDC_WIZ_PASSKEY 9307
#define IDC_WIZ_DEVICE_COMBO 9308
#define IDC_WIZ_DEVICE_NAME 9309
#define IDC_WIZ_SERVICE_NAME 9310
#define IDC_WIZ_ANIMATION 9311
#define IDC_SC_DEVICE_ICON 9312
#define IDC_SC_MESSAGE 9313
#define IDB_WIZ_HEADER 9250
#define IDB_WIZ_HEADER_LOW 9251

// ---- Clips ----
#define IDR_AVI_TRANSFER 1000
#define IDR_AVI_SEARCH 1002

// ---- Icons by class of device (older set; newer set = +50, audio and
// imaging +1) ----
#define IDI_PHONE 20500
#define IDI_LAPTOP 20501
#define IDI_SMARTPHONE 20502
#define IDI_LAN_ACCESS_POINT 20503
#define IDI_DESKTOP 20504
#define IDI_HANDHELD 20506
#define IDI_DEVICE 20508
#define IDI_SERVER 20509
#define IDI_PRINTER 20600
#define IDI_CAMERA 20606
#define IDI_AUDIO 20612
#define IDI_PHONE_XP 20550
#define IDI_LAPTOP_XP 20551
#define IDI_SMARTPHONE_XP 20552
#define IDI_LAN_ACCESS_POINT_XP 20553
#define IDI_DESKTOP_XP 20554
#define IDI_HANDHELD_XP 20556
#define IDI_DEVICE_XP 20558
#define IDI_SERVER_XP 20559
#define IDI_PRINTER_XP 20601
#define IDI_CAMERA_XP 20607
#define IDI_AUDIO_XP 20613

// ---- Icons by service class ----
#define IDI_SVC_SERIAL 20526
#define IDI_SVC_LAN 20527
#define IDI_SVC_DUN 20528
#define IDI_SVC_SYNC 20529
#define IDI_SVC_FAX 20530
#define IDI_SVC_OPP 20531
#define IDI_SVC_FTP 20532
#define IDI_SVC_OTHER 20547
#define IDI_SVC_SERIAL_XP 20576
#define IDI_SVC_LAN_XP 20577
#define IDI_SVC_DUN_XP 20578
#define IDI_SVC_SYNC_XP 20579
#define IDI_SVC_FAX_XP 20580
#define IDI_SVC_OPP_XP 20581
#define IDI_SVC_FTP_XP 20582
#define IDI_SVC_HEADSET 20630
#define IDI_SVC_HEADSET_GATEWAY 20633
