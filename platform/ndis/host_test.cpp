// The in-memory wrapper around a miniport of the test's own: timers on the
// virtual clock, serialized handlers with sends deferred behind a running
// one, work items outside that context, and requests to another driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "suite/clock.h"
#include "suite/ndis_host.h"

namespace {

using suite::ndis::MiniportHost;

struct Toy {
  NDIS_HANDLE handle = nullptr;
  NDIS_MINIPORT_TIMER timer{};
  std::vector<uint64_t> fired;
  std::vector<std::vector<uint8_t>> sent;
  int depth = 0, maxDepth = 0;
  MiniportHost* host = nullptr;
};
Toy g_toy;

void OnTimer(PVOID, PVOID context, PVOID, PVOID) {
  static_cast<Toy*>(context)->fired.push_back(suite::clock::Now());
  if (g_toy.fired.size() < 3) NdisMSetTimer(&g_toy.timer, 10);
}

NDIS_STATUS Initialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE handle, NDIS_HANDLE) {
  *selected = 0;
  g_toy.handle = handle;
  NdisMSetAttributesEx(handle, &g_toy, 0, 0, NdisInterfaceInternal);
  NdisMInitializeTimer(&g_toy.timer, handle, OnTimer, &g_toy);
  return NDIS_STATUS_SUCCESS;
}
void Halt(NDIS_HANDLE) {}
NDIS_STATUS Query(NDIS_HANDLE, NDIS_OID, PVOID, ULONG, PULONG, PULONG) { return NDIS_STATUS_SUCCESS; }
NDIS_STATUS Set(NDIS_HANDLE, NDIS_OID, PVOID, ULONG, PULONG, PULONG) { return NDIS_STATUS_SUCCESS; }
NDIS_STATUS Reset(PBOOLEAN, NDIS_HANDLE) { return NDIS_STATUS_SUCCESS; }
NDIS_STATUS Transfer(PNDIS_PACKET, PUINT, NDIS_HANDLE, NDIS_HANDLE, UINT, UINT) { return NDIS_STATUS_SUCCESS; }

// Flattens the packet; the first frame is echoed back as an indication,
// which the protocol answers with a send of its own.
NDIS_STATUS Send(NDIS_HANDLE, PNDIS_PACKET packet, UINT) {
  g_toy.maxDepth = std::max(g_toy.maxDepth, ++g_toy.depth);
  UINT physical, count, total;
  PNDIS_BUFFER buffer;
  NdisQueryPacket(packet, &physical, &count, &buffer, &total);
  std::vector<uint8_t> bytes;
  for (; buffer; NdisGetNextBuffer(buffer, &buffer)) {
    PVOID va;
    UINT n;
    NdisQueryBuffer(buffer, &va, &n);
    bytes.insert(bytes.end(), static_cast<uint8_t*>(va), static_cast<uint8_t*>(va) + n);
  }
  EXPECT_EQ(bytes.size(), total);
  g_toy.sent.push_back(bytes);
  if (g_toy.sent.size() == 1) {
    uint8_t header[14] = {};
    NdisMEthIndicateReceive(g_toy.handle, bytes.data(), header, 14, bytes.data(), total, total);
    NdisMEthIndicateReceiveComplete(g_toy.handle);
  }
  --g_toy.depth;
  return NDIS_STATUS_SUCCESS;
}

NTSTATUS ToyEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path) {
  NDIS_HANDLE wrapper;
  NdisInitializeWrapper(&wrapper, driver, path, nullptr);
  NDIS_MINIPORT_CHARACTERISTICS c{};
  c.MajorNdisVersion = 5;
  c.HaltHandler = Halt;
  c.InitializeHandler = Initialize;
  c.QueryInformationHandler = Query;
  c.ResetHandler = Reset;
  c.SendHandler = Send;
  c.SetInformationHandler = Set;
  c.TransferDataHandler = Transfer;
  return NdisMRegisterMiniport(wrapper, &c, sizeof c);
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_toy = Toy{};
    ASSERT_EQ(host.StartDriver(ToyEntry), STATUS_SUCCESS);
    ASSERT_EQ(host.Initialize(), NDIS_STATUS_SUCCESS);
  }
  MiniportHost host;
};

TEST_F(HostTest, TimersFireOnTheVirtualClockAndCancel) {
  const uint64_t start = suite::clock::Now();
  NdisMSetTimer(&g_toy.timer, 25);
  suite::clock::AdvanceBy(100);
  ASSERT_EQ(g_toy.fired.size(), 3u);
  EXPECT_EQ(g_toy.fired[0] - start, 25u);
  EXPECT_EQ(g_toy.fired[2] - start, 45u);
  EXPECT_EQ(host.ArmedTimers(), 0u);
  NdisMSetTimer(&g_toy.timer, 10);
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(&g_toy.timer, &cancelled);
  EXPECT_TRUE(cancelled);
  suite::clock::AdvanceBy(50);
  EXPECT_EQ(g_toy.fired.size(), 3u);
  NdisMCancelTimer(&g_toy.timer, &cancelled);
  EXPECT_FALSE(cancelled);
}

