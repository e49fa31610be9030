// Object push and file transfer through COppClient and CFtpClient against
// the world's OBEX servers: puts in several packets with progress, aborts
// in the middle, refusals, silence, and folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "obex.h"
#include "obex_server.h"
#include "sdk_test_support.h"

using namespace sdktest;
using btworld::Behavior;
using btworld::ObexServer;
using btworld::Step;
using btworld::World;

namespace {

// The bytes run 3, 10, 17 and so on, taking all 256 values before repeating, so a misplaced piece
// normally shows in a comparison. Binary mode matters because the second byte is 10, a line feed,
// which text mode could expand. SUITE_TEST_DIR must be set, since a null pointer cannot initialise
// the string.
std::string WriteFile(const std::string& name, size_t size) {
  const std::string path = std::string(std::getenv("SUITE_TEST_DIR")) + "/" + name;
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 3));
  return path;
}

std::u16string Wide(const std::string& s) { return btworld::obex::Utf8ToUtf16(s); }

std::string Narrow(const WCHAR* s) { return btworld::obex::Utf16ToUtf8(s ? std::u16string(s) : u""); }

// Logs each callback as a line with its result code, which allows exact comparison of sequences.
class Pusher : public COppClient {
 public:
  void OnProgress(OPP_RESULT_CODE r, BD_ADDR, WCHAR* name, LONG current, LONG total) override {
    log.Add("progress " + std::to_string(r) + " " + Narrow(name) + " " + std::to_string(current) + "/" +
            std::to_string(total));
    // Zero switches this off. The current line is already logged, and testing for equality calls
    // Abort at that one progress report and not at later ones.
    if (abortAfter && log.Count("progress") == abortAfter) Abort();
  }
  void OnPushResponse(OPP_RESULT_CODE r, BD_ADDR, WCHAR* name) override {
    log.Add("push " + std::to_string(r) + " " + Narrow(name));
  }
  void OnAbortResponse(OPP_RESULT_CODE r) override { log.Add("abort " + std::to_string(r)); }
  size_t abortAfter = 0;
  CallLog log;
};

// Gives each test a phone with an inbox and a folder server, plus the discovered record for each.
// The records carry the channel number that Push and OpenConnection need.
struct ObexTest : ::testing::Test {
  void SetUp() override {
    peer = &World::Get().AddDevice(MakeRadio(5, {0x10, 0x02, 0x0C}, "Phone"));
    inbox = &peer->AddObjectPushServer();
    folders = &peer->AddFileTransferServer();
    std::memcpy(addr, peer->GetAddress().data(), 6);
    ASSERT_TRUE(bt.StartDiscovery(addr, nullptr));
    // Discovery finishes later, so the first read is retried until it finds a record. The file
    // transfer record comes from the same discovery and can then be read once, without waiting.
    ASSERT_TRUE(RunUntil([&] { return bt.ReadDiscoveryRecords(addr, 1, &pushRec, &guid_SERVCLASS_OBEX_OBJECT_PUSH); }));
    ASSERT_EQ(bt.ReadDiscoveryRecords(addr, 1, &ftpRec, &guid_SERVCLASS_OBEX_FILE_TRANSFER), 1);
  }
  btworld::RemoteDevice* peer = nullptr;
  ObexServer* inbox = nullptr;
  ObexServer* folders = nullptr;
  BD_ADDR addr{};
  CBtIf bt;
  CSdpDiscoveryRec pushRec, ftpRec;
};

