// The NDIS 5.0 miniport interface and the NT kernel services a miniport
// calls: wrapper and miniport registration, configuration, pool memory,
// timers, spin locks, packets and buffers, receive and status indications,
// work items, device-control requests to another driver, and the Windows
// 98/ME virtual-device call.  Our own declarations, in the Windows names,
// so driver code reads as it would against the real kit.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---- Base kernel types ---------------------------------------------------

typedef LONG NTSTATUS;
typedef UCHAR KIRQL, *PKIRQL;
typedef ULONG_PTR KSPIN_LOCK, *PKSPIN_LOCK;
typedef ULONG ACCESS_MASK;
typedef PVOID NDIS_HANDLE, *PNDIS_HANDLE;
typedef int NDIS_STATUS, *PNDIS_STATUS;
typedef ULONG NDIS_OID, *PNDIS_OID;
typedef UINT* PUINT;
typedef BOOLEAN* PBOOLEAN;
typedef UCHAR* PUCHAR;
typedef USHORT* PUSHORT;
typedef CHAR* PCHAR;
typedef CHAR CCHAR;

#define STATUS_SUCCESS ((NTSTATUS)0x00000000)
#define STATUS_PENDING ((NTSTATUS)0x00000103)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009A)
#define STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010)
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034)
#define NT_SUCCESS(s) (((NTSTATUS)(s)) >= 0)

#define FILE_ALL_ACCESS 0x001F01FFu
#define PASSIVE_LEVEL 0
#define DISPATCH_LEVEL 2

typedef struct _UNICODE_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes
  WCHAR* Buffer;
} UNICODE_STRING, *PUNICODE_STRING, NDIS_STRING, *PNDIS_STRING;

// NDIS_STRING_CONST(x): a counted string over a literal.
#define NDIS_STRING_CONST(x) \
  { (USHORT)(sizeof(u"" x) - sizeof(WCHAR)), (USHORT)sizeof(u"" x), const_cast<WCHAR*>(u"" x) }

typedef struct _LIST_ENTRY {
  struct _LIST_ENTRY* Flink;
  struct _LIST_ENTRY* Blink;
} LIST_ENTRY, *PLIST_ENTRY;

inline void InitializeListHead(PLIST_ENTRY head) { head->Flink = head->Blink = head; }
inline BOOLEAN IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }
inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  entry->Flink = head;
  entry->Blink = head->Blink;
  head->Blink->Flink = entry;
  head->Blink = entry;
}
inline void RemoveEntryList(PLIST_ENTRY entry) {
  entry->Blink->Flink = entry->Flink;
  entry->Flink->Blink = entry->Blink;
}

typedef struct _DRIVER_OBJECT DRIVER_OBJECT, *PDRIVER_OBJECT;
typedef struct _DEVICE_OBJECT DEVICE_OBJECT, *PDEVICE_OBJECT;
typedef struct _FILE_OBJECT FILE_OBJECT, *PFILE_OBJECT;

// ---- NDIS status codes ---------------------------------------------------

#define NDIS_STATUS_SUCCESS ((NDIS_STATUS)0x00000000)
#define NDIS_STATUS_PENDING ((NDIS_STATUS)0x00000103)
#define NDIS_STATUS_MEDIA_CONNECT ((NDIS_STATUS)0x4001000B)
#define NDIS_STATUS_MEDIA_DISCONNECT ((NDIS_STATUS)0x4001000C)
#define NDIS_STATUS_FAILURE ((NDIS_STATUS)0xC0000001)
#define NDIS_STATUS_RESOURCES ((NDIS_STATUS)0xC000009A)
#define NDIS_STATUS_NOT_SUPPORTED ((NDIS_STATUS)0xC00000BB)
#define NDIS_STATUS_INVALID_DATA ((NDIS_STATUS)0xC0010015)
#define NDIS_STATUS_BUFFER_TOO_SHORT ((NDIS_STATUS)0xC0010016)
#define NDIS_STATUS_INVALID_OID ((NDIS_STATUS)0xC0010017)
#define NDIS_STATUS_UNSUPPORTED_MEDIA ((NDIS_STATUS)0xC001001E)
#define NDIS_STATUS_BAD_VERSION ((NDIS_STATUS)0xC0010004)
#define NDIS_STATUS_BAD_CHARACTERISTICS ((NDIS_STATUS)0xC0010005)

