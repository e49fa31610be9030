// The trace channel: every log line of the library, as one UDP datagram to
// the local trace port (8-byte header, then the text).
#pragma once

#include <string>

namespace osif {

// Opens the trace socket (at load).  The port may be moved with
// SUITE_OSIF_TRACE_PORT, so that tests running side by side each listen
// on a port of their own.
void OpenTraceChannel();
void CloseTraceChannel();

// The datagram for one line: header (0, length, 0, 0 as little-endian
// 16-bit fields) and the text.
std::string TraceDatagram(const std::string& line);

}  // namespace osif

// Formats one line printf-style (cut to 991 bytes, never inside a
// character) and sends it: errors at verbosity 1, progress lines at 4.
void osif_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void osif_LogAt(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
