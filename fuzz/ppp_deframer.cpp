// The PPP deframer alone: a link's receive ring fed in the chunks a port
// delivers (each piece of the input is one chunk), whole frames cut out at
// their flags with escapes undone.  Every frame it hands over fits the
// frame buffer and passed its FCS.
#include "fuzz_support.h"
#include "nemora.h"

using namespace nemora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FrameContext* const frame = [] {
    static FrameContext f{};
    FUZZ_CHECK(FRMInit(&f) == kOk);
    return &f;
  }();
  // A fresh ring for each input: what FRMInit leaves, without its allocation.
  frame->complete = 0;
  frame->length = 0;
  frame->escape = 0;
  frame->hunt = 0;
  frame->put = frame->get = frame->count = 0;

  fuzz::Input in(data, size);
  while (!in.Empty()) {
    const auto chunk = in.LongPiece();
    if (FRMWriteRawData(frame, chunk.data(), chunk.size()) != kOk) continue;  // the ring is full: dropped
    for (int frames = 0; frames < 4096; ++frames) {
      uint16_t n = 0;
      const int status = FRMGetNextFrame(frame, &n);
      if (status == kFrameTooLong) continue;
      if (status != kOk) break;
      FUZZ_CHECK(n <= kFrameBufferSize);
      FUZZ_CHECK(CheckFrameFCS(frame->frame, n));
    }
  }
  return 0;
}
