// The store's operations over its records: pairing, connection names,
// looking up applications and creating a connection.
#pragma once

#include <cstddef>
#include <string>

#include "ConnectionRecord.h"
#include "DeviceRecord.h"

namespace btstore {

// Scans of Applications in CreateConnection look at this many subkeys.
inline constexpr int kTemplateScanLimit = 32;
// MakeUniqueConnectionName writes into a buffer of at least this size.
inline constexpr size_t kConnectionNameBuffer = btconfig::kTextSize;

// Whether the device key of `address` holds a link key.
bool IsDevicePaired(const BdAddr& address);

// False when a connection of this name exists, by the registry's own
// comparison of key names (case-insensitive, multi-byte aware); also false
// for a name that cannot be a key name (empty, too long, or with '\').
bool IsConnectionNameFree(const std::string& name);

// A connection to `address` for the application `appName` (exact), and for
// object push of `oppType`.
bool ConnectionExists(const BdAddr& address, const std::string& appName, uint32_t oppType);

// "<device> <app>", else "<device> <app>(1)", "(2)" ... whichever is free.
// With `utf8`, the device name is UTF-8 and converted to the ANSI code page
// (at most 247 bytes).  The name fits `kConnectionNameBuffer` with its NUL,
// never splits a character and never holds '\'.
std::string MakeUniqueConnectionName(const std::string& deviceName, const std::string& appName, bool utf8);
// The same into `out` (at least kConnectionNameBuffer bytes; false when it
// is smaller).
bool MakeUniqueConnectionName(const char* deviceName, const char* appName, char* out, size_t outSize, bool utf8);

// The "Name" of the first application whose UUID matches in its low 16
// bits; empty when none.
std::string FindAppNameByUuid(uint32_t uuid);

// Records a connection (see the copy rules in the .cpp); returns the result
// of creating its key.  A name that is taken (or could not be a key name)
// is replaced by a unique one made from the device and application names.
// `nameOut`, when given, receives the name written.
LONG CreateConnection(const std::string& connectionName, const std::string& appName, uint32_t uuid,
                      const BdAddr& address, const DevClass& devClass, const std::string& deviceName,
                      uint32_t defaultConnection, uint32_t oppType, uint32_t secure, std::string* nameOut = nullptr);

}  // namespace btstore
