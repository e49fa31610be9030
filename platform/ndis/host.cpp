// The miniport host: driver loading and registration, the serialized
// handler calls, configuration, the protocol side's requests, and what the
// miniport indicates back (frames, status, error log entries).
#include <algorithm>
#include <cstring>
#include <utility>

#include "host_state.h"

namespace suite::ndis {
namespace {

HostState* g_current = nullptr;
thread_local int t_serialDepth = 0;

}  // namespace

HostState* CurrentHost() { return g_current; }
HostState* HostFrom(NDIS_HANDLE handle) { return handle ? static_cast<HostState*>(handle) : g_current; }

std::vector<uint8_t> IndicatedFrame::Bytes() const {
  std::vector<uint8_t> all(header);
  all.insert(all.end(), lookahead.begin(), lookahead.end());
  return all;
}

HostState::HostState() { InitializeCriticalSection(&serial); }
HostState::~HostState() { DeleteCriticalSection(&serial); }

void HostState::Enter() {
  EnterCriticalSection(&serial);
  ++t_serialDepth;
}

void HostState::Leave() {
  if (t_serialDepth == 1) DeliverQueuedSends();
  --t_serialDepth;
  LeaveCriticalSection(&serial);
}

bool HostState::InsideOnThisThread() const { return t_serialDepth > 0; }

void HostState::DeliverQueuedSends() {
  for (;;) {
    QueuedSend next;
    {
      std::lock_guard<std::mutex> lock(data);
      if (queuedSends.empty()) return;
      next = std::move(queuedSends.front());
      queuedSends.pop_front();
    }
    SendNow(next);
  }
}

NDIS_STATUS HostState::SendNow(const QueuedSend& send) {
  if (!initialized || !chars.SendHandler) return NDIS_STATUS_FAILURE;
  // Build the buffer chain over a private copy, as a protocol's packet.
  std::vector<uint8_t> bytes = send.frame;
  std::vector<size_t> cuts = send.splitAt;
  std::sort(cuts.begin(), cuts.end());
  std::vector<NDIS_BUFFER> buffers;
  size_t start = 0;
  cuts.push_back(bytes.size());
  for (size_t cut : cuts) {
    cut = std::min(cut, bytes.size());
    if (cut < start) continue;
    buffers.push_back(NDIS_BUFFER{nullptr, bytes.data() + start, static_cast<UINT>(cut - start)});
    start = cut;
  }
  for (size_t i = 0; i + 1 < buffers.size(); ++i) buffers[i].Next = &buffers[i + 1];
  NDIS_PACKET packet{};
  packet.Private.Head = buffers.empty() ? nullptr : &buffers.front();
  packet.Private.Tail = buffers.empty() ? nullptr : &buffers.back();
  ++t_serialDepth;  // a send handed over while leaving still counts as inside
  const NDIS_STATUS status = chars.SendHandler(adapterContext, &packet, 0);
  --t_serialDepth;
  return status;
}

// ---- MiniportHost -----------------------------------------------------------

MiniportHost::MiniportHost() : state_(std::make_shared<HostState>()) {
  g_current = state_.get();
  state_->timerWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  state_->timerThread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        static_cast<HostState*>(p)->TimerLoop();
        return 0;
      },
      state_.get(), 0, nullptr);
}

MiniportHost::~MiniportHost() {
  if (state_->initialized) Halt();
  {
    std::lock_guard<std::mutex> lock(state_->timerLock);
    state_->stopping = true;
  }
  SetEvent(state_->timerWake);
  WaitForSingleObject(state_->timerThread, INFINITE);
  CloseHandle(state_->timerThread);
  CloseHandle(state_->timerWake);
  state_->JoinWork();
  if (state_->module) FreeLibrary(state_->module);
  if (g_current == state_.get()) g_current = nullptr;
}

NTSTATUS MiniportHost::LoadDriver(const char* moduleName) {
  state_->module = LoadLibraryA(moduleName);
  if (!state_->module) return STATUS_OBJECT_NAME_NOT_FOUND;
  auto entry = reinterpret_cast<DriverEntryRoutine>(GetProcAddress(state_->module, "DriverEntry"));
  if (!entry) return STATUS_INVALID_DEVICE_REQUEST;
  return StartDriver(entry);
}

