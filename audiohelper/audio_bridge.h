// A record-to-playback bridge: a worker thread that moves each recorded
// buffer of one wave-in device to one wave-out device, 8 kHz 16-bit mono
// in 512-byte buffers, ten queued on each side.
//
// Two devices never run at exactly one rate, so the bridge watches how
// many of its playback buffers are still queued when a recording comes in:
// below kRepeatBelow it plays the recording twice (the output is fast and
// would soon run dry), at kDropAt or more it drops it (the output is slow
// and the queue would grow).  Whole buffers only, so a correction is one
// 32 ms repeat or cut, not a click in every buffer.  An idle output first
// gets a buffer of silence, so the queue starts three deep: a buffer that
// ends at the very moment a recording arrives then never tips the count.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "mmsystem.h"

namespace cantrel {

class AudioBridge {
 public:
  static constexpr int kBuffers = 10;
  static constexpr DWORD kBufferBytes = 512;
  static constexpr int kRepeatBelow = 2;
  static constexpr int kDropAt = 5;

  // What the worker did, for tests and tools.
  struct Counts {
    std::atomic<uint64_t> moved{0}, repeated{0}, dropped{0};
    std::atomic<int> mostQueued{0};  // playback buffers queued, at most
  };

  AudioBridge() = default;
  ~AudioBridge() { Stop(); }
  AudioBridge(const AudioBridge&) = delete;
  AudioBridge& operator=(const AudioBridge&) = delete;

  // FALSE when the bridge runs already or any step fails (then everything
  // is released again).
  BOOL Start(UINT waveIn, UINT waveOut);
  void Stop();
  bool Running() const { return m_bRunning; }
  const Counts& GetCounts() const { return counts_; }

 private:
  struct Header {
    WAVEHDR hdr{};
    std::vector<char> buffer;
    Header* next = nullptr;
    bool prepared = false;
  };

  static DWORD WINAPI Worker(LPVOID self);
  void Run();
  // Moves every capture buffer that is done, in ring order.
  void MoveRecorded();
  int PlaybackQueued() const;
  bool Play(const WAVEHDR& recorded);
  bool PlaySilence();
  // The current playback header, made ready and passed; null while it is
  // still queued.
  WAVEHDR* NextPlayback();

  bool m_bRunning = false;
  std::atomic<bool> m_bStop{false};
  HANDLE m_hThread = nullptr;
  HANDLE m_hStopEvent = nullptr;
  HANDLE m_hCaptureEvent = nullptr;
  HWAVEIN m_hWaveIn = nullptr;
  HWAVEOUT m_hWaveOut = nullptr;
  std::array<Header, kBuffers> capture_{};
  std::array<Header, kBuffers> playback_{};
  Header* m_pCapture = nullptr;
  Header* m_pPlayback = nullptr;
  Counts counts_;
};

// The three bridges of the library.
AudioBridge& GeneralBridge();
AudioBridge& MicrophoneBridge();
AudioBridge& SpeakerBridge();
void StopAllBridges();

}  // namespace cantrel
