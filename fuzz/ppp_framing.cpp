// PPP async framing as a peer's bytes reach it: every framing path of this
// CPU must stuff, carry the FCS and deframe exactly as the byte loop does.
// The first four bytes are the ACCM, the next the chunk size the port
// delivers in; the rest is both the packet to stuff and the received
// stream.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "nemora.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each status and frame the deframer yields, then its state.
std::vector<Bytes> Deframe(const nemora::FramingPath& path, std::span<const uint8_t> stream, size_t chunk) {
  nemora::FrameContext frame{};
  FUZZ_CHECK(nemora::FRMInit(&frame) == nemora::kOk);
  std::vector<Bytes> log;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    const size_t n = std::min(chunk, stream.size() - at);
    log.push_back({static_cast<uint8_t>(nemora::FRMWriteRawData(&frame, stream.data() + at, n))});
    for (;;) {
      const int status = nemora::FRMProcessFrameBuffer(&frame, path);
      FUZZ_CHECK(frame.length <= nemora::kFrameBufferSize && frame.count <= nemora::kReceiveRingSize);
      Bytes entry{static_cast<uint8_t>(status)};
      if (status == nemora::kOk) {
        entry.insert(entry.end(), frame.frame, frame.frame + frame.length);
        frame.complete = 0;
        frame.length = 0;
      }
      log.push_back(std::move(entry));
      if (status != nemora::kOk && status != nemora::kFrameTooLong) break;
    }
  }
  log.push_back({frame.escape, frame.hunt});
  log.push_back(Bytes(frame.frame, frame.frame + frame.length));
  nemora::FRMShutdown(&frame);
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nemora::dwTraceMask = 0;
  fuzz::Input in(data, size);
  const uint32_t accm = static_cast<uint32_t>(in.Be16()) << 16 | in.Be16();
  const size_t chunk = 1 + in.Byte() * 4;
  const auto rest = in.Rest();

  const auto paths = nemora::FramingPaths();
  const nemora::FramingPath& bytes = paths.back();
  Bytes expected(2 * rest.size());
  expected.resize(bytes.stuff(expected.data(), rest.data(), rest.size(), accm));
  const uint16_t fcs = bytes.fcs(nemora::kFcsInit, rest.data(), rest.size());
  const auto deframed = Deframe(bytes, rest, chunk);
  for (const auto& path : paths.first(paths.size() - 1)) {
    Bytes out(2 * rest.size());
    out.resize(path.stuff(out.data(), rest.data(), rest.size(), accm));
    FUZZ_CHECK(out == expected);
    FUZZ_CHECK(path.fcs(nemora::kFcsInit, rest.data(), rest.size()) == fcs);
    FUZZ_CHECK(Deframe(path, rest, chunk) == deframed);
  }
  return 0;
}
