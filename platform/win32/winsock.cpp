// Winsock start-up, closesocket and error numbers over POSIX sockets.
#include <atomic>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "winbase.h"
#include "winsock2.h"


namespace {

std::atomic<int> g_startups{0};

int FromErrno(int e) {
  switch (e) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    default: return WSAEINVAL;
  }
}

int Fail() { return SOCKET_ERROR; }

}  // namespace

extern "C" {

int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (LOBYTE(versionRequested) < 1) return WSAVERNOTSUPPORTED;
  if (data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = LOBYTE(versionRequested) >= 2 ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxUdpDg = 65467;
  }
  ++g_startups;
  return 0;
}

int WINAPI WSACleanup(void) {
  if (g_startups.load() <= 0) {
    return SOCKET_ERROR;
  }
  --g_startups;
  return 0;
}

int WINAPI WSAGetLastError(void) {
  if (g_startups.load() <= 0) return WSANOTINITIALISED;
  return FromErrno(errno);
}

int WINAPI closesocket(SOCKET s) { return ::close(static_cast<int>(s)) == 0 ? 0 : Fail(); }

}  // extern "C"
