// The binding to the kernel stack and one wrapper per request: internal
// device-control requests to "\Device\Kestrin" on Windows 2000 and later,
// W32_DEVICEIOCONTROL calls to the "Kestrin " virtual device on 98/ME.
#include <algorithm>
#include <cstring>

#include "nemora.h"

namespace nemora {

uint8_t KestrinFound;

namespace {

PDEVICE_OBJECT g_device;
PFILE_OBJECT g_file;
PVMMDDB g_ddb;

// The largest request block or answer the wrappers exchange.
constexpr ULONG kMaxRequest = sizeof(kestrin::LocalDeviceRecord);

BOOLEAN Win98Request(uint32_t code, const void* in, ULONG inLength, void* out, ULONG outLength, ULONG* returned) {
  if (!g_ddb) {
    PPPTrace(kTraceInfo, "Failure calling Kestrin.VXD");
    return FALSE;
  }
  DWORD bytes = 0;
  DIOCPARAMETERS params{};
  params.dwIoControlCode = code;
  params.lpvInBuffer = reinterpret_cast<ULONG_PTR>(in);
  params.cbInBuffer = inLength;
  params.lpvOutBuffer = reinterpret_cast<ULONG_PTR>(out);
  params.cbOutBuffer = outLength;
  params.lpcbBytesReturned = reinterpret_cast<ULONG_PTR>(&bytes);
  // The virtual device's own result is not looked at: only a missing
  // device fails a request here.
  Directed_Sys_Control(g_ddb, W32_DEVICEIOCONTROL, &params);
  if (returned) *returned = bytes;
  return TRUE;
}

BOOLEAN NtRequest(uint32_t code, const void* in, ULONG inLength, void* out, ULONG outLength, ULONG* returned) {
  if (!g_device) {
    PPPTrace(kTraceInfo, "Failure calling Kestrin.SYS");
    return FALSE;
  }
  // One system buffer serves both directions, so it holds the larger.
  uint8_t system[kMaxRequest];
  const ULONG size = std::max(inLength, outLength);
  if (size > sizeof system) return FALSE;
  std::memset(system, 0, size);
  if (in) std::memcpy(system, in, inLength);
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IO_STATUS_BLOCK status{};
  PIRP irp = IoBuildDeviceIoControlRequest(code, g_device, in ? system : nullptr, inLength, out, outLength, TRUE,
                                           &event, &status);
  if (!irp) {
    PPPTrace(kTraceInfo, "Failure calling Kestrin.SYS");
    return FALSE;
  }
  const NTSTATUS result = IoCallDriver(g_device, irp);
  if (result != STATUS_SUCCESS || status.Status != STATUS_SUCCESS) {
    PPPTrace(kTraceInfo, "Failure calling Kestrin.SYS");
    return FALSE;
  }
  if (returned) *returned = static_cast<ULONG>(status.Information);
  return TRUE;
}

}  // namespace

BOOLEAN FindKestrin() {
  g_ddb = Get_DDB(0, kestrin::kVxdName);
  return g_ddb != nullptr;
}

BOOLEAN FindKestrin2000() {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kestrin::kDeviceName);
  return IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &g_file, &g_device) == STATUS_SUCCESS;
}

void ReleaseKestrin() {
  if (g_file) ObDereferenceObject(g_file);
  g_file = nullptr;
  g_device = nullptr;
}

BOOLEAN KestrinRequest(uint32_t code, const void* in, ULONG inLength, void* out, ULONG outLength, ULONG* returned) {
  if (returned) *returned = 0;
  return IsWin98Flag ? Win98Request(code, in, inLength, out, outLength, returned)
                     : NtRequest(code, in, inLength, out, outLength, returned);
}

BOOLEAN KestrinReadLocalDevice(uint8_t address[6]) {
  kestrin::LocalDeviceRecord record{};
  ULONG returned = 0;
  if (!KestrinRequest(kestrin::kReadLocalDevice, nullptr, 0, &record, sizeof record, &returned)) return FALSE;
  if (returned != sizeof record) return FALSE;
  std::memcpy(address, record.address, 6);
  return TRUE;
}

BOOLEAN KestrinSetPortCallbacks(uint16_t port, kestrin::PortEventCallback events, kestrin::DataCallback data) {
  kestrin::SetPortCallbacksRequest request{port, reinterpret_cast<uintptr_t>(events),
                                           reinterpret_cast<uintptr_t>(data)};
  return KestrinRequest(kestrin::kSetPortCallbacks, &request, sizeof request, nullptr, 0, nullptr);
}

BOOLEAN KestrinSetEventMask(uint16_t port, uint32_t mask) {
  kestrin::SetPortEventMaskRequest request{port, mask};
  return KestrinRequest(kestrin::kSetPortEventMask, &request, sizeof request, nullptr, 0, nullptr);
}

BOOLEAN KestrinReadModemStatus(uint16_t port, uint8_t* status) {
  uint8_t answer = 0;
  if (!KestrinRequest(kestrin::kReadModemStatus, &port, sizeof port, &answer, 1, nullptr)) return FALSE;
  *status = answer;
  return TRUE;
}

BOOLEAN KestrinWrite(uint16_t port, const uint8_t* data, uint32_t length, uint16_t* accepted) {
  kestrin::WriteRequest request{port, reinterpret_cast<uintptr_t>(data), length};
  uint16_t answer = 0;
  if (!KestrinRequest(kestrin::kWrite, &request, sizeof request, &answer, sizeof answer, nullptr)) return FALSE;
  *accepted = answer;
  return TRUE;
}

BOOLEAN KestrinCreateServerPort(const kestrin::CreateServerRequest& request, uint16_t* port) {
  uint16_t answer = 0;
  if (!KestrinRequest(kestrin::kCreateServerPort, &request, sizeof request, &answer, sizeof answer, nullptr))
    return FALSE;
  *port = answer;
  return TRUE;
}

BOOLEAN KestrinRemovePort(uint16_t port) {
  return KestrinRequest(kestrin::kRemovePort, &port, sizeof port, nullptr, 0, nullptr);
}

BOOLEAN KestrinRegisterDeviceStatus(kestrin::DeviceStatusCallback callback, uint8_t* maxConnections) {
  uint8_t answer = 0;
  const uintptr_t pointer = reinterpret_cast<uintptr_t>(callback);
  // On 98/ME the pointer itself stands in the buffer's place.
  const void* in = IsWin98Flag ? reinterpret_cast<const void*>(callback) : static_cast<const void*>(&pointer);
  if (!KestrinRequest(kestrin::kRegisterDeviceStatus, in, sizeof pointer, &answer, 1, nullptr)) return FALSE;
  *maxConnections = answer;
  return TRUE;
}

BOOLEAN KestrinDeregisterDeviceStatus() {
  return KestrinRequest(kestrin::kDeregisterDeviceStatus, nullptr, 0, nullptr, 0, nullptr);
}

BOOLEAN KestrinReadPeerAddress(uint16_t port, uint8_t address[6]) {
  uint8_t answer[6] = {};
  if (!KestrinRequest(kestrin::kReadPeerAddress, &port, sizeof port, answer, sizeof answer, nullptr)) return FALSE;
  std::memcpy(address, answer, 6);
  return TRUE;
}

}  // namespace nemora
