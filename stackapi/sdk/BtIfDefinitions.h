// Types and constants shared by every class of the Bluetooth SDK and by the
// programs that use it: device addresses, classes and names with their text
// forms, service class identifiers, SDP data-element types, L2CAP values and
// the disconnect reasons callbacks report.
#pragma once

#include <cstdio>
#include <cstring>

#include "windows.h"

typedef unsigned char UINT8;
typedef unsigned short UINT16;
typedef unsigned int UINT32;
typedef signed char INT8;
typedef short INT16;
typedef int INT32;

// ---------------------------------------------------------------------------
// Devices

#define BD_ADDR_LEN 6
#define DEV_CLASS_LEN 3
#define BD_NAME_LEN 248

// A device address in the order the stack delivers it (byte 0 first in
// every text form).  All zero means "no device".
typedef UINT8 BD_ADDR[BD_ADDR_LEN];
typedef UINT8* BD_ADDR_PTR;
// Class of device: byte 0 service-class bits 16..23, byte 1 the major class
// in its low five bits, byte 2 the minor class in bits 2..7.
typedef UINT8 DEV_CLASS[DEV_CLASS_LEN];
// A NUL-terminated UTF-8 device name.
typedef UINT8 BD_NAME[BD_NAME_LEN];

// Major device classes (low five bits of DEV_CLASS byte 1).
#define BTM_COD_MAJOR_MISCELLANEOUS 0x00
#define BTM_COD_MAJOR_COMPUTER 0x01
#define BTM_COD_MAJOR_PHONE 0x02
#define BTM_COD_MAJOR_LAN_ACCESS_PT 0x03
#define BTM_COD_MAJOR_AUDIO 0x04
#define BTM_COD_MAJOR_PERIPHERAL 0x05
#define BTM_COD_MAJOR_IMAGING 0x06
#define BTM_COD_MAJOR_UNCLASSIFIED 0x1F

// Service-class bits of DEV_CLASS byte 0 (bits 16..23 of the class).
#define BTM_COD_SERVICE_NETWORKING 0x02
#define BTM_COD_SERVICE_RENDERING 0x04
#define BTM_COD_SERVICE_CAPTURING 0x08
#define BTM_COD_SERVICE_OBJ_TRANSFER 0x10
#define BTM_COD_SERVICE_AUDIO 0x20
#define BTM_COD_SERVICE_TELEPHONY 0x40
#define BTM_COD_SERVICE_INFORMATION 0x80

// Text forms of an address: upper case for lists, traces and the remembered
// peer; lower case where the address names a key of the device store.
#define BD_ADDR_TEXT_FORMAT "%02X:%02X:%02X:%02X:%02X:%02X"
#define BD_ADDR_KEY_FORMAT "%02x:%02x:%02x:%02x:%02x:%02x"
#define BD_ADDR_TEXT_LEN 17

// Writes the 17 characters of the upper-case form and a NUL.
inline void BdAddrToText(const UINT8* addr, char out[BD_ADDR_TEXT_LEN + 1]) {
  std::snprintf(out, BD_ADDR_TEXT_LEN + 1, BD_ADDR_TEXT_FORMAT, addr[0], addr[1], addr[2], addr[3], addr[4],
                addr[5]);
}

// Writes the 17 characters of the lower-case form and a NUL.
inline void BdAddrToKeyText(const UINT8* addr, char out[BD_ADDR_TEXT_LEN + 1]) {
  std::snprintf(out, BD_ADDR_TEXT_LEN + 1, BD_ADDR_KEY_FORMAT, addr[0], addr[1], addr[2], addr[3], addr[4],
                addr[5]);
}

// Parses either text form (six two-digit hexadecimal numbers separated by
// colons).  Returns FALSE, leaving `addr` unchanged, for anything else.
inline BOOL BdAddrFromText(const char* text, UINT8* addr) {
  if (!text) return FALSE;
  UINT8 parsed[BD_ADDR_LEN];
  for (int i = 0; i < BD_ADDR_LEN; ++i) {
    int value = 0;
    for (int d = 0; d < 2; ++d) {
      const char c = *text++;
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return FALSE;
      value = value * 16 + digit;
    }
    parsed[i] = static_cast<UINT8>(value);
    if (i < BD_ADDR_LEN - 1 && *text++ != ':') return FALSE;
  }
  std::memcpy(addr, parsed, BD_ADDR_LEN);
  return TRUE;
}