NTSTATUS MiniportHost::StartDriver(DriverEntryRoutine entry) {
  g_current = state_.get();
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Nemora");
  state_->Enter();
  const NTSTATUS status = entry(reinterpret_cast<PDRIVER_OBJECT>(state_.get()), &path);
  state_->Leave();
  return status;
}

bool MiniportHost::MiniportRegistered() const { return state_->registered; }
const NDIS_MINIPORT_CHARACTERISTICS& MiniportHost::Characteristics() const { return state_->chars; }
bool MiniportHost::WrapperTerminated() const { return state_->wrapperTerminated; }

void MiniportHost::SetConfiguration(const std::u16string& keyword, ULONG value) { state_->config[keyword] = value; }
void MiniportHost::FailConfigurationOpen(bool fail) { state_->failConfigOpen = fail; }
bool MiniportHost::ConfigurationOpen() const { return state_->configOpen; }

NDIS_STATUS MiniportHost::Initialize(std::vector<NDIS_MEDIUM> media, UINT* selectedIndex) {
  if (!state_->registered || !state_->chars.InitializeHandler) return NDIS_STATUS_FAILURE;
  NDIS_STATUS openError = NDIS_STATUS_SUCCESS;
  UINT selected = 0;
  state_->Enter();
  const NDIS_STATUS status = state_->chars.InitializeHandler(&openError, &selected, media.data(),
                                                             static_cast<UINT>(media.size()), state_.get(),
                                                             state_.get());
  state_->initialized = status == NDIS_STATUS_SUCCESS;
  state_->Leave();
  if (selectedIndex) *selectedIndex = selected;
  return status;
}

void MiniportHost::Halt() {
  if (!state_->initialized) return;
  state_->Enter();
  state_->chars.HaltHandler(state_->adapterContext);
  state_->initialized = false;
  state_->adapterContext = nullptr;
  state_->Leave();
}

bool MiniportHost::Initialized() const { return state_->initialized; }
NDIS_HANDLE MiniportHost::AdapterContext() const { return state_->adapterContext; }
MiniportHost::Attributes MiniportHost::GetAttributes() const { return state_->attributes; }

NDIS_STATUS MiniportHost::Query(NDIS_OID oid, std::vector<uint8_t>& buffer, ULONG length, ULONG* written,
                                ULONG* needed) {
  buffer.assign(length, 0xCC);
  ULONG w = 0, n = 0;
  state_->Enter();
  const NDIS_STATUS status = state_->chars.QueryInformationHandler(state_->adapterContext, oid,
                                                                   length ? buffer.data() : nullptr, length, &w, &n);
  state_->Leave();
  if (written) *written = w;
  if (needed) *needed = n;
  return status;
}

NDIS_STATUS MiniportHost::Set(NDIS_OID oid, std::span<const uint8_t> data, ULONG* read, ULONG* needed) {
  std::vector<uint8_t> copy(data.begin(), data.end());
  ULONG r = 0, n = 0;
  state_->Enter();
  const NDIS_STATUS status = state_->chars.SetInformationHandler(
      state_->adapterContext, oid, copy.empty() ? nullptr : copy.data(), static_cast<ULONG>(copy.size()), &r, &n);
  state_->Leave();
  if (read) *read = r;
  if (needed) *needed = n;
  return status;
}

NDIS_STATUS MiniportHost::Reset(BOOLEAN* addressingReset) {
  state_->Enter();
  const NDIS_STATUS status = state_->chars.ResetHandler(addressingReset, state_->adapterContext);
  state_->Leave();
  return status;
}

BOOLEAN MiniportHost::CheckForHang() {
  state_->Enter();
  const BOOLEAN hung = state_->chars.CheckForHangHandler(state_->adapterContext);
  state_->Leave();
  return hung;
}

NDIS_STATUS MiniportHost::Send(std::span<const uint8_t> frame, std::vector<size_t> splitAt) {
  HostState::QueuedSend send{std::vector<uint8_t>(frame.begin(), frame.end()), std::move(splitAt)};
  if (state_->InsideOnThisThread()) {
    std::lock_guard<std::mutex> lock(state_->data);
    state_->queuedSends.push_back(std::move(send));
    return NDIS_STATUS_PENDING;
  }
  state_->Enter();
  const NDIS_STATUS status = state_->SendNow(send);
  state_->Leave();
  return status;
}

