// The inquiry of a local radio: every device in range answers at the times
// its script gives (by default once, with its name), other local radios
// whose radio is ready answer like such devices, and the inquiry completes
// after its full length with the number of devices that answered.
#include "device_store.h"
#include "timing.h"
#include "world_state.h"

namespace btworld {

bool World::State::StartInquiry(HostState& h, uint32_t token) {
  const Behavior b = h.Fault(Step::start_inquiry);
  if (b == Behavior::fail || h.inquiring) return false;
  h.inquiring = true;
  h.inquiryToken = token;
  h.responded.clear();
  const uint64_t generation = ++h.inquiryGeneration;
  if (b == Behavior::silent) return true;
  HostState* hp = &h;
  uint32_t index = 0;
  for (auto& d : devices) {
    if (d.get() == h.proxy) continue;
    RemoteDevice& dev = *d->device;
    const uint32_t position = index++;
    if (!dev.inRange_ || dev.Fault(Step::inquiry) != Behavior::normal) continue;
    std::vector<RemoteDevice::InquiryResponse> script = dev.responses_;
    if (!dev.scripted_) script = {{timing::kFirstResponseMs + position * timing::kResponseSpacingMs, true, false}};
    for (const auto& r : script) {
      if (r.atMs >= timing::kInquiryLengthMs) continue;
      DeviceState* state = d.get();
      Schedule(r.atMs, [this, hp, state, r, generation] {
        if (generation != hp->inquiryGeneration || !hp->inquiring || !state->device->inRange_) return;
        if (state->host && state->host->Fault(Step::radio) != Behavior::normal) return;
        const Radio& radio = state->host ? state->host->radio : state->device->radio_;
        hp->responded.insert(radio.address);
        HostEvent e;
        e.kind = HostEvent::Kind::device_responded;
        e.token = hp->inquiryToken;
        e.address = radio.address;
        e.deviceClass = radio.deviceClass;
        if (r.withName) e.name = radio.name.substr(0, 247);
        e.connected = r.connected || LinkOf(*hp, *state).up;
        devicestore::RecordDevice(e.address, e.deviceClass, e.name);
        hp->Emit(std::move(e));
      });
    }
  }
  Schedule(timing::kInquiryLengthMs, [hp, generation] {
    if (generation != hp->inquiryGeneration || !hp->inquiring) return;
    hp->inquiring = false;
    HostEvent e;
    e.kind = HostEvent::Kind::inquiry_complete;
    e.token = hp->inquiryToken;
    e.success = true;
    e.count = static_cast<int>(hp->responded.size());
    hp->Emit(std::move(e));
  });
  return true;
}

void World::State::StopInquiry(HostState& h) {
  h.inquiring = false;
  ++h.inquiryGeneration;
}

}  // namespace btworld
