// One open wave device: its queue of headers, its thread, which keeps the
// pace on the suite clock, and the notifications it sends.
#pragma once

#include <deque>
#include <memory>

#include "suite/wave.h"
#include "wave_backend.h"

namespace suite::wave {

int OpenDeviceCount();

class WaveDevice {
 public:
  // Opens device `id` of `config`; null with `error` set when it cannot.
  static WaveDevice* Open(Direction direction, unsigned id, const DeviceConfig& config, const WAVEFORMATEX& format,
                          DWORD_PTR callback, DWORD_PTR instance, DWORD flags, MMRESULT& error);
  // The open device behind a handle, or null.
  static WaveDevice* From(const void* handle, Direction direction);
  static OutputStats StatsOf(unsigned id);

  MMRESULT Close();
  MMRESULT Prepare(WAVEHDR* header, UINT size);
  MMRESULT Unprepare(WAVEHDR* header, UINT size);
  MMRESULT Queue(WAVEHDR* header, UINT size);  // waveInAddBuffer, waveOutWrite
  MMRESULT Start();    // wave-in: start; wave-out: restart
  MMRESULT Stop();     // wave-in: stop; wave-out: pause
  MMRESULT Reset();

  ~WaveDevice();

 private:
  WaveDevice(Direction direction, unsigned id, const WAVEFORMATEX& format, std::unique_ptr<Stream> stream);
  static DWORD WINAPI ThreadMain(LPVOID self);
  void Run();
  // The suite time at which the queue's head is done.
  double HeadDeadline() const;
  // The suite time at which the samples done so far end.
  double EndOfAudio() const;
  // Wave-in: the bytes the head has recorded by now.
  DWORD RecordedByNow() const;
  void Complete(WAVEHDR* header);
  void Notify(UINT message, DWORD_PTR param);

  Direction direction_;
  unsigned id_;
  WAVEFORMATEX format_;
  std::unique_ptr<Stream> stream_;
  DWORD callbackType_ = CALLBACK_NULL;
  DWORD_PTR callback_ = 0, instance_ = 0;
  CRITICAL_SECTION lock_;
  HANDLE wake_ = nullptr, thread_ = nullptr;
  std::deque<WAVEHDR*> queue_;
  bool running_ = false;      // wave-in started, wave-out not paused
  bool quit_ = false;
  bool gone_ = false;         // the backend went away
  bool headWritten_ = false;  // wave-out: the head went to the backend
  bool playing_ = false;      // wave-out: audio flows (for gaps)
  double origin_ = 0;         // suite time at which frames_ began
  double pausedAt_ = 0;
  double speed_ = 1.0;
  uint64_t frames_ = 0;       // frames done since origin_
  OutputStats stats_;
};

}  // namespace suite::wave
