// Driver entry and the adapter's life: initialise, halt, reset, the hang
// check, transfer data and the receive indication.
#include <cstring>

#include "nemora.h"

namespace nemora {

NemoraGlobalsRecord NemoraGlobals;
uint8_t IsWin98Flag;
uint32_t stats[kStatCount];

void NemoraResetVariables(NemoraAdapter* adapter) {
  std::memcpy(adapter->currentMac, kDefaultMac.data(), 6);
  uint8_t local[6];
  if (KestrinFound && KestrinReadLocalDevice(local)) std::memcpy(adapter->currentMac, local, 6);
  std::memcpy(adapter->peerMac, kPeerMac.data(), 6);
  adapter->tickCount = 0;
  std::memset(stats, 0, sizeof stats);
}

static void FreeAdapter(NemoraAdapter* adapter) {
  if (!adapter) return;
  if (adapter->DataRing.slots) NdisFreeMemory(adapter->DataRing.slots, sizeof(DataSlot) * kDataSlots, 0);
  if (adapter->EventRing.slots) NdisFreeMemory(adapter->EventRing.slots, sizeof(EventSlot) * kEventSlots, 0);
  NdisFreeMemory(adapter, sizeof(NemoraAdapter), 0);
}

NDIS_STATUS NemoraInitialize(PNDIS_STATUS, PUINT SelectedMediumIndex, PNDIS_MEDIUM MediumArray,
                             UINT MediumArraySize, NDIS_HANDLE MiniportAdapterHandle,
                             NDIS_HANDLE WrapperConfigurationContext) {
  UINT medium = 0;
  while (medium < MediumArraySize && MediumArray[medium] != NdisMedium802_3) ++medium;
  if (medium == MediumArraySize) return NDIS_STATUS_UNSUPPORTED_MEDIA;
  *SelectedMediumIndex = medium;

  NDIS_STATUS status;
  NDIS_HANDLE config;
  NdisOpenConfiguration(&status, &config, WrapperConfigurationContext);
  if (status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(MiniportAdapterHandle, NDIS_ERROR_CODE_OUT_OF_RESOURCES, 3, 0u, 1u, 0u);
    return NDIS_STATUS_FAILURE;
  }

  NemoraAdapter* adapter = nullptr;
  PVOID memory = nullptr;
  bool allocated = NdisAllocateMemoryWithTag(&memory, sizeof(NemoraAdapter), kMemoryTag) == NDIS_STATUS_SUCCESS;
  if (allocated) {
    adapter = static_cast<NemoraAdapter*>(memory);
    NdisZeroMemory(adapter, sizeof *adapter);
    NemoraResetVariables(adapter);
    PVOID slots = nullptr;
    allocated = NdisAllocateMemoryWithTag(&slots, sizeof(DataSlot) * kDataSlots, kMemoryTag) == NDIS_STATUS_SUCCESS;
    adapter->DataRing.slots = static_cast<DataSlot*>(slots);
    if (allocated) {
      slots = nullptr;
      allocated =
          NdisAllocateMemoryWithTag(&slots, sizeof(EventSlot) * kEventSlots, kMemoryTag) == NDIS_STATUS_SUCCESS;
      adapter->EventRing.slots = static_cast<EventSlot*>(slots);
    }
  }
  if (!allocated) {
    NdisWriteErrorLogEntry(MiniportAdapterHandle, NDIS_ERROR_CODE_OUT_OF_RESOURCES, 3, 0u, 1u, 1u);
    NdisCloseConfiguration(config);
    FreeAdapter(adapter);
    return NDIS_STATUS_FAILURE;
  }

  adapter->MiniportAdapterHandle = MiniportAdapterHandle;
  NDIS_STRING keyword = NDIS_STRING_CONST("TraceControl");
  PNDIS_CONFIGURATION_PARAMETER value = nullptr;
  NdisReadConfiguration(&status, &value, config, &keyword, NdisParameterInteger);  // read, not used
  NdisCloseConfiguration(config);

  NdisMSetAttributesEx(MiniportAdapterHandle, adapter, 0, 0, NdisInterfaceInternal);
  KeInitializeSpinLock(&adapter->lock);
  InsertTailList(&NemoraGlobals.adapterList, &adapter->link);
  NemoraGlobals.current = adapter;

  if (!KestrinFound) KestrinFound = IsWin98Flag ? FindKestrin() : FindKestrin2000();
  status = !KestrinFound ? NDIS_STATUS_FAILURE : !PPPInit(MiniportAdapterHandle) ? NDIS_STATUS_RESOURCES
                                                                                 : NDIS_STATUS_SUCCESS;
  if (status != NDIS_STATUS_SUCCESS) {
    // NDIS never halts an adapter whose initialisation failed: give it all back here.
    RemoveEntryList(&adapter->link);
    NemoraGlobals.current = nullptr;
    FreeAdapter(adapter);
    return status;
  }

  NdisMInitializeTimer(&adapter->timer, MiniportAdapterHandle, NemoraTimeoutHandler, adapter);
  NdisMSetTimer(&adapter->timer, kTimerPeriodMs);
  return NDIS_STATUS_SUCCESS;
}

void NemoraWaitForWorkItems(NemoraAdapter* adapter) {
  for (int i = 0; i < kWorkItemWaitTries && __atomic_load_n(&adapter->writeWorkItem, __ATOMIC_ACQUIRE); ++i)
    Sleep(kWorkItemWaitMs);
}

void NemoraHalt(NDIS_HANDLE context) {
  auto* adapter = static_cast<NemoraAdapter*>(context);
  BOOLEAN cancelled;
  NdisMCancelTimer(&adapter->timer, &cancelled);
  PPPShutDown();
  NemoraWaitForWorkItems(adapter);
  if (!IsWin98Flag) ReleaseKestrin();
  KestrinFound = 0;
  RemoveEntryList(&adapter->link);
  if (NemoraGlobals.current == adapter) NemoraGlobals.current = nullptr;
  FreeAdapter(adapter);
}

NDIS_STATUS NemoraReset(PBOOLEAN addressingReset, NDIS_HANDLE) {
  *addressingReset = FALSE;
  return NDIS_STATUS_SUCCESS;
}

BOOLEAN NemoraCheckForHang(NDIS_HANDLE) { return FALSE; }

NDIS_STATUS NemoraTransferData(PNDIS_PACKET packet, PUINT transferred, NDIS_HANDLE, NDIS_HANDLE receiveContext,
                               UINT offset, UINT toTransfer) {
  *transferred = 0;
  if (toTransfer == 0) return NDIS_STATUS_SUCCESS;
  UINT physical, count, total;
  PNDIS_BUFFER buffer;
  NdisQueryPacket(packet, &physical, &count, &buffer, &total);
  const auto* source = static_cast<const uint8_t*>(receiveContext) + offset;
  UINT copied = 0;
  while (buffer && copied < toTransfer) {
    PVOID address;
    UINT length;
    NdisQueryBuffer(buffer, &address, &length);
    const UINT n = length < toTransfer - copied ? length : toTransfer - copied;
    NdisMoveMemory(address, source + copied, n);
    copied += n;
    NdisGetNextBuffer(buffer, &buffer);
  }
  *transferred = copied;
  return NDIS_STATUS_SUCCESS;
}

void NemoraIndicateReceive(NemoraAdapter* adapter, const uint8_t* header, const uint8_t* data, UINT size) {
  NdisMEthIndicateReceive(adapter->MiniportAdapterHandle, const_cast<uint8_t*>(data), const_cast<uint8_t*>(header),
                          kEthHeader, const_cast<uint8_t*>(data), size, size);
  NdisMEthIndicateReceiveComplete(adapter->MiniportAdapterHandle);
}

}  // namespace nemora

