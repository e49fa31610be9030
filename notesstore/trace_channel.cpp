// The trace socket and osif_Log.  Lines also go to the suite's trace sink
// (channel "osif"), where tests and SUITE_TRACE see them.
#include "trace_channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "osif_constants.h"
#include "suite/trace.h"
#include "winsock2.h"

namespace osif {

namespace {

// Formats each log line into a fixed buffer, hands it to the suite's trace sink and then, if a
// socket is open, sends it as one UDP datagram. The socket, its target address and the WSAStartup
// state live in the global g_trace, which OpenTraceChannel fills and CloseTraceChannel resets.
// Opening happens at load or at the first log line, whichever comes first, with g_traceOnce
// keeping it to one automatic opening.
struct TraceSocket {
  SOCKET socket = INVALID_SOCKET;
  sockaddr_in target{};
  bool started = false;
};

TraceSocket g_trace;
std::once_flag g_traceOnce;

// The length of `text` without a last character that the cut at `length`
// bytes left incomplete.
size_t CharacterBoundary(const char* text, size_t length) {
  // Steps back over UTF-8 continuation bytes to just after the last lead byte. With 990 ASCII
  // bytes, then C3 and a cut at 991, the lead needs two bytes, 990 + 2 exceeds 991, and the result
  // is 990.
  size_t start = length;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return length;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return start - 1 + need > length ? start - 1 : length;
}

}  // namespace

void OpenTraceChannel() {
  // Closing first lets a repeated call pick up a changed port without leaking the old socket or
  // unbalancing WSAStartup.
  CloseTraceChannel();
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return;
  g_trace.started = true;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
    closesocket(s);
    return;
  }
  uint16_t port = kTracePort;
  // An unset or empty variable keeps the default port.
  if (const char* env = std::getenv("SUITE_OSIF_TRACE_PORT"); env && *env) port = static_cast<uint16_t>(std::atoi(env));
  g_trace.target.sin_family = AF_INET;
  g_trace.target.sin_port = htons(port);
  inet_pton(AF_INET, kTraceAddress, &g_trace.target.sin_addr);
  // Stored last, so the failure returns above leave the socket invalid and Send skips the network.
  g_trace.socket = s;
}

void CloseTraceChannel() {
  if (g_trace.socket != INVALID_SOCKET) closesocket(g_trace.socket);
  g_trace.socket = INVALID_SOCKET;
  if (g_trace.started) WSACleanup();
  g_trace.started = false;
}

std::string TraceDatagram(const std::string& line) {
  std::string datagram(kTraceHeaderSize, '\0');
  const size_t length = line.size();
  // Low byte first: a length of 991 (0x03DF) is stored as DF 03.
  datagram[2] = static_cast<char>(length & 0xFF);
  datagram[3] = static_cast<char>((length >> 8) & 0xFF);
  return datagram + line;
}

namespace {

void Send(const char* format, va_list args) {
  std::call_once(g_traceOnce, [] {
    if (g_trace.socket == INVALID_SOCKET && !g_trace.started) OpenTraceChannel();
  });
  char buffer[kTraceBufferSize];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return;
  size_t length = std::strlen(buffer);
  // vsnprintf returns the untruncated length, so a larger n means the buffer may have cut the text
  // inside a character.
  if (static_cast<size_t>(n) > length) length = CharacterBoundary(buffer, length);
  const std::string line(buffer, length);
  // Written before the socket check, so the sink gets the line even when no socket could be
  // opened.
  suite::trace::Write("osif", line);
  if (g_trace.socket == INVALID_SOCKET) return;
  const std::string datagram = TraceDatagram(line);
  // Each datagram is complete in itself; errors are ignored.
  sendto(static_cast<int>(g_trace.socket), datagram.data(), datagram.size(), 0,
         reinterpret_cast<const sockaddr*>(&g_trace.target), sizeof g_trace.target);
}

// The library opens its trace socket when it is loaded.
struct OpenAtLoad {
  OpenAtLoad() {
    std::call_once(g_traceOnce, [] { OpenTraceChannel(); });
  }
} g_openAtLoad;

}  // namespace

}  // namespace osif

void osif_Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  osif::Send(format, args);
  va_end(args);
}

void osif_LogAt(int level, const char* format, ...) {
  // A line at level 4 is dropped unless the verbosity is at least 4; osif_Log has no such check.
  if (osif::kVerbosity < level) return;
  va_list args;
  va_start(args, format);
  osif::Send(format, args);
  va_end(args);
}