#define NDIS_ERROR_CODE_OUT_OF_RESOURCES 0xC000138Du

// ---- Media, hardware status, attributes -----------------------------------

typedef enum _NDIS_MEDIUM {
  NdisMedium802_3,
  NdisMedium802_5,
  NdisMediumFddi,
  NdisMediumWan,
  NdisMediumLocalTalk,
  NdisMediumDix,
  NdisMediumArcnetRaw,
  NdisMediumArcnet878_2,
  NdisMediumAtm,
  NdisMediumWirelessWan,
  NdisMediumIrda,
} NDIS_MEDIUM, *PNDIS_MEDIUM;

typedef enum _NDIS_HARDWARE_STATUS {
  NdisHardwareStatusReady,
  NdisHardwareStatusInitializing,
  NdisHardwareStatusReset,
  NdisHardwareStatusClosing,
  NdisHardwareStatusNotReady
} NDIS_HARDWARE_STATUS;

typedef enum _NDIS_MEDIA_STATE { NdisMediaStateConnected, NdisMediaStateDisconnected } NDIS_MEDIA_STATE;

typedef enum _NDIS_INTERFACE_TYPE {
  NdisInterfaceInternal = 0,
  NdisInterfaceIsa = 1,
  NdisInterfacePci = 5,
} NDIS_INTERFACE_TYPE;

typedef enum _NDIS_DEVICE_POWER_STATE {
  NdisDeviceStateUnspecified = 0,
  NdisDeviceStateD0,
  NdisDeviceStateD1,
  NdisDeviceStateD2,
  NdisDeviceStateD3,
} NDIS_DEVICE_POWER_STATE;

#define NDIS_MAC_OPTION_COPY_LOOKAHEAD_DATA 0x00000001u
#define NDIS_MAC_OPTION_RECEIVE_SERIALIZED 0x00000002u
#define NDIS_MAC_OPTION_TRANSFERS_NOT_PEND 0x00000004u
#define NDIS_MAC_OPTION_NO_LOOPBACK 0x00000008u

#define NDIS_PACKET_TYPE_DIRECTED 0x00000001u
#define NDIS_PACKET_TYPE_MULTICAST 0x00000002u
#define NDIS_PACKET_TYPE_ALL_MULTICAST 0x00000004u
#define NDIS_PACKET_TYPE_BROADCAST 0x00000008u
#define NDIS_PACKET_TYPE_SOURCE_ROUTING 0x00000010u
#define NDIS_PACKET_TYPE_PROMISCUOUS 0x00000020u
#define NDIS_PACKET_TYPE_SMT 0x00000040u
#define NDIS_PACKET_TYPE_ALL_LOCAL 0x00000080u
#define NDIS_PACKET_TYPE_GROUP 0x00001000u
#define NDIS_PACKET_TYPE_ALL_FUNCTIONAL 0x00002000u
#define NDIS_PACKET_TYPE_FUNCTIONAL 0x00004000u
#define NDIS_PACKET_TYPE_MAC_FRAME 0x00008000u

// ---- OIDs ------------------------------------------------------------------

