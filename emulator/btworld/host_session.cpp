// A local radio's host session with the world: HostLink for the SDK objects
// that act for that radio.  Each request takes the world's lock and either
// answers at once or starts the step whose outcome comes back as an event.
// A token names a channel end of this host: the local end of a channel it
// opened or accepted, or the far end of one another local radio opened
// towards it.
#include "device_store.h"
#include "l2cap_signal.h"
#include "timing.h"
#include "world_state.h"

namespace btworld {
namespace {

class HostSession : public HostLink {
 public:
  HostSession(World::State& s, HostState& h) : s_(s), h_(h) {}

  void Attach(HostSink* sink) override {
    WorldLock l(s_);
    h_.sink = sink;
  }

  Radio LocalRadio() override {
    WorldLock l(s_);
    return h_.radio;
  }

  bool RadioReady() override {
    WorldLock l(s_);
    return h_.Fault(Step::radio) == Behavior::normal;
  }

  bool StartInquiry(uint32_t token) override {
    WorldLock l(s_);
    return s_.StartInquiry(h_, token);
  }

  void StopInquiry(uint32_t token) override {
    WorldLock l(s_);
    if (h_.inquiring && h_.inquiryToken == token) s_.StopInquiry(h_);
  }

  bool StartDiscovery(uint32_t token, const Address& device, const std::optional<Uuid>& filter) override {
    WorldLock l(s_);
    return s_.StartDiscovery(h_, token, device, filter);
  }

  std::vector<sdp::Record> ReadDiscoveryRecords(const Address& device,
                                                const std::optional<Uuid>& serviceClass) override {
    WorldLock l(s_);
    std::vector<sdp::Record> out;
    auto it = h_.cache.find(device);
    if (it == h_.cache.end()) return out;
    for (auto& [h, r] : it->second.records)
      if (!serviceClass || r.HasClass(*serviceClass)) out.push_back(r);
    return out;
  }

  DiscoveryResult LastDiscoveryResult(const Address& device, int* records) override {
    WorldLock l(s_);
    auto it = h_.cache.find(device);
    if (records) *records = it == h_.cache.end() ? 0 : it->second.found;
    return it == h_.cache.end() ? DiscoveryResult::none : it->second.result;
  }

  uint32_t CreateRecord() override {
    WorldLock l(s_);
    if (h_.Fault(Step::add_record) == Behavior::fail) return 0;
    return h_.localSdp.Add(sdp::Record{});
  }

  bool SetAttribute(uint32_t record, uint16_t id, const Bytes& value) override {
    WorldLock l(s_);
    sdp::Record* r = h_.localSdp.Find(record);
    if (!r || h_.Fault(Step::add_record) == Behavior::fail || !sdp::DecodeAll(value)) return false;
    r->attributes[id] = value;
    devicestore::RecordApplication(*r);
    return true;
  }

  bool DeleteAttribute(uint32_t record, uint16_t id) override {
    WorldLock l(s_);
    sdp::Record* r = h_.localSdp.Find(record);
    return r && r->attributes.erase(id) > 0;
  }

  void DeleteRecord(uint32_t record) override {
    WorldLock l(s_);
    h_.localSdp.Remove(record);
  }

  uint16_t AssignPsm(uint16_t wanted) override {
    WorldLock l(s_);
    if (h_.Fault(Step::assign_psm) == Behavior::fail) return 0;
    if (wanted) return ValidPsm(wanted) ? wanted : 0;
    for (uint16_t psm = h_.nextDynamicPsm; psm >= 0x1001; psm = static_cast<uint16_t>(psm + 2)) {
      if (!ValidPsm(psm)) continue;
      auto it = h_.registrations.find(psm);
      if (it != h_.registrations.end() && it->second.registered) continue;
      h_.nextDynamicPsm = static_cast<uint16_t>(psm + 2);
      return psm;
    }
    return 0;
  }

  bool RegisterPsm(uint16_t psm) override {
    WorldLock l(s_);
    if (h_.Fault(Step::register_psm) == Behavior::fail || !ValidPsm(psm)) return false;
    World::Registration& r = h_.registrations[psm];
    if (r.registered) return false;
    r.psm = psm;
    r.registered = true;
    return true;
  }

  void DeregisterPsm(uint16_t psm) override {
    WorldLock l(s_);
    auto it = h_.registrations.find(psm);
    if (it != h_.registrations.end()) it->second.registered = false;
    h_.hostListeners.erase(psm);
  }

  bool SetSecurity(uint16_t psm, const std::string& service, uint8_t level, bool server) override {
    WorldLock l(s_);
    if (h_.Fault(Step::set_security) == Behavior::fail || !security::ValidLevel(level)) return false;
    World::Registration& r = h_.registrations[psm];
    r.psm = psm;
    r.securityName = service;
    r.securityLevel = level;
    r.server = server;
    return true;
  }

  bool Listen(uint32_t token, uint16_t psm) override {
    WorldLock l(s_);
    if (h_.Fault(Step::listen) == Behavior::fail || h_.tokenChannel.count(token)) return false;
    auto reg = h_.registrations.find(psm);
    if (reg == h_.registrations.end() || !reg->second.registered) return false;
    auto& queue = h_.hostListeners[psm];
    for (uint32_t t : queue)
      if (t == token) return true;
    queue.push_back(token);
    return true;
  }

  bool Accept(uint32_t token, uint16_t mtu) override {
    WorldLock l(s_);
    Channel* ch = ChannelOf(token);
    if (!ch || mtu < 48) return false;
    if (IsPeerEnd(*ch, token)) {
      if (!AwaitsPeer(*ch)) return false;
      s_.PeerAccept(*ch, mtu);
      return true;
    }
    if (ch->phase != Channel::Phase::awaiting_accept) return false;
    s_.AcceptIncoming(*ch, mtu);
    return true;
  }