TEST_F(ObexTest, PushSendsTheFileInSeveralPacketsWithProgress) {
  const std::string path = WriteFile("photo.jpg", 5000);
  Pusher p;
  const std::u16string wide = Wide(path);
  ASSERT_EQ(p.Push(addr, wide.c_str(), pushRec), OPP_SUCCESS);
  // Refused because the first push still owns the session, even though no packet has been answered
  // yet.
  EXPECT_EQ(p.Push(addr, wide.c_str(), pushRec), OPP_BUSY);
  ASSERT_TRUE(RunUntil([&] { return p.log.Count("push") == 1; }));

  const auto lines = p.log.Lines();
  // 5000 / 672 is about 7.4, so at least 8 packets are needed. Each acknowledged packet gives a
  // progress line, and the push line makes 9.
  ASSERT_GE(lines.size(), 9u);  // 5000 bytes in packets of at most 672
  long last = 0;
  // The bound leaves out the last line, which is the push result and would not match the progress
  // format.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    long current = 0, total = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "progress 0 photo.jpg %ld/%ld", &current, &total), 2) << lines[i];
    // Progress must grow strictly, so a packet that is acknowledged twice or carries no data would
    // fail here.
    EXPECT_GT(current, last);
    EXPECT_EQ(total, 5000);
    last = current;
  }
  EXPECT_EQ(last, 5000);
  EXPECT_EQ(lines.back(), "push 0 photo.jpg");
  for (DWORD t : p.log.Threads()) EXPECT_NE(t, GetCurrentThreadId());

  auto objects = inbox->Objects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].name, "photo.jpg");
  EXPECT_EQ(objects[0].declaredLength, 5000u);
  std::ifstream in(path, std::ios::binary);
  const btworld::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(objects[0].body, file);
  auto requests = inbox->Requests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests.front(), btworld::obex::kConnect);
  // The final PUT comes directly before the DISCONNECT, so the object was complete before the
  // session was closed.
  EXPECT_EQ(requests[requests.size() - 2], btworld::obex::kPut | btworld::obex::kFinal);
  EXPECT_EQ(requests.back(), btworld::obex::kDisconnect);
}

// Calls Abort from inside the third OnProgress. 20000 bytes need at least 30 packets, so the put
// is far from done and the ABORT takes the place of the fourth PUT.
TEST_F(ObexTest, AbortDuringAPushEndsItWithAnAbortResponseOnly) {
  Pusher p;
  p.abortAfter = 3;
  const std::u16string wide = Wide(WriteFile("big.bin", 20000));
  ASSERT_EQ(p.Push(addr, wide.c_str(), pushRec), OPP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return p.log.Count("abort") == 1; }));
  // A minute more would reveal a late OnPushResponse, which must not follow an abort that was
  // already answered.
  suite::clock::AdvanceBy(60000);
  EXPECT_EQ(p.log.Count("progress"), 3u);
  EXPECT_EQ(p.log.Lines().back(), "abort 0");
  EXPECT_EQ(p.log.Count("push"), 0u);
  EXPECT_TRUE(inbox->Objects().empty());
  EXPECT_EQ(inbox->Aborted(), 1);
  auto requests = inbox->Requests();
  // ABORT is followed by one more request, because an aborted push still closes its OBEX session
  // with DISCONNECT.
  EXPECT_EQ(requests[requests.size() - 2], btworld::obex::kAbort);
}

TEST_F(ObexTest, AbortReachesADeviceThatStoppedAnswering) {
  Pusher p;
  const std::u16string wide = Wide(WriteFile("big.bin", 20000));
  ASSERT_EQ(p.Push(addr, wide.c_str(), pushRec), OPP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return p.log.Count("progress") == 2; }));
  // From here on a PUT stays unanswered, but the fault covers that step alone, so the device can
  // still answer an ABORT.
  peer->SetFault(Step::obex_put, Behavior::silent);
  suite::clock::AdvanceBy(1000);
  ASSERT_EQ(p.Abort(), OPP_SUCCESS);
  // The session first waits out its 2000 ms grace period for the missing PUT answer and then sends
  // the ABORT. The limit of 20000 ms leaves room for both.
  ASSERT_TRUE(RunUntil([&] { return p.log.Count("abort") == 1; }, 20000));
  EXPECT_EQ(p.log.Lines().back(), "abort 0");
  EXPECT_EQ(inbox->Aborted(), 1);
}

// 100 bytes fit in a single final packet, so its success response triggers progress 100/100 and
// the Abort inside that callback. The object is already stored; the abort therefore reports
// OPP_RESULT_FAIL, and no push line follows.
TEST_F(ObexTest, AnAbortTooLateToStopThePushIsStillAnswered) {
  Pusher p;
  p.abortAfter = 1;  // the one packet's acknowledgement ends the put
  const std::u16string wide = Wide(WriteFile("small.txt", 100));
  ASSERT_EQ(p.Push(addr, wide.c_str(), pushRec), OPP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return p.log.Count("abort") == 1; }));
  suite::clock::AdvanceBy(60000);
  EXPECT_EQ(p.log.Lines(), (std::vector<std::string>{"progress 0 small.txt 100/100",
                                                     "abort " + std::to_string(OPP_RESULT_FAIL)}));
  EXPECT_EQ(inbox->Objects().size(), 1u);
}