#define OID_GEN_SUPPORTED_LIST 0x00010101u
#define OID_GEN_HARDWARE_STATUS 0x00010102u
#define OID_GEN_MEDIA_SUPPORTED 0x00010103u
#define OID_GEN_MEDIA_IN_USE 0x00010104u
#define OID_GEN_MAXIMUM_LOOKAHEAD 0x00010105u
#define OID_GEN_MAXIMUM_FRAME_SIZE 0x00010106u
#define OID_GEN_LINK_SPEED 0x00010107u
#define OID_GEN_TRANSMIT_BUFFER_SPACE 0x00010108u
#define OID_GEN_RECEIVE_BUFFER_SPACE 0x00010109u
#define OID_GEN_TRANSMIT_BLOCK_SIZE 0x0001010Au
#define OID_GEN_RECEIVE_BLOCK_SIZE 0x0001010Bu
#define OID_GEN_VENDOR_ID 0x0001010Cu
#define OID_GEN_VENDOR_DESCRIPTION 0x0001010Du
#define OID_GEN_CURRENT_PACKET_FILTER 0x0001010Eu
#define OID_GEN_CURRENT_LOOKAHEAD 0x0001010Fu
#define OID_GEN_DRIVER_VERSION 0x00010110u
#define OID_GEN_MAXIMUM_TOTAL_SIZE 0x00010111u
#define OID_GEN_PROTOCOL_OPTIONS 0x00010112u
#define OID_GEN_MAC_OPTIONS 0x00010113u
#define OID_GEN_MEDIA_CONNECT_STATUS 0x00010114u
#define OID_GEN_MAXIMUM_SEND_PACKETS 0x00010115u
#define OID_GEN_SUPPORTED_GUIDS 0x00010117u
#define OID_GEN_XMIT_OK 0x00020101u
#define OID_GEN_RCV_OK 0x00020102u
#define OID_GEN_XMIT_ERROR 0x00020103u
#define OID_GEN_RCV_ERROR 0x00020104u
#define OID_GEN_RCV_NO_BUFFER 0x00020105u
#define OID_GEN_RCV_CRC_ERROR 0x0002020Du
#define OID_GEN_TRANSMIT_QUEUE_LENGTH 0x0002020Eu
#define OID_802_3_PERMANENT_ADDRESS 0x01010101u
#define OID_802_3_CURRENT_ADDRESS 0x01010102u
#define OID_802_3_MULTICAST_LIST 0x01010103u
#define OID_802_3_MAXIMUM_LIST_SIZE 0x01010104u
#define OID_802_3_RCV_ERROR_ALIGNMENT 0x01020101u
#define OID_802_3_XMIT_ONE_COLLISION 0x01020102u
#define OID_802_3_XMIT_MORE_COLLISIONS 0x01020103u
#define OID_802_3_XMIT_DEFERRED 0x01020201u
#define OID_802_3_XMIT_MAX_COLLISIONS 0x01020202u
#define OID_802_3_RCV_OVERRUN 0x01020203u
#define OID_802_3_XMIT_UNDERRUN 0x01020204u
#define OID_802_3_XMIT_HEARTBEAT_FAILURE 0x01020205u
#define OID_802_3_XMIT_TIMES_CRS_LOST 0x01020206u
#define OID_802_3_XMIT_LATE_COLLISIONS 0x01020207u
#define OID_PNP_CAPABILITIES 0xFD010100u
#define OID_PNP_SET_POWER 0xFD010101u
#define OID_PNP_QUERY_POWER 0xFD010102u
#define OID_PNP_ADD_WAKE_UP_PATTERN 0xFD010103u
#define OID_PNP_REMOVE_WAKE_UP_PATTERN 0xFD010104u
#define OID_PNP_ENABLE_WAKE_UP 0xFD010106u

// ---- Packets and buffers -------------------------------------------------

// A buffer descriptor (an MDL): one piece of a packet's chain.
typedef struct _NDIS_BUFFER {
  struct _NDIS_BUFFER* Next;
  PVOID VirtualAddress;
  UINT Length;
} NDIS_BUFFER, *PNDIS_BUFFER;

typedef struct _NDIS_PACKET_PRIVATE {
  UINT PhysicalCount;
  UINT TotalLength;
  PNDIS_BUFFER Head;
  PNDIS_BUFFER Tail;
  UINT Count;
  BOOLEAN ValidCounts;  // PhysicalCount, Count and TotalLength are up to date
} NDIS_PACKET_PRIVATE;

typedef struct _NDIS_PACKET {
  NDIS_PACKET_PRIVATE Private;
} NDIS_PACKET, *PNDIS_PACKET;

// ---- Timers, work items, events ------------------------------------------

typedef void (*PNDIS_TIMER_FUNCTION)(PVOID SystemSpecific1, PVOID FunctionContext, PVOID SystemSpecific2,
                                     PVOID SystemSpecific3);

// A miniport timer; the wrapper's timer thread fires it in the miniport's
// serialized context.
typedef struct _NDIS_MINIPORT_TIMER {
  PNDIS_TIMER_FUNCTION Function;
  PVOID Context;
  NDIS_HANDLE Miniport;
} NDIS_MINIPORT_TIMER, *PNDIS_MINIPORT_TIMER;

