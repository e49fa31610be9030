// Inside the world: the scheduler, the local radios (one per machine that
// has one of its own, and the process's default), the devices' links and
// SDP servers, the channels, each radio's inquiry, discovery cache and
// registrations.  One recursive lock (a critical section of the platform,
// so the suite clock sees its waits) guards all of it; the world's thread
// runs the scheduled actions with the lock held.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "btsnoop_writer.h"
#include "l2cap_signal.h"
#include "obex_server.h"
#include "pairing.h"
#include "sdp_server.h"
#include "world.h"
#include "windows.h"

namespace suite::machine {
class Machine;
}

namespace btworld {

struct Channel;
struct DeviceState;

// The local side of a channel that the world itself runs (service
// discovery), as opposed to one a host owns through a token.
class LocalEnd {
 public:
  virtual ~LocalEnd() = default;
  virtual void OnOpen(Channel& ch) = 0;
  virtual void OnData(Channel& ch, const Bytes& data) = 0;
  virtual void OnClosed(Channel& ch, uint16_t reason) = 0;
};

// A local radio and the host that runs it.  The other local radios see it
// as a device of the world (`proxy`).
struct HostState {
  Radio radio;
  std::shared_ptr<suite::machine::Machine> machine;  // null: the default radio
  std::map<Step, Behavior> faults;
  PairingAgent agent;  // null: the programs' agent (ProgramAgent)
  HostSink* sink = nullptr;
  std::unique_ptr<HostLink> link;
  DeviceState* proxy = nullptr;
  Behavior Fault(Step s) const;
  void Emit(HostEvent event);

  // Channel ends the host owns.
  std::map<uint32_t, uint32_t> tokenChannel;               // token -> channel
  std::map<uint16_t, std::deque<uint32_t>> hostListeners;  // psm -> tokens
  std::map<uint16_t, World::Registration> registrations;
  uint16_t nextDynamicPsm = 0x1001;

  // Inquiry (inquiry.cpp).
  uint64_t inquiryGeneration = 0;
  bool inquiring = false;
  uint32_t inquiryToken = 0;
  std::set<Address> responded;

  // Discovery cache (discovery.cpp).
  struct CacheEntry {
    std::map<uint32_t, sdp::Record> records;
    DiscoveryResult result = DiscoveryResult::none;
    int found = 0;
  };
  std::map<Address, CacheEntry> cache;

  // The radio's SDP server.
  sdp::SdpServer localSdp;
};

struct Channel {
  enum class Phase { linking, connecting, awaiting_accept, configuring, open, closed };
  uint32_t id = 0;
  HostState* host = nullptr;  // the local end's radio
  DeviceState* device = nullptr;
  uint16_t psm = 0;
  bool localInitiated = false;
  Phase phase = Phase::linking;
  uint16_t localCid = 0;
  uint16_t remoteCid = 0;
  uint16_t localMtu = l2cap::kDefaultMtu;
  uint16_t remoteMtu = l2cap::kDefaultMtu;
  uint32_t hostToken = 0;              // a host's channel end
  std::unique_ptr<LocalEnd> internal;  // or one of the world's own
  RemoteChannelPtr remote;             // a scripted device's end
  uint32_t peerToken = 0;              // or, towards another local radio, its host's end
  std::vector<ChannelConfig> configs;
  std::vector<uint8_t> roles;
  std::vector<ChannelConfig> peerConfigs;
  std::vector<uint8_t> peerRoles;
};

// The baseband link between a local radio and a device (or another local
// radio: one link for the pair, whichever end paged).
struct Link {
  bool up = false;
  bool paging = false;
  std::map<const HostState*, uint16_t> handles;  // each radio's name for the link
  uint64_t airFreeAt = 0;
  std::map<const void*, uint16_t> nextCid;  // per end: a HostState or a DeviceState
  uint8_t nextSignalId = 1;
  uint64_t idleGeneration = 0;
  std::vector<std::function<void(bool ok, uint16_t reason)>> waiters;
  LinkSecurity security;
};

struct DeviceState {
  std::unique_ptr<RemoteDevice> device;
  HostState* host = nullptr;  // set when the device is another local radio
  sdp::SdpServer sdp;
  std::map<const HostState*, Link> links;  // towards each local radio
  std::map<uint16_t, std::function<void(RemoteChannel&)>> listeners;
  std::vector<std::unique_ptr<ObexServer>> obex;
  uint16_t nextPsm = 0x1021;
  // A scripted device's pairing: its passkey and its keys for local radios.
  std::optional<std::string> passkey;
  std::map<Address, LinkKey> linkKeys;
};

struct World::State {
  State();
  World* world = nullptr;

  // Scheduler.
  struct Action {
    uint64_t at;
    uint64_t seq;
    std::function<void()> run;
  };
  CRITICAL_SECTION lock;
  HANDLE wake = nullptr;
  HANDLE thread = nullptr;
  std::vector<Action> actions;
  uint64_t seq = 0;
  void Schedule(uint64_t delayMs, std::function<void()> run);
  uint64_t Now() const;
  static DWORD WINAPI ThreadMain(LPVOID self);

