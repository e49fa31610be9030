// A stack port behind a pseudo-terminal.
#include "kestrin_emu/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include <suite/clock.h>

namespace kestrin_emu {

PtyPort::PtyPort(Emulator& stack, uint16_t port) : stack_(stack), port_(port) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    if (master_ >= 0) close(master_);
    master_ = -1;
    return;
  }
  path_ = ptsname(master_);
  slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ >= 0) {
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  stack_.OnWrite(port_, [this](std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    out_ += done;
  });
  thread_ = CreateThread(nullptr, 0, ReaderMain, this, 0, nullptr);
}

PtyPort::~PtyPort() {
  stop_ = true;
  if (thread_) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  stack_.OnWrite(port_, nullptr);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

DWORD WINAPI PtyPort::ReaderMain(LPVOID self) {
  static_cast<PtyPort*>(self)->Reader();
  return 0;
}

void PtyPort::Reader() {
  uint8_t buffer[512];  // chunks well inside the driver's 1500-byte slots
  while (!stop_) {
    ssize_t n;
    {
      suite::clock::BlockingRegion blocked;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      n = read(master_, buffer, sizeof buffer);
    }
    if (n <= 0) {
      Sleep(10);  // the other side closed for now
      continue;
    }
    in_ += static_cast<size_t>(n);
    stack_.Deliver(port_, std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
  }
}

}  // namespace kestrin_emu
