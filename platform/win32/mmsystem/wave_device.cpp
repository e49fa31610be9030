// The open wave devices.  Each has a thread of its own that waits on the
// suite clock until the head of its queue has had its time, moves the
// samples, marks the header done and tells the owner.  Header state only
// changes under the device's lock; notifications are sent under it too, so
// they arrive in queue order.
#include "wave_device.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "winuser.h"

namespace suite::wave {
namespace {

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
std::set<WaveDevice*>& Live() {
  static std::set<WaveDevice*> live;
  return live;
}
// Which device ids are open, per direction.
std::set<std::pair<Direction, unsigned>>& Busy() {
  static std::set<std::pair<Direction, unsigned>> busy;
  return busy;
}
std::map<unsigned, OutputStats>& LastStats() {
  static std::map<unsigned, OutputStats> stats;
  return stats;
}

class Locked {
 public:
  explicit Locked(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
  ~Locked() { LeaveCriticalSection(&cs_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CRITICAL_SECTION& cs_;
};

double Now() { return static_cast<double>(GetTickCount64()); }

unsigned Peak(std::span<const uint8_t> data, WORD bits) {
  int peak = 0;
  if (bits == 16) {
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      const auto sample = static_cast<int16_t>(data[i] | data[i + 1] << 8);
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
  } else {
    for (uint8_t sample : data) peak = std::max(peak, std::abs(sample - 128) << 8);
  }
  return static_cast<unsigned>(peak);
}

}  // namespace

int OpenDeviceCount() {
  std::lock_guard guard(TableLock());
  return static_cast<int>(Live().size());
}

WaveDevice* WaveDevice::Open(Direction direction, unsigned id, const DeviceConfig& config, const WAVEFORMATEX& format,
                             DWORD_PTR callback, DWORD_PTR instance, DWORD flags, MMRESULT& error) {
  {
    std::lock_guard guard(TableLock());
    if (Busy().count({direction, id})) {
      error = MMSYSERR_ALLOCATED;
      return nullptr;
    }
    Busy().insert({direction, id});
  }
  auto release = [&] {
    std::lock_guard guard(TableLock());
    Busy().erase({direction, id});
  };
  std::unique_ptr<Stream> stream = OpenStream(config, format, error);
  if (!stream) {
    release();
    return nullptr;
  }
  auto* device = new WaveDevice(direction, id, format, std::move(stream));
  device->speed_ = config.speed;
  device->callbackType_ = flags & CALLBACK_TYPEMASK;
  device->callback_ = callback;
  device->instance_ = instance;
  device->stats_ = {};
  device->running_ = direction == Direction::out;
  device->wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  device->thread_ = device->wake_ ? CreateThread(nullptr, 0, ThreadMain, device, 0, nullptr) : nullptr;
  if (!device->thread_) {
    delete device;
    release();
    error = MMSYSERR_NOMEM;
    return nullptr;
  }
  {
    std::lock_guard guard(TableLock());
    Live().insert(device);
  }
  Locked locked(device->lock_);
  device->Notify(direction == Direction::in ? WIM_OPEN : WOM_OPEN, 0);
  error = MMSYSERR_NOERROR;
  return device;
}

WaveDevice::WaveDevice(Direction direction, unsigned id, const WAVEFORMATEX& format, std::unique_ptr<Stream> stream)
    : direction_(direction), id_(id), format_(format), stream_(std::move(stream)) {
  format_.cbSize = 0;
  InitializeCriticalSection(&lock_);
}

WaveDevice::~WaveDevice() {
  if (wake_) CloseHandle(wake_);
  DeleteCriticalSection(&lock_);
}

WaveDevice* WaveDevice::From(const void* handle, Direction direction) {
  std::lock_guard guard(TableLock());
  auto* device = static_cast<WaveDevice*>(const_cast<void*>(handle));
  return Live().count(device) && device->direction_ == direction ? device : nullptr;
}

OutputStats WaveDevice::StatsOf(unsigned id) {
  std::lock_guard guard(TableLock());
  for (WaveDevice* device : Live())
    if (device->direction_ == Direction::out && device->id_ == id) {
      Locked locked(device->lock_);
      return device->stats_;
    }
  const auto it = LastStats().find(id);
  return it == LastStats().end() ? OutputStats{} : it->second;
}

MMRESULT WaveDevice::Close() {
  {
    Locked locked(lock_);
    if (!queue_.empty()) return WAVERR_STILLPLAYING;
    quit_ = true;
    SetEvent(wake_);
  }
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  const bool kept = stream_->Finish();
  stream_.reset();
  {
    std::lock_guard guard(TableLock());
    Live().erase(this);
    Busy().erase({direction_, id_});
    if (direction_ == Direction::out) LastStats()[id_] = stats_;
  }
  {
    Locked locked(lock_);
    Notify(direction_ == Direction::in ? WIM_CLOSE : WOM_CLOSE, 0);
  }
  delete this;
  return kept ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT WaveDevice::Prepare(WAVEHDR* header, UINT size) {
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  Locked locked(lock_);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Unprepare(WAVEHDR* header, UINT size) {
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  Locked locked(lock_);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Queue(WAVEHDR* header, UINT size) {
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  Locked locked(lock_);
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (gone_) return MMSYSERR_NODRIVER;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  if (direction_ == Direction::in) header->dwBytesRecorded = 0;
  if (direction_ == Direction::out && queue_.empty() && running_) {
    const double now = Now(), end = EndOfAudio();
    if (!playing_) {
      origin_ = now;
      frames_ = 0;
    } else if (now - end >= 1.0) {
      // The queue ran dry while audio flowed: the listener hears a gap.
      const auto gap = static_cast<uint64_t>((now - end) * format_.nSamplesPerSec * speed_ / 1000.0);
      ++stats_.underruns;
      stats_.silentFrames += gap;
      stream_->Silence(gap);
      origin_ = now;
      frames_ = 0;
    }
    playing_ = true;
  }
  queue_.push_back(header);
  SetEvent(wake_);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Start() {
  Locked locked(lock_);
  if (running_) return MMSYSERR_NOERROR;
  running_ = true;
  if (direction_ == Direction::in) {
    origin_ = Now();
    frames_ = 0;
  } else {
    origin_ += Now() - pausedAt_;
  }
  SetEvent(wake_);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Stop() {
  Locked locked(lock_);
  if (!running_) return MMSYSERR_NOERROR;
  if (direction_ == Direction::in && !queue_.empty()) {
    // The buffer being filled comes back with what it holds.
    WAVEHDR* head = queue_.front();
    head->dwBytesRecorded = RecordedByNow();
    stream_->Read(std::span(reinterpret_cast<uint8_t*>(head->lpData), head->dwBytesRecorded));
    queue_.pop_front();
    Complete(head);
  }
  running_ = false;
  pausedAt_ = Now();
  SetEvent(wake_);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Reset() {
  Locked locked(lock_);
  bool first = true;
  while (!queue_.empty()) {
    WAVEHDR* head = queue_.front();
    if (direction_ == Direction::in) {
      head->dwBytesRecorded = first && running_ ? RecordedByNow() : 0;
      stream_->Read(std::span(reinterpret_cast<uint8_t*>(head->lpData), head->dwBytesRecorded));
    }
    first = false;
    queue_.pop_front();
    Complete(head);
  }
  headWritten_ = false;
  playing_ = false;
  frames_ = 0;
  origin_ = Now();
  if (direction_ == Direction::in) running_ = false;
  SetEvent(wake_);
  return MMSYSERR_NOERROR;
}

double WaveDevice::EndOfAudio() const { return origin_ + frames_ * 1000.0 / (format_.nSamplesPerSec * speed_); }

double WaveDevice::HeadDeadline() const {
  const uint64_t frames = queue_.front()->dwBufferLength / format_.nBlockAlign;
  return origin_ + (frames_ + frames) * 1000.0 / (format_.nSamplesPerSec * speed_);
}

DWORD WaveDevice::RecordedByNow() const {
  const WAVEHDR* head = queue_.front();
  const double elapsed = std::max(0.0, Now() - origin_) * format_.nSamplesPerSec * speed_ / 1000.0;
  const auto frames = static_cast<uint64_t>(std::max(0.0, elapsed - static_cast<double>(frames_)));
  return static_cast<DWORD>(std::min<uint64_t>(frames * format_.nBlockAlign,
                                               head->dwBufferLength / format_.nBlockAlign * format_.nBlockAlign));
}

void WaveDevice::Complete(WAVEHDR* header) {
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  Notify(direction_ == Direction::in ? WIM_DATA : WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
}

void WaveDevice::Notify(UINT message, DWORD_PTR param) {
  switch (callbackType_) {
    case CALLBACK_FUNCTION:
      reinterpret_cast<LPWAVECALLBACK>(callback_)(static_cast<HANDLE>(this), message, instance_, param, 0);
      break;
    case CALLBACK_EVENT:
      SetEvent(reinterpret_cast<HANDLE>(callback_));
      break;
    case CALLBACK_THREAD:
      PostThreadMessageA(static_cast<DWORD>(callback_), message, reinterpret_cast<WPARAM>(this),
                         static_cast<LPARAM>(param));
      break;
    case CALLBACK_WINDOW:
      PostMessageA(reinterpret_cast<HWND>(callback_), message, reinterpret_cast<WPARAM>(this),
                   static_cast<LPARAM>(param));
      break;
    default:
      break;
  }
}

DWORD WINAPI WaveDevice::ThreadMain(LPVOID self) {
  static_cast<WaveDevice*>(self)->Run();
  return 0;
}

void WaveDevice::Run() {
  EnterCriticalSection(&lock_);
  while (!quit_) {
    if (queue_.empty() || !running_) {
      LeaveCriticalSection(&lock_);
      WaitForSingleObject(wake_, INFINITE);
      EnterCriticalSection(&lock_);
      continue;
    }
    WAVEHDR* head = queue_.front();
    auto* data = reinterpret_cast<uint8_t*>(head->lpData);
    const DWORD bytes = head->dwBufferLength / format_.nBlockAlign * format_.nBlockAlign;
    if (direction_ == Direction::out && !headWritten_) {
      stream_->Write(std::span<const uint8_t>(data, bytes));
      stats_.lastPeak = Peak(std::span<const uint8_t>(data, bytes), format_.wBitsPerSample);
      headWritten_ = true;
    }
    const double deadline = HeadDeadline(), now = Now();
    if (now < deadline) {
      const auto wait = static_cast<DWORD>(std::ceil(deadline - now));
      LeaveCriticalSection(&lock_);
      WaitForSingleObject(wake_, wait);
      EnterCriticalSection(&lock_);
      continue;
    }
    if (direction_ == Direction::in) {
      stream_->Read(std::span(data, bytes));
      head->dwBytesRecorded = bytes;
    } else {
      stats_.framesPlayed += bytes / format_.nBlockAlign;
      headWritten_ = false;
    }
    frames_ += bytes / format_.nBlockAlign;
    queue_.pop_front();
    if (!stream_->Alive()) {
      // The device went away: what it has is handed back empty.
      gone_ = true;
      if (direction_ == Direction::in) head->dwBytesRecorded = 0;
      Complete(head);
      while (!queue_.empty()) {
        WAVEHDR* rest = queue_.front();
        queue_.pop_front();
        rest->dwBytesRecorded = 0;
        Complete(rest);
      }
      continue;
    }
    Complete(head);
  }
  LeaveCriticalSection(&lock_);
}

}  // namespace suite::wave
