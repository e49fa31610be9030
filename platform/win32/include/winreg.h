// The registry: keys and typed values in a hive shared by every process of
// the suite, with the Windows result codes.
//
// The hive is an SQLite file named by $SUITE_HIVE, by default
// $XDG_DATA_HOME/bluetooth-suite/registry.db (~/.local/share when
// XDG_DATA_HOME is unset).  Key and value names compare without regard to
// case and keep the case they were created with.  Subkeys enumerate in
// name order, values in the order they were first set.  Every call is one
// transaction, so several processes may read and write the same hive.
#pragma once

#include "windef.h"
#include "winerror.h"

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

// Predefined keys, with their Windows values (sign-extended on 64-bit
// hosts, as Windows does).  HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE's
// "SOFTWARE\Classes".
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// Value types.  The hive stores any type number with its bytes as given;
// these are the ones the suite writes.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Access rights.  A key handle allows only what it was opened for;
// predefined keys allow everything.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000u
#endif
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

// RegCreateKeyExA options and dispositions.  Only non-volatile keys exist.
#define REG_OPTION_RESERVED 0x00000000u
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

extern "C" {

// Creates the key (and any missing keys on its path) or opens it when it
// exists; `disposition` tells which.  `keyClass` and `security` are
// accepted and not stored.
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                               LPDWORD disposition);
// Full access.  An empty or null subkey hands back `key` itself.
LSTATUS WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// ERROR_FILE_NOT_FOUND when the key does not exist; an empty or null
// subkey opens a new handle to `key`.
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Full access.  An empty or null subkey hands back `key` itself.
LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS WINAPI RegCloseKey(HKEY key);

// A null `data` with a size asks for the size only.  A buffer too small
// gives ERROR_MORE_DATA and the size needed.  A string value stored
// without its NUL gets one in the buffer when there is room for it; the
// size reported stays the stored one.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size);
// Stores `size` bytes as given: a REG_SZ written with strlen + 1 bytes
// keeps its NUL, one written with strlen bytes does not.
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD size);
LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);

// Deletes a key with its values; ERROR_ACCESS_DENIED while it has subkeys.
LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes the subkey with everything below it; a null subkey deletes what
// lies below `key` (values and subkeys) and keeps `key`.
LSTATUS WINAPI RegDeleteTreeA(HKEY key, LPCSTR subKey);

// By index, 0 upwards, until ERROR_NO_MORE_ITEMS.  `nameSize` is in
// characters: the buffer's size in, the name's length without its NUL out;
// a name that does not fit gives ERROR_MORE_DATA.  Keys have no class:
// `keyClass` receives an empty text.
LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                             LPSTR keyClass, LPDWORD classSize, PFILETIME lastWriteTime);
// As RegEnumKeyExA for the name; the data as RegQueryValueExA.  When only
// the data does not fit, the name, type and needed size are still set.
LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Counts and longest lengths (without NULs) of subkey names, value names
// and value data; the class is empty and there is no security descriptor.
LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);

}  // extern "C"

#define RegCreateKeyEx RegCreateKeyExA
#define RegCreateKey RegCreateKeyA
#define RegOpenKeyEx RegOpenKeyExA
#define RegOpenKey RegOpenKeyA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteKey RegDeleteKeyA
#define RegDeleteTree RegDeleteTreeA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA
#define RegQueryInfoKey RegQueryInfoKeyA