void MiniportHost::Serialized(const std::function<void()>& work) {
  state_->Enter();
  work();
  state_->Leave();
}

std::vector<IndicatedFrame> MiniportHost::Frames() const {
  std::lock_guard<std::mutex> lock(state_->data);
  return state_->frames;
}

std::vector<IndicatedFrame> MiniportHost::TakeFrames() {
  std::lock_guard<std::mutex> lock(state_->data);
  return std::exchange(state_->frames, {});
}

int MiniportHost::ReceiveCompletes() const {
  std::lock_guard<std::mutex> lock(state_->data);
  return state_->receiveCompletes;
}

std::vector<NDIS_STATUS> MiniportHost::Statuses() const {
  std::lock_guard<std::mutex> lock(state_->data);
  return state_->statuses;
}

int MiniportHost::StatusCompletes() const {
  std::lock_guard<std::mutex> lock(state_->data);
  return state_->statusCompletes;
}

void MiniportHost::OnReceive(std::function<void(const IndicatedFrame&)> listener) {
  std::lock_guard<std::mutex> lock(state_->data);
  state_->receiveListener = std::move(listener);
}

void MiniportHost::KeepFrames(bool keep) {
  std::lock_guard<std::mutex> lock(state_->data);
  state_->keepFrames = keep;
}

std::vector<ErrorLogEntry> MiniportHost::ErrorLog() const {
  std::lock_guard<std::mutex> lock(state_->data);
  return state_->errorLog;
}

size_t MiniportHost::ArmedTimers() const {
  std::lock_guard<std::mutex> lock(state_->timerLock);
  return state_->armed.size();
}

int MiniportHost::PendingWorkItems() const { return state_->pendingWork.load(); }

}  // namespace suite::ndis

using suite::ndis::HostFrom;
using suite::ndis::HostState;

// ---- The NDIS calls a miniport makes ----------------------------------------

extern "C" {

void NdisInitializeWrapper(PNDIS_HANDLE NdisWrapperHandle, PVOID SystemSpecific1, PVOID, PVOID) {
  *NdisWrapperHandle = SystemSpecific1 ? SystemSpecific1 : suite::ndis::CurrentHost();
}

NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE NdisWrapperHandle, PNDIS_MINIPORT_CHARACTERISTICS chars, UINT length) {
  HostState* host = HostFrom(NdisWrapperHandle);
  if (!host) return NDIS_STATUS_FAILURE;
  if (chars->MajorNdisVersion != 5 || chars->MinorNdisVersion != 0) return NDIS_STATUS_BAD_VERSION;
  if (length < sizeof(NDIS_MINIPORT_CHARACTERISTICS) || !chars->InitializeHandler || !chars->HaltHandler ||
      !chars->QueryInformationHandler || !chars->SetInformationHandler || !chars->ResetHandler ||
      !chars->SendHandler || !chars->TransferDataHandler)
    return NDIS_STATUS_BAD_CHARACTERISTICS;
  host->chars = *chars;
  host->registered = true;
  return NDIS_STATUS_SUCCESS;
}

void NdisTerminateWrapper(NDIS_HANDLE NdisWrapperHandle, PVOID) {
  if (HostState* host = HostFrom(NdisWrapperHandle)) {
    host->wrapperTerminated = true;
    host->registered = false;
  }
}

void NdisMSetAttributesEx(NDIS_HANDLE MiniportAdapterHandle, NDIS_HANDLE MiniportAdapterContext,
                          UINT CheckForHangTimeInSeconds, ULONG AttributeFlags, NDIS_INTERFACE_TYPE AdapterType) {
  HostState* host = HostFrom(MiniportAdapterHandle);
  host->adapterContext = MiniportAdapterContext;
  host->attributes = {true, CheckForHangTimeInSeconds, AttributeFlags, AdapterType};
}

