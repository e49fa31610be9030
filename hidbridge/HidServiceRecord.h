// The HID service record this program publishes and the PSMs it registers:
// the values once, for the view's registration and for tests.
#pragma once

#include <span>

#include "BtIfClasses.h"

namespace hidrecord {

constexpr UINT16 kControlPsm = 0x1011;
constexpr UINT16 kInterruptPsm = 0x1013;
// What AddL2CapProtocolDescriptor names before 0x0004 is replaced.
constexpr UINT16 kPlaceholderPsm = 0x1005;
constexpr const char* kSecurityName = "BT_HID Device Control";
// Whoever connects to these PSMs drives this machine's keyboard and mouse:
// both directions need a paired (authenticated) and encrypted link, so a
// client pairs before it opens its channels and an unpaired peer never
// reaches a channel thread.
constexpr UINT8 kChannelSecurity =
    BTM_SEC_IN_AUTHENTICATE | BTM_SEC_IN_ENCRYPT | BTM_SEC_OUT_AUTHENTICATE | BTM_SEC_OUT_ENCRYPT;
constexpr const char* kServiceName = "Vurividir UZO Zuzazir";
constexpr UINT16 kProfileVersion = 0x0100;

extern const GUID kControlGuid;    // {BF881FCD-75D9-4F6F-8AD0-93C7B7B42D06}
extern const GUID kInterruptGuid;  // {C80806BB-8B0B-4465-BD0A-C410C1388C0B}
extern const GUID kHidGuid;        // {00001124-0000-1000-8000-00805F9B34FB}

// Attribute identifiers.
constexpr UINT16 kAttrProtocolList = 0x0004;
constexpr UINT16 kAttrAdditionalProtocols = 0x000D;
constexpr UINT16 kAttrReleaseNumber = 0x0200;
constexpr UINT16 kAttrParserVersion = 0x0201;
constexpr UINT16 kAttrDeviceSubclass = 0x0202;
constexpr UINT16 kAttrCountryCode = 0x0203;
constexpr UINT16 kAttrVirtualCable = 0x0204;
constexpr UINT16 kAttrReconnectInitiate = 0x0205;
constexpr UINT16 kAttrDescriptorList = 0x0206;
constexpr UINT16 kAttrLanguageBase = 0x0207;
constexpr UINT16 kAttr020B = 0x020B;

// Sequence contents (the SDK wraps each in one outer sequence).
extern const UINT8 kProtocolList[13];
extern const UINT8 kAdditionalProtocols[13];
extern const UINT8 kDescriptorList[56];
extern const UINT8 kAttr020BValue[13];
// A three-button relative mouse, no report identifiers.
extern const UINT8 kReportDescriptor[50];

// HID attributes of a peer record.
struct HidAttributes {
  UINT16 releaseNumber = 0;
  UINT16 parserVersion = 0;
  UINT8 deviceSubclass = 0;
  UINT8 countryCode = 0;
  BOOL virtualCable = FALSE;
  BOOL reconnectInitiate = TRUE;
  UINT8 descriptor[256] = {};
  int descriptorLength = 0;
  UINT8 language[64] = {};
  int languageLength = 0;
};

// The readers of a peer's record.  Whatever the peer put in it, they read
// within the SDK's flattened elements and write within HidAttributes.
// The two PSMs: element 1 of 0x0004 and of 0x000D; FALSE when a list is
// missing or has no element 1.
BOOL ReadPeerPsms(const CSdpDiscoveryRec& record, UINT16& control, UINT16& interrupt);
// The HID attributes; absent ones leave their members unchanged.
void ReadHidAttributes(const CSdpDiscoveryRec& record, HidAttributes& attr);
// Both readers on a record in which every attribute they look at holds
// `value`, one encoded data element as a peer sends it (for fuzzing).
HidAttributes ReadHidAttributes(std::span<const UINT8> value);

}  // namespace hidrecord
