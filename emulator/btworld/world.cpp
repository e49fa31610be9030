// The world's core: its thread and scheduler, the local radios, links and
// air time, the life of a channel (connect, configure, data, disconnect,
// link loss) and the scripting interface of World, RemoteDevice and
// RemoteChannel.  A channel runs from a local radio's host to a scripted
// device, or to another local radio's host, which then plays the far end.
#include "world.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device_file.h"
#include "l2cap_signal.h"
#include "sdp_client.h"
#include "suite/clock.h"
#include "suite/machine.h"
#include "timing.h"
#include "world_state.h"

namespace btworld {
namespace {

using l2cap::kReasonLinkLoss;
using l2cap::kReasonPageTimeout;
using l2cap::kReasonRefused;
using l2cap::kReasonRemoteUser;

bool Later(const World::State::Action& a, const World::State::Action& b) {
  return a.at != b.at ? a.at > b.at : a.seq > b.seq;
}

Radio DefaultLocalRadio() {
  Radio r{{0x00, 0x1B, 0xDC, 0x0F, 0x00, 0x01}, {0x02, 0x01, 0x0C}, "Local PC"};
  const char* env = std::getenv("SUITE_BT_LOCAL");
  if (!env) return r;
  // "00:11:22:33:44:55,02010C,Name"
  std::string text(env);
  const size_t comma1 = text.find(',');
  const std::string addr = text.substr(0, comma1);
  unsigned b[6];
  if (std::sscanf(addr.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6)
    for (int i = 0; i < 6; ++i) r.address[i] = static_cast<uint8_t>(b[i]);
  if (comma1 == std::string::npos) return r;
  const size_t comma2 = text.find(',', comma1 + 1);
  const Bytes cls = FromHex(text.substr(comma1 + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma1 - 1));
  if (cls.size() == 3) std::copy(cls.begin(), cls.end(), r.deviceClass.begin());
  if (comma2 != std::string::npos) r.name = text.substr(comma2 + 1);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scheduler

World::State::State() {
  InitializeCriticalSection(&lock);
  wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  AddHost(nullptr, DefaultLocalRadio());
  if (const char* path = std::getenv("SUITE_BT_CAPTURE")) capture.Open(path);
  // The air belongs to no PC in particular.
  suite::machine::Scope air(suite::machine::Default());
  thread = CreateThread(nullptr, 0, &State::ThreadMain, this, 0, nullptr);
}

uint64_t World::State::Now() const { return suite::clock::Now(); }

void World::State::Schedule(uint64_t delayMs, std::function<void()> run) {
  actions.push_back({Now() + delayMs, seq++, std::move(run)});
  std::push_heap(actions.begin(), actions.end(), Later);
  SetEvent(wake);
}

DWORD WINAPI World::State::ThreadMain(LPVOID self) {
  State& s = *static_cast<State*>(self);
  for (;;) {
    EnterCriticalSection(&s.lock);
    const uint64_t now = s.Now();
    if (!s.actions.empty() && s.actions.front().at <= now) {
      std::pop_heap(s.actions.begin(), s.actions.end(), Later);
      Action a = std::move(s.actions.back());
      s.actions.pop_back();
      a.run();
      LeaveCriticalSection(&s.lock);
      continue;
    }
    const DWORD timeout = s.actions.empty() ? INFINITE : static_cast<DWORD>(s.actions.front().at - now);
    LeaveCriticalSection(&s.lock);
    WaitForSingleObject(s.wake, timeout);
  }
  return 0;
}

Behavior HostState::Fault(Step step) const {
  auto it = faults.find(step);
  return it == faults.end() ? Behavior::normal : it->second;
}

void HostState::Emit(HostEvent event) {
  if (sink) sink->Deliver(std::move(event));
}

// ---------------------------------------------------------------------------
// Local radios

HostState& World::State::Current() {
  const auto machine = suite::machine::Current();
  for (auto& h : hosts)
    if (h->machine == machine) return *h;
  return Default();
}

HostState& World::State::AddHost(std::shared_ptr<suite::machine::Machine> machine, Radio radio) {
  for (auto& h : hosts)
    if (machine && h->machine == machine) {
      h->radio = radio;
      if (h->proxy) h->proxy->device->radio_ = radio;
      return *h;
    }
  auto h = std::make_unique<HostState>();
  h->radio = std::move(radio);
  h->machine = std::move(machine);
  h->link = MakeHostSession(*this, *h);
  hosts.push_back(std::move(h));
  // Radios see each other once there is more than one.
  if (hosts.size() > 1)
    for (auto& each : hosts)
      if (!each->proxy) MakeProxy(*each);
  return *hosts.back();
}

void World::State::MakeProxy(HostState& h) {
  auto d = std::make_unique<DeviceState>();
  d->device.reset(new RemoteDevice(world, h.radio));
  d->host = &h;
  h.proxy = d.get();
  devices.push_back(std::move(d));
}

DeviceState* World::State::Find(const Address& a) {
  for (auto& d : devices)
    if (d->device->GetAddress() == a) return d.get();
  return nullptr;
}

DeviceState* World::State::Find(const RemoteDevice* device) {
  for (auto& d : devices)
    if (d->device.get() == device) return d.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Links and air

Link& World::State::LinkOf(const HostState& h, DeviceState& d) {
  if (!d.host) return d.links[&h];
  // Both radios of a pair use the one link, whichever paged.
  const HostState* a = &h;
  const HostState* b = d.host;
  if (b < a) std::swap(a, b);
  return pairLinks[{a, b}];
}

uint16_t World::State::NextCid(Channel& ch, bool local) {
  const void* end = local ? static_cast<const void*>(ch.host)
                          : ch.device->host ? static_cast<const void*>(ch.device->host) : ch.device;
  auto& next = LinkOf(ch).nextCid.try_emplace(end, l2cap::kFirstDynamicCid).first->second;
  return next++;
}

void World::State::WithLink(Channel& channel, std::function<void(bool, uint16_t)> then) {
  Link& link = LinkOf(channel);
  if (link.up) {
    then(true, 0);
    return;
  }
  link.waiters.push_back(std::move(then));
  if (link.paging) return;
  link.paging = true;
  DeviceState& d = *channel.device;
  HostState& h = *channel.host;
  const bool reachable = d.device->inRange_ && (!d.host || d.host->Fault(Step::radio) == Behavior::normal);
  const Behavior page = reachable ? d.device->Fault(Step::page) : Behavior::silent;
  auto finish = [this, &link, &d, &h](bool ok, uint16_t reason) {
    link.paging = false;
    if (ok) {
      link.up = true;
      ResetSecurity(link);
      link.nextCid.clear();
      link.handles.clear();
      link.handles[&h] = nextHandle++;
      capture.ConnectionComplete(Now(), link.handles[&h], d.device->GetAddress());
      if (d.host) {
        link.handles[d.host] = nextHandle++;
        capture.ConnectionComplete(Now(), link.handles[d.host], h.radio.address);
      }
    }
    auto waiters = std::move(link.waiters);
    link.waiters.clear();
    for (auto& w : waiters) w(ok, reason);
  };
  if (page == Behavior::normal)
    Schedule(timing::kPageMs, [finish] { finish(true, 0); });
  else if (page == Behavior::fail)
    Schedule(timing::kPageMs, [finish] { finish(false, kReasonRefused); });
  else
    Schedule(timing::kPageTimeoutMs, [finish] { finish(false, kReasonPageTimeout); });
}

uint64_t World::State::Air(Channel& ch, bool fromLocal, uint16_t cid, ByteView payload) {
  Link& link = LinkOf(ch);
  const Bytes frame = l2cap::Frame(cid, payload);
  const uint64_t now = Now();
  const uint64_t start = std::max(now, link.airFreeAt);
  const uint64_t arrive =
      start + timing::kPacketLatencyMs + (frame.size() * 8 + timing::kAirBitsPerMs - 1) / timing::kAirBitsPerMs;
  link.airFreeAt = arrive;
  capture.Acl(fromLocal ? start : arrive, link.handles[ch.host], !fromLocal, frame);
  if (HostState* peer = PeerHost(ch)) capture.Acl(fromLocal ? arrive : start, link.handles[peer], fromLocal, frame);
  return arrive - now;
}

uint64_t World::State::Signal(Channel& ch, bool fromLocal, uint8_t code, const Bytes& data) {
  Link& link = LinkOf(ch);
  // Responses reuse the identifier of the request they answer.
  const bool response = code == l2cap::kConnectionResponse || code == l2cap::kConfigureResponse ||
                        code == l2cap::kDisconnectionResponse;
  if (!response) {
    if (++link.nextSignalId == 0) link.nextSignalId = 1;
  }
  return Air(ch, fromLocal, l2cap::kSignallingCid, l2cap::Command(code, link.nextSignalId, data));
}

void World::State::DropLink(DeviceState& d, uint16_t reason) {
  std::set<Link*> dropped;
  std::vector<uint32_t> ids;
  for (auto& [id, ch] : channels)
    if (ch->device == &d || (d.host && ch->host == d.host && ch->device->host)) {
      dropped.insert(&LinkOf(*ch));
      if (ch->phase != Channel::Phase::linking) ids.push_back(id);
    }
  for (auto& [h, link] : d.links) dropped.insert(&link);
  for (uint32_t id : ids) {
    Channel* ch = FindChannel(id);
    if (!ch) continue;
    EndRemote(*ch, RemoteChannel::State::closed, reason);
    if (ch->phase != Channel::Phase::closed) EndLocal(*ch, reason);
    Erase(id);
  }
  for (Link* link : dropped) {
    if (link->up)
      for (auto& [h, handle] : link->handles)
        capture.DisconnectionComplete(Now(), handle, static_cast<uint8_t>(reason));
    link->up = false;
    link->airFreeAt = 0;
    ResetSecurity(*link);
  }
}

void World::State::CheckIdle(Link& link) {
  for (auto& [id, ch] : channels)
    if (&LinkOf(*ch) == &link) return;
  const uint64_t generation = ++link.idleGeneration;
  Schedule(timing::kLinkIdleMs, [this, &link, generation] {
    if (generation != link.idleGeneration || !link.up) return;
    for (auto& [id, ch] : channels)
      if (&LinkOf(*ch) == &link) return;
    for (auto& [h, handle] : link.handles) capture.DisconnectionComplete(Now(), handle, kReasonRemoteUser);
    link.up = false;
    ResetSecurity(link);
  });
}

// ---------------------------------------------------------------------------
// Channels

Channel* World::State::FindChannel(uint32_t id) {
  auto it = channels.find(id);
  return it == channels.end() ? nullptr : it->second.get();
}

Channel& World::State::NewChannel(HostState& h, DeviceState& d, uint16_t psm, bool localInitiated) {
  auto ch = std::make_unique<Channel>();
  ch->id = nextChannel++;
  ch->host = &h;
  ch->device = &d;
  ch->psm = psm;
  ch->localInitiated = localInitiated;
  Channel& ref = *ch;
  channels[ref.id] = std::move(ch);
  ++LinkOf(ref).idleGeneration;  // a pending idle drop no longer applies
  return ref;
}

void World::State::Erase(uint32_t id) {
  Channel* ch = FindChannel(id);
  if (!ch) return;
  Link& link = LinkOf(*ch);
  if (ch->hostToken) {
    auto it = ch->host->tokenChannel.find(ch->hostToken);
    if (it != ch->host->tokenChannel.end() && it->second == id) ch->host->tokenChannel.erase(it);
  }
  if (HostState* peer = PeerHost(*ch); peer && ch->peerToken) {
    auto it = peer->tokenChannel.find(ch->peerToken);
    if (it != peer->tokenChannel.end() && it->second == id) peer->tokenChannel.erase(it);
  }
  channels.erase(id);
  CheckIdle(link);
}

void World::State::EndLocal(Channel& ch, uint16_t reason) {
  ch.phase = Channel::Phase::closed;
  if (ch.hostToken) {
    HostEvent e;
    e.kind = HostEvent::Kind::remote_disconnected;
    e.token = ch.hostToken;
    e.address = ch.device->device->GetAddress();
    e.reason = reason;
    ch.host->tokenChannel.erase(ch.hostToken);
    ch.hostToken = 0;
    ch.host->Emit(std::move(e));
  } else if (ch.internal) {
    ch.internal->OnClosed(ch, reason);
  }
}

void World::State::EndRemote(Channel& ch, RemoteChannel::State state, uint16_t reason) {
  if (HostState* peer = PeerHost(ch); peer && !ch.remote) {
    if (!ch.peerToken) return;
    HostEvent e;
    e.kind = HostEvent::Kind::remote_disconnected;
    e.token = ch.peerToken;
    e.address = ch.host->radio.address;
    e.reason = reason;
    peer->tokenChannel.erase(ch.peerToken);
    ch.peerToken = 0;
    peer->Emit(std::move(e));
    return;
  }
  RemoteChannelPtr remote = ch.remote;
  if (!remote || remote->state_ == RemoteChannel::State::closed || remote->state_ == RemoteChannel::State::refused)
    return;
  remote->state_ = state;
  remote->reason_ = reason;
  if (remote->onClosed) remote->onClosed(*remote, reason);
}

void World::State::LocalConnect(uint32_t id) {
  Channel* ch = FindChannel(id);
  WithLink(*ch, [this, id](bool ok, uint16_t reason) {
    Channel* ch = FindChannel(id);
    if (!ch || ch->phase == Channel::Phase::closed) return;
    if (!ok) {
      EndLocal(*ch, reason);
      Erase(id);
      return;
    }
    // What the host registered for the PSM it connects on is met first.
    Secure(*ch, security::Outgoing(RegisteredLevel(*ch->host, ch->psm)), [this, id](bool secured) {
      Channel* ch = FindChannel(id);
      if (!ch || ch->phase == Channel::Phase::closed) return;
      if (!secured) {
        EndLocal(*ch, kReasonRefused);
        Erase(id);
        return;
      }
      ch->phase = Channel::Phase::connecting;
      ch->localCid = NextCid(*ch, true);
      const uint64_t delay =
          Signal(*ch, true, l2cap::kConnectionRequest, l2cap::ConnectionRequest(ch->psm, ch->localCid));
      Schedule(delay, [this, id] { RemoteAnswersConnect(id); });
    });
  });
}

namespace {

// The SDP server of a device (or of another local radio), on the channels
// of PSM 1.
void ServeSdp(DeviceState& d, RemoteChannel& channel) {
  channel.onData = [&d](RemoteChannel& ch, const Bytes& request) {
    const Behavior b = d.device->Fault(Step::sdp);
    if (b == Behavior::silent) return;
    if (b == Behavior::fail) {
      ch.Send(sdp::SdpServer::Error(request.size() >= 3 ? GetBe16(request, 1) : 0, sdp::kErrInsufficientResources));
      return;
    }
    ch.Send((d.host ? d.host->localSdp : d.sdp).Handle(request, ch.PeerMtu()));
  };
}

}  // namespace

void World::State::RemoteAnswersConnect(uint32_t id) {
  Channel* ch = FindChannel(id);
  if (!ch || ch->phase != Channel::Phase::connecting) return;
  DeviceState& d = *ch->device;
  if (!d.device->inRange_) return;
  const bool sdpChannel = ch->psm == l2cap::kSdpPsm;
  const Behavior b = sdpChannel ? Behavior::normal : d.device->Fault(Step::l2cap_connect);
  if (b == Behavior::silent) return;
  HostState* peer = sdpChannel ? nullptr : PeerHost(*ch);
  if (peer && b == Behavior::normal) {
    // Another local radio: its host is offered the channel and answers it.
    auto reg = peer->registrations.find(ch->psm);
    auto& queue = peer->hostListeners[ch->psm];
    if (reg == peer->registrations.end() || !reg->second.registered) {
      PeerRefuse(*ch, l2cap::kResultPsmNotSupported);
      return;
    }
    if (queue.empty()) {
      PeerRefuse(*ch, l2cap::kResultNoResources);
      return;
    }
    if (!Secured(*ch, security::Incoming(reg->second.securityLevel), false, [this, id] { RemoteAnswersConnect(id); }))
      return;
    ch->peerToken = queue.front();
    queue.pop_front();
    peer->tokenChannel[ch->peerToken] = id;
    Signal(*ch, false, l2cap::kConnectionResponse,
           l2cap::ConnectionResponse(0, ch->localCid, l2cap::kResultPending, l2cap::kStatusAuthorizationPending));
    HostEvent e;
    e.kind = HostEvent::Kind::incoming_connection;
    e.token = ch->peerToken;
    e.address = ch->host->radio.address;
    peer->Emit(std::move(e));
    return;
  }
  auto listener = d.listeners.find(ch->psm);
  if (b == Behavior::fail || (!sdpChannel && listener == d.listeners.end())) {
    PeerRefuse(*ch, b == Behavior::fail ? l2cap::kResultSecurityBlock : l2cap::kResultPsmNotSupported);
    return;
  }
  ch->remoteCid = NextCid(*ch, false);
  ch->remote.reset(new RemoteChannel(world, id, ch->psm));
  d.device->history_.push_back(ch->remote);
  if (sdpChannel)
    ServeSdp(d, *ch->remote);
  else if (listener->second)
    listener->second(*ch->remote);
  Signal(*ch, false, l2cap::kConnectionResponse,
         l2cap::ConnectionResponse(ch->remoteCid, ch->localCid, l2cap::kResultSuccess, 0));
  ch->phase = Channel::Phase::configuring;
  Configure(*ch);
}

void World::State::PeerAccept(Channel& ch, uint16_t mtu) {
  ch.remoteCid = NextCid(ch, false);
  ch.remoteMtu = mtu;
  Signal(ch, false, l2cap::kConnectionResponse,
         l2cap::ConnectionResponse(ch.remoteCid, ch.localCid, l2cap::kResultSuccess, 0));
  ch.phase = Channel::Phase::configuring;
  Configure(ch);
}

void World::State::PeerRefuse(Channel& ch, uint16_t result) {
  if (HostState* peer = PeerHost(ch); peer && ch.peerToken) {
    peer->tokenChannel.erase(ch.peerToken);
    ch.peerToken = 0;
  }
  const uint64_t delay =
      Signal(ch, false, l2cap::kConnectionResponse, l2cap::ConnectionResponse(0, ch.localCid, result, 0));
  const uint32_t id = ch.id;
  Schedule(delay, [this, id] {
    if (Channel* ch = FindChannel(id)) {
      EndLocal(*ch, kReasonRefused);
      Erase(id);
    }
  });
}

uint8_t World::State::RegisteredLevel(const HostState& h, uint16_t psm) {
  auto reg = h.registrations.find(psm);
  return reg == h.registrations.end() ? 0 : reg->second.securityLevel;
}

bool World::State::Secured(Channel& ch, security::Needs needs, bool localAnswers, std::function<void()> again) {
  if (!needs.authenticate && !needs.encrypt) return true;
  if (LinkOf(ch).security.authenticated && (!needs.encrypt || LinkOf(ch).security.encrypted)) return true;
  // The answer waits for the link's authentication; the pending response
  // says so.  Then the request is answered again, or refused.
  const uint16_t requesterCid = localAnswers ? ch.remoteCid : ch.localCid;
  Signal(ch, localAnswers, l2cap::kConnectionResponse,
         l2cap::ConnectionResponse(0, requesterCid, l2cap::kResultPending, l2cap::kStatusAuthenticationPending));
  const uint32_t id = ch.id;
  Secure(ch, needs, [this, id, localAnswers, again = std::move(again)](bool ok) {
    Channel* ch = FindChannel(id);
    if (!ch || ch->phase != Channel::Phase::connecting) return;
    if (ok)
      again();
    else if (localAnswers)
      RefuseIncoming(*ch, l2cap::kResultSecurityBlock);
    else
      PeerRefuse(*ch, l2cap::kResultSecurityBlock);
  });
  return false;
}

void World::State::Configure(Channel& ch) {
  ChannelConfig localMtu, remoteMtu;
  localMtu.mtuPresent = remoteMtu.mtuPresent = true;
  localMtu.mtu = ch.localMtu;
  remoteMtu.mtu = ch.remoteMtu;
  const bool localFirst = ch.localInitiated;
  auto request = [&](bool fromLocal) {
    Signal(ch, fromLocal, l2cap::kConfigureRequest,
           l2cap::ConfigureRequest(fromLocal ? ch.remoteCid : ch.localCid, fromLocal ? localMtu : remoteMtu));
    return Signal(ch, !fromLocal, l2cap::kConfigureResponse,
                  l2cap::ConfigureResponse(fromLocal ? ch.localCid : ch.remoteCid, l2cap::kResultSuccess));
  };
  request(localFirst);
  const uint64_t delay = request(!localFirst);
  const uint32_t id = ch.id;
  Schedule(delay, [this, id] { Open(id); });
}

void World::State::Open(uint32_t id) {
  Channel* ch = FindChannel(id);
  if (!ch || ch->phase != Channel::Phase::configuring) return;
  ch->phase = Channel::Phase::open;
  RemoteChannelPtr remote = ch->remote;
  if (remote) {
    remote->state_ = RemoteChannel::State::open;
    remote->peerMtu_ = ch->localMtu;
  }
  if (ch->hostToken) {
    HostEvent e;
    e.kind = HostEvent::Kind::connected;
    e.token = ch->hostToken;
    e.address = ch->device->device->GetAddress();
    e.mtu = ch->remoteMtu;
    ch->host->Emit(std::move(e));
  }
  if (HostState* peer = PeerHost(*ch); peer && ch->peerToken) {
    HostEvent e;
    e.kind = HostEvent::Kind::connected;
    e.token = ch->peerToken;
    e.address = ch->host->radio.address;
    e.mtu = ch->localMtu;
    peer->Emit(std::move(e));
  }
  if (remote && remote->onOpen) remote->onOpen(*remote);
  if ((ch = FindChannel(id)) && ch->internal && ch->phase == Channel::Phase::open) ch->internal->OnOpen(*ch);
}

void World::State::RemoteConnect(uint32_t id) {
  Channel* ch = FindChannel(id);
  WithLink(*ch, [this, id](bool ok, uint16_t reason) {
    Channel* ch = FindChannel(id);
    if (!ch || ch->phase == Channel::Phase::closed) return;
    if (!ok) {
      EndRemote(*ch, RemoteChannel::State::refused, reason);
      Erase(id);
      return;
    }
    ch->phase = Channel::Phase::connecting;
    ch->remoteCid = NextCid(*ch, false);
    const uint64_t delay =
        Signal(*ch, false, l2cap::kConnectionRequest, l2cap::ConnectionRequest(ch->psm, ch->remoteCid));
    Schedule(delay, [this, id] { LocalAnswersConnect(id); });
  });
}

void World::State::LocalAnswersConnect(uint32_t id) {
  Channel* ch = FindChannel(id);
  if (!ch || ch->phase != Channel::Phase::connecting) return;
  HostState& h = *ch->host;
  auto reg = h.registrations.find(ch->psm);
  auto& queue = h.hostListeners[ch->psm];
  if (reg == h.registrations.end() || !reg->second.registered) {
    RefuseIncoming(*ch, l2cap::kResultPsmNotSupported);
    return;
  }
  if (queue.empty()) {
    RefuseIncoming(*ch, l2cap::kResultNoResources);
    return;
  }
  if (!Secured(*ch, security::Incoming(reg->second.securityLevel), true, [this, id] { LocalAnswersConnect(id); }))
    return;
  const uint32_t token = queue.front();
  queue.pop_front();
  ch->hostToken = token;
  h.tokenChannel[token] = id;
  ch->phase = Channel::Phase::awaiting_accept;
  Signal(*ch, true, l2cap::kConnectionResponse,
         l2cap::ConnectionResponse(0, ch->remoteCid, l2cap::kResultPending, l2cap::kStatusAuthorizationPending));
  HostEvent e;
  e.kind = HostEvent::Kind::incoming_connection;
  e.token = token;
  e.address = ch->device->device->GetAddress();
  h.Emit(std::move(e));
}

void World::State::AcceptIncoming(Channel& ch, uint16_t mtu) {
  ch.localCid = NextCid(ch, true);
  ch.localMtu = mtu;
  Signal(ch, true, l2cap::kConnectionResponse,
         l2cap::ConnectionResponse(ch.localCid, ch.remoteCid, l2cap::kResultSuccess, 0));
  ch.phase = Channel::Phase::configuring;
  Configure(ch);
}

void World::State::RefuseIncoming(Channel& ch, uint16_t result) {
  const uint64_t delay =
      Signal(ch, true, l2cap::kConnectionResponse, l2cap::ConnectionResponse(0, ch.remoteCid, result, 0));
  if (ch.hostToken) {
    ch.host->tokenChannel.erase(ch.hostToken);
    ch.hostToken = 0;
  }
  ch.phase = Channel::Phase::closed;
  const uint32_t id = ch.id;
  Schedule(delay, [this, id] {
    if (Channel* ch = FindChannel(id)) {
      EndRemote(*ch, RemoteChannel::State::refused, kReasonRefused);
      Erase(id);
    }
  });
}

bool World::State::LocalSend(Channel& ch, ByteView data) {
  if (ch.phase != Channel::Phase::open || data.size() > ch.remoteMtu) return false;
  const uint64_t delay = Air(ch, true, ch.remoteCid, data);
  if (ch.device->device->Fault(Step::data) != Behavior::normal) return true;  // lost on the way
  const uint32_t id = ch.id;
  Schedule(delay, [this, id, bytes = Bytes(data.begin(), data.end())] {
    Channel* ch = FindChannel(id);
    if (!ch || ch->phase != Channel::Phase::open) return;
    if (HostState* peer = PeerHost(*ch); peer && !ch->remote) {
      if (!ch->peerToken) return;
      HostEvent e;
      e.kind = HostEvent::Kind::data;
      e.token = ch->peerToken;
      e.data = bytes;
      peer->Emit(std::move(e));
      return;
    }
    RemoteChannelPtr remote = ch->remote;
    remote->received_.push_back(bytes);
    if (remote->onData) remote->onData(*remote, bytes);
  });
  return true;
}

bool World::State::RemoteSend(Channel& ch, ByteView data) {
  if (ch.phase != Channel::Phase::open || data.size() > ch.localMtu) return false;
  const uint64_t delay = Air(ch, false, ch.localCid, data);
  const uint32_t id = ch.id;
  Schedule(delay, [this, id, bytes = Bytes(data.begin(), data.end())] {
    Channel* ch = FindChannel(id);
    if (!ch || ch->phase != Channel::Phase::open) return;
    if (ch->hostToken) {
      HostEvent e;
      e.kind = HostEvent::Kind::data;
      e.token = ch->hostToken;
      e.data = bytes;
      ch->host->Emit(std::move(e));
    } else if (ch->internal) {
      ch->internal->OnData(*ch, bytes);
    }
  });
  return true;
}

void World::State::LocalDisconnect(Channel& ch) {
  const uint32_t id = ch.id;
  switch (ch.phase) {
    case Channel::Phase::linking:
    case Channel::Phase::connecting:
    case Channel::Phase::closed:
      ch.phase = Channel::Phase::closed;
      if (ch.hostToken) ch.host->tokenChannel.erase(ch.hostToken);
      ch.hostToken = 0;
      // Another radio that was offered the channel hears it is gone.
      EndRemote(ch, RemoteChannel::State::closed, kReasonRemoteUser);
      if (!ch.remote) Erase(id);
      return;
    case Channel::Phase::awaiting_accept:
      RefuseIncoming(ch, l2cap::kResultNoResources);
      return;
    case Channel::Phase::configuring:
    case Channel::Phase::open:
      break;
  }
  Signal(ch, true, l2cap::kDisconnectionRequest, l2cap::DisconnectionRequest(ch.remoteCid, ch.localCid));
  const uint64_t delay =
      Signal(ch, false, l2cap::kDisconnectionResponse, l2cap::DisconnectionResponse(ch.remoteCid, ch.localCid));
  ch.phase = Channel::Phase::closed;
  if (ch.hostToken) ch.host->tokenChannel.erase(ch.hostToken);
  ch.hostToken = 0;
  Schedule(delay, [this, id] {
    if (Channel* ch = FindChannel(id)) {
      EndRemote(*ch, RemoteChannel::State::closed, kReasonRemoteUser);
      Erase(id);
    }
  });
}

void World::State::RemoteDisconnect(Channel& ch, uint16_t reason) {
  const uint32_t id = ch.id;
  if (ch.phase == Channel::Phase::closed) return;
  if (ch.phase != Channel::Phase::open && ch.phase != Channel::Phase::configuring &&
      ch.phase != Channel::Phase::awaiting_accept) {
    EndRemote(ch, RemoteChannel::State::closed, reason);
    ch.phase = Channel::Phase::closed;
    return;
  }
  Signal(ch, false, l2cap::kDisconnectionRequest, l2cap::DisconnectionRequest(ch.localCid, ch.remoteCid));
  const uint64_t delay =
      Signal(ch, true, l2cap::kDisconnectionResponse, l2cap::DisconnectionResponse(ch.localCid, ch.remoteCid));
  EndRemote(ch, RemoteChannel::State::closed, reason);
  ch.phase = Channel::Phase::closed;
  Schedule(delay, [this, id, reason] {
    if (Channel* ch = FindChannel(id)) {
      EndLocal(*ch, reason);
      Erase(id);
    }
  });
}

// ---------------------------------------------------------------------------
// World

World::World() : state_(std::make_unique<State>()) { state_->world = this; }

World& World::Get() {
  // Never destroyed: the world's thread runs until the process ends.
  static World* world = [] {
    World* w = new World;
    if (const char* devices = std::getenv("SUITE_BT_DEVICES")) LoadDeviceFile(*w, devices);
    return w;
  }();
  return *world;
}

void World::AddLocalRadio(std::shared_ptr<suite::machine::Machine> machine, Radio radio) {
  WorldLock l(*state_);
  if (machine) state_->AddHost(std::move(machine), std::move(radio));
}

void World::SetLocalRadio(Radio radio) {
  WorldLock l(*state_);
  HostState& h = state_->Current();
  h.radio = std::move(radio);
  if (h.proxy) h.proxy->device->radio_ = h.radio;
}

Radio World::LocalRadio() const {
  WorldLock l(*state_);
  return state_->Current().radio;
}

void World::SetLocalFault(Step step, Behavior behavior) {
  WorldLock l(*state_);
  state_->Current().faults[step] = behavior;
}

Behavior World::LocalFault(Step step) const {
  WorldLock l(*state_);
  return state_->Current().Fault(step);
}

RemoteDevice& World::AddDevice(Radio radio) {
  WorldLock l(*state_);
  if (DeviceState* d = state_->Find(radio.address); d && !d->host) {
    d->device->radio_ = std::move(radio);
    return *d->device;
  }
  auto d = std::make_unique<DeviceState>();
  d->device.reset(new RemoteDevice(this, std::move(radio)));
  RemoteDevice& ref = *d->device;
  state_->devices.push_back(std::move(d));
  return ref;
}

RemoteDevice* World::FindDevice(const Address& address) {
  WorldLock l(*state_);
  DeviceState* d = state_->Find(address);
  return d && !d->host ? d->device.get() : nullptr;
}

std::vector<RemoteDevice*> World::Devices() {
  WorldLock l(*state_);
  std::vector<RemoteDevice*> out;
  for (auto& d : state_->devices)
    if (!d->host) out.push_back(d->device.get());
  return out;
}

bool World::StartCapture(const std::string& path) {
  WorldLock l(*state_);
  return state_->capture.Open(path);
}

void World::StopCapture() {
  WorldLock l(*state_);
  state_->capture.Close();
}

std::vector<World::Registration> World::Registrations() const {
  WorldLock l(*state_);
  std::vector<Registration> out;
  for (auto& [psm, r] : state_->Current().registrations) out.push_back(r);
  return out;
}

std::vector<sdp::Record> World::LocalRecords() const {
  WorldLock l(*state_);
  std::vector<sdp::Record> out;
  for (auto& [h, r] : state_->Current().localSdp.Records()) out.push_back(r);
  return out;
}

std::vector<sdp::Record> World::QueryLocalRecords(const std::vector<Uuid>& pattern) const {
  WorldLock l(*state_);
  const sdp::SdpServer& server = state_->Current().localSdp;
  sdp::SdpQuery query(pattern);
  Bytes request = query.FirstRequest();
  for (int round = 0; round < 1000; ++round) {
    auto outcome = query.OnResponse(server.Handle(request, l2cap::kDefaultMtu));
    if (auto* more = std::get_if<sdp::SdpQuery::Continue>(&outcome)) {
      request = more->request;
      continue;
    }
    if (auto* done = std::get_if<sdp::SdpQuery::Done>(&outcome)) return done->records;
    break;
  }
  return {};
}

std::vector<World::ChannelInfo> World::Channels() const {
  WorldLock l(*state_);
  const HostState& h = state_->Current();
  std::vector<ChannelInfo> out;
  for (auto& [id, ch] : state_->channels) {
    if (ch->phase == Channel::Phase::closed || ch->internal) continue;
    const bool local = ch->host == &h;
    if (!local && ch->device->host != &h) continue;
    ChannelInfo info;
    info.peer = local ? ch->device->device->GetAddress() : ch->host->radio.address;
    info.psm = ch->psm;
    info.open = ch->phase == Channel::Phase::open;
    info.localInitiated = local && ch->localInitiated;
    info.localMtu = local ? ch->localMtu : ch->remoteMtu;
    info.remoteMtu = local ? ch->remoteMtu : ch->localMtu;
    info.configs = local ? ch->configs : ch->peerConfigs;
    info.roles = local ? ch->roles : ch->peerRoles;
    out.push_back(std::move(info));
  }
  return out;
}

size_t World::Listeners(uint16_t psm) const {
  WorldLock l(*state_);
  const auto& listeners = state_->Current().hostListeners;
  auto it = listeners.find(psm);
  return it == listeners.end() ? 0 : it->second.size();
}

HostLink& World::Host() {
  WorldLock l(*state_);
  return *state_->Current().link;
}

HostLink& LocalHost() { return World::Get().Host(); }

// ---------------------------------------------------------------------------
// RemoteDevice

void RemoteDevice::SetName(std::string name) {
  WorldLock l(*world_->state_);
  radio_.name = std::move(name);
}

void RemoteDevice::SetInquiryResponses(std::vector<InquiryResponse> responses) {
  WorldLock l(*world_->state_);
  responses_ = std::move(responses);
  scripted_ = true;
}

void RemoteDevice::SetInRange(bool inRange) {
  WorldLock l(*world_->state_);
  inRange_ = inRange;
  if (!inRange) {
    if (DeviceState* d = world_->state_->Find(this)) world_->state_->DropLink(*d, kReasonLinkLoss);
  }
}

void RemoteDevice::SetFault(Step step, Behavior behavior) {
  WorldLock l(*world_->state_);
  for (auto& f : faults_)
    if (f.first == step) {
      f.second = behavior;
      return;
    }
  faults_.emplace_back(step, behavior);
}

Behavior RemoteDevice::Fault(Step step) const {
  WorldLock l(*world_->state_);
  for (auto& f : faults_)
    if (f.first == step) return f.second;
  return Behavior::normal;
}

uint32_t RemoteDevice::AddRecord(sdp::Record record) {
  WorldLock l(*world_->state_);
  return world_->state_->Find(this)->sdp.Add(std::move(record));
}

std::vector<sdp::Record> RemoteDevice::Records() const {
  WorldLock l(*world_->state_);
  std::vector<sdp::Record> out;
  for (auto& [h, r] : world_->state_->Find(this)->sdp.Records()) out.push_back(r);
  return out;
}

bool RemoteDevice::RemoveRecord(uint32_t handle) {
  WorldLock l(*world_->state_);
  return world_->state_->Find(this)->sdp.Remove(handle);
}

void RemoteDevice::Listen(uint16_t psm, std::function<void(RemoteChannel&)> onChannel) {
  WorldLock l(*world_->state_);
  world_->state_->Find(this)->listeners[psm] = onChannel ? std::move(onChannel) : [](RemoteChannel&) {};
}

void RemoteDevice::StopListening(uint16_t psm) {
  WorldLock l(*world_->state_);
  world_->state_->Find(this)->listeners.erase(psm);
}

RemoteChannelPtr RemoteDevice::Connect(uint16_t psm, uint16_t mtu) {
  WorldLock l(*world_->state_);
  World::State& s = *world_->state_;
  DeviceState& d = *s.Find(this);
  Channel& ch = s.NewChannel(s.Current(), d, psm, false);
  ch.remoteMtu = mtu;
  ch.remote.reset(new RemoteChannel(world_, ch.id, psm));
  history_.push_back(ch.remote);
  RemoteChannelPtr remote = ch.remote;
  if (!inRange_) {
    remote->state_ = RemoteChannel::State::refused;
    remote->reason_ = kReasonPageTimeout;
    s.Erase(ch.id);
    return remote;
  }
  s.RemoteConnect(ch.id);
  return remote;
}

std::vector<RemoteChannelPtr> RemoteDevice::Channels(uint16_t psm) const {
  WorldLock l(*world_->state_);
  std::vector<RemoteChannelPtr> out;
  for (auto& c : history_)
    if (!psm || c->psm_ == psm) out.push_back(c);
  return out;
}

namespace {

ObexServer& AddObex(DeviceState& d, RemoteDevice* device, ObexServer::Kind kind,
                    const std::string& name) {
  const uint16_t psm = d.nextPsm;
  d.nextPsm += 2;
  const uint8_t channel = static_cast<uint8_t>(d.obex.size() + 9);
  sdp::Record record = kind == ObexServer::Kind::object_push ? sdp::ObexObjectPushRecord(psm, channel, name)
                                                             : sdp::ObexFileTransferRecord(psm, channel, name);
  const uint32_t handle = d.sdp.Add(std::move(record));
  d.obex.push_back(std::make_unique<ObexServer>(device, kind, psm, handle));
  ObexServer* server = d.obex.back().get();
  d.listeners[psm] = [server](RemoteChannel& ch) { server->Attach(ch); };
  return *server;
}

}  // namespace

ObexServer& RemoteDevice::AddObjectPushServer(std::string serviceName) {
  WorldLock l(*world_->state_);
  return AddObex(*world_->state_->Find(this), this, ObexServer::Kind::object_push, serviceName);
}

ObexServer& RemoteDevice::AddFileTransferServer(std::string serviceName) {
  WorldLock l(*world_->state_);
  return AddObex(*world_->state_->Find(this), this, ObexServer::Kind::file_transfer, serviceName);
}

void RemoteDevice::LoseLink() {
  WorldLock l(*world_->state_);
  world_->state_->DropLink(*world_->state_->Find(this), kReasonLinkLoss);
}

bool RemoteDevice::LinkUp() const {
  WorldLock l(*world_->state_);
  for (auto& [h, link] : world_->state_->Find(this)->links)
    if (link.up) return true;
  return false;
}

// ---------------------------------------------------------------------------
// RemoteChannel

RemoteChannel::State RemoteChannel::GetState() const {
  WorldLock l(*world_->state_);
  return state_;
}

uint16_t RemoteChannel::CloseReason() const {
  WorldLock l(*world_->state_);
  return reason_;
}

std::vector<Bytes> RemoteChannel::Received() const {
  WorldLock l(*world_->state_);
  return received_;
}

uint16_t RemoteChannel::PeerMtu() const {
  WorldLock l(*world_->state_);
  return peerMtu_;
}

bool RemoteChannel::Send(ByteView packet) {
  WorldLock l(*world_->state_);
  Channel* ch = world_->state_->FindChannel(id_);
  return ch && ch->remote.get() == this && world_->state_->RemoteSend(*ch, packet);
}

void RemoteChannel::Disconnect(uint16_t reason) {
  WorldLock l(*world_->state_);
  Channel* ch = world_->state_->FindChannel(id_);
  if (ch && ch->remote.get() == this) world_->state_->RemoteDisconnect(*ch, reason);
}

}  // namespace btworld