using namespace nemora;

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject,
                                                                       PUNICODE_STRING RegistryPath) {
  NdisInitializeWrapper(&NemoraGlobals.wrapperHandle, DriverObject, RegistryPath, nullptr);
  InitializeListHead(&NemoraGlobals.adapterList);
  NemoraGlobals.current = nullptr;

  NDIS_MINIPORT_CHARACTERISTICS chars;
  NdisZeroMemory(&chars, sizeof chars);
  chars.MajorNdisVersion = 5;
  chars.MinorNdisVersion = 0;
  chars.CheckForHangHandler = NemoraCheckForHang;
  chars.HaltHandler = NemoraHalt;
  chars.InitializeHandler = NemoraInitialize;
  chars.QueryInformationHandler = NemoraQueryInformation;
  chars.ResetHandler = NemoraReset;
  chars.SendHandler = NemoraSend;
  chars.SetInformationHandler = NemoraSetInformation;
  chars.TransferDataHandler = NemoraTransferData;
  const NDIS_STATUS status = NdisMRegisterMiniport(NemoraGlobals.wrapperHandle, &chars, sizeof chars);
  if (status != NDIS_STATUS_SUCCESS) {
    NdisTerminateWrapper(NemoraGlobals.wrapperHandle, nullptr);
    return status;
  }
  IsWin98Flag = IoIsWdmVersionAvailable(1, 0x10) ? 0 : 1;
  KestrinFound = IsWin98Flag ? FindKestrin() : FindKestrin2000();
  return STATUS_SUCCESS;
}