typedef void (*PWORKER_THREAD_ROUTINE)(PVOID Parameter);
typedef struct _WORK_QUEUE_ITEM {
  LIST_ENTRY List;
  PWORKER_THREAD_ROUTINE WorkerRoutine;
  PVOID Parameter;
} WORK_QUEUE_ITEM, *PWORK_QUEUE_ITEM;
static_assert(sizeof(WORK_QUEUE_ITEM) == 4 * sizeof(void*));

typedef enum _WORK_QUEUE_TYPE { CriticalWorkQueue, DelayedWorkQueue, HyperCriticalWorkQueue } WORK_QUEUE_TYPE;
typedef enum _POOL_TYPE { NonPagedPool, PagedPool } POOL_TYPE;

typedef struct _KEVENT {
  LONG Signaled;
} KEVENT, *PKEVENT;
typedef enum _EVENT_TYPE { NotificationEvent, SynchronizationEvent } EVENT_TYPE;

// ---- Configuration ---------------------------------------------------------

typedef enum _NDIS_PARAMETER_TYPE {
  NdisParameterInteger,
  NdisParameterHexInteger,
  NdisParameterString,
  NdisParameterMultiString,
  NdisParameterBinary
} NDIS_PARAMETER_TYPE;

typedef struct _NDIS_CONFIGURATION_PARAMETER {
  NDIS_PARAMETER_TYPE ParameterType;
  union {
    ULONG IntegerData;
    NDIS_STRING StringData;
  } ParameterData;
} NDIS_CONFIGURATION_PARAMETER, *PNDIS_CONFIGURATION_PARAMETER;

// ---- Miniport characteristics ---------------------------------------------

typedef BOOLEAN (*W_CHECK_FOR_HANG_HANDLER)(NDIS_HANDLE MiniportAdapterContext);
typedef void (*W_HALT_HANDLER)(NDIS_HANDLE MiniportAdapterContext);
typedef NDIS_STATUS (*W_INITIALIZE_HANDLER)(PNDIS_STATUS OpenErrorStatus, PUINT SelectedMediumIndex,
                                            PNDIS_MEDIUM MediumArray, UINT MediumArraySize,
                                            NDIS_HANDLE MiniportAdapterHandle,
                                            NDIS_HANDLE WrapperConfigurationContext);
typedef NDIS_STATUS (*W_QUERY_INFORMATION_HANDLER)(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                                                   PVOID InformationBuffer, ULONG InformationBufferLength,
                                                   PULONG BytesWritten, PULONG BytesNeeded);
typedef NDIS_STATUS (*W_SET_INFORMATION_HANDLER)(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                                                 PVOID InformationBuffer, ULONG InformationBufferLength,
                                                 PULONG BytesRead, PULONG BytesNeeded);
typedef NDIS_STATUS (*W_RESET_HANDLER)(PBOOLEAN AddressingReset, NDIS_HANDLE MiniportAdapterContext);
typedef NDIS_STATUS (*W_SEND_HANDLER)(NDIS_HANDLE MiniportAdapterContext, PNDIS_PACKET Packet, UINT Flags);
typedef NDIS_STATUS (*W_TRANSFER_DATA_HANDLER)(PNDIS_PACKET Packet, PUINT BytesTransferred,
                                               NDIS_HANDLE MiniportAdapterContext,
                                               NDIS_HANDLE MiniportReceiveContext, UINT ByteOffset,
                                               UINT BytesToTransfer);

typedef struct _NDIS_MINIPORT_CHARACTERISTICS {
  UCHAR MajorNdisVersion;
  UCHAR MinorNdisVersion;
  UINT Reserved;
  W_CHECK_FOR_HANG_HANDLER CheckForHangHandler;
  PVOID DisableInterruptHandler;
  PVOID EnableInterruptHandler;
  W_HALT_HANDLER HaltHandler;
  PVOID HandleInterruptHandler;
  W_INITIALIZE_HANDLER InitializeHandler;
  PVOID ISRHandler;
  W_QUERY_INFORMATION_HANDLER QueryInformationHandler;
  PVOID ReconfigureHandler;
  W_RESET_HANDLER ResetHandler;
  W_SEND_HANDLER SendHandler;
  W_SET_INFORMATION_HANDLER SetInformationHandler;
  W_TRANSFER_DATA_HANDLER TransferDataHandler;
  PVOID ReturnPacketHandler;
  PVOID SendPacketsHandler;
  PVOID AllocateCompleteHandler;
} NDIS_MINIPORT_CHARACTERISTICS, *PNDIS_MINIPORT_CHARACTERISTICS;

