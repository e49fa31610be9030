// The audio bridge: start, the worker's loop, stop.
#include "audio_bridge.h"

#include <cstring>

namespace cantrel {
namespace {

// PCM, 1 channel, 8 000 samples a second, 16 bits.
constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};

DWORD Flags(const WAVEHDR& hdr) { return __atomic_load_n(&hdr.dwFlags, __ATOMIC_ACQUIRE); }

}  // namespace

BOOL AudioBridge::Start(UINT waveIn, UINT waveOut) {
  if (m_bRunning) return FALSE;
  m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hCaptureEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  bool ok = m_hStopEvent && m_hCaptureEvent;
  if (ok) m_hThread = CreateThread(nullptr, 0, Worker, this, CREATE_SUSPENDED, nullptr);
  ok = ok && m_hThread;
  if (ok) {
    for (auto* ring : {&capture_, &playback_})
      for (int i = 0; i < kBuffers; ++i) {
        Header& h = (*ring)[i];
        h.buffer.assign(kBufferBytes, 0);
        h.hdr = {};
        h.hdr.lpData = h.buffer.data();
        h.hdr.dwBufferLength = kBufferBytes;
        h.next = &(*ring)[(i + 1) % kBuffers];
      }
    m_pCapture = &capture_[0];
    m_pPlayback = &playback_[0];
    ok = waveInOpen(&m_hWaveIn, waveIn, &kFormat, reinterpret_cast<DWORD_PTR>(m_hCaptureEvent), 0,
                    CALLBACK_EVENT) == MMSYSERR_NOERROR &&
         waveOutOpen(&m_hWaveOut, waveOut, &kFormat, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
  }
  for (Header& h : capture_) {
    if (!ok) break;
    ok = waveInPrepareHeader(m_hWaveIn, &h.hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    h.prepared = ok;
    ok = ok && waveInAddBuffer(m_hWaveIn, &h.hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
  }
  for (Header& h : playback_) {
    if (!ok) break;
    ok = waveOutPrepareHeader(m_hWaveOut, &h.hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    h.prepared = ok;
  }
  if (!ok) {
    Stop();
    return FALSE;
  }
  m_bStop = false;
  ResumeThread(m_hThread);
  m_bRunning = true;
  return TRUE;
}

DWORD WINAPI AudioBridge::Worker(LPVOID self) {
  static_cast<AudioBridge*>(self)->Run();
  return 0;
}

void AudioBridge::Run() {
  waveInStart(m_hWaveIn);
  const HANDLE events[2] = {m_hStopEvent, m_hCaptureEvent};
  while (!m_bStop) {
    const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) {
      m_bStop = true;
    } else if (which == WAIT_OBJECT_0 + 1) {
      MoveRecorded();
    } else {
      break;
    }
  }
  waveInStop(m_hWaveIn);
  waveInReset(m_hWaveIn);
  waveOutReset(m_hWaveOut);
}

void AudioBridge::MoveRecorded() {
  // One signal may stand for several buffers done meanwhile; leaving any
  // behind would add a buffer of latency each time.
  while (!m_bStop && (Flags(m_pCapture->hdr) & WHDR_DONE)) {
    WAVEHDR& recorded = m_pCapture->hdr;
    const int queued = PlaybackQueued();
    if (queued > counts_.mostQueued) counts_.mostQueued = queued;
    if (queued >= kDropAt) {
      ++counts_.dropped;
    } else if (queued == 0 && !PlaySilence()) {
    } else if (Play(recorded) && queued < kRepeatBelow && Play(recorded)) {
      ++counts_.repeated;
    }
    recorded.dwFlags &= ~WHDR_DONE;
    recorded.dwBytesRecorded = 0;
    // A device that went away (a headset out of reach) ends the bridge.
    if (waveInAddBuffer(m_hWaveIn, &recorded, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) m_bStop = true;
    m_pCapture = m_pCapture->next;
  }
}

int AudioBridge::PlaybackQueued() const {
  int queued = 0;
  for (const Header& h : playback_) queued += (Flags(h.hdr) & WHDR_INQUEUE) ? 1 : 0;
  return queued;
}

bool AudioBridge::Play(const WAVEHDR& recorded) {
  // Only what was recorded: a short buffer must not play stale samples.
  if (recorded.dwBytesRecorded == 0) return false;
  WAVEHDR* out = NextPlayback();
  if (!out) return false;
  std::memcpy(out->lpData, recorded.lpData, recorded.dwBytesRecorded);
  out->dwBufferLength = recorded.dwBytesRecorded;
  if (waveOutWrite(m_hWaveOut, out, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    m_bStop = true;
    return false;
  }
  ++counts_.moved;
  return true;
}

bool AudioBridge::PlaySilence() {
  WAVEHDR* out = NextPlayback();
  if (!out) return false;
  std::memset(out->lpData, 0, kBufferBytes);
  out->dwBufferLength = kBufferBytes;
  waveOutWrite(m_hWaveOut, out, sizeof(WAVEHDR));
  return true;
}

WAVEHDR* AudioBridge::NextPlayback() {
  WAVEHDR& out = m_pPlayback->hdr;
  if (Flags(out) & WHDR_INQUEUE) {
    ++counts_.dropped;
    return nullptr;
  }
  out.dwFlags &= ~WHDR_DONE;
  m_pPlayback = m_pPlayback->next;
  return &out;
}

void AudioBridge::Stop() {
  if (m_hThread) {
    m_bStop = true;
    if (m_hStopEvent) SetEvent(m_hStopEvent);
    // A thread created suspended that never ran must run to end.
    ResumeThread(m_hThread);
    WaitForSingleObject(m_hThread, 2000);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  if (m_hWaveIn) waveInReset(m_hWaveIn);
  if (m_hWaveOut) waveOutReset(m_hWaveOut);
  for (Header& h : capture_) {
    if (h.prepared) waveInUnprepareHeader(m_hWaveIn, &h.hdr, sizeof(WAVEHDR));
    h = Header{};
  }
  for (Header& h : playback_) {
    if (h.prepared) waveOutUnprepareHeader(m_hWaveOut, &h.hdr, sizeof(WAVEHDR));
    h = Header{};
  }
  if (m_hWaveIn) waveInClose(m_hWaveIn);
  if (m_hWaveOut) waveOutClose(m_hWaveOut);
  m_hWaveIn = nullptr;
  m_hWaveOut = nullptr;
  for (HANDLE* event : {&m_hStopEvent, &m_hCaptureEvent})
    if (*event) {
      CloseHandle(*event);
      *event = nullptr;
    }
  m_pCapture = m_pPlayback = nullptr;
  m_bRunning = false;
}

AudioBridge& GeneralBridge() {
  static AudioBridge bridge;
  return bridge;
}
AudioBridge& MicrophoneBridge() {
  static AudioBridge bridge;
  return bridge;
}
AudioBridge& SpeakerBridge() {
  static AudioBridge bridge;
  return bridge;
}

void StopAllBridges() {
  GeneralBridge().Stop();
  MicrophoneBridge().Stop();
  SpeakerBridge().Stop();
}

}  // namespace cantrel
