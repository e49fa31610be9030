// PlaySoundA: every request is kept, in order, on the caller's machine
// (suite/sounds.h); nothing is heard.
#include "../user.h"
#include "mmsystem.h"
#include "suite/clock.h"
#include "suite/machine.h"
#include "suite/sounds.h"

namespace suite::sounds {
namespace {

struct Journal {
  std::mutex lock;
  std::vector<Played> played;
};

Journal& Current() { return machine::Current()->Get<Journal>(); }

}  // namespace

std::vector<Played> Log() {
  Journal& j = Current();
  std::lock_guard<std::mutex> guard(j.lock);
  return j.played;
}

void ClearLog() {
  Journal& j = Current();
  std::lock_guard<std::mutex> guard(j.lock);
  j.played.clear();
}

}  // namespace suite::sounds

extern "C" {

BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
  // Sounds from memory or by alias identifier have no name to keep.
  std::string name;
  if (sound && !(flags & SND_MEMORY) && (flags & SND_ALIAS_ID) != SND_ALIAS_ID)
    name = IS_INTRESOURCE(sound) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(sound)) : sound;
  {
    suite::sounds::Journal& j = suite::sounds::Current();
    std::lock_guard<std::mutex> guard(j.lock);
    j.played.push_back(suite::sounds::Played{name, module, flags, suite::clock::Now()});
  }
  suite::user::NotifyWindowChange(nullptr, suite::user::WindowChange::sound);
  return TRUE;
}

}  // extern "C"
