// The message table: the engine's result codes (0 to 15), then the status
// texts (16 "Not Started", 17 to 21 the engine's states 0 to 4).
#pragma once

#include "afx.h"
#include "windows.h"

constexpr DWORD kMsgNotStarted = 16;
constexpr DWORD kMsgFirstState = 17;
constexpr DWORD kMsgDone = 21;
constexpr DWORD kMessageCount = 22;

// The text of an index; an index past the table names its code.
CString FennicMessage(DWORD index);
