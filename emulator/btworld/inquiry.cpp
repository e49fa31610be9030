// The inquiry: every device in range answers at the times its script gives
// (by default once, with its name), and the inquiry completes after its
// full length with the number of devices that answered.
#include "timing.h"
#include "world_state.h"

namespace btworld {

bool World::State::StartInquiry(uint32_t token) {
  const Behavior b = LocalFault(Step::start_inquiry);
  if (b == Behavior::fail || inquiring) return false;
  inquiring = true;
  inquiryToken = token;
  responded.clear();
  const uint64_t generation = ++inquiryGeneration;
  if (b == Behavior::silent) return true;
  uint32_t index = 0;
  for (auto& d : devices) {
    RemoteDevice& dev = *d->device;
    const uint32_t position = index++;
    if (!dev.inRange_ || dev.Fault(Step::inquiry) != Behavior::normal) continue;
    std::vector<RemoteDevice::InquiryResponse> script = dev.responses_;
    if (!dev.scripted_) script = {{timing::kFirstResponseMs + position * timing::kResponseSpacingMs, true, false}};
    for (const auto& r : script) {
      if (r.atMs >= timing::kInquiryLengthMs) continue;
      DeviceState* state = d.get();
      Schedule(r.atMs, [this, state, r, generation] {
        if (generation != inquiryGeneration || !inquiring || !state->device->inRange_) return;
        const Radio& radio = state->device->radio_;
        responded.insert(radio.address);
        HostEvent e;
        e.kind = HostEvent::Kind::device_responded;
        e.token = inquiryToken;
        e.address = radio.address;
        e.deviceClass = radio.deviceClass;
        if (r.withName) e.name = radio.name.substr(0, 247);
        e.connected = r.connected || state->link.up;
        Emit(std::move(e));
      });
    }
  }
  Schedule(timing::kInquiryLengthMs, [this, generation] {
    if (generation != inquiryGeneration || !inquiring) return;
    inquiring = false;
    HostEvent e;
    e.kind = HostEvent::Kind::inquiry_complete;
    e.token = inquiryToken;
    e.success = true;
    e.count = static_cast<int>(responded.size());
    Emit(std::move(e));
  });
  return true;
}

void World::State::StopInquiry() {
  inquiring = false;
  ++inquiryGeneration;
}

}  // namespace btworld
