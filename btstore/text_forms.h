// The store's text forms: device addresses as key names, service GUIDs as
// text, and the full GUID of a short service class UUID.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store_values.h"
#include "windows.h"

namespace btstore {

// "%02x:%02x:%02x:%02x:%02x:%02x", lower case, the bytes in stored order.
std::string AddressText(const BdAddr& address);
// A device key name back to an address: six hex fields of one byte each,
// separated by ':'; anything else is no address.
std::optional<BdAddr> ParseAddressText(std::string_view text);

// "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", upper case.
std::string GuidToText(const GUID& guid);
// Parses GUID text into `guid`; text of the wrong shape leaves it unchanged
// (and returns false).  Digits of either case; a NUL ends the parse early.
bool TextToGuid(std::string_view text, GUID& guid);

// The Bluetooth base UUID with Data1 = `shortUuid`.
GUID ServiceGuid(uint32_t shortUuid);

}  // namespace btstore
