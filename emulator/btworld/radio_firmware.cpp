// The local radios' firmware: identity, version, DFU mode and restarts.
// A restart takes the radio out of the world (the local radio's `radio`
// step goes silent) and a thread of the suite clock brings it back.
#include "radio_firmware.h"

#include <map>
#include <memory>
#include <mutex>

#include "world.h"
#include "windows.h"

namespace btworld {
namespace {

struct RadioEntry {
  Firmware firmware;
  bool inDfuMode = false;
  bool restarting = false;
  uint64_t restartGeneration = 0;
  int restarts = 0;
  uint16_t pendingVersion = 0;
};

std::mutex g_lock;
std::map<Address, RadioEntry> g_radios;

RadioEntry& Entry() { return g_radios[World::Get().LocalRadio().address]; }

void SetPresent(bool present) {
  World::Get().SetLocalFault(Step::radio, present ? Behavior::normal : Behavior::silent);
}

struct ComeBack {
  Address radio;
  uint64_t generation;
  uint32_t delayMs;
};

DWORD WINAPI ComeBackAfterRestart(LPVOID param) {
  std::unique_ptr<ComeBack> job(static_cast<ComeBack*>(param));
  Sleep(job->delayMs);
  std::lock_guard<std::mutex> guard(g_lock);
  RadioEntry& e = g_radios[job->radio];
  // A later restart owns the radio's return.
  if (!e.restarting || e.restartGeneration != job->generation) return 0;
  e.restarting = false;
  e.firmware.version = e.pendingVersion;
  SetPresent(true);
  return 0;
}

// Starts a restart into `version`; called with the lock held.
void Restart(RadioEntry& e, uint16_t version) {
  e.inDfuMode = false;
  e.restarting = true;
  e.pendingVersion = version;
  ++e.restarts;
  ++e.restartGeneration;
  SetPresent(false);
  if (e.firmware.restartMs == kNeverBack) return;
  auto* job = new ComeBack{World::Get().LocalRadio().address, e.restartGeneration, e.firmware.restartMs};
  if (HANDLE thread = CreateThread(nullptr, 0, &ComeBackAfterRestart, job, 0, nullptr)) {
    CloseHandle(thread);
  } else {
    delete job;
  }
}

}  // namespace

Firmware LocalFirmware() {
  std::lock_guard<std::mutex> guard(g_lock);
  return Entry().firmware;
}

void SetLocalFirmware(const Firmware& firmware) {
  std::lock_guard<std::mutex> guard(g_lock);
  Entry().firmware = firmware;
}

bool LocalRadioPresent() {
  std::lock_guard<std::mutex> guard(g_lock);
  const RadioEntry& e = Entry();
  return !e.inDfuMode && !e.restarting && World::Get().LocalFault(Step::radio) == Behavior::normal;
}

int LocalRadioRestarts() {
  std::lock_guard<std::mutex> guard(g_lock);
  return Entry().restarts;
}

bool EnterDfuMode() {
  std::lock_guard<std::mutex> guard(g_lock);
  RadioEntry& e = Entry();
  if (e.inDfuMode || e.restarting || World::Get().LocalFault(Step::radio) != Behavior::normal) return false;
  e.inDfuMode = true;
  SetPresent(false);
  return true;
}

bool DownloadBlock(uint32_t index, ByteView block) {
  std::lock_guard<std::mutex> guard(g_lock);
  const RadioEntry& e = Entry();
  if (!e.inDfuMode || block.size() > e.firmware.transferSize) return false;
  return e.firmware.failBlock != static_cast<int64_t>(index);
}

void Manifest(uint16_t version) {
  std::lock_guard<std::mutex> guard(g_lock);
  RadioEntry& e = Entry();
  if (e.inDfuMode) Restart(e, version);
}

void LeaveDfuMode() {
  std::lock_guard<std::mutex> guard(g_lock);
  RadioEntry& e = Entry();
  if (e.inDfuMode) Restart(e, e.firmware.version);
}

}  // namespace btworld