TEST_F(ObexTest, AbortBeforeTheDeviceAnswersEndsThePushOnTheSdkThread) {
  // Without an answer to the channel request the session stays in its linking phase, where an
  // abort has nothing to send to the device.
  peer->SetFault(Step::l2cap_connect, Behavior::silent);
  Pusher p;
  const std::u16string wide = Wide(WriteFile("note.txt", 100));
  ASSERT_EQ(p.Push(addr, wide.c_str(), pushRec), OPP_SUCCESS);
  ASSERT_EQ(p.Abort(), OPP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return p.log.Count("abort") == 1; }));
  // The answer must not come from inside the Abort call, which ran on this thread.
  EXPECT_NE(p.log.Threads()[0], GetCurrentThreadId());
  suite::clock::AdvanceBy(60000);
  EXPECT_EQ(p.log.Lines(), std::vector<std::string>{"abort 0"});
}

// One row per way a push can be turned down. minMs is the least time that must pass, with 0
// setting no bound.
struct RefusalCase {
  const char* name;
  Step step;
  Behavior behavior;
  OPP_RESULT_CODE result;
  uint64_t minMs;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PushRefused : public ObexTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PushRefused, EndsWithTheResultAndNothingStored) {
  const RefusalCase& c = GetParam();
  // The fault is set after the fixture's discovery, so the records are intact and the push itself
  // meets the refusal.
  peer->SetFault(c.step, c.behavior);
  Pusher p;
  const std::u16string wide = Wide(WriteFile("note.txt", 100));
  const uint64_t start = suite::clock::Now();
  ASSERT_EQ(p.Push(addr, wide.c_str(), pushRec), OPP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return p.log.Count("push") == 1; }));
  // The file name is reported even when the channel never opened, because it was taken from the
  // path before connecting.
  EXPECT_EQ(p.log.Lines().back(), "push " + std::to_string(c.result) + " note.txt");
  EXPECT_EQ(p.log.Count("progress"), 0u);
  EXPECT_GE(suite::clock::Now() - start, c.minMs);
  EXPECT_TRUE(inbox->Objects().empty());
}

