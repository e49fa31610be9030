// The adapter: driver entry, initialise and its failures, halt, the
// information requests, transfer data, and the Windows 98/ME paths.
#include <cstring>

#include "test_fixture.h"

namespace nemora::testing {
namespace {

using suite::ndis::MiniportHost;

TEST(DriverEntryTest, RegistersTheEightHandlersAndBindsTheStack) {
  kestrin_emu::Emulator stack;
  MiniportHost host;
  ASSERT_EQ(host.StartDriver(DriverEntry), STATUS_SUCCESS);
  const auto& c = host.Characteristics();
  EXPECT_EQ(c.MajorNdisVersion, 5);
  EXPECT_EQ(c.MinorNdisVersion, 0);
  EXPECT_TRUE(c.CheckForHangHandler && c.HaltHandler && c.InitializeHandler && c.QueryInformationHandler &&
              c.ResetHandler && c.SendHandler && c.SetInformationHandler && c.TransferDataHandler);
  EXPECT_FALSE(c.ISRHandler || c.HandleInterruptHandler || c.ReturnPacketHandler || c.SendPacketsHandler ||
               c.ReconfigureHandler);
  EXPECT_TRUE(KestrinFound);
  EXPECT_FALSE(IsWin98Flag);
}

TEST(DriverEntryTest, LoadsAsAModuleByItsWindowsName) {
  kestrin_emu::Emulator stack;
  stack.SetMaxConnections(2);
  MiniportHost host;
  ASSERT_EQ(host.LoadDriver("Nemora.sys"), STATUS_SUCCESS);
  ASSERT_EQ(host.Initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(stack.Ports().size(), 2u);
  // The handlers are the module's own, not the copy linked into this test.
  EXPECT_NE(reinterpret_cast<void*>(host.Characteristics().SendHandler), reinterpret_cast<void*>(&NemoraSend));
  host.Halt();
  EXPECT_TRUE(stack.Ports().empty());
}

TEST(DriverEntryTest, WithoutTheStackEntrySucceedsButInitialiseFails) {
  MiniportHost host;
  ASSERT_EQ(host.StartDriver(DriverEntry), STATUS_SUCCESS);
  EXPECT_FALSE(KestrinFound);
  EXPECT_EQ(host.Initialize(), NDIS_STATUS_FAILURE);
  EXPECT_EQ(suite::ndis::OutstandingAllocations(), 0u);
}

class InitializeTest : public ::testing::Test {
 protected:
  kestrin_emu::Emulator stack;
  MiniportHost host;
  void SetUp() override { ASSERT_EQ(host.StartDriver(DriverEntry), STATUS_SUCCESS); }
};

TEST_F(InitializeTest, RefusesMediaOtherThan8023) {
  EXPECT_EQ(host.Initialize({NdisMediumWan, NdisMedium802_5}), NDIS_STATUS_UNSUPPORTED_MEDIA);
  UINT selected = 9;
  EXPECT_EQ(host.Initialize({NdisMediumWan, NdisMedium802_3}, &selected), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(selected, 1u);
}

TEST_F(InitializeTest, ConfigurationFailureIsLogged) {
  host.FailConfigurationOpen(true);
  EXPECT_EQ(host.Initialize(), NDIS_STATUS_FAILURE);
  ASSERT_EQ(host.ErrorLog().size(), 1u);
  EXPECT_EQ(host.ErrorLog()[0].code, NDIS_ERROR_CODE_OUT_OF_RESOURCES);
  EXPECT_EQ(host.ErrorLog()[0].values, (std::vector<ULONG>{0, 1, 0}));
}

TEST_F(InitializeTest, EachAllocationFailureIsLoggedAndLeavesNothing) {
  for (int nth = 1; nth <= 3; ++nth) {
    suite::ndis::FailAllocation(nth);
    EXPECT_EQ(host.Initialize(), NDIS_STATUS_FAILURE) << nth;
    EXPECT_EQ(suite::ndis::OutstandingAllocations(), 0u) << nth;
    EXPECT_FALSE(host.ConfigurationOpen());
    ASSERT_EQ(host.ErrorLog().size(), static_cast<size_t>(nth));
    EXPECT_EQ(host.ErrorLog().back().values, (std::vector<ULONG>{0, 1, 1}));
  }
  suite::ndis::FailAllocation(0);
}

TEST_F(InitializeTest, DeviceStatusRegistrationFailureIsResources) {
  stack.FailRequest(kestrin::kRegisterDeviceStatus);
  EXPECT_EQ(host.Initialize(), NDIS_STATUS_RESOURCES);
  EXPECT_EQ(suite::ndis::OutstandingAllocations(), 0u);
  EXPECT_EQ(host.ArmedTimers(), 0u);
}

TEST_F(InitializeTest, SuccessSetsAttributesMacAndTheTimerAndHaltUndoesAll) {
  stack.SetLocalAddress({0x00, 0x0D, 0x0E, 0x0F, 0x10, 0x11});
  stack.SetMaxConnections(3);
  ASSERT_EQ(host.Initialize(), NDIS_STATUS_SUCCESS);
  const auto attributes = host.GetAttributes();
  EXPECT_TRUE(attributes.set);
  EXPECT_EQ(attributes.checkForHangSeconds, 0u);
  EXPECT_EQ(attributes.flags, 0u);
  EXPECT_EQ(attributes.interfaceType, NdisInterfaceInternal);
  std::vector<uint8_t> mac;
  EXPECT_EQ(host.Query(OID_802_3_CURRENT_ADDRESS, mac, 6), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(mac, (Bytes{0x00, 0x0D, 0x0E, 0x0F, 0x10, 0x11}));
  EXPECT_EQ(host.ArmedTimers(), 1u);
  suite::clock::AdvanceBy(1000);
  EXPECT_EQ(static_cast<NemoraAdapter*>(host.AdapterContext())->tickCount, 100u);
  BOOLEAN addressing = TRUE;
  EXPECT_EQ(host.Reset(&addressing), NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(addressing);
  EXPECT_FALSE(host.CheckForHang());

  host.Halt();
  EXPECT_EQ(host.ArmedTimers(), 0u);
  EXPECT_EQ(suite::ndis::OutstandingAllocations(), 0u);
  EXPECT_TRUE(stack.Ports().empty());
  EXPECT_FALSE(stack.DeviceStatusRegistered());
  EXPECT_EQ(NemoraGlobals.current, nullptr);
}

TEST_F(InitializeTest, FailedLocalDeviceReadLeavesTheDefaultMac) {
  stack.FailRequest(kestrin::kReadLocalDevice, 5);
  ASSERT_EQ(host.Initialize(), NDIS_STATUS_SUCCESS);
  std::vector<uint8_t> mac;
  host.Query(OID_802_3_PERMANENT_ADDRESS, mac, 6);
  EXPECT_EQ(mac, (Bytes{0x00, 0x80, 0xBD, 0x08, 0x08, 0x08}));
}

class OidTest : public DriverTest {
 protected:
  void SetUp() override { Start(1); }
  static Bytes U32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
};

TEST_F(OidTest, SupportedListIs52OidsIn208Bytes) {
  std::vector<uint8_t> list;
  ULONG written = 0;
  ASSERT_EQ(host.Query(OID_GEN_SUPPORTED_LIST, list, 400, &written), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(written, 208u);
  std::vector<uint32_t> oids(52);
  std::memcpy(oids.data(), list.data(), 208);
  EXPECT_EQ(oids.front(), OID_GEN_SUPPORTED_LIST);
  EXPECT_EQ(oids[21], OID_GEN_SUPPORTED_GUIDS);
  EXPECT_EQ(oids[22], OID_GEN_XMIT_OK);
  EXPECT_EQ(oids[48], OID_PNP_ENABLE_WAKE_UP);
  EXPECT_EQ(oids.back(), 0xFF000018u);
  ULONG needed = 0;
  EXPECT_EQ(host.Query(OID_GEN_SUPPORTED_LIST, list, 207, &written, &needed), NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(needed, 208u);
  EXPECT_EQ(written, 0u);
}

TEST_F(OidTest, QueryAnswers) {
  const uint8_t* mac = static_cast<NemoraAdapter*>(host.AdapterContext())->currentMac;
  struct Case {
    NDIS_OID oid;
    Bytes answer;
  } cases[] = {
      {OID_GEN_HARDWARE_STATUS, U32(NdisHardwareStatusReady)},
      {OID_GEN_MEDIA_SUPPORTED, U32(NdisMedium802_3)},
      {OID_GEN_MEDIA_IN_USE, U32(NdisMedium802_3)},
      {OID_GEN_MAXIMUM_LOOKAHEAD, U32(1500)},
      {OID_GEN_MAXIMUM_FRAME_SIZE, U32(1500)},
      {OID_GEN_CURRENT_LOOKAHEAD, U32(1500)},
      {OID_GEN_LINK_SPEED, U32(100000)},
      {OID_GEN_TRANSMIT_BUFFER_SPACE, U32(1514)},
      {OID_GEN_MAXIMUM_TOTAL_SIZE, U32(1514)},
      {OID_GEN_VENDOR_ID, Bytes{mac[0], mac[1], mac[2], 0}},
      {OID_GEN_VENDOR_DESCRIPTION, Bytes(kVendorDescription, kVendorDescription + 21)},
      {OID_GEN_DRIVER_VERSION, Bytes{1, 0}},
      {OID_GEN_MAC_OPTIONS, U32(0xF)},
      {OID_GEN_MEDIA_CONNECT_STATUS, U32(NdisMediaStateConnected)},
      {OID_GEN_MAXIMUM_SEND_PACKETS, U32(1)},
      {OID_GEN_XMIT_OK, U32(0)},
      {OID_GEN_RCV_CRC_ERROR, U32(0)},
      {OID_802_3_XMIT_LATE_COLLISIONS, U32(0)},
      {OID_802_3_MAXIMUM_LIST_SIZE, U32(32)},
      {OID_PNP_CAPABILITIES, Bytes(16, 0)},
      {OID_PNP_QUERY_POWER, Bytes{}},
      {0xFF000016, Bytes{}},
      {0xFF000017, Bytes{}},
      {0xFF000018, Bytes{}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer;
    ULONG written = 99;
    EXPECT_EQ(host.Query(c.oid, buffer, 64, &written), NDIS_STATUS_SUCCESS) << std::hex << c.oid;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + written), c.answer) << std::hex << c.oid;
  }
  for (NDIS_OID oid : {OID_GEN_CURRENT_PACKET_FILTER, OID_GEN_PROTOCOL_OPTIONS, OID_GEN_SUPPORTED_GUIDS,
                       OID_802_3_MULTICAST_LIST, OID_PNP_SET_POWER, OID_PNP_ENABLE_WAKE_UP, 0x12345678u}) {
    std::vector<uint8_t> buffer;
    EXPECT_EQ(host.Query(oid, buffer, 64), NDIS_STATUS_NOT_SUPPORTED) << std::hex << oid;
  }
}

TEST_F(OidTest, VendorDescriptionInTwentyBytesIsTooShort) {
  std::vector<uint8_t> buffer;
  ULONG written = 0, needed = 0;
  EXPECT_EQ(host.Query(OID_GEN_VENDOR_DESCRIPTION, buffer, 20, &written, &needed), NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(needed, 21u);
}

TEST_F(OidTest, SetRules) {
  struct Case {
    NDIS_OID oid;
    Bytes data;
    NDIS_STATUS status;
    ULONG read;
  } cases[] = {
      {OID_GEN_CURRENT_PACKET_FILTER, U32(0x0B), NDIS_STATUS_SUCCESS, 4},
      {OID_GEN_CURRENT_PACKET_FILTER, U32(0x04), NDIS_STATUS_NOT_SUPPORTED, 4},
      {OID_GEN_CURRENT_PACKET_FILTER, U32(0x8000), NDIS_STATUS_NOT_SUPPORTED, 4},
      {OID_GEN_CURRENT_PACKET_FILTER, Bytes{1, 0}, NDIS_STATUS_INVALID_DATA, 0},
      {OID_GEN_CURRENT_LOOKAHEAD, U32(256), NDIS_STATUS_SUCCESS, 4},
      {OID_802_3_MULTICAST_LIST, Bytes(12, 1), NDIS_STATUS_SUCCESS, 12},
      {OID_802_3_MULTICAST_LIST, Bytes(7, 1), NDIS_STATUS_INVALID_DATA, 0},
      {OID_PNP_SET_POWER, U32(NdisDeviceStateD0), NDIS_STATUS_SUCCESS, 4},
      {OID_PNP_ADD_WAKE_UP_PATTERN, Bytes(8, 0), NDIS_STATUS_NOT_SUPPORTED, 0},
      {OID_PNP_ENABLE_WAKE_UP, U32(0), NDIS_STATUS_NOT_SUPPORTED, 0},
      {OID_GEN_LINK_SPEED, U32(0), NDIS_STATUS_INVALID_OID, 0},
  };
  for (const auto& c : cases) {
    ULONG read = 99;
    EXPECT_EQ(host.Set(c.oid, c.data, &read), c.status) << std::hex << c.oid;
    EXPECT_EQ(read, c.read) << std::hex << c.oid;
  }
  EXPECT_FALSE(traces.Contains("PPPPowerDownProcessing..."));
  host.Set(OID_PNP_SET_POWER, U32(NdisDeviceStateD3));
  EXPECT_TRUE(traces.Contains("PPPPowerDownProcessing..."));
}

TEST_F(OidTest, TransferDataCopiesIntoTheBufferChain) {
  const Bytes source{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t a[3] = {}, b[10] = {};
  NDIS_BUFFER second{nullptr, b, sizeof b};
  NDIS_BUFFER first{&second, a, sizeof a};
  NDIS_PACKET packet{};
  packet.Private.Head = &first;
  packet.Private.Tail = &second;
  UINT copied = 0;
  EXPECT_EQ(NemoraTransferData(&packet, &copied, host.AdapterContext(), const_cast<uint8_t*>(source.data()), 2, 6),
            NDIS_STATUS_SUCCESS);
  EXPECT_EQ(copied, 6u);
  EXPECT_EQ(Bytes(a, a + 3), (Bytes{3, 4, 5}));
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{6, 7, 8, 0}));
  EXPECT_TRUE(packet.Private.ValidCounts);
  EXPECT_EQ(packet.Private.TotalLength, 13u);
  EXPECT_EQ(NemoraTransferData(&packet, &copied, host.AdapterContext(), nullptr, 0, 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(copied, 0u);
}

class Win98Test : public DriverTest {
 protected:
  void SetUp() override {
    suite::ndis::SetWdmAvailable(false);
    Start(1);
  }
  void TearDown() override {
    DriverTest::TearDown();
    suite::ndis::SetWdmAvailable(true);
  }
};

TEST_F(Win98Test, RunsOverTheVirtualDeviceAndWritesIpFramesFromAWorkItem) {
  EXPECT_TRUE(IsWin98Flag);
  const uint16_t port = PortAt(0);
  OpenLcp(port);
  SendCp(port, kProtoIpcp, CP_CONFIG_REQUEST, 1, Ip(IPCP_OPT_IP_ADDRESS, {10, 9, 8, 7}), 0);
  SendCp(port, kProtoIpcp, CP_CONFIG_ACK, Block(0).ipcp->lastRequest[3], {}, 0);
  ASSERT_EQ(Block(0).ipcp->state, IPCP_OPEN);
  Read(port);
  Bytes frame(14 + 28, 0);
  frame[12] = 0x08;
  frame[14] = 0x45;
  frame[17] = 28;
  frame[23] = kIpProtoUdp;
  frame[30] = 10, frame[31] = 9, frame[32] = 8, frame[33] = 7;
  stack.SetWriteRoom(port, 0);  // the work item meets a full port
  host.Send(frame);
  suite::clock::RunUntilIdle();
  EXPECT_EQ(host.PendingWorkItems(), 0);
  EXPECT_EQ(static_cast<NemoraAdapter*>(host.AdapterContext())->writeWorkItem, nullptr);
  EXPECT_TRUE(Read(port).empty());
  stack.GiveTransmitRoom(port);
  Tick();
  auto out = Read(port);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].protocol, kProtoIp);
  EXPECT_EQ(out[0].data.size(), 28u);
}

}  // namespace
}  // namespace nemora::testing