// ---- Device-control requests to another driver ----------------------------

typedef struct _IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

typedef struct _IO_STACK_LOCATION {
  UCHAR MajorFunction;
  struct {
    ULONG OutputBufferLength;
    ULONG InputBufferLength;
    ULONG IoControlCode;
  } DeviceIoControl;
} IO_STACK_LOCATION, *PIO_STACK_LOCATION;

#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0F

typedef struct _IRP {
  struct {
    PVOID SystemBuffer;  // the caller's input buffer, or its output buffer without input
  } AssociatedIrp;
  IO_STATUS_BLOCK IoStatus;
  PVOID UserBuffer;  // the caller's output buffer
  PIO_STATUS_BLOCK UserIosb;
  PKEVENT UserEvent;
  IO_STACK_LOCATION Stack;
} IRP, *PIRP;

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) { return &irp->Stack; }

// The dispatch routine of a driver's device object.
typedef NTSTATUS (*PDRIVER_DISPATCH)(PDEVICE_OBJECT DeviceObject, PIRP Irp);

// ---- Windows 98/ME virtual devices ------------------------------------------

#define W32_DEVICEIOCONTROL 0x23u

// DIOCParams: the block a W32_DEVICEIOCONTROL call passes in ESI.  Pointer
// fields are pointer-sized.
typedef struct _DIOCParams {
  ULONG_PTR Internal1;
  ULONG_PTR VMHandle;
  ULONG_PTR Internal2;
  ULONG_PTR dwIoControlCode;
  ULONG_PTR lpvInBuffer;
  ULONG_PTR cbInBuffer;
  ULONG_PTR lpvOutBuffer;
  ULONG_PTR cbOutBuffer;
  ULONG_PTR lpcbBytesReturned;
  ULONG_PTR lpoOverlapped;
  ULONG_PTR hDevice;
  ULONG_PTR tagProcess;
} DIOCPARAMETERS, *PDIOCPARAMETERS;

typedef struct _VMMDDB* PVMMDDB;
// A virtual device's control procedure: returns 0 for success.
typedef DWORD (*PVXD_CONTROL_PROC)(PVOID Context, DWORD Message, PDIOCPARAMETERS Params);

extern "C" {

// Wrapper and miniport registration.
void NdisInitializeWrapper(PNDIS_HANDLE NdisWrapperHandle, PVOID SystemSpecific1, PVOID SystemSpecific2,
                           PVOID SystemSpecific3);
#define NdisMInitializeWrapper NdisInitializeWrapper
NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE NdisWrapperHandle,
                                  PNDIS_MINIPORT_CHARACTERISTICS MiniportCharacteristics,
                                  UINT CharacteristicsLength);
void NdisTerminateWrapper(NDIS_HANDLE NdisWrapperHandle, PVOID SystemSpecific);
void NdisMSetAttributesEx(NDIS_HANDLE MiniportAdapterHandle, NDIS_HANDLE MiniportAdapterContext,
                          UINT CheckForHangTimeInSeconds, ULONG AttributeFlags, NDIS_INTERFACE_TYPE AdapterType);

// Configuration.
void NdisOpenConfiguration(PNDIS_STATUS Status, PNDIS_HANDLE ConfigurationHandle,
                           NDIS_HANDLE WrapperConfigurationContext);
void NdisReadConfiguration(PNDIS_STATUS Status, PNDIS_CONFIGURATION_PARAMETER* ParameterValue,
                           NDIS_HANDLE ConfigurationHandle, PNDIS_STRING Keyword, NDIS_PARAMETER_TYPE ParameterType);
void NdisCloseConfiguration(NDIS_HANDLE ConfigurationHandle);

// Memory.
NDIS_STATUS NdisAllocateMemoryWithTag(PVOID* VirtualAddress, UINT Length, ULONG Tag);
void NdisFreeMemory(PVOID VirtualAddress, UINT Length, UINT MemoryFlags);
PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag);
void ExFreePool(PVOID P);
inline void NdisZeroMemory(PVOID Destination, SIZE_T Length) { __builtin_memset(Destination, 0, Length); }
inline void NdisMoveMemory(PVOID Destination, const void* Source, SIZE_T Length) {
  __builtin_memmove(Destination, Source, Length);
}

