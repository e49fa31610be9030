// A stack port behind a pseudo-terminal.
#include "kestrin_emu/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <suite/clock.h>

namespace kestrin_emu {

namespace {

constexpr size_t kChunk = 512;           // well inside the driver's 1500-byte slots
constexpr int kPollMs = 100;
constexpr DWORD kIdleMs = 50;            // nobody holds the terminal: poll reports that at once
constexpr int kWriteWaitMs = 100;        // a reader that stops reading loses what does not fit then
// A program (QEMU's serial port, say) may write a byte at a time; bytes are
// gathered while more follow within this time, as the stack hands over
// whole RFCOMM frames, so the driver's data ring is not spent a byte a slot.
constexpr int kGatherMs = 4;
constexpr int kGatherRounds = 8;

}  // namespace

PtyPort::PtyPort(Emulator& stack, uint16_t port, Options options)
    : stack_(stack),
      port_(port),
      options_(std::move(options)),
      noiseIn_(options_.noiseOneIn, options_.noiseSeed),
      noiseOut_(options_.noiseOneIn, options_.noiseSeed ^ 0x9E3779B97F4A7C15ull) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    if (master_ >= 0) close(master_);
    master_ = -1;
    return;
  }
  path_ = ptsname(master_);
  // Raw from the start; opening and closing the terminal once also makes the
  // master report a hang-up until a program opens it.
  const int slave = open(path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
  }
  stack_.OnWrite(port_, [this](std::span<const uint8_t> bytes) { WriteToTerminal(bytes); });
  thread_ = CreateThread(nullptr, 0, ReaderMain, this, 0, nullptr);
}

PtyPort::~PtyPort() {
  stop_ = true;
  if (thread_) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  Hangup();
  stack_.OnWrite(port_, nullptr);
  if (master_ >= 0) close(master_);
}

bool PtyPort::connected() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connected_;
}

size_t PtyPort::bytesDamaged() const {
  std::lock_guard<std::mutex> guard(lock_);
  return noiseIn_.dropped() + noiseIn_.flipped() + noiseOut_.dropped() + noiseOut_.flipped();
}

void PtyPort::Hangup() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    hungUp_ = true;
  }
  SetCarrier(false);
}

void PtyPort::SetCarrier(bool on) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (connected_ == on || (on && hungUp_)) return;
    connected_ = on;
  }
  // The stack only queues these for the driver, so no lock of ours is needed.
  if (on) {
    stack_.ConnectPeer(port_, options_.peer);
    stack_.SetModem(port_, true);
  } else {
    stack_.SetModem(port_, false);
    stack_.DisconnectPeer(port_);
  }
  if (options_.onCarrier) options_.onCarrier(*this, on);
}

void PtyPort::WriteToTerminal(std::span<const uint8_t> bytes) {
  out_ += bytes.size();
  std::vector<uint8_t> line(bytes.begin(), bytes.end());
  {
    std::lock_guard<std::mutex> guard(lock_);
    noiseOut_.Apply(line);
  }
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(master_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    suite::clock::BlockingRegion blocked;
    pollfd p{master_, POLLOUT, 0};
    if (poll(&p, 1, kWriteWaitMs) <= 0 || !(p.revents & POLLOUT)) return;
  }
}

DWORD WINAPI PtyPort::ReaderMain(LPVOID self) {
  static_cast<PtyPort*>(self)->Reader();
  return 0;
}

void PtyPort::Reader() {
  std::vector<uint8_t> buffer;
  while (!stop_) {
    short events = 0;
    ssize_t n = 0;
    buffer.resize(kChunk);
    {
      suite::clock::BlockingRegion blocked;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, kPollMs) < 0) continue;
      events = p.revents;
      if (events & POLLIN) n = read(master_, buffer.data(), buffer.size());
      for (int round = 0; n > 0 && static_cast<size_t>(n) < buffer.size() && round < kGatherRounds; ++round) {
        pollfd more{master_, POLLIN, 0};
        if (poll(&more, 1, kGatherMs) <= 0 || !(more.revents & POLLIN)) break;
        const ssize_t m = read(master_, buffer.data() + n, buffer.size() - static_cast<size_t>(n));
        if (m <= 0) break;
        n += m;
      }
    }
    if (events & POLLHUP) {
      SetCarrier(false);
      Sleep(kIdleMs);
      continue;
    }
    SetCarrier(true);
    if (n <= 0) continue;
    in_ += static_cast<size_t>(n);
    buffer.resize(static_cast<size_t>(n));
    {
      std::lock_guard<std::mutex> guard(lock_);
      noiseIn_.Apply(buffer);
    }
    if (!buffer.empty()) stack_.Deliver(port_, buffer);
  }
}

}  // namespace kestrin_emu
