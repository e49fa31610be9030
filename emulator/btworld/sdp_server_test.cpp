// The SDP server and client: searches, attribute ranges, answers split over
// continuation responses and reassembled, and error responses.
#include "sdp_server.h"

#include <gtest/gtest.h>

#include "sdp_client.h"

namespace btworld::sdp {
namespace {

struct SdpServerTest : ::testing::Test {
  void SetUp() override {
    hid = server.Add(HidRecord(0x1011, 0x1013, "HID"));
    push = server.Add(ObexObjectPushRecord(0x1021, 9));
  }
  // Runs a query to its end against the server, `mtu` bytes a response.
  SdpQuery::Outcome Run(SdpQuery& q, uint16_t mtu, int* responses = nullptr) {
    Bytes request = q.FirstRequest();
    int n = 0;
    for (;;) {
      ++n;
      const Bytes rsp = server.Handle(request, mtu);
      EXPECT_LE(rsp.size(), mtu);
      auto outcome = q.OnResponse(rsp);
      if (auto* more = std::get_if<SdpQuery::Continue>(&outcome)) {
        request = more->request;
        continue;
      }
      if (responses) *responses = n;
      return outcome;
    }
  }
  SdpServer server;
  uint32_t hid = 0, push = 0;
};

TEST_F(SdpServerTest, SearchAttributeFindsMatchingRecordsWithAllTheirAttributes) {
  SdpQuery q({BaseUuid(kUuidHid)});
  auto outcome = Run(q, 672);
  auto* done = std::get_if<SdpQuery::Done>(&outcome);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->records.size(), 1u);
  const Record& r = done->records[0];
  EXPECT_EQ(r.handle, hid);
  EXPECT_EQ(r.attributes, [&] {
    auto expected = server.Find(hid)->attributes;
    expected[kAttrRecordHandle] = Encode(Uint32(hid));
    return expected;
  }());
  SdpQuery both({BaseUuid(kUuidL2cap)});
  auto all = Run(both, 672);
  EXPECT_EQ(std::get<SdpQuery::Done>(all).records.size(), 2u);
  SdpQuery none({BaseUuid(0x1101)});
  auto empty = Run(none, 672);
  EXPECT_TRUE(std::get<SdpQuery::Done>(empty).records.empty());
}

TEST_F(SdpServerTest, ASmallMtuSplitsTheAnswerIntoContinuations) {
  SdpQuery q({BaseUuid(kUuidL2cap)});
  int responses = 0;
  auto outcome = Run(q, 48, &responses);
  auto* done = std::get_if<SdpQuery::Done>(&outcome);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->records.size(), 2u);
  EXPECT_GT(responses, 5);
  EXPECT_EQ(done->records[1].Name(), "OBEX Object Push");
}

TEST_F(SdpServerTest, ServiceSearchAndServiceAttributeRequests) {
  // Service search for OBEX: handle of the push record.
  Pdu search{kServiceSearchRequest, 7, {}};
  PutBytes(search.parameters, Encode(Seq({Uuid16(kUuidObex)})));
  PutBe16(search.parameters, 10);
  search.parameters.push_back(0);
  auto rsp = DecodePdu(server.Handle(EncodePdu(search), 672));
  ASSERT_TRUE(rsp);
  EXPECT_EQ(rsp->id, kServiceSearchResponse);
  EXPECT_EQ(rsp->transaction, 7);
  Bytes expected;
  PutBe16(expected, 1);
  PutBe16(expected, 1);
  PutBe32(expected, push);
  expected.push_back(0);
  EXPECT_EQ(rsp->parameters, expected);

  // Attributes 0x0100 and the range 0x0200-0x0205 of the HID record.
  Pdu attr{kServiceAttributeRequest, 8, {}};
  PutBe32(attr.parameters, hid);
  PutBe16(attr.parameters, 0xFFFF);
  PutBytes(attr.parameters, Encode(Seq({Uint16(0x0100), Uint32(0x02000205)})));
  attr.parameters.push_back(0);
  rsp = DecodePdu(server.Handle(EncodePdu(attr), 672));
  ASSERT_TRUE(rsp);
  ASSERT_EQ(rsp->id, kServiceAttributeResponse);
  const uint16_t count = GetBe16(rsp->parameters, 0);
  auto list = DecodeAll(ByteView(rsp->parameters).subspan(2, count));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->children.size(), 14u);  // seven identifier and value pairs
  EXPECT_EQ(list->children[0], Uint16(0x0100));
  EXPECT_EQ(list->children[2], Uint16(0x0200));
  EXPECT_EQ(list->children[13], Bool(true));
}

TEST_F(SdpServerTest, BadRequestsGetErrorResponses) {
  auto errorOf = [&](const Bytes& request) -> int {
    auto rsp = DecodePdu(server.Handle(request, 672));
    if (!rsp || rsp->id != kErrorResponse || rsp->parameters.size() != 2) return -1;
    return GetBe16(rsp->parameters, 0);
  };
  Pdu bad{kServiceSearchAttributeRequest, 1, FromHex("35 03 19 11 24 FF FF 35 05 0A 00 00 FF FF 02 99 99")};
  EXPECT_EQ(errorOf(EncodePdu(bad)), kErrInvalidContinuation);
  Pdu noPattern{kServiceSearchAttributeRequest, 1, FromHex("35 00 FF FF 35 05 0A 00 00 FF FF 00")};
  EXPECT_EQ(errorOf(EncodePdu(noPattern)), kErrInvalidSyntax);
  Pdu badHandle{kServiceAttributeRequest, 1, FromHex("00 00 00 99 FF FF 35 03 09 01 00 00")};
  EXPECT_EQ(errorOf(EncodePdu(badHandle)), kErrInvalidRecordHandle);
  EXPECT_EQ(errorOf(FromHex("06 00 01 00 10 35")), kErrInvalidPduSize);
  SdpQuery q({BaseUuid(kUuidHid)});
  q.FirstRequest();
  auto failed = q.OnResponse(SdpServer::Error(1, kErrInsufficientResources));
  ASSERT_TRUE(std::holds_alternative<SdpQuery::Failed>(failed));
  EXPECT_EQ(std::get<SdpQuery::Failed>(failed).error, kErrInsufficientResources);
}

}  // namespace
}  // namespace btworld::sdp