  // The local radios: hosts[0] is the default one.
  std::vector<std::unique_ptr<HostState>> hosts;
  HostState& Default() { return *hosts[0]; }
  HostState& Current();  // the calling thread's machine's radio
  HostState& AddHost(std::shared_ptr<suite::machine::Machine> machine, Radio radio);
  void MakeProxy(HostState& h);
  std::map<std::pair<const HostState*, const HostState*>, Link> pairLinks;

  // Devices.
  std::vector<std::unique_ptr<DeviceState>> devices;
  DeviceState* Find(const Address& a);
  DeviceState* Find(const RemoteDevice* d);

  // Capture.
  BtSnoopWriter capture;
  uint16_t nextHandle = 0x000B;

  // Links and air.
  Link& LinkOf(const HostState& h, DeviceState& d);
  Link& LinkOf(Channel& ch) { return LinkOf(*ch.host, *ch.device); }
  // The other local radio of a channel, when it ends on one.
  static HostState* PeerHost(const Channel& ch) { return ch.device->host; }
  uint16_t NextCid(Channel& ch, bool local);
  void WithLink(Channel& ch, std::function<void(bool ok, uint16_t reason)> then);
  void DropLink(DeviceState& d, uint16_t reason);
  void CheckIdle(Link& link);
  // Puts an L2CAP frame on the air (and in the capture of each radio that
  // sends or receives it); returns the delay until it arrives.
  uint64_t Air(Channel& ch, bool fromLocal, uint16_t cid, ByteView payload);
  uint64_t Signal(Channel& ch, bool fromLocal, uint8_t code, const Bytes& data);

  // Channels.
  std::map<uint32_t, std::unique_ptr<Channel>> channels;
  uint32_t nextChannel = 1;
  Channel* FindChannel(uint32_t id);
  Channel& NewChannel(HostState& h, DeviceState& d, uint16_t psm, bool localInitiated);
  void LocalConnect(uint32_t id);
  void RemoteAnswersConnect(uint32_t id);
  void RemoteConnect(uint32_t id);
  void LocalAnswersConnect(uint32_t id);
  void AcceptIncoming(Channel& ch, uint16_t mtu);
  void RefuseIncoming(Channel& ch, uint16_t result);
  // The other local radio's host answers a connection it was offered.
  void PeerAccept(Channel& ch, uint16_t mtu);
  void PeerRefuse(Channel& ch, uint16_t result);
  // The security a host registered for a PSM (0 when it did not).
  static uint8_t RegisteredLevel(const HostState& h, uint16_t psm);
  // Whether an offered channel's link meets what the answering end asks;
  // if not, the answer is put off until the link is secured (then `again`
  // answers it anew) or the channel refused with the security block.
  bool Secured(Channel& ch, security::Needs needs, bool localAnswers, std::function<void()> again);
  void Configure(Channel& ch);
  void Open(uint32_t id);
  bool LocalSend(Channel& ch, ByteView data);
  bool RemoteSend(Channel& ch, ByteView data);
  void LocalDisconnect(Channel& ch);
  void RemoteDisconnect(Channel& ch, uint16_t reason);
  // Ends the local side (a host's end or the world's own) with a reason.
  void EndLocal(Channel& ch, uint16_t reason);
  void EndRemote(Channel& ch, RemoteChannel::State state, uint16_t reason);
  void Erase(uint32_t id);

  // Inquiry (inquiry.cpp).
  bool StartInquiry(HostState& h, uint32_t token);
  void StopInquiry(HostState& h);

  // Discovery (discovery.cpp).
  bool StartDiscovery(HostState& h, uint32_t token, const Address& a, const std::optional<Uuid>& filter);

  // Pairing and security (pairing.cpp).
  PairingLedger pairings;
  uint64_t securityEpoch = 0;
  // The key the local end (or the far end) holds for the other.
  std::optional<LinkKey> KeyOf(const HostState& h, DeviceState& d, bool ofLocal);
  // Authenticates the pair by its common key, or pairs it: an HCI status.
  uint8_t Authenticate(HostState& h, DeviceState& d);
  // Meets what a connection asks of the channel's link, authenticating
  // (and pairing) first when needed; `then` hears whether it is met.
  void Secure(Channel& ch, security::Needs needs, std::function<void(bool ok)> then);
  // The link went down or came up: it is neither authenticated nor
  // encrypted, and what waited on it fails.
  void ResetSecurity(Link& link);
};

// Takes the world's lock for a scope.
class WorldLock {
 public:
  explicit WorldLock(World::State& s) : s_(s) { EnterCriticalSection(&s_.lock); }
  ~WorldLock() { LeaveCriticalSection(&s_.lock); }
  WorldLock(const WorldLock&) = delete;
  WorldLock& operator=(const WorldLock&) = delete;

 private:
  World::State& s_;
};

std::unique_ptr<HostLink> MakeHostSession(World::State& s, HostState& h);

}  // namespace btworld
