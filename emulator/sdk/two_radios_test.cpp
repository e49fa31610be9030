// Two machines in one process, each with a local radio of its own: each
// radio is a remote device to the other (inquiry, SDP records, L2CAP
// channels with data and disconnects both ways), the SDK objects of a
// machine act for its radio, their callbacks run on threads of that
// machine, and the capture holds what both radios sent and received.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sdk_test_support.h"
#include "suite/machine.h"

using namespace sdktest;
using btworld::World;
namespace machine = suite::machine;

namespace {

// Each callback line carries the machine it ran on.
std::string On() { return " @" + machine::Current()->Name(); }

class Radio : public CBtIf {
 public:
  void OnDeviceResponded(BD_ADDR a, DEV_CLASS c, BD_NAME n, BOOL) override {
    log.Add("responded " + Hex(a, 6) + " " + Hex(c, 3) + " '" + reinterpret_cast<char*>(n) + "'" + On());
  }
  void OnInquiryComplete(BOOL ok, short count) override {
    log.Add("complete " + std::to_string(ok) + " " + std::to_string(count) + On());
  }
  void OnDiscoveryComplete() override { log.Add("discovery" + On()); }
  CallLog log;
};

class Channel : public CL2CapConn {
 public:
  void OnIncomingConnection() override {
    log.Add("incoming " + Hex(m_RemoteBdAddr, 6) + On());
    if (reject)
      Reject(0);
    else
      Accept(672);
  }
  void OnConnected() override { log.Add("connected" + On()); }
  void OnDataReceived(void* data, UINT16 length) override {
    log.Add("data " + Hex(static_cast<UINT8*>(data), length) + On());
  }
  void OnRemoteDisconnected(UINT16 reason) override { log.Add("disconnected " + std::to_string(reason) + On()); }
  bool Send(std::vector<UINT8> bytes) {
    UINT16 written = 0;
    return Write(bytes.data(), static_cast<UINT16>(bytes.size()), &written) && written == bytes.size();
  }
  bool reject = false;
  CallLog log;
};

// One PC: its machine, its radio and the SDK objects made on it.
struct Pc {
  Pc(const char* name, uint8_t last, const char* radioName)
      : machine(machine::Create(name)), radio(MakeRadio(last, {0x00, 0x01, 0x04}, radioName)) {
    std::memcpy(address, radio.address.data(), 6);
    World::Get().AddLocalRadio(machine, radio);
  }
  // Makes T on a thread of this machine.
  template <typename T>
  std::unique_ptr<T> Make() {
    machine::Scope on(machine);
    return std::make_unique<T>();
  }
  std::shared_ptr<machine::Machine> machine;
  btworld::Radio radio;
  BD_ADDR address{};
};

struct TwoRadios : ::testing::Test {
  Pc a{"A", 0xA1, "Desk A"};
  Pc b{"B", 0xB2, "Desk B"};

  // Registers `psm` on a PC and gives it a channel listening there.
  std::unique_ptr<CL2CapIf> Register(Pc& pc, UINT16 psm) {
    auto i = pc.Make<CL2CapIf>();
    EXPECT_TRUE(i->AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, psm));
    EXPECT_TRUE(i->Register());
    return i;
  }
};

