// The bridge exports: the general bridge between any two devices, the
// microphone bridge to the Bluetooth output and the speaker bridge from
// the Bluetooth input.
#include "Cantrel.h"
#include "audio_bridge.h"
#include "cantrel_state.h"

extern "C" {

int OpenConnection(UINT waveIn, UINT waveOut) {
  cantrel::AttachThread();
  return cantrel::GeneralBridge().Start(waveIn, waveOut) ? 1 : 0;
}
int CloseConnection(void) {
  cantrel::AttachThread();
  cantrel::GeneralBridge().Stop();
  return 1;
}

int OpenMicrophoneConnection(UINT waveIn) {
  UINT bt = 0;
  if (!FindBtAudioOutputDevice(&bt)) return 0;
  return cantrel::MicrophoneBridge().Start(waveIn, bt) ? 1 : 0;
}
int CloseMicrophoneConnection(void) {
  cantrel::AttachThread();
  cantrel::MicrophoneBridge().Stop();
  return 1;
}

int OpenSpeakerConnection(UINT waveOut) {
  UINT bt = 0;
  if (!FindBtAudioInputDevice(&bt)) return 0;
  return cantrel::SpeakerBridge().Start(bt, waveOut) ? 1 : 0;
}
int CloseSpeakerConnection(void) {
  cantrel::AttachThread();
  cantrel::SpeakerBridge().Stop();
  return 1;
}

}  // extern "C"