  bool Reject(uint32_t token, uint16_t reason) override {
    WorldLock l(s_);
    Channel* ch = ChannelOf(token);
    if (!ch) return false;
    if (IsPeerEnd(*ch, token)) {
      if (!AwaitsPeer(*ch)) return false;
      s_.PeerRefuse(*ch, l2cap::kResultSecurityBlock);
      return true;
    }
    if (ch->phase != Channel::Phase::awaiting_accept) return false;
    s_.RefuseIncoming(*ch, l2cap::kResultSecurityBlock);
    return true;
  }

  bool Connect(uint32_t token, uint16_t psm, const Address& device, uint16_t mtu) override {
    WorldLock l(s_);
    const Behavior b = h_.Fault(Step::connect);
    if (b == Behavior::fail || h_.tokenChannel.count(token) || mtu < 48 || !ValidPsm(psm)) return false;
    RemoveListener(token);
    if (b == Behavior::silent) return true;
    DeviceState* d = s_.Find(device);
    if (!d || d == h_.proxy) {
      // Nobody answers the page.
      const uint64_t generation = ++phantomGeneration_;
      phantoms_[token] = generation;
      s_.Schedule(timing::kPageTimeoutMs, [this, token, generation, device] {
        auto it = phantoms_.find(token);
        if (it == phantoms_.end() || it->second != generation) return;
        phantoms_.erase(it);
        HostEvent e;
        e.kind = HostEvent::Kind::remote_disconnected;
        e.token = token;
        e.address = device;
        e.reason = l2cap::kReasonPageTimeout;
        h_.Emit(std::move(e));
      });
      return true;
    }
    Channel& ch = s_.NewChannel(h_, *d, psm, true);
    ch.hostToken = token;
    ch.localMtu = mtu;
    h_.tokenChannel[token] = ch.id;
    s_.LocalConnect(ch.id);
    return true;
  }

  bool Reconfigure(uint32_t token, const ChannelConfig& config) override {
    WorldLock l(s_);
    Channel* ch = ChannelOf(token);
    if (!ch || ch->phase != Channel::Phase::open) return false;
    if (IsPeerEnd(*ch, token)) {
      ch->peerConfigs.push_back(config);
      if (config.mtuPresent && config.mtu >= 48) ch->remoteMtu = config.mtu;
      s_.Signal(*ch, false, l2cap::kConfigureRequest, l2cap::ConfigureRequest(ch->localCid, config));
      s_.Signal(*ch, true, l2cap::kConfigureResponse, l2cap::ConfigureResponse(ch->remoteCid, l2cap::kResultSuccess));
      return true;
    }
    ch->configs.push_back(config);
    if (config.mtuPresent && config.mtu >= 48) ch->localMtu = config.mtu;
    s_.Signal(*ch, true, l2cap::kConfigureRequest, l2cap::ConfigureRequest(ch->remoteCid, config));
    s_.Signal(*ch, false, l2cap::kConfigureResponse, l2cap::ConfigureResponse(ch->localCid, l2cap::kResultSuccess));
    return true;
  }

  bool SwitchRole(uint32_t token, uint8_t role) override {
    WorldLock l(s_);
    Channel* ch = ChannelOf(token);
    if (!ch || role > 1) return false;
    (IsPeerEnd(*ch, token) ? ch->peerRoles : ch->roles).push_back(role);
    return true;
  }

  bool Write(uint32_t token, ByteView data) override {
    WorldLock l(s_);
    if (h_.Fault(Step::write) == Behavior::fail) return false;
    Channel* ch = ChannelOf(token);
    if (!ch) return false;
    return IsPeerEnd(*ch, token) ? s_.RemoteSend(*ch, data) : s_.LocalSend(*ch, data);
  }

  void Disconnect(uint32_t token) override {
    WorldLock l(s_);
    RemoveListener(token);
    phantoms_.erase(token);
    Channel* ch = ChannelOf(token);
    if (!ch) return;
    if (!IsPeerEnd(*ch, token)) {
      s_.LocalDisconnect(*ch);
    } else if (AwaitsPeer(*ch)) {
      s_.PeerRefuse(*ch, l2cap::kResultNoResources);
    } else {
      // This end hears nothing more of the channel it closes.
      h_.tokenChannel.erase(token);
      ch->peerToken = 0;
      s_.RemoteDisconnect(*ch, l2cap::kReasonRemoteUser);
    }
  }

 private:
  static bool ValidPsm(uint16_t psm) { return (psm & 0x0001) && !(psm & 0x0100); }

  // Whether `token` is the far end of a channel another local radio opened.
  bool IsPeerEnd(const Channel& ch, uint32_t token) const { return ch.host != &h_ && ch.peerToken == token; }
  // An offered channel this host has not answered yet.
  static bool AwaitsPeer(const Channel& ch) { return ch.phase == Channel::Phase::connecting && ch.peerToken; }

  Channel* ChannelOf(uint32_t token) {
    auto it = h_.tokenChannel.find(token);
    return it == h_.tokenChannel.end() ? nullptr : s_.FindChannel(it->second);
  }

  void RemoveListener(uint32_t token) {
    for (auto& [psm, queue] : h_.hostListeners)
      for (auto it = queue.begin(); it != queue.end();)
        it = *it == token ? queue.erase(it) : it + 1;
  }

  World::State& s_;
  HostState& h_;
  std::map<uint32_t, uint64_t> phantoms_;
  uint64_t phantomGeneration_ = 0;
};

}  // namespace

std::unique_ptr<HostLink> MakeHostSession(World::State& s, HostState& h) { return std::make_unique<HostSession>(s, h); }

}  // namespace btworld
