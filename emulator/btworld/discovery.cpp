// Service discovery of a remote device: an SDP channel (PSM 1), service
// search attribute requests until the answer is complete, the records into
// the discovery cache, the channel closed, and the host told.
#include "device_store.h"
#include "l2cap_signal.h"
#include "sdp_client.h"
#include "timing.h"
#include "world_state.h"

namespace btworld {
namespace {

class DiscoveryEnd : public LocalEnd {
 public:
  DiscoveryEnd(World::State& s, HostState& h, uint32_t token, Address address, std::vector<Uuid> pattern,
               bool filtered)
      : s_(s), h_(h), token_(token), address_(address), query_(std::move(pattern)), filtered_(filtered) {}

  void OnOpen(Channel& ch) override { Send(ch, query_.FirstRequest()); }

  void OnData(Channel& ch, const Bytes& data) override {
    if (finished_) return;
    auto outcome = query_.OnResponse(data);
    if (auto* more = std::get_if<sdp::SdpQuery::Continue>(&outcome)) {
      Send(ch, more->request);
    } else if (auto* done = std::get_if<sdp::SdpQuery::Done>(&outcome)) {
      Finish(ch, DiscoveryResult::success, std::move(done->records));
    } else {
      Finish(ch, DiscoveryResult::search_error, {});
    }
  }

  void OnClosed(Channel& ch, uint16_t reason) override {
    if (!finished_)
      Finish(ch, reason == l2cap::kReasonRefused ? DiscoveryResult::connect_refused : DiscoveryResult::connect_failed, {});
  }

 private:
  void Send(Channel& ch, const Bytes& request) {
    s_.LocalSend(ch, request);
    const uint64_t generation = ++generation_;
    const uint32_t id = ch.id;
    Schedule(id, generation);
  }

  void Schedule(uint32_t id, uint64_t generation) {
    s_.Schedule(timing::kSdpTimeoutMs, [s = &s_, id, generation, self = this] {
      Channel* ch = s->FindChannel(id);
      if (!ch || ch->internal.get() != self || self->generation_ != generation || self->finished_) return;
      self->Finish(*ch, DiscoveryResult::timeout, {});
    });
  }

  void Finish(Channel& ch, DiscoveryResult result, std::vector<sdp::Record> records) {
    finished_ = true;
    auto& entry = h_.cache[address_];
    if (result == DiscoveryResult::success) {
      if (!filtered_) entry.records.clear();
      for (auto& r : records) entry.records[r.handle] = r;
      devicestore::RecordServices(address_, records, !filtered_);
    }
    entry.result = result;
    entry.found = static_cast<int>(records.size());
    HostEvent e;
    e.kind = HostEvent::Kind::discovery_complete;
    e.token = token_;
    e.address = address_;
    e.result = result;
    e.success = result == DiscoveryResult::success;
    e.count = entry.found;
    h_.Emit(std::move(e));
    // The channel (and this object with it) goes once this call is over.
    const uint32_t id = ch.id;
    World::State* s = &s_;
    s_.Schedule(0, [s, id] {
      if (Channel* c = s->FindChannel(id)) s->LocalDisconnect(*c);
    });
  }

  World::State& s_;
  HostState& h_;
  uint32_t token_;
  Address address_;
  sdp::SdpQuery query_;
  bool filtered_;
  bool finished_ = false;
  uint64_t generation_ = 0;
};

}  // namespace

bool World::State::StartDiscovery(HostState& h, uint32_t token, const Address& address,
                                  const std::optional<Uuid>& filter) {
  const Behavior b = h.Fault(Step::start_discovery);
  if (b == Behavior::fail) return false;
  if (b == Behavior::silent) return true;
  std::vector<Uuid> pattern{filter ? *filter : BaseUuid(sdp::kUuidL2cap)};
  DeviceState* d = Find(address);
  if (!d || d == h.proxy) {
    // Nobody answers the page.
    HostState* hp = &h;
    Schedule(timing::kPageTimeoutMs, [hp, token, address] {
      auto& entry = hp->cache[address];
      entry.result = DiscoveryResult::connect_failed;
      entry.found = 0;
      HostEvent e;
      e.kind = HostEvent::Kind::discovery_complete;
      e.token = token;
      e.address = address;
      e.result = DiscoveryResult::connect_failed;
      hp->Emit(std::move(e));
    });
    return true;
  }
  const Radio& radio = d->host ? d->host->radio : d->device->radio_;
  devicestore::RecordDevice(address, radio.deviceClass, radio.name);
  Channel& ch = NewChannel(h, *d, l2cap::kSdpPsm, true);
  ch.internal = std::make_unique<DiscoveryEnd>(*this, h, token, address, std::move(pattern), filter.has_value());
  LocalConnect(ch.id);
  return true;
}

}  // namespace btworld
