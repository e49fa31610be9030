// The virtual Bluetooth world's scenario: the local radio finds two
// scripted devices by inquiry, reads the records of one of them and pushes
// a file to it with OBEX, all through the SDK the programs use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BtIfClasses.h"
#include "obex.h"
#include "obex_server.h"
#include "scenario.h"
#include "sdp_record.h"
#include "suite/clock.h"
#include "world.h"

namespace {

// What the SDK's callbacks saw, handed from its thread to the demo's.
class Events {
 public:
  Events() { InitializeCriticalSection(&lock_); }
  ~Events() { DeleteCriticalSection(&lock_); }
  void Add(std::string line) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%6.3f s] ", (suite::clock::Now() - start_) / 1000.0);
    EnterCriticalSection(&lock_);
    lines_.push_back(stamp + line);
    LeaveCriticalSection(&lock_);
  }
  // Lines not yet taken.
  std::vector<std::string> Take() {
    EnterCriticalSection(&lock_);
    std::vector<std::string> out(lines_.begin() + static_cast<long>(taken_), lines_.end());
    taken_ = lines_.size();
    LeaveCriticalSection(&lock_);
    return out;
  }
  void Restart() { start_ = suite::clock::Now(); }
  bool Has(const std::string& text) {
    EnterCriticalSection(&lock_);
    bool found = false;
    for (auto& l : lines_) found = found || l.find(text) != std::string::npos;
    LeaveCriticalSection(&lock_);
    return found;
  }

 private:
  CRITICAL_SECTION lock_;
  std::vector<std::string> lines_;
  size_t taken_ = 0;
  uint64_t start_ = suite::clock::Now();
};

std::string Addr(const UINT8* a) {
  char text[BD_ADDR_TEXT_LEN + 1];
  BdAddrToText(a, text);
  return text;
}

class Radio : public CBtIf {
 public:
  explicit Radio(Events& e) : events(e) {}
  void OnDeviceResponded(BD_ADDR bda, DEV_CLASS cls, BD_NAME name, BOOL connected) override {
    char line[400];
    std::snprintf(line, sizeof line, "found %s, class %02X %02X %02X, name \"%s\"%s", Addr(bda).c_str(), cls[0],
                  cls[1], cls[2], reinterpret_cast<char*>(name), connected ? ", connected" : "");
    events.Add(line);
  }
  void OnInquiryComplete(BOOL success, short count) override {
    events.Add("inquiry complete: " + std::string(success ? "success" : "failure") + ", " + std::to_string(count) +
               " devices");
  }
  void OnDiscoveryComplete() override { events.Add("discovery complete"); }
  Events& events;
};

class Pusher : public COppClient {
 public:
  explicit Pusher(Events& e) : events(e) {}
  void OnProgress(OPP_RESULT_CODE, BD_ADDR, WCHAR*, LONG current, LONG total) override {
    events.Add("progress " + std::to_string(current) + " of " + std::to_string(total) + " bytes");
  }
  void OnPushResponse(OPP_RESULT_CODE result, BD_ADDR, WCHAR* name) override {
    events.Add("push of \"" + btworld::obex::Utf16ToUtf8(name) + "\" ended: " +
               (result == OPP_RESULT_SUCCESS ? std::string("success") : "result " + std::to_string(result)));
  }
  Events& events;
};

void Flush(suite::demo::Output& out, Events& events) {
  for (auto& line : events.Take()) out.Say(line);
}

}  // namespace