void NdisOpenConfiguration(PNDIS_STATUS Status, PNDIS_HANDLE ConfigurationHandle, NDIS_HANDLE context) {
  HostState* host = HostFrom(context);
  if (host->failConfigOpen) {
    *Status = NDIS_STATUS_FAILURE;
    return;
  }
  host->configOpen = true;
  *ConfigurationHandle = host;
  *Status = NDIS_STATUS_SUCCESS;
}

void NdisReadConfiguration(PNDIS_STATUS Status, PNDIS_CONFIGURATION_PARAMETER* ParameterValue,
                           NDIS_HANDLE ConfigurationHandle, PNDIS_STRING Keyword, NDIS_PARAMETER_TYPE type) {
  HostState* host = HostFrom(ConfigurationHandle);
  const std::u16string key(Keyword->Buffer, Keyword->Length / sizeof(WCHAR));
  auto it = host->config.find(key);
  if (!host->configOpen || it == host->config.end() ||
      (type != NdisParameterInteger && type != NdisParameterHexInteger)) {
    *Status = NDIS_STATUS_FAILURE;
    return;
  }
  host->configValue.ParameterType = type;
  host->configValue.ParameterData.IntegerData = it->second;
  *ParameterValue = &host->configValue;
  *Status = NDIS_STATUS_SUCCESS;
}

void NdisCloseConfiguration(NDIS_HANDLE ConfigurationHandle) { HostFrom(ConfigurationHandle)->configOpen = false; }

void NdisWriteErrorLogEntry(NDIS_HANDLE NdisAdapterHandle, ULONG ErrorCode, ULONG NumberOfErrorValues, ...) {
  suite::ndis::ErrorLogEntry entry{ErrorCode, {}};
  va_list args;
  va_start(args, NumberOfErrorValues);
  for (ULONG i = 0; i < NumberOfErrorValues; ++i) entry.values.push_back(va_arg(args, ULONG));
  va_end(args);
  HostState* host = HostFrom(NdisAdapterHandle);
  std::lock_guard<std::mutex> lock(host->data);
  host->errorLog.push_back(std::move(entry));
}

void NdisMEthIndicateReceive(NDIS_HANDLE MiniportAdapterHandle, NDIS_HANDLE, PVOID HeaderBuffer,
                             UINT HeaderBufferSize, PVOID LookaheadBuffer, UINT LookaheadBufferSize,
                             UINT PacketSize) {
  HostState* host = HostFrom(MiniportAdapterHandle);
  suite::ndis::IndicatedFrame frame;
  const auto* header = static_cast<const uint8_t*>(HeaderBuffer);
  const auto* look = static_cast<const uint8_t*>(LookaheadBuffer);
  frame.header.assign(header, header + HeaderBufferSize);
  frame.lookahead.assign(look, look + LookaheadBufferSize);
  frame.packetSize = PacketSize;
  std::function<void(const suite::ndis::IndicatedFrame&)> listener;
  {
    std::lock_guard<std::mutex> lock(host->data);
    if (host->keepFrames) host->frames.push_back(frame);
    listener = host->receiveListener;
  }
  if (listener) listener(frame);
}

void NdisMEthIndicateReceiveComplete(NDIS_HANDLE MiniportAdapterHandle) {
  HostState* host = HostFrom(MiniportAdapterHandle);
  std::lock_guard<std::mutex> lock(host->data);
  ++host->receiveCompletes;
}

void NdisMIndicateStatus(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS GeneralStatus, PVOID, UINT) {
  HostState* host = HostFrom(MiniportAdapterHandle);
  std::lock_guard<std::mutex> lock(host->data);
  host->statuses.push_back(GeneralStatus);
}

void NdisMIndicateStatusComplete(NDIS_HANDLE MiniportAdapterHandle) {
  HostState* host = HostFrom(MiniportAdapterHandle);
  std::lock_guard<std::mutex> lock(host->data);
  ++host->statusCompletes;
}

void RtlInitUnicodeString(PUNICODE_STRING Destination, const WCHAR* Source) {
  size_t n = 0;
  while (Source && Source[n]) ++n;
  Destination->Buffer = const_cast<WCHAR*>(Source);
  Destination->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  Destination->MaximumLength = static_cast<USHORT>((n + 1) * sizeof(WCHAR));
}

}  // extern "C"
