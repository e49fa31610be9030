// The one link of the LAN access fuzz targets.
#include "nemora_link.h"

#include <suite/clock.h>

#include "fuzz_support.h"

namespace fuzz {

NemoraLink& NemoraLink::Get() {
  static NemoraLink* const link = new NemoraLink;  // lives for the whole run
  // The wrapper's timer thread and the driver use the platform's per-thread
  // and static state: end them as this thread ends, before either goes.
  struct Teardown {
    ~Teardown() { delete link; }
  };
  thread_local Teardown teardown;
  return *link;
}

NemoraLink::NemoraLink() {
  // Virtual time, held still by this thread: no timer of the driver fires
  // while an input runs, so each input does the same thing every time.
  suite::clock::SetMode(suite::clock::Mode::virtual_time);
  suite::clock::AdoptCurrentThread();
  nemora::dwTraceMask = 0;
  stack_.SetMaxConnections(1);
  FUZZ_CHECK(host_.StartDriver(DriverEntry) == STATUS_SUCCESS);
  FUZZ_CHECK(host_.Initialize() == NDIS_STATUS_SUCCESS);
  suite::clock::RunUntilIdle();
  port_ = stack_.Ports().at(0);
  stack_.ConnectPeer(port_, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  suite::clock::AdvanceBy(10);
  stack_.SetModem(port_, true);
  suite::clock::AdvanceBy(10);
  FUZZ_CHECK(Block().dataReady);
}

void NemoraLink::Reset() {
  host_.Serialized([&] {
    nemora::PppConnectionBlock& block = Block();
    const uint8_t index = static_cast<uint8_t>(&block - nemora::pppConnectionArray);
    // The port's own cycle: down, closed, opened, up.
    if (block.dataReady) nemora::PPPDown(&block, index);
    nemora::PPPClose(port_);
    nemora::PPPOpen(port_);
    nemora::PPPUp(&block, index);
    // A new exchange numbers its transaction from the same start.
    nemora::dhcp[index].exchanges = 0;
  });
  TakeWritten();
  DropIndicated();
}

void NemoraLink::FromPeer(std::span<const uint8_t> bytes) {
  host_.Serialized([&] {
    nemora::PppConnectionBlock& block = Block();
    if (block.dataReady) nemora::PPPNotifyBytesRxed(&block, bytes.data(), static_cast<uint16_t>(bytes.size()));
  });
}

void NemoraLink::FromStack(std::span<const uint8_t> frame) { (void)host_.Send(frame); }

std::vector<uint8_t> NemoraLink::TakeWritten() { return stack_.TakeWritten(port_); }

void NemoraLink::DropIndicated() { (void)host_.TakeFrames(); }

}  // namespace fuzz