TEST_F(TwoRadios, EachRadioFindsTheOtherAndReadsItsPublishedRecord) {
  auto service = b.Make<CSdpService>();
  ASSERT_EQ(service->AddServiceClassIdList(1, &guid_SERVCLASS_HUMAN_INTERFACE), SDP_OK);
  ASSERT_EQ(service->AddServiceName("Desk B keyboard"), SDP_OK);
  ASSERT_EQ(service->AddL2CapProtocolDescriptor(0x1011), SDP_OK);

  auto onA = a.Make<Radio>();
  BD_ADDR local;
  ASSERT_TRUE(onA->GetLocalDeviceInfo(local, nullptr, nullptr));
  EXPECT_EQ(Hex(local, 6), Hex(a.address, 6));
  ASSERT_TRUE(onA->StartInquiry());
  ASSERT_TRUE(RunUntil([&] { return onA->log.Count("complete") == 1; }));
  const auto lines = onA->log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "responded " + Hex(b.address, 6) + " 00 01 04 'Desk B' @A"),
            lines.end());
  for (auto& l : lines) EXPECT_EQ(l.find(Hex(a.address, 6)), std::string::npos) << "A found itself: " << l;

  ASSERT_TRUE(onA->StartDiscovery(b.address, &guid_SERVCLASS_HUMAN_INTERFACE));
  ASSERT_TRUE(RunUntil([&] { return onA->log.Count("discovery") == 1; }));
  EXPECT_EQ(onA->log.Lines().back(), "discovery @A");
  CSdpDiscoveryRec records[4];
  ASSERT_EQ(onA->ReadDiscoveryRecords(b.address, 4, records, &guid_SERVCLASS_HUMAN_INTERFACE), 1);
  EXPECT_STREQ(records[0].m_service_name, "Desk B keyboard");
  // The record is B's alone: A publishes nothing, and B's cache is its own.
  {
    machine::Scope onMachineA(a.machine);
    EXPECT_TRUE(World::Get().LocalRecords().empty());
  }
  auto onB = b.Make<Radio>();
  EXPECT_EQ(onB->ReadDiscoveryRecords(b.address, 4, records, nullptr), 0);

  // B finds A the same way; a radio that is not ready answers nobody.
  {
    machine::Scope onMachineA(a.machine);
    World::Get().SetLocalFault(btworld::Step::radio, btworld::Behavior::fail);
  }
  ASSERT_TRUE(onB->StartInquiry());
  ASSERT_TRUE(RunUntil([&] { return onB->log.Count("complete") == 1; }));
  EXPECT_EQ(onB->log.Count("responded " + Hex(a.address, 6)), 0u);
}