// The rows stop the push at different depths: no channel, CONNECT refused, CONNECT unanswered, and
// PUT refused. Just the unanswered one has to last for the response time-out.
INSTANTIATE_TEST_SUITE_P(
    Faults, PushRefused,
    ::testing::Values(RefusalCase{"ConnectForbidden", Step::obex_connect, Behavior::fail, OPP_RESULT_FORBIDDEN, 0},
                      RefusalCase{"PutForbidden", Step::obex_put, Behavior::fail, OPP_RESULT_FORBIDDEN, 0},
                      RefusalCase{"ConnectSilent", Step::obex_connect, Behavior::silent, OPP_RESULT_RESPONSE_TIMEOUT,
                                  OBEX_RESPONSE_TIMEOUT_MS},
                      RefusalCase{"ChannelRefused", Step::l2cap_connect, Behavior::fail, OPP_RESULT_NO_CONNECTION, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Both calls fail directly through the return code, with no callback. The first has no file to
// read; the second has a file, but its record names no channel.
TEST_F(ObexTest, PushRefusesAMissingFileOrARecordWithoutAnObexChannel) {
  Pusher p;
  const std::u16string missing = Wide(std::string(std::getenv("SUITE_TEST_DIR")) + "/none");
  EXPECT_EQ(p.Push(addr, missing.c_str(), pushRec), OPP_BAD_PARAMETER);
  CSdpDiscoveryRec empty;
  const std::u16string wide = Wide(WriteFile("a.txt", 10));
  EXPECT_EQ(p.Push(addr, wide.c_str(), empty), OPP_BAD_PARAMETER);
  // Neither failed push left anything running, so there is nothing to abort.
  EXPECT_EQ(p.Abort(), OPP_NOT_CONNECTED);
}

// The counterpart of Pusher for file transfer. Its progress lines omit the result code, so they
// begin with the file name and can be counted per file.
class Browser : public CFtpClient {
 public:
  void OnOpenResponse(FTP_RESULT_CODE r) override { log.Add("open " + std::to_string(r)); }
  void OnCloseResponse(FTP_RESULT_CODE r) override { log.Add("close " + std::to_string(r)); }
  void OnProgress(FTP_RESULT_CODE r, WCHAR* name, LONG current, LONG total) override {
    log.Add("progress " + Narrow(name) + " " + std::to_string(current) + "/" + std::to_string(total));
    if (abortAfter && log.Count("progress") == abortAfter) Abort();
  }
  void OnPutResponse(FTP_RESULT_CODE r, WCHAR* name) override { log.Add("put " + std::to_string(r) + " " + Narrow(name)); }
  void OnChangeFolderResponse(FTP_RESULT_CODE r, WCHAR* folder) override {
    log.Add("folder " + std::to_string(r) + " " + Narrow(folder));
  }
  void OnAbortResponse(FTP_RESULT_CODE r) override { log.Add("abort " + std::to_string(r)); }
  size_t abortAfter = 0;
  CallLog log;
};

// Runs one session from opening to closing. Each step waits for its callback before the next
// begins, because the session accepts one operation at a time.
TEST_F(ObexTest, FileTransferPutsFilesIntoFolders) {
  Browser b;
  // Fails before the path is looked at, so the file need not exist.
  ASSERT_EQ(b.PutFile(Wide("x").c_str()), FTP_NOT_CONNECTED);
  ASSERT_EQ(b.OpenConnection(addr, ftpRec), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("open") == 1; }));
  ASSERT_EQ(b.ChangeFolder(u"docs"), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("folder") == 1; }));
  const std::u16string one = Wide(WriteFile("one.txt", 1500)), two = Wide(WriteFile("two.txt", 10));
  ASSERT_EQ(b.PutFile(one.c_str()), FTP_SUCCESS);
  // The first put was accepted a moment ago and is still running. The same file is accepted below,
  // once its result has arrived.
  EXPECT_EQ(b.PutFile(two.c_str()), FTP_BUSY);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("put") == 1; }));
  ASSERT_EQ(b.PutFile(two.c_str()), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("put") == 2; }));
  ASSERT_EQ(b.ChangeFolder(u".."), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("folder") == 2; }));
  ASSERT_EQ(b.ChangeFolder(u".."), FTP_SUCCESS);  // above the root
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("folder") == 3; }));
  ASSERT_EQ(b.CloseConnection(), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("close") == 1; }));

  const auto lines = b.log.Lines();
  EXPECT_EQ(lines.front(), "open 0");
  EXPECT_EQ(lines[1], "folder 0 docs");
  // 1500 / 672 is about 2.2, so the file takes three packets and gives three progress lines.
  EXPECT_EQ(b.log.Count("progress one.txt"), 3u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "progress one.txt 1500/1500"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "put 0 two.txt"), lines.end());
  EXPECT_EQ(b.log.Count("folder 0 .."), 1u);
  // The first ".." leads from docs back to the root, and the second has nowhere to go and is
  // answered with not found. The session survives that, as the close afterwards shows.
  EXPECT_EQ(b.log.Count("folder " + std::to_string(FTP_RESULT_NOT_FOUND) + " .."), 1u);
  EXPECT_EQ(lines.back(), "close 0");
  auto objects = folders->Objects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].folder, "docs");
  EXPECT_EQ(objects[0].body.size(), 1500u);
  EXPECT_EQ(folders->Folders(), std::vector<std::string>{"docs"});
}

TEST_F(ObexTest, AbortDuringAFilePutKeepsTheSessionForClosing) {
  Browser b;
  // 10000 bytes need at least 15 packets, so stopping at the second acknowledgement leaves most of
  // the file unsent.
  b.abortAfter = 2;
  ASSERT_EQ(b.OpenConnection(addr, ftpRec), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("open") == 1; }));
  const std::u16string big = Wide(WriteFile("big.bin", 10000));
  ASSERT_EQ(b.PutFile(big.c_str()), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("abort") == 1; }));
  EXPECT_EQ(b.log.Lines().back(), "abort 0");
  EXPECT_EQ(b.log.Count("put"), 0u);
  // Closing works only from the ready phase, so this succeeds because the abort returned the
  // session there and did not drop the link.
  ASSERT_EQ(b.CloseConnection(), FTP_SUCCESS);
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("close") == 1; }));
  EXPECT_EQ(folders->Aborted(), 1);
  EXPECT_TRUE(folders->Objects().empty());
}

// The push record leads to the inbox, where the channel opens, so OpenConnection itself succeeds.
// The failure comes later, when the CONNECT exchange does not confirm the folder browsing target.
TEST_F(ObexTest, FileTransferNeedsTheFolderBrowsingService) {
  Browser b;
  ASSERT_EQ(b.OpenConnection(addr, pushRec), FTP_SUCCESS);  // the inbox has no folder browsing
  ASSERT_TRUE(RunUntil([&] { return b.log.Count("open") == 1; }));
  EXPECT_EQ(b.log.Lines()[0], "open " + std::to_string(FTP_RESULT_FAIL));
}

}  // namespace
