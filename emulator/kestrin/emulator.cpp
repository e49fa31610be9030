// The emulated kernel stack: request handling, ports, peers and flow control.
#include "kestrin_emu/emulator.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrin_emu {

struct Emulator::PortState {
  PortInfo info;
  std::vector<uint8_t> written;
  long long credit = -1;
  size_t perWrite = 0;
  std::function<void(std::span<const uint8_t>)> sink;
};

namespace {

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  auto* emulator = static_cast<Emulator*>(suite::ndis::DeviceContext(device));
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  auto* buffer = static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  const size_t inLength = stack->DeviceIoControl.InputBufferLength;
  const size_t outLength = stack->DeviceIoControl.OutputBufferLength;
  // One buffer both ways: the input is read whole before any output.
  std::vector<uint8_t> in(buffer, buffer + (buffer ? inLength : 0));
  size_t returned = 0;
  const NTSTATUS status = emulator->Request(stack->DeviceIoControl.IoControlCode, in.data(), in.size(), buffer,
                                            outLength, &returned, false);
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = returned;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

DWORD VxdControl(PVOID context, DWORD message, PDIOCPARAMETERS params) {
  if (message != W32_DEVICEIOCONTROL) return 1;
  auto* emulator = static_cast<Emulator*>(context);
  size_t returned = 0;
  const NTSTATUS status = emulator->Request(
      static_cast<uint32_t>(params->dwIoControlCode), reinterpret_cast<const uint8_t*>(params->lpvInBuffer),
      params->cbInBuffer, reinterpret_cast<uint8_t*>(params->lpvOutBuffer), params->cbOutBuffer, &returned, true);
  if (params->lpcbBytesReturned) *reinterpret_cast<DWORD*>(params->lpcbBytesReturned) = static_cast<DWORD>(returned);
  return status == STATUS_SUCCESS ? 0 : 1;
}

template <typename T>
bool Read(const uint8_t* in, size_t n, T* out) {
  if (!in || n < sizeof(T)) return false;
  std::memcpy(out, in, sizeof(T));
  return true;
}

}  // namespace

Emulator::Emulator()
    : device_(std::make_unique<suite::ndis::DeviceRegistration>(kestrin::kDeviceName, Dispatch, this)),
      vxd_(std::make_unique<suite::ndis::VxdRegistration>(kestrin::kVxdName, VxdControl, this)) {
  local_ = {0x00, 0x0A, 0x3A, 0x51, 0x62, 0x73};
}

Emulator::~Emulator() = default;

std::shared_ptr<Emulator::PortState> Emulator::Find(uint16_t handle) const {
  for (const auto& p : ports_)
    if (p->info.handle == handle) return p;
  return nullptr;
}

void Emulator::SetLocalAddress(const Address& address) {
  std::lock_guard<std::mutex> lock(lock_);
  local_ = address;
}

void Emulator::SetMaxConnections(uint8_t maxConnections) {
  kestrin::DeviceStatusCallback callback;
  {
    std::lock_guard<std::mutex> lock(lock_);
    maxConnections_ = maxConnections;
    callback = statusCallback_;
  }
  if (callback) callback(maxConnections);
}

bool Emulator::DeviceStatusRegistered() const {
  std::lock_guard<std::mutex> lock(lock_);
  return statusCallback_ != nullptr;
}

void Emulator::FailRequest(uint32_t code, int times) {
  std::lock_guard<std::mutex> lock(lock_);
  failures_[code] = times;
}

int Emulator::RequestCount(uint32_t code) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = counts_.find(code);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<uint16_t> Emulator::Ports() const {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<uint16_t> handles;
  for (const auto& p : ports_) handles.push_back(p->info.handle);
  return handles;
}

PortInfo Emulator::Port(uint16_t handle) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto p = Find(handle);
  return p ? p->info : PortInfo{};
}

void Emulator::ConnectPeer(uint16_t port, const Address& peer) {
  kestrin::PortMgmtCallback mgmt = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto p = Find(port);
    if (!p) return;
    p->info.connected = true;
    p->info.peer = peer;
    mgmt = p->info.mgmt;
  }
  if (mgmt) mgmt(kestrin::kPortConnected, port);
}

void Emulator::DisconnectPeer(uint16_t port) {
  kestrin::PortMgmtCallback mgmt = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto p = Find(port);
    if (!p) return;
    p->info.connected = false;
    p->info.modem = 0;
    mgmt = p->info.mgmt;
  }
  if (mgmt) mgmt(1, port);
}

void Emulator::SetModem(uint16_t port, bool on) {
  kestrin::PortEventCallback events = nullptr;
  uint32_t mask = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto p = Find(port);
    if (!p) return;
    p->info.modem = on ? kestrin::kModemDtrDsr : 0;
    events = p->info.events;
    mask = p->info.eventMask;
  }
  if (events && (mask & kestrin::kEventModemStatus)) events(kestrin::kEventModemStatus, port);
}

void Emulator::Deliver(uint16_t port, std::span<const uint8_t> bytes, size_t chunk) {
  kestrin::DataCallback data = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto p = Find(port);
    if (!p) return;
    data = p->info.data;
  }
  if (!data) return;
  if (chunk == 0) chunk = bytes.size();
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    std::vector<uint8_t> piece(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + chunk));
    data(port, piece.data(), static_cast<uint16_t>(piece.size()));
  }
}

void Emulator::SetWriteRoom(uint16_t port, int credit, size_t perWrite) {
  std::lock_guard<std::mutex> lock(lock_);
  if (auto p = Find(port)) {
    p->credit = credit;
    p->perWrite = perWrite;
  }
}