SUITE_DEMO_SCENARIO("bluetooth-world", "A local radio finds two scripted devices, reads one's records and pushes a file to it") {
  using btworld::World;
  World& world = World::Get();
  // A folder of this run's own, kept afterwards so the capture can be opened.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("suite-demo-btworld-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  const std::string capture = folder + "/air.btsnoop";
  world.StartCapture(capture);

  out.Step("Script two devices in range of the local radio");
  auto& phone = world.AddDevice({{0x00, 0x0A, 0x3A, 0x58, 0xE2, 0x1F}, {0x52, 0x02, 0x0C}, "Ada's phone"});
  phone.SetInquiryResponses({{1200, false, false}, {4300, true, false}});
  btworld::ObexServer& inbox = phone.AddObjectPushServer("OBEX Object Push");
  phone.AddFileTransferServer("OBEX File Transfer");
  auto& laptop = world.AddDevice({{0x00, 0x1B, 0xDC, 0x07, 0x31, 0x42}, {0x02, 0x01, 0x0C}, "Workstation"});
  laptop.SetInquiryResponses({{2500, true, true}});
  laptop.AddRecord(btworld::sdp::HidRecord(0x1011, 0x1013, "Vurividir UZO Zuzazir"));
  const btworld::Radio local = world.LocalRadio();
  out.Sayf("local radio %s \"%s\"", btworld::AddressText(local.address).c_str(), local.name.c_str());
  out.Say("a phone that answers first without its name, then with it; a laptop that reports a link");

  Events events;
  Radio radio(events);
  out.Step("Inquiry: the answers arrive over ten seconds of the suite clock");
  events.Restart();
  if (!radio.StartInquiry()) {
    out.Say("StartInquiry failed");
    return false;
  }
  suite::clock::RunUntil([&] { return events.Has("inquiry complete"); }, 30000);
  Flush(out, events);

  out.Step("Service discovery on the phone, then its records from the cache");
  BD_ADDR addr;
  std::memcpy(addr, phone.GetAddress().data(), BD_ADDR_LEN);
  events.Restart();
  if (!radio.StartDiscovery(addr, nullptr)) {
    out.Say("StartDiscovery failed");
    return false;
  }
  suite::clock::RunUntil([&] { return events.Has("discovery complete"); }, 60000);
  Flush(out, events);
  CSdpDiscoveryRec records[10];
  const int n = radio.ReadDiscoveryRecords(addr, 10, records, nullptr);
  for (int i = 0; i < n; ++i) {
    char guid[GUID_TEXT_LEN + 1];
    GuidToText(records[i].m_service_guid, guid);
    SDP_DISC_ATTTR_VAL v;
    std::string psm = "none";
    if (records[i].FindAttribute(ATTR_ID_GOEP_L2CAP_PSM, &v)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04X", v.elem[0].val.u16);
      psm = hex;
    }
    out.Sayf("record \"%s\", class %s, OBEX on L2CAP PSM %s", records[i].m_service_name, guid, psm.c_str());
  }
  CSdpDiscoveryRec push;
  if (radio.ReadDiscoveryRecords(addr, 1, &push, &CBtIf::guid_SERVCLASS_OBEX_OBJECT_PUSH) != 1) {
    out.Say("the phone has no object push record");
    return false;
  }

  out.Step("Push a 3 000-byte file to the phone's inbox");
  const std::string file = folder + "/greeting.txt";
  {
    std::ofstream f(file, std::ios::binary);
    for (int i = 0; i < 3000; ++i) f.put(static_cast<char>('a' + i % 26));
  }
  Pusher pusher(events);
  const std::u16string path = btworld::obex::Utf8ToUtf16(file);
  events.Restart();
  if (pusher.Push(addr, path.c_str(), push) != OPP_SUCCESS) {
    out.Say("Push was refused");
    return false;
  }
  suite::clock::RunUntil([&] { return events.Has("push of"); }, 120000);
  Flush(out, events);
  const auto objects = inbox.Objects();
  if (objects.size() != 1) return false;
  out.Sayf("the phone's inbox holds \"%s\", %zu bytes", objects[0].name.c_str(), objects[0].body.size());

  world.StopCapture();
  out.Step("What crossed the air");
  out.Sayf("BTSnoop capture: %s (open it with Wireshark or tshark -r)", capture.c_str());
  // The two devices leave, so that later scenarios find only their own.
  phone.SetInRange(false);
  laptop.SetInRange(false);
  return objects[0].body.size() == 3000;
}