TEST_F(HostTest, ASendFromInsideAnIndicationWaitsForTheHandlerToReturn) {
  host.OnReceive([&](const suite::ndis::IndicatedFrame& frame) {
    EXPECT_EQ(host.Send(std::vector<uint8_t>{9, 9}), NDIS_STATUS_PENDING);
    EXPECT_EQ(frame.packetSize, 3u);
  });
  EXPECT_EQ(host.Send(std::vector<uint8_t>{1, 2, 3}, {1, 2}), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(g_toy.sent.size(), 2u);
  EXPECT_EQ(g_toy.sent[0], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(g_toy.sent[1], (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(g_toy.maxDepth, 1);  // never re-entered
  EXPECT_EQ(host.ReceiveCompletes(), 1);
}

TEST_F(HostTest, AHostThatDoesNotKeepFramesStillHearsThem) {
  int heard = 0;
  host.OnReceive([&](const suite::ndis::IndicatedFrame&) { ++heard; });
  host.KeepFrames(false);
  host.Send(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(host.Frames().empty());
}

TEST_F(HostTest, WorkItemsRunOutsideTheSerializedContext) {
  static bool ranInside = true;
  static int result = 0;
  WORK_QUEUE_ITEM item;
  ExInitializeWorkItem(
      &item,
      [](PVOID p) {
        // The test thread holds the serialized context meanwhile.
        ranInside = false;
        *static_cast<int*>(p) = 42;
      },
      &result);
  int* value = &result;
  host.Serialized([&] {
    ExQueueWorkItem(&item, CriticalWorkQueue);
    Sleep(10);  // the work item runs while this handler holds the context
    EXPECT_EQ(*value, 42);
  });
  EXPECT_FALSE(ranInside);
  EXPECT_EQ(host.PendingWorkItems(), 0);
}

NTSTATUS EchoDispatch(PDEVICE_OBJECT device, PIRP irp) {
  auto* buffer = static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  const auto& s = IoGetCurrentIrpStackLocation(irp)->DeviceIoControl;
  EXPECT_EQ(suite::ndis::DeviceContext(device), &g_toy);
  // Answers the input reversed, in the same buffer.
  std::vector<uint8_t> in(buffer, buffer + s.InputBufferLength);
  for (size_t i = 0; i < in.size() && i < s.OutputBufferLength; ++i) buffer[i] = in[in.size() - 1 - i];
  irp->IoStatus.Status = s.IoControlCode == 1 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  irp->IoStatus.Information = std::min(in.size(), static_cast<size_t>(s.OutputBufferLength));
  const NTSTATUS status = irp->IoStatus.Status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

TEST(DeviceControl, RequestsShareOneSystemBufferAndCopyTheAnswerOut) {
  suite::ndis::DeviceRegistration device(u"\\Device\\Echo", EchoDispatch, &g_toy);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\Echo");
  PFILE_OBJECT file;
  PDEVICE_OBJECT object;
  ASSERT_EQ(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &object), STATUS_SUCCESS);
  uint8_t in[4] = {1, 2, 3, 4}, out[3] = {};
  IO_STATUS_BLOCK status{};
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  PIRP irp = IoBuildDeviceIoControlRequest(1, object, in, 4, out, 3, TRUE, &event, &status);
  EXPECT_EQ(IoCallDriver(object, irp), STATUS_SUCCESS);
  EXPECT_EQ(status.Information, 3u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{4, 3, 2}));
  EXPECT_EQ(event.Signaled, 1);
  uint8_t untouched[2] = {7, 7};
  irp = IoBuildDeviceIoControlRequest(2, object, in, 4, untouched, 2, TRUE, &event, &status);
  EXPECT_EQ(IoCallDriver(object, irp), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(untouched[0], 7);  // a failed request copies nothing out
  ObDereferenceObject(file);
  RtlInitUnicodeString(&name, u"\\Device\\Missing");
  EXPECT_EQ(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &object), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST(DeviceControl, WdmVersionAndVirtualDevices) {
  EXPECT_TRUE(IoIsWdmVersionAvailable(1, 0x10));
  suite::ndis::SetWdmAvailable(false);
  EXPECT_FALSE(IoIsWdmVersionAvailable(1, 0x10));
  EXPECT_TRUE(IoIsWdmVersionAvailable(1, 0));
  suite::ndis::SetWdmAvailable(true);
  EXPECT_EQ(Get_DDB(0, "Nothing "), nullptr);
  suite::ndis::VxdRegistration vxd(
      "Toy     ", [](PVOID, DWORD message, PDIOCPARAMETERS p) -> DWORD {
        *reinterpret_cast<DWORD*>(p->lpcbBytesReturned) = static_cast<DWORD>(p->dwIoControlCode);
        return message == W32_DEVICEIOCONTROL ? 0 : 1;
      },
      nullptr);
  PVMMDDB ddb = Get_DDB(0, "Toy     ");
  ASSERT_NE(ddb, nullptr);
  DWORD returned = 0;
  DIOCPARAMETERS params{};
  params.dwIoControlCode = 77;
  params.lpcbBytesReturned = reinterpret_cast<ULONG_PTR>(&returned);
  EXPECT_EQ(Directed_Sys_Control(ddb, W32_DEVICEIOCONTROL, &params), 0u);
  EXPECT_EQ(returned, 77u);
}

TEST(Pool, CountsBlocksAndFailsOnRequest) {
  const size_t before = suite::ndis::OutstandingAllocations();
  PVOID a = nullptr, b = nullptr;
  ASSERT_EQ(NdisAllocateMemoryWithTag(&a, 10, 1), NDIS_STATUS_SUCCESS);
  suite::ndis::FailAllocation(1);
  EXPECT_EQ(NdisAllocateMemoryWithTag(&b, 10, 1), NDIS_STATUS_FAILURE);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(suite::ndis::OutstandingAllocations(), before + 1);
  NdisFreeMemory(a, 10, 0);
  EXPECT_EQ(suite::ndis::OutstandingAllocations(), before);
}

}  // namespace
