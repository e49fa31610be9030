// Service discovery through CBtIf: the SDP exchange, the discovery cache
// behind ReadDiscoveryRecords, the flattened attribute values FindAttribute
// gives, and the ways a discovery fails.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk_test_support.h"
#include "sdp_record.h"

using namespace sdktest;
using btworld::Behavior;
using btworld::Step;
using btworld::World;
namespace sdp = btworld::sdp;

namespace {

class Discoverer : public CBtIf {
 public:
  void OnDiscoveryComplete() override { log.Add("discovery complete"); }
  CallLog log;
};

struct DiscoveryTest : ::testing::Test {
  void SetUp() override {
    peer = &World::Get().AddDevice(MakeRadio(7, {0x00, 0x01, 0x04}, "Peer PC"));
    peer->AddRecord(sdp::HidRecord(0x1011, 0x1013, "Peer HID"));
    peer->AddObjectPushServer("Inbox");
    std::memcpy(addr, peer->GetAddress().data(), 6);
  }
  // Runs a discovery to its end; returns whether the callback came.
  bool Discover(const GUID* filter, uint64_t limit = 120000) {
    if (!bt.StartDiscovery(addr, filter)) return false;
    return RunUntil([&] { return bt.log.Count("discovery complete") == 1; }, limit);
  }
  btworld::RemoteDevice* peer = nullptr;
  BD_ADDR addr{};
  Discoverer bt;
};

TEST_F(DiscoveryTest, UnfilteredDiscoveryCachesEveryRecordAndReadingFiltersByClass) {
  CSdpDiscoveryRec recs[10];
  EXPECT_EQ(bt.ReadDiscoveryRecords(addr, 10, recs, nullptr), 0);
  ASSERT_TRUE(Discover(nullptr));
  EXPECT_NE(bt.log.Threads()[0], GetCurrentThreadId());

  EXPECT_EQ(bt.ReadDiscoveryRecords(addr, 10, recs, nullptr), 2);
  EXPECT_EQ(bt.ReadDiscoveryRecords(addr, 1, recs, nullptr), 1);
  ASSERT_EQ(bt.ReadDiscoveryRecords(addr, 10, recs, &guid_SERVCLASS_HUMAN_INTERFACE), 1);
  EXPECT_STREQ(recs[0].m_service_name, "Peer HID");
  EXPECT_TRUE(recs[0].m_service_guid == guid_SERVCLASS_HUMAN_INTERFACE);
  ASSERT_EQ(bt.ReadDiscoveryRecords(addr, 10, recs, &CBtIf::guid_SERVCLASS_OBEX_OBJECT_PUSH), 1);
  EXPECT_STREQ(recs[0].m_service_name, "Inbox");
  UINT16 n = 0;
  EXPECT_EQ(bt.GetLastDiscoveryResult(addr, &n), DISCOVERY_RESULT_SUCCESS);
  EXPECT_EQ(n, 2);
}

TEST_F(DiscoveryTest, FilteredDiscoveryFetchesOnlyThatClass) {
  ASSERT_TRUE(Discover(&CBtIf::guid_SERVCLASS_OBEX_OBJECT_PUSH));
  CSdpDiscoveryRec recs[10];
  EXPECT_EQ(bt.ReadDiscoveryRecords(addr, 10, recs, nullptr), 1);
  EXPECT_EQ(bt.ReadDiscoveryRecords(addr, 10, recs, &guid_SERVCLASS_HUMAN_INTERFACE), 0);
}

TEST_F(DiscoveryTest, FlattenedValuesGiveThePsmsTheBooleansAndTheDescriptorString) {
  ASSERT_TRUE(Discover(nullptr));
  CSdpDiscoveryRec rec;
  ASSERT_EQ(bt.ReadDiscoveryRecords(addr, 1, &rec, &guid_SERVCLASS_HUMAN_INTERFACE), 1);
  SDP_DISC_ATTTR_VAL v;

  ASSERT_TRUE(rec.FindAttribute(ATTR_ID_PROTOCOL_DESC_LIST, &v));
  ASSERT_EQ(v.num_elem, 3);
  EXPECT_EQ(v.elem[0].type, UUID_DESC_TYPE);
  EXPECT_EQ(v.elem[0].val.u16, UUID_PROTOCOL_L2CAP);
  EXPECT_TRUE(v.elem[0].start_of_seq);
  EXPECT_EQ(v.elem[1].type, UINT_DESC_TYPE);
  EXPECT_EQ(v.elem[1].len, 2);
  EXPECT_EQ(v.elem[1].val.u16, 0x1011);
  EXPECT_FALSE(v.elem[1].start_of_seq);
  EXPECT_EQ(v.elem[2].val.u16, UUID_PROTOCOL_HIDP);
  EXPECT_TRUE(v.elem[2].start_of_seq);

  ASSERT_TRUE(rec.FindAttribute(0x000D, &v));
  EXPECT_EQ(v.elem[1].val.u16, 0x1013);

  ASSERT_TRUE(rec.FindAttribute(0x0204, &v));
  EXPECT_EQ(v.num_elem, 1);
  EXPECT_EQ(v.elem[0].type, BOOLEAN_DESC_TYPE);
  EXPECT_EQ(v.elem[0].val.u8, 1);

  ASSERT_TRUE(rec.FindAttribute(0x0202, &v));
  EXPECT_EQ(v.elem[0].len, 1);
  EXPECT_EQ(v.elem[0].val.u8, 0xC0);

  ASSERT_TRUE(rec.FindAttribute(0x0206, &v));
  ASSERT_EQ(v.num_elem, 2);
  EXPECT_EQ(v.elem[0].val.u8, 0x22);
  EXPECT_EQ(v.elem[1].type, TEXT_STR_DESC_TYPE);
  ASSERT_EQ(v.elem[1].len, 50);
  EXPECT_EQ(Hex(v.elem[1].val.array, 4), "05 01 09 02");

  UINT16 psm = 0;
  EXPECT_TRUE(rec.FindL2CapPsm(&psm));
  EXPECT_EQ(psm, 0x1011);
  EXPECT_FALSE(rec.FindAttribute(0x0300, &v));
}

TEST_F(DiscoveryTest, LongValuesAreCutAndSurplusElementsDropped) {
  sdp::Record r;
  r.Set(sdp::kAttrServiceClassIdList, sdp::Seq({sdp::Uuid16(0x1101)}));
  r.Set(sdp::kAttrProtocolDescriptorList, sdp::Seq({sdp::Seq({sdp::Uuid16(0x0100)})}));
  r.Set(sdp::kAttrServiceName, sdp::Text(std::string(300, 'x')));
  std::vector<sdp::Element> many;
  for (int i = 0; i < 30; ++i) many.push_back(sdp::Uint8(static_cast<uint8_t>(i)));
  r.Set(0x0300, sdp::Seq(many));
  peer->AddRecord(r);
  ASSERT_TRUE(Discover(&guid_SERVCLASS_SERIAL_PORT));
  CSdpDiscoveryRec rec;
  ASSERT_EQ(bt.ReadDiscoveryRecords(addr, 1, &rec, &guid_SERVCLASS_SERIAL_PORT), 1);
  SDP_DISC_ATTTR_VAL v;
  ASSERT_TRUE(rec.FindAttribute(0x0300, &v));
  EXPECT_EQ(v.num_elem, MAX_SEQ_ENTRIES);
  EXPECT_EQ(v.elem[19].val.u8, 19);
  ASSERT_TRUE(rec.FindAttribute(ATTR_ID_SERVICE_NAME, &v));
  EXPECT_EQ(v.elem[0].len, MAX_ATTR_LEN);
  EXPECT_EQ(std::strlen(rec.m_service_name), static_cast<size_t>(BT_MAX_SERVICE_NAME_LEN));
}

TEST_F(DiscoveryTest, ManyRecordsArriveOverSeveralContinuationResponses) {
  for (int i = 0; i < 12; ++i) peer->AddRecord(sdp::ObexFileTransferRecord(0x1101, 3, std::string(60, 'a' + i)));
  ASSERT_TRUE(Discover(nullptr));
  CSdpDiscoveryRec recs[20];
  EXPECT_EQ(bt.ReadDiscoveryRecords(addr, 20, recs, &CBtIf::guid_SERVCLASS_OBEX_FILE_TRANSFER), 12);
  EXPECT_EQ(recs[11].m_service_name, std::string(60, 'l'));
}

struct FailureCase {
  const char* name;
  Step step;
  Behavior behavior;
  DISCOVERY_RESULT result;
  uint64_t atLeastMs;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DiscoveryFailure : public DiscoveryTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DiscoveryFailure, CompletesOnceWithTheResultAndNoRecords) {
  const FailureCase& c = GetParam();
  peer->SetFault(c.step, c.behavior);
  const uint64_t start = suite::clock::Now();
  ASSERT_TRUE(Discover(nullptr));
  EXPECT_GE(suite::clock::Now() - start, c.atLeastMs);
  UINT16 n = 9;
  EXPECT_EQ(bt.GetLastDiscoveryResult(addr, &n), c.result);
  EXPECT_EQ(n, 0);
  CSdpDiscoveryRec rec;
  EXPECT_EQ(bt.ReadDiscoveryRecords(addr, 1, &rec, nullptr), 0);
  suite::clock::AdvanceBy(60000);
  EXPECT_EQ(bt.log.Count("discovery complete"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiscoveryFailure,
    ::testing::Values(FailureCase{"SdpSilent", Step::sdp, Behavior::silent, DISCOVERY_RESULT_TIMEOUT, 30000},
                      FailureCase{"SdpError", Step::sdp, Behavior::fail, DISCOVERY_RESULT_SEARCH_ERR, 0},
                      FailureCase{"PageSilent", Step::page, Behavior::silent, DISCOVERY_RESULT_CONNECT_ERR, 5120},
                      FailureCase{"PageRefused", Step::page, Behavior::fail, DISCOVERY_RESULT_CONNECT_REJ, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, AnUnknownDeviceFailsAfterThePageTimeOut) {
  BD_ADDR nobody = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(bt.StartDiscovery(nobody, nullptr));
  const uint64_t start = suite::clock::Now();
  ASSERT_TRUE(RunUntil([&] { return bt.log.Count("discovery complete") == 1; }));
  EXPECT_EQ(suite::clock::Now() - start, 5120u);
  EXPECT_EQ(bt.GetLastDiscoveryResult(nobody, nullptr), DISCOVERY_RESULT_CONNECT_ERR);
}

TEST_F(DiscoveryTest, LocalFaultsRefuseTheStartOrSilenceTheCompletion) {
  World::Get().SetLocalFault(Step::start_discovery, Behavior::fail);
  EXPECT_FALSE(bt.StartDiscovery(addr, nullptr));
  World::Get().SetLocalFault(Step::start_discovery, Behavior::silent);
  EXPECT_TRUE(bt.StartDiscovery(addr, nullptr));
  suite::clock::AdvanceBy(100000);
  EXPECT_EQ(bt.log.Count("discovery complete"), 0u);
}

}  // namespace