TEST_F(TwoRadios, AChannelCarriesPacketsInOrderBothWaysAndTheServersDisconnectReachesTheClient) {
  auto serverPsm = Register(b, 0x1013);
  auto server = b.Make<Channel>();
  ASSERT_TRUE(server->Listen(serverPsm.get()));
  auto clientPsm = Register(a, 0x1013);
  auto client = a.Make<Channel>();
  ASSERT_TRUE(client->Connect(clientPsm.get(), b.address, 672));
  ASSERT_TRUE(RunUntil([&] { return client->log.Count("connected") == 1 && server->log.Count("connected") == 1; }));

  ASSERT_TRUE(client->Send({0xA1, 0x01, 0x00, 0x00, 0x04}));
  ASSERT_TRUE(client->Send({0xA1, 0x01, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(server->Send({0xA2, 0x06}));
  ASSERT_TRUE(client->Send(std::vector<UINT8>(672, 0x5A)));
  EXPECT_FALSE(client->Send(std::vector<UINT8>(673, 0x5A)));  // beyond the server's MTU
  ASSERT_TRUE(RunUntil([&] { return server->log.Count("data") == 3 && client->log.Count("data") == 1; }));
  server->Disconnect();
  ASSERT_TRUE(RunUntil([&] { return client->log.Count("disconnected") == 1; }));
  suite::clock::AdvanceBy(5000);

  const std::string big = "data " + Hex(std::vector<UINT8>(672, 0x5A).data(), 672) + " @B";
  EXPECT_EQ(server->log.Lines(), (std::vector<std::string>{"incoming " + Hex(a.address, 6) + " @B", "connected @B",
                                                           "data A1 01 00 00 04 @B", "data A1 01 00 00 00 @B", big}));
  EXPECT_EQ(client->log.Lines(), (std::vector<std::string>{"connected @A", "data A2 06 @A", "disconnected 19 @A"}));
  EXPECT_EQ(Hex(client->m_RemoteBdAddr, 6), Hex(b.address, 6));
  EXPECT_EQ(client->m_dwRemoteMtu, 672);
  // Each machine sees the channel from its own side while it was open, and
  // neither keeps it once it is closed.
  machine::Scope onMachineB(b.machine);
  EXPECT_TRUE(World::Get().Channels().empty());
  EXPECT_EQ(World::Get().Listeners(0x1013), 0u);
}

TEST_F(TwoRadios, EachMachineSeesTheChannelFromItsSideAndTheClientsDisconnectReachesTheServer) {
  auto serverPsm = Register(b, 0x1011);
  auto server = b.Make<Channel>();
  ASSERT_TRUE(server->Listen(serverPsm.get()));
  auto clientPsm = Register(a, 0x1011);
  auto client = a.Make<Channel>();
  ASSERT_TRUE(client->Connect(clientPsm.get(), b.address, 672));
  ASSERT_TRUE(RunUntil([&] { return client->log.Count("connected") == 1 && server->log.Count("connected") == 1; }));
  for (auto* pc : {&a, &b}) {
    machine::Scope on(pc->machine);
    auto channels = World::Get().Channels();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_TRUE(channels[0].open);
    EXPECT_EQ(channels[0].localInitiated, pc == &a);
    EXPECT_EQ(channels[0].peer, (pc == &a ? b : a).radio.address);
  }
  client->Disconnect();
  ASSERT_TRUE(RunUntil([&] { return server->log.Count("disconnected") == 1; }));
  suite::clock::AdvanceBy(5000);
  EXPECT_EQ(server->log.Lines().back(), "disconnected 19 @B");
  EXPECT_EQ(client->log.Lines(), std::vector<std::string>{"connected @A"});
}

struct RefusalCase {
  const char* name;
  bool registered;
  bool listening;
  bool rejects;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public TwoRadios, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, TheClientHearsTheRefusalAndTheChannelIsGone) {
  const RefusalCase& c = GetParam();
  std::unique_ptr<CL2CapIf> serverPsm;
  if (c.registered) serverPsm = Register(b, 0x1013);
  auto server = b.Make<Channel>();
  server->reject = c.rejects;
  if (c.listening) {
    ASSERT_TRUE(server->Listen(serverPsm.get()));
  }
  auto clientPsm = Register(a, 0x1013);
  auto client = a.Make<Channel>();
  ASSERT_TRUE(client->Connect(clientPsm.get(), b.address, 672));
  ASSERT_TRUE(RunUntil([&] { return client->log.Count("disconnected") == 1; }));
  EXPECT_EQ(client->log.Lines(), std::vector<std::string>{"disconnected 66 @A"});
  EXPECT_EQ(server->log.Count("connected"), 0u);
  EXPECT_EQ(server->log.Count("incoming"), c.rejects ? 1u : 0u);
  machine::Scope onMachineB(b.machine);
  EXPECT_TRUE(World::Get().Channels().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, Refusal,
                         ::testing::Values(RefusalCase{"Unregistered", false, false, false},
                                           RefusalCase{"NobodyListening", true, false, false},
                                           RefusalCase{"Rejected", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The capture's ACL records: handle, whether received, payload.
struct AclRecord {
  uint16_t handle;
  bool received;
  btworld::Bytes frame;
};

std::vector<AclRecord> ReadAcl(const std::string& path) {
  std::vector<AclRecord> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  btworld::Bytes all;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) all.push_back(static_cast<uint8_t>(ch));
  std::fclose(f);
  for (size_t at = 16; at + 24 <= all.size();) {
    const uint32_t length = btworld::GetBe32(all, at);
    const uint32_t flags = btworld::GetBe32(all, at + 8);
    const size_t body = at + 24;
    if (body + length > all.size()) break;
    if (length > 5 && all[body] == 0x02)
      out.push_back({static_cast<uint16_t>((all[body + 1] | all[body + 2] << 8) & 0x0FFF), (flags & 1) != 0,
                     btworld::Bytes(all.begin() + static_cast<long>(body) + 5,
                                    all.begin() + static_cast<long>(body + length))});
    at = body + length;
  }
  return out;
}

TEST_F(TwoRadios, TheCaptureHoldsEachPacketAsSentByOneRadioAndReceivedByTheOther) {
  const std::string path = std::string(std::getenv("SUITE_TEST_DIR")) + "/two.btsnoop";
  ASSERT_TRUE(World::Get().StartCapture(path));
  auto serverPsm = Register(b, 0x1013);
  auto server = b.Make<Channel>();
  ASSERT_TRUE(server->Listen(serverPsm.get()));
  auto clientPsm = Register(a, 0x1013);
  auto client = a.Make<Channel>();
  ASSERT_TRUE(client->Connect(clientPsm.get(), b.address, 672));
  ASSERT_TRUE(RunUntil([&] { return server->log.Count("connected") == 1; }));
  ASSERT_TRUE(client->Send({0xA1, 0x02, 0x00, 0x05, 0xFB}));
  ASSERT_TRUE(RunUntil([&] { return server->log.Count("data") == 1; }));
  World::Get().StopCapture();

  std::vector<AclRecord> copies;
  for (auto& r : ReadAcl(path))
    if (r.frame.size() == 9 && btworld::ToHex(btworld::Bytes(r.frame.begin() + 4, r.frame.end())) == "A1 02 00 05 FB")
      copies.push_back(r);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0].handle, copies[1].handle);  // each radio's own name for the link
  EXPECT_NE(copies[0].received, copies[1].received);
  EXPECT_EQ(copies[0].frame, copies[1].frame);
}

}  // namespace
