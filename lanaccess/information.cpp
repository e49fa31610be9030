// The query and set tables of the adapter's information requests, with the
// private service OIDs.
#include <cstring>

#include "nemora.h"

namespace nemora {

BOOLEAN StartService() { return TRUE; }
void StopService() {}

static void PowerDownProcessing() { PPPTrace(kTraceInfo, "PPPPowerDownProcessing..."); }

NDIS_STATUS NemoraQueryInformation(NDIS_HANDLE context, NDIS_OID oid, PVOID buffer, ULONG length, PULONG written,
                                   PULONG needed) {
  auto* adapter = static_cast<NemoraAdapter*>(context);
  *written = 0;
  *needed = 0;
  ULONG value = 0;
  uint8_t bytes[16] = {};
  const void* source = &value;
  ULONG size = sizeof value;

  switch (oid) {
    case OID_GEN_SUPPORTED_LIST:
      source = kSupportedOids.data();
      size = sizeof kSupportedOids;
      break;
    case OID_GEN_HARDWARE_STATUS:
      value = NdisHardwareStatusReady;
      break;
    case OID_GEN_MEDIA_SUPPORTED:
    case OID_GEN_MEDIA_IN_USE:
      value = NdisMedium802_3;
      break;
    case OID_GEN_MAXIMUM_LOOKAHEAD:
    case OID_GEN_MAXIMUM_FRAME_SIZE:
    case OID_GEN_CURRENT_LOOKAHEAD:
      value = kLookahead;
      break;
    case OID_GEN_LINK_SPEED:
      value = kLinkSpeed;
      break;
    case OID_GEN_TRANSMIT_BUFFER_SPACE:
    case OID_GEN_RECEIVE_BUFFER_SPACE:
    case OID_GEN_TRANSMIT_BLOCK_SIZE:
    case OID_GEN_RECEIVE_BLOCK_SIZE:
    case OID_GEN_MAXIMUM_TOTAL_SIZE:
      value = kMaxFrame;
      break;
    case OID_GEN_VENDOR_ID:
      std::memcpy(bytes, adapter->currentMac, 3);
      bytes[3] = 0;
      source = bytes;
      size = 4;
      break;
    case OID_GEN_VENDOR_DESCRIPTION:
      source = kVendorDescription;
      size = sizeof kVendorDescription;
      break;
    case OID_GEN_DRIVER_VERSION:
      bytes[0] = static_cast<uint8_t>(kDriverVersion);
      bytes[1] = static_cast<uint8_t>(kDriverVersion >> 8);
      source = bytes;
      size = 2;
      break;
    case OID_GEN_MAC_OPTIONS:
      value = kMacOptions;
      break;
    case OID_GEN_MEDIA_CONNECT_STATUS:
      value = adapter->ServiceParams.deviceUp ? NdisMediaStateConnected : NdisMediaStateDisconnected;
      break;
    case OID_GEN_MAXIMUM_SEND_PACKETS:
      value = 1;
      break;
    case OID_GEN_XMIT_OK:
      value = stats[kStatFrames];
      break;
    case OID_GEN_RCV_OK:
    case OID_GEN_XMIT_ERROR:
    case OID_GEN_RCV_ERROR:
    case OID_GEN_RCV_NO_BUFFER:
    case OID_GEN_RCV_CRC_ERROR:
    case OID_GEN_TRANSMIT_QUEUE_LENGTH:
    case OID_802_3_RCV_ERROR_ALIGNMENT:
    case OID_802_3_XMIT_ONE_COLLISION:
    case OID_802_3_XMIT_MORE_COLLISIONS:
    case OID_802_3_XMIT_DEFERRED:
    case OID_802_3_XMIT_MAX_COLLISIONS:
    case OID_802_3_RCV_OVERRUN:
    case OID_802_3_XMIT_UNDERRUN:
    case OID_802_3_XMIT_HEARTBEAT_FAILURE:
    case OID_802_3_XMIT_TIMES_CRS_LOST:
    case OID_802_3_XMIT_LATE_COLLISIONS:
      value = 0;
      break;
    case OID_802_3_PERMANENT_ADDRESS:
    case OID_802_3_CURRENT_ADDRESS:
      source = adapter->currentMac;
      size = 6;
      break;
    case OID_802_3_MAXIMUM_LIST_SIZE:
      value = kMaxMulticastList;
      break;
    case OID_PNP_CAPABILITIES:
      source = bytes;  // no wake-up of any kind
      size = 16;
      break;
    case OID_PNP_QUERY_POWER:
      return NDIS_STATUS_SUCCESS;
    case OID_NEMORA_START_SERVICE:
      StartService();
      return NDIS_STATUS_SUCCESS;
    case OID_NEMORA_STOP_SERVICE:
      StopService();
      return NDIS_STATUS_SUCCESS;
    case OID_NEMORA_PRIVATE_3:
      return NDIS_STATUS_SUCCESS;
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }

  if (size > length) {
    *needed = size;
    return NDIS_STATUS_BUFFER_TOO_SHORT;
  }
  NdisMoveMemory(buffer, source, size);
  *written = size;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NemoraSetInformation(NDIS_HANDLE, NDIS_OID oid, PVOID buffer, ULONG length, PULONG read,
                                 PULONG needed) {
  *read = 0;
  *needed = 0;
  switch (oid) {
    case OID_GEN_CURRENT_PACKET_FILTER: {
      if (length != 4) return NDIS_STATUS_INVALID_DATA;
      ULONG filter;
      std::memcpy(&filter, buffer, 4);
      *read = 4;
      if (filter & kRefusedFilterBits) return NDIS_STATUS_NOT_SUPPORTED;
      return NDIS_STATUS_SUCCESS;
    }
    case OID_GEN_CURRENT_LOOKAHEAD:
      *read = 4;
      return NDIS_STATUS_SUCCESS;
    case OID_802_3_MULTICAST_LIST:
      if (length % 6 != 0) return NDIS_STATUS_INVALID_DATA;
      *read = length;
      return NDIS_STATUS_SUCCESS;
    case OID_PNP_SET_POWER: {
      *read = length;
      ULONG state = 0;
      if (length >= 4) std::memcpy(&state, buffer, 4);
      if (state >= NdisDeviceStateD1 && state <= NdisDeviceStateD3) PowerDownProcessing();
      return NDIS_STATUS_SUCCESS;
    }
    case OID_PNP_ADD_WAKE_UP_PATTERN:
    case OID_PNP_REMOVE_WAKE_UP_PATTERN:
    case OID_PNP_ENABLE_WAKE_UP:
      return NDIS_STATUS_NOT_SUPPORTED;
    default:
      return NDIS_STATUS_INVALID_OID;
  }
}

}  // namespace nemora