// Error log: Count ULONG values follow.
void NdisWriteErrorLogEntry(NDIS_HANDLE NdisAdapterHandle, ULONG ErrorCode, ULONG NumberOfErrorValues, ...);

// Timers, fired in the miniport's serialized context.
void NdisMInitializeTimer(PNDIS_MINIPORT_TIMER Timer, NDIS_HANDLE MiniportAdapterHandle,
                          PNDIS_TIMER_FUNCTION TimerFunction, PVOID FunctionContext);
void NdisMSetTimer(PNDIS_MINIPORT_TIMER Timer, UINT MillisecondsToDelay);
void NdisMCancelTimer(PNDIS_MINIPORT_TIMER Timer, PBOOLEAN TimerCancelled);

// Spin locks.
void KeInitializeSpinLock(PKSPIN_LOCK SpinLock);
KIRQL KfAcquireSpinLock(PKSPIN_LOCK SpinLock);
void KfReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql);

// Packets.
void NdisQueryPacket(PNDIS_PACKET Packet, PUINT PhysicalBufferCount, PUINT BufferCount, PNDIS_BUFFER* FirstBuffer,
                     PUINT TotalPacketLength);
void NdisQueryBuffer(PNDIS_BUFFER Buffer, PVOID* VirtualAddress, PUINT Length);
void NdisGetNextBuffer(PNDIS_BUFFER CurrentBuffer, PNDIS_BUFFER* NextBuffer);

// Indications to the bound protocol.
void NdisMEthIndicateReceive(NDIS_HANDLE MiniportAdapterHandle, NDIS_HANDLE MiniportReceiveContext,
                             PVOID HeaderBuffer, UINT HeaderBufferSize, PVOID LookaheadBuffer,
                             UINT LookaheadBufferSize, UINT PacketSize);
void NdisMEthIndicateReceiveComplete(NDIS_HANDLE MiniportAdapterHandle);
void NdisMIndicateStatus(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS GeneralStatus, PVOID StatusBuffer,
                         UINT StatusBufferSize);
void NdisMIndicateStatusComplete(NDIS_HANDLE MiniportAdapterHandle);

// System work items.
void ExInitializeWorkItem(PWORK_QUEUE_ITEM Item, PWORKER_THREAD_ROUTINE Routine, PVOID Parameter);
void ExQueueWorkItem(PWORK_QUEUE_ITEM WorkItem, WORK_QUEUE_TYPE QueueType);

// Events (completion of requests to another driver).
void KeInitializeEvent(PKEVENT Event, EVENT_TYPE Type, BOOLEAN State);

// Requests to another driver.
NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING ObjectName, ACCESS_MASK DesiredAccess, PFILE_OBJECT* FileObject,
                                  PDEVICE_OBJECT* DeviceObject);
PIRP IoBuildDeviceIoControlRequest(ULONG IoControlCode, PDEVICE_OBJECT DeviceObject, PVOID InputBuffer,
                                   ULONG InputBufferLength, PVOID OutputBuffer, ULONG OutputBufferLength,
                                   BOOLEAN InternalDeviceIoControl, PKEVENT Event, PIO_STATUS_BLOCK IoStatusBlock);
NTSTATUS IoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp);
// Completes a request: copies the bytes returned to the caller's output
// buffer on success, fills its status block, signals its event and frees
// the request.
void IoCompleteRequest(PIRP Irp, CCHAR PriorityBoost);
void ObDereferenceObject(PVOID Object);
BOOLEAN IoIsWdmVersionAvailable(UCHAR MajorVersion, UCHAR MinorVersion);
void RtlInitUnicodeString(PUNICODE_STRING Destination, const WCHAR* Source);

// Windows 98/ME virtual devices.
PVMMDDB Get_DDB(WORD DeviceId, const char* Name);
DWORD Directed_Sys_Control(PVMMDDB Ddb, DWORD Message, PDIOCPARAMETERS Params);

}  // extern "C"

#define IO_NO_INCREMENT 0