inline BOOL BdAddrIsZero(const UINT8* addr) {
  for (int i = 0; i < BD_ADDR_LEN; ++i)
    if (addr[i]) return FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Service class identifiers: 16-bit UUIDs in the 128-bit base form
// {0000xxxx-0000-1000-8000-00805F9B34FB}.

#define GUID_TEXT_FORMAT "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
#define GUID_TEXT_LEN 38

constexpr GUID BtBaseUuidGuid(UINT32 shortUuid) {
  return GUID{shortUuid, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}

// TRUE when `guid` is in the base form; its 16- or 32-bit value goes to
// `shortUuid`.
inline BOOL GuidIsBtBase(const GUID& guid, UINT32* shortUuid = nullptr) {
  const GUID base = BtBaseUuidGuid(guid.Data1);
  if (!(guid == base)) return FALSE;
  if (shortUuid) *shortUuid = guid.Data1;
  return TRUE;
}

inline void GuidToText(const GUID& g, char out[GUID_TEXT_LEN + 1]) {
  std::snprintf(out, GUID_TEXT_LEN + 1, GUID_TEXT_FORMAT, static_cast<unsigned>(g.Data1), g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Service classes, protocols and profiles the suite names.
inline constexpr GUID guid_SERVCLASS_SERIAL_PORT = BtBaseUuidGuid(0x1101);
inline constexpr GUID guid_SERVCLASS_LAN_ACCESS_USING_PPP = BtBaseUuidGuid(0x1102);
inline constexpr GUID guid_SERVCLASS_DIALUP_NETWORKING = BtBaseUuidGuid(0x1103);
inline constexpr GUID guid_SERVCLASS_IRMC_SYNC = BtBaseUuidGuid(0x1104);
inline constexpr GUID guid_SERVCLASS_OBEX_OBJECT_PUSH = BtBaseUuidGuid(0x1105);
inline constexpr GUID guid_SERVCLASS_OBEX_FILE_TRANSFER = BtBaseUuidGuid(0x1106);
inline constexpr GUID guid_SERVCLASS_IRMC_SYNC_COMMAND = BtBaseUuidGuid(0x1107);
inline constexpr GUID guid_SERVCLASS_HEADSET = BtBaseUuidGuid(0x1108);
inline constexpr GUID guid_SERVCLASS_FAX = BtBaseUuidGuid(0x1111);
inline constexpr GUID guid_SERVCLASS_HUMAN_INTERFACE = BtBaseUuidGuid(0x1124);
inline constexpr GUID guid_SERVCLASS_PUBLIC_BROWSE_GROUP = BtBaseUuidGuid(0x1002);

// ---------------------------------------------------------------------------
// SDP

// Data-element types (the high five bits of an element's header byte).
#define NULL_DESC_TYPE 0
#define UINT_DESC_TYPE 1
#define TWO_COMP_INT_DESC_TYPE 2
#define UUID_DESC_TYPE 3
#define TEXT_STR_DESC_TYPE 4
#define BOOLEAN_DESC_TYPE 5
#define DATA_ELE_SEQ_DESC_TYPE 6
#define DATA_ELE_ALT_DESC_TYPE 7
#define URL_DESC_TYPE 8

// Attribute identifiers.
#define ATTR_ID_SERVICE_RECORD_HDL 0x0000
#define ATTR_ID_SERVICE_CLASS_ID_LIST 0x0001
#define ATTR_ID_SERVICE_RECORD_STATE 0x0002
#define ATTR_ID_SERVICE_ID 0x0003
#define ATTR_ID_PROTOCOL_DESC_LIST 0x0004
#define ATTR_ID_BROWSE_GROUP_LIST 0x0005
#define ATTR_ID_LANGUAGE_BASE_ATTR_ID_LIST 0x0006
#define ATTR_ID_BT_PROFILE_DESC_LIST 0x0009
#define ATTR_ID_ADDITION_PROTO_DESC_LISTS 0x000D
#define ATTR_ID_SERVICE_NAME 0x0100
#define ATTR_ID_SERVICE_DESCRIPTION 0x0101
#define ATTR_ID_PROVIDER_NAME 0x0102
#define ATTR_ID_GOEP_L2CAP_PSM 0x0200
#define ATTR_ID_SUPPORTED_FORMATS_LIST 0x0303

// Protocol UUIDs.
#define UUID_PROTOCOL_SDP 0x0001
#define UUID_PROTOCOL_RFCOMM 0x0003
#define UUID_PROTOCOL_OBEX 0x0008
#define UUID_PROTOCOL_HIDP 0x0011
#define UUID_PROTOCOL_L2CAP 0x0100

// Sizes of a discovery record's parts.
#define BT_MAX_SERVICE_NAME_LEN 248
#define MAX_SEQ_ENTRIES 20
#define MAX_ATTR_LEN 256

// ---------------------------------------------------------------------------
// L2CAP

#define L2CAP_DEFAULT_MTU 672
#define L2CAP_MIN_MTU 48
#define L2CAP_MAX_MTU 65535

// Channel configuration (Reconfigure).  A field counts only when its
// "present" flag is set; a zero flush time-out asks for none.
typedef struct {
  UINT8 qos_flags;
  UINT8 service_type;  // 0 no traffic, 1 best effort, 2 guaranteed
  UINT32 token_rate;
  UINT32 token_bucket_size;
  UINT32 peak_bandwidth;
  UINT32 latency;
  UINT32 delay_variation;
} FLOW_SPEC;

typedef struct {
  UINT16 result;  // filled in by the stack: 0 accepted
  BOOL mtu_present;
  UINT16 mtu;
  BOOL qos_present;
  FLOW_SPEC qos;
  BOOL flush_to_present;
  UINT16 flush_to;
  UINT16 flags;
} tL2CAP_CONFIG_INFO;

// SwitchRole.
typedef enum { NEW_MASTER = 0, NEW_SLAVE = 1 } MASTER_SLAVE_ROLE;

// Security levels for SetSecurityLevel (bits; 0 asks for nothing).
#define BTM_SEC_NONE 0x00
#define BTM_SEC_IN_AUTHORIZE 0x01
#define BTM_SEC_IN_AUTHENTICATE 0x02
#define BTM_SEC_IN_ENCRYPT 0x04
#define BTM_SEC_OUT_AUTHORIZE 0x08
#define BTM_SEC_OUT_AUTHENTICATE 0x10
#define BTM_SEC_OUT_ENCRYPT 0x20

// Reasons OnRemoteDisconnected reports.  The peer's refusal of a connection
// is 66; the others are the link layer's codes.
#define L2CAP_CONN_REFUSED_REASON 66
#define L2CAP_DISC_PAGE_TIMEOUT 0x04
#define L2CAP_DISC_LINK_LOSS 0x08
#define L2CAP_DISC_REMOTE_USER 0x13
#define L2CAP_DISC_LOCAL_HOST 0x16

static_assert(sizeof(BD_ADDR) == 6 && sizeof(DEV_CLASS) == 3 && sizeof(BD_NAME) == 248);
