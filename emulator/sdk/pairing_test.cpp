// Pairing and the security a service registers: a scripted device opening
// a channel to a PSM that asks for authentication and encryption gets in
// with a common link key or after pairing by the same passkey, and is
// refused otherwise; link keys land in the device store; three wrong
// passkeys in a row make the pair wait a minute.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "sdk_test_support.h"

using namespace sdktest;
using btworld::LinkKey;
using btworld::RemoteChannel;
using btworld::World;

namespace {

constexpr UINT16 kPsm = 0x1013;
constexpr UINT8 kSecure = BTM_SEC_IN_AUTHENTICATE | BTM_SEC_IN_ENCRYPT;

class Channel : public CL2CapConn {
 public:
  void OnIncomingConnection() override {
    ++incoming;
    Accept(672);
  }
  int incoming = 0;
};

std::optional<LinkKey> StoredKey(const btworld::Address& peer) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, btworld::linkkeys::DeviceKeyPath(peer).c_str(), 0, KEY_READ, &key) != 0)
    return std::nullopt;
  LinkKey out{};
  DWORD type = 0, size = sizeof out;
  const LONG rc = RegQueryValueExA(key, "LinkKey", nullptr, &type, out.data(), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_BINARY || size != 16) return std::nullopt;
  return out;
}

struct Pairing : ::testing::Test {
  void SetUp() override {
    peer = &World::Get().AddDevice(MakeRadio(7, {0x00, 0x05, 0x40}, "Keyboard"));
    local = World::Get().LocalRadio().address;
    ASSERT_TRUE(psm.AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, kPsm));
    ASSERT_TRUE(psm.Register());
    ASSERT_TRUE(psm.SetSecurityLevel("Secure service", kSecure, TRUE));
  }
  // The device opens a channel; true when it opened, false when refused.
  bool Attempt() {
    Channel ch;
    EXPECT_TRUE(ch.Listen(&psm));
    auto remote = peer->Connect(kPsm);
    EXPECT_TRUE(RunUntil([&] { return remote->GetState() != RemoteChannel::State::connecting; }));
    const bool open = remote->IsOpen();
    if (!open) {
      EXPECT_EQ(remote->CloseReason(), L2CAP_CONN_REFUSED_REASON);
      EXPECT_EQ(ch.incoming, 0) << "a refused peer reached the listener";
    }
    remote->Disconnect();
    RunUntil([&] { return !peer->LinkUp(); });
    return open;
  }
  btworld::RemoteDevice* peer = nullptr;
  btworld::Address local{};
  CL2CapIf psm;
};

TEST_F(Pairing, OnlyAPeerWithACommonKeyOrTheSamePasskeyGetsIn) {
  const LinkKey preset = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    const char* what;
    std::optional<std::string> localPasskey, peerPasskey;
    bool presetKeys;
    bool opens;
  };
  const Case cases[] = {
      {"unpaired, nobody to ask", std::nullopt, std::nullopt, false, false},
      {"unpaired, the peer has no passkey", "1234", std::nullopt, false, false},
      {"wrong passkey", "1234", "4321", false, false},
      {"right passkey", "1234", "1234", false, true},
      {"paired before", std::nullopt, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    btworld::linkkeys::Delete(peer->GetAddress());
    peer->SetLinkKey(local, c.presetKeys ? std::optional<LinkKey>(preset) : std::nullopt);
    if (c.presetKeys) btworld::linkkeys::Write(peer->GetAddress(), preset);
    World::Get().SetPairingAgent(c.localPasskey ? btworld::PasskeyAgent(*c.localPasskey) : btworld::ProgramAgent());
    peer->SetPasskey(c.peerPasskey);
    EXPECT_EQ(Attempt(), c.opens);
    // Both ends hold the same key after a pairing, neither after a failed one.
    const auto stored = StoredKey(peer->GetAddress());
    EXPECT_EQ(stored.has_value(), c.opens);
    EXPECT_EQ(stored, peer->LinkKeyFor(local));
    if (c.presetKeys) {
      EXPECT_EQ(stored, preset);
    }
  }
}

TEST_F(Pairing, DeletingTheKeyUnpairs) {
  World::Get().SetPairingAgent(btworld::PasskeyAgent("0000"));
  peer->SetPasskey("0000");
  ASSERT_TRUE(Attempt());
  peer->SetPasskey(std::nullopt);
  EXPECT_TRUE(Attempt()) << "the key alone lets the peer in";
  btworld::linkkeys::Delete(peer->GetAddress());
  EXPECT_FALSE(Attempt());
  EXPECT_FALSE(StoredKey(peer->GetAddress()));
}

TEST_F(Pairing, ThreeWrongPasskeysMakeThePeerWaitAMinute) {
  World::Get().SetPairingAgent(btworld::PasskeyAgent("1111"));
  peer->SetPasskey("9999");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Attempt());
  // The third failure was at most one attempt (a page, a refusal, the idle
  // link's drop) before this.
  const uint64_t thirdFailed = suite::clock::Now();
  peer->SetPasskey("1111");
  EXPECT_FALSE(Attempt()) << "the right passkey is refused while the peer waits";
  suite::clock::AdvanceBy(thirdFailed + 55000 - suite::clock::Now());
  EXPECT_FALSE(Attempt());
  suite::clock::AdvanceBy(thirdFailed + 61000 - suite::clock::Now());
  EXPECT_TRUE(Attempt());
  EXPECT_TRUE(StoredKey(peer->GetAddress()));
}

TEST_F(Pairing, TwoWrongPasskeysAndARightOneStartTheCountAgain) {
  World::Get().SetPairingAgent(btworld::PasskeyAgent("1111"));
  peer->SetPasskey("9999");
  EXPECT_FALSE(Attempt());
  EXPECT_FALSE(Attempt());
  peer->SetPasskey("1111");
  EXPECT_TRUE(Attempt());
  btworld::linkkeys::Delete(peer->GetAddress());
  peer->SetPasskey("9999");
  EXPECT_FALSE(Attempt());
  EXPECT_FALSE(Attempt());
  peer->SetPasskey("1111");
  EXPECT_TRUE(Attempt()) << "two failures after a success do not make the peer wait";
}

TEST(SecurityLevel, EncryptionWithoutAuthenticationIsRefused) {
  CL2CapIf psm;
  ASSERT_TRUE(psm.AssignPsmValue(&guid_SERVCLASS_HUMAN_INTERFACE, 0x1011));
  ASSERT_TRUE(psm.Register());
  EXPECT_FALSE(psm.SetSecurityLevel("Encrypted only", BTM_SEC_IN_ENCRYPT, TRUE));
  EXPECT_FALSE(psm.SetSecurityLevel("Encrypted only", BTM_SEC_OUT_ENCRYPT, FALSE));
  EXPECT_TRUE(psm.SetSecurityLevel("Both", BTM_SEC_IN_AUTHENTICATE | BTM_SEC_IN_ENCRYPT, TRUE));
  EXPECT_TRUE(psm.SetSecurityLevel("Authenticated", BTM_SEC_OUT_AUTHENTICATE, FALSE));
}

}  // namespace
