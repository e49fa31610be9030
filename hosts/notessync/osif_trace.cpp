// osif-trace: prints the object-store library's trace datagrams as they
// arrive on the local trace port (UDP 37926, or the port given).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "suite/clock.h"
#include "winsock2.h"

int main(int argc, char** argv) {
  int port = 37926;
  long limit = -1;  // datagrams to print before exiting (-1: run until stopped)
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::printf("usage: osif-trace [--port N] [--count N]\n"
                  "Prints each trace datagram of the object-store library as one line.\n");
      return 0;
    } else if (a == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (a == "--count" && i + 1 < argc) {
      limit = std::atol(argv[++i]);
    } else {
      std::fprintf(stderr, "osif-trace: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return 1;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET || bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    std::fprintf(stderr, "osif-trace: cannot listen on 127.0.0.1:%d (error %d)\n", port, WSAGetLastError());
    return 1;
  }
  std::fprintf(stderr, "osif-trace: listening on 127.0.0.1:%d\n", port);
  char buffer[2048];
  for (long n = 0; limit < 0 || n < limit; ++n) {
    ssize_t got;
    {
      suite::clock::BlockingRegion blocked;
      got = recv(static_cast<int>(s), buffer, sizeof buffer, 0);
    }
    if (got < 8) continue;
    // Header: 0, text length, 0, 0 (little-endian 16-bit fields).
    const size_t length = static_cast<unsigned char>(buffer[2]) | static_cast<unsigned char>(buffer[3]) << 8;
    const size_t text = std::min(length, static_cast<size_t>(got) - 8);
    std::printf("%.*s\n", static_cast<int>(text), buffer + 8);
    std::fflush(stdout);
  }
  closesocket(s);
  WSACleanup();
  return 0;
}