void Emulator::GiveTransmitRoom(uint16_t port, int credit) {
  kestrin::PortEventCallback events = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto p = Find(port);
    if (!p) return;
    p->credit = credit < 0 || p->credit < 0 ? credit : p->credit + credit;
    events = p->info.events;
  }
  if (events) events(kestrin::kEventTxRoom, port);
}

std::vector<uint8_t> Emulator::TakeWritten(uint16_t port) {
  std::lock_guard<std::mutex> lock(lock_);
  auto p = Find(port);
  return p ? std::exchange(p->written, {}) : std::vector<uint8_t>{};
}

void Emulator::OnWrite(uint16_t port, std::function<void(std::span<const uint8_t>)> sink) {
  std::lock_guard<std::mutex> lock(lock_);
  if (auto p = Find(port)) p->sink = std::move(sink);
}

NTSTATUS Emulator::Request(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength,
                           size_t* returned, bool vxd) {
  std::unique_lock<std::mutex> lock(lock_);
  *returned = 0;
  ++counts_[code];
  if (auto f = failures_.find(code); f != failures_.end() && f->second > 0) {
    --f->second;
    return STATUS_UNSUCCESSFUL;
  }
  auto answer = [&](const void* data, size_t n) {
    if (!out || outLength < n) return STATUS_UNSUCCESSFUL;
    std::memcpy(out, data, n);
    *returned = n;
    return STATUS_SUCCESS;
  };
  uint16_t handle = 0;
  switch (code) {
    case kestrin::kReadLocalDevice: {
      kestrin::LocalDeviceRecord record{};
      std::memcpy(record.address, local_.data(), 6);
      return answer(&record, sizeof record);
    }
    case kestrin::kSetPortCallbacks: {
      kestrin::SetPortCallbacksRequest r;
      if (!Read(in, inLength, &r)) return STATUS_UNSUCCESSFUL;
      auto p = Find(r.port);
      if (!p) return STATUS_UNSUCCESSFUL;
      p->info.events = reinterpret_cast<kestrin::PortEventCallback>(r.eventCallback);
      p->info.data = reinterpret_cast<kestrin::DataCallback>(r.dataCallback);
      return STATUS_SUCCESS;
    }
    case kestrin::kSetPortEventMask: {
      kestrin::SetPortEventMaskRequest r;
      if (!Read(in, inLength, &r)) return STATUS_UNSUCCESSFUL;
      auto p = Find(r.port);
      if (!p) return STATUS_UNSUCCESSFUL;
      p->info.eventMask = r.mask;
      return STATUS_SUCCESS;
    }
    case kestrin::kReadModemStatus: {
      if (!Read(in, inLength, &handle)) return STATUS_UNSUCCESSFUL;
      auto p = Find(handle);
      if (!p) return STATUS_UNSUCCESSFUL;
      return answer(&p->info.modem, 1);
    }
    case kestrin::kWrite: {
      kestrin::WriteRequest r;
      if (!Read(in, inLength, &r)) return STATUS_UNSUCCESSFUL;
      auto p = Find(r.port);
      if (!p || !p->info.connected) return STATUS_UNSUCCESSFUL;
      size_t take = r.length;
      if (p->credit >= 0) take = std::min<size_t>(take, static_cast<size_t>(p->credit));
      if (p->perWrite) take = std::min(take, p->perWrite);
      take = std::min<size_t>(take, 0xFFFF);
      const auto* data = reinterpret_cast<const uint8_t*>(r.data);
      p->written.insert(p->written.end(), data, data + take);
      if (p->credit >= 0) p->credit -= static_cast<long long>(take);
      const uint16_t accepted = static_cast<uint16_t>(take);
      const NTSTATUS status = answer(&accepted, sizeof accepted);
      auto sink = p->sink;
      lock.unlock();
      if (sink && take) sink(std::span<const uint8_t>(data, take));
      return status;
    }
    case kestrin::kCreateServerPort: {
      kestrin::CreateServerRequest r;
      if (!Read(in, inLength, &r) || maxConnections_ == 0) return STATUS_UNSUCCESSFUL;
      auto p = std::make_shared<PortState>();
      p->info.handle = nextHandle_++;
      p->info.request = r;
      p->info.mgmt = reinterpret_cast<kestrin::PortMgmtCallback>(r.mgmtCallback);
      ports_.push_back(p);
      return answer(&p->info.handle, sizeof(uint16_t));
    }
    case kestrin::kRemovePort: {
      if (!Read(in, inLength, &handle)) return STATUS_UNSUCCESSFUL;
      auto it = std::find_if(ports_.begin(), ports_.end(), [&](const auto& p) { return p->info.handle == handle; });
      if (it == ports_.end()) return STATUS_UNSUCCESSFUL;
      ports_.erase(it);
      return STATUS_SUCCESS;
    }
    case kestrin::kRegisterDeviceStatus: {
      uintptr_t pointer = 0;
      if (vxd) {
        pointer = reinterpret_cast<uintptr_t>(in);
      } else if (!Read(in, inLength, &pointer)) {
        return STATUS_UNSUCCESSFUL;
      }
      statusCallback_ = reinterpret_cast<kestrin::DeviceStatusCallback>(pointer);
      return answer(&maxConnections_, 1);
    }
    case kestrin::kDeregisterDeviceStatus:
      statusCallback_ = nullptr;
      return STATUS_SUCCESS;
    case kestrin::kReadPeerAddress: {
      if (!Read(in, inLength, &handle)) return STATUS_UNSUCCESSFUL;
      auto p = Find(handle);
      if (!p) return STATUS_UNSUCCESSFUL;
      return answer(p->info.peer.data(), 6);
    }
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

}  // namespace kestrin_emu
