// The in-memory NDIS wrapper: what NDIS and the bound protocol do around a
// miniport, for tests and hosts.  It loads a miniport driver, initialises
// and halts it, queries and sets OIDs, sends frames into the miniport's
// send handler, collects the frames and status it indicates, fires its
// timers on the suite clock and runs its work items, and calls every
// handler one at a time, as a serialized miniport expects.  A send that
// arrives while a handler runs (a protocol answering an indication) is
// queued and handed over when the handler returns, as NDIS does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ndis.h"

namespace suite::ndis {

// ---- The kernel environment ----------------------------------------------

// False makes IoIsWdmVersionAvailable(1, 0x10) fail: the driver runs its
// Windows 98/ME paths.  True by default.
void SetWdmAvailable(bool available);

// A device object other drivers can open by name ("\Device\Kestrin") and
// send internal device-control requests to.  Removed when destroyed.
class DeviceRegistration {
 public:
  DeviceRegistration(std::u16string name, PDRIVER_DISPATCH dispatch, void* context);
  ~DeviceRegistration();
  DeviceRegistration(const DeviceRegistration&) = delete;
  DeviceRegistration& operator=(const DeviceRegistration&) = delete;

 private:
  std::u16string name_;
};
// The context a device was registered with.
void* DeviceContext(PDEVICE_OBJECT device);

// A Windows 98/ME virtual device (its 8-character name, blank-padded).
class VxdRegistration {
 public:
  VxdRegistration(std::string name, PVXD_CONTROL_PROC control, void* context);
  ~VxdRegistration();
  VxdRegistration(const VxdRegistration&) = delete;
  VxdRegistration& operator=(const VxdRegistration&) = delete;

 private:
  std::string name_;
};

// Pool accounting: blocks allocated and not freed.
size_t OutstandingAllocations();
// Makes the nth allocation from now fail (1 = the next one); 0 disarms.
void FailAllocation(int nth);

// ---- The miniport host -----------------------------------------------------

struct ErrorLogEntry {
  ULONG code;
  std::vector<ULONG> values;
};

struct IndicatedFrame {
  std::vector<uint8_t> header;     // the Ethernet header
  std::vector<uint8_t> lookahead;  // what the lookahead held
  UINT packetSize = 0;
  // Header and body as one frame.
  std::vector<uint8_t> Bytes() const;
};

using DriverEntryRoutine = NTSTATUS (*)(PDRIVER_OBJECT, PUNICODE_STRING);

struct HostState;

class MiniportHost {
 public:
  MiniportHost();
  // Halts an initialised miniport, stops the timer thread, waits for work
  // items and unloads a loaded module.
  ~MiniportHost();
  MiniportHost(const MiniportHost&) = delete;
  MiniportHost& operator=(const MiniportHost&) = delete;

  // Loads a driver module ("Nemora.sys") and calls its DriverEntry.
  NTSTATUS LoadDriver(const char* moduleName);
  // Calls a driver entry point linked into the caller.
  NTSTATUS StartDriver(DriverEntryRoutine entry);
  bool MiniportRegistered() const;
  const NDIS_MINIPORT_CHARACTERISTICS& Characteristics() const;
  bool WrapperTerminated() const;

  // Configuration the miniport reads (integer keywords), and a failure of
  // the configuration open.
  void SetConfiguration(const std::u16string& keyword, ULONG value);
  void FailConfigurationOpen(bool fail);
  bool ConfigurationOpen() const;

  NDIS_STATUS Initialize(std::vector<NDIS_MEDIUM> media = {NdisMedium802_3}, UINT* selectedIndex = nullptr);
  void Halt();
  bool Initialized() const;
  NDIS_HANDLE AdapterContext() const;

  // What NdisMSetAttributesEx was told.
  struct Attributes {
    bool set = false;
    UINT checkForHangSeconds = 0;
    ULONG flags = 0;
    NDIS_INTERFACE_TYPE interfaceType = NdisInterfaceIsa;
  };
  Attributes GetAttributes() const;

  // Information requests: `buffer` is resized to `length` first.
  NDIS_STATUS Query(NDIS_OID oid, std::vector<uint8_t>& buffer, ULONG length, ULONG* written = nullptr,
                    ULONG* needed = nullptr);
  NDIS_STATUS Set(NDIS_OID oid, std::span<const uint8_t> data, ULONG* read = nullptr, ULONG* needed = nullptr);
  NDIS_STATUS Reset(BOOLEAN* addressingReset);
  BOOLEAN CheckForHang();

  // Sends one frame, split into buffers at the given offsets.  Returns the
  // miniport's status, or NDIS_STATUS_PENDING when the send was queued
  // behind a running handler.
  NDIS_STATUS Send(std::span<const uint8_t> frame, std::vector<size_t> splitAt = {});

  // Runs `work` in the miniport's serialized context (as a handler would).
  void Serialized(const std::function<void()>& work);

  // The protocol side: frames indicated so far (TakeFrames empties the
  // list), receive completions, status indications.
  std::vector<IndicatedFrame> Frames() const;
  std::vector<IndicatedFrame> TakeFrames();
  int ReceiveCompletes() const;
  std::vector<NDIS_STATUS> Statuses() const;
  int StatusCompletes() const;
  // Called for every indicated frame, inside the indication.
  void OnReceive(std::function<void(const IndicatedFrame&)> listener);
  // Whether Frames() keeps what is indicated (on by default); a host that
  // runs for days and takes every frame through OnReceive turns it off.
  void KeepFrames(bool keep);
  std::vector<ErrorLogEntry> ErrorLog() const;

  // Timers armed now.
  size_t ArmedTimers() const;
  // Work items queued and not yet finished.
  int PendingWorkItems() const;

 private:
  std::shared_ptr<HostState> state_;
};

}  // namespace suite::ndis
