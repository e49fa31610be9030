// The latency of the key path between two copies of the program on two PCs
// of the emulated world: a key-down posted to the capturing client's
// capture window, turned into a keyboard report, carried over the virtual
// air and injected by the server, until the server's desktop sees the key
// go down.  The air's own delays pass on the virtual clock, so what is
// measured (in real time) is the work of the program, the SDK, the world and
// the window layer on the way.  Counters: the median and the worst of
// 10 000 presses, and the keyboard reports (press and release) carried per
// second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MousePad.h"
#include "suite/clock.h"
#include "suite/controls.h"
#include "suite/desktop.h"
#include "suite/driver.h"
#include "test_fixture.h"

namespace {

using hidtest::Program;
namespace driver = suite::driver;

constexpr int kPresses = 10000;
constexpr BYTE kKey = 'H';
constexpr UINT kScanH = 0x23;
constexpr DWORD kHopMs = 60000;  // virtual: far more than any hop takes

// Runs `work` on a program's user-interface thread and waits until it has
// run (the thread may be asleep when the work is posted).
bool RunOnUi(const Program& program, std::function<void()> work) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  program.View()->RunOnViewThread([done, work = std::move(work)] {
    work();
    SetEvent(done);
  });
  const bool ran = WaitForSingleObject(done, kHopMs) == WAIT_OBJECT_0;
  // A job that never ran still holds the handle.
  if (ran) CloseHandle(done);
  return ran;
}

// A PC of the emulated world with a radio of its own.
std::shared_ptr<suite::machine::Machine> MakePc(const char* name, UINT8 last, BD_ADDR address) {
  auto machine = suite::machine::Create(name);
  btworld::Radio radio;
  radio.address = {0x00, 0x0A, 0x3A, 0x5E, 0x00, last};
  radio.deviceClass = {0x00, 0x01, 0x04};
  radio.name = name;
  std::memcpy(address, radio.address.data(), BD_ADDR_LEN);
  btworld::World::Get().AddLocalRadio(machine, radio);
  return machine;
}

// The two copies, connected, the client capturing, and a listener on the
// server's desktop that signals each injected key of kKey.
class Session {
 public:
  bool SetUp() {
    hidtest::InstallUsbDevice(hidtest::kRadioId);
    hidtest::SetInstallDir(hidtest::ScratchDir());
    stackServer_ = std::make_unique<hidtest::StackServer>();
    if (!server_.Start() || !client_.Start()) return Fail("a program did not start");

    // The person at the client opens its window from the notification
    // area, inquires, selects the server and connects.
    if (!RunOnUi(client_, [&] { ::ShowWindow(client_.Frame(), SW_SHOW); })) return Fail("no window");
    if (!RunOnUi(client_, [&] { client_.View()->InquireDevices(FALSE); })) return Fail("no inquiry");
    suite::clock::AdvanceBy(15000);
    driver::Settle();
    const int row = client_.RowOf(serverAddress_);
    if (row < 0) return Fail("the client did not find the server");
    if (!client_.On([&] { return suite::controls::ClickListRow(client_.List(), row); }))
      return Fail("the server's row could not be clicked");
    if (!RunOnUi(client_, [&] { client_.View()->ConnectFromToolbar(); })) return Fail("no connect");
    if (!driver::WaitUntil(
            [&] { return client_.View()->m_bClientConnected && server_.On([] { return SlaveCount; }) == 1; }, kHopMs))
      return Fail("the copies did not connect");

    // Ctrl+F1: the client captures.
    if (!RunOnUi(client_, [&] { client_.View()->OnUserKeyboard(); })) return Fail("no switch");
    pad_ = client_.View()->m_pCapture->m_hWnd;
    if (!driver::WaitUntil([&] { return client_.On([&] { return g_bRemoteControl && ::IsWindowVisible(pad_); }); },
                           kHopMs))
      return Fail("the client did not start capturing");

    injected_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    listener_ = server_.On([&] {
      return suite::desktop::Current().AddListener([this](const suite::desktop::InputEvent& e) {
        if (e.kind != suite::desktop::InputEvent::Kind::key || e.vk != kKey) return;
        lastUp_ = (e.flags & KEYEVENTF_KEYUP) != 0;
        SetEvent(injected_);
      });
    });
    return true;
  }

  void TearDown() {
    if (listener_) server_.On([&] { suite::desktop::Current().RemoveListener(listener_); });
    client_.Stop();
    server_.Stop();
    stackServer_.reset();
  }

  // Posts the key message to the capture window and waits until the server
  // injected the matching key event.
  bool Key(bool down) {
    const UINT message = down ? WM_KEYDOWN : WM_KEYUP;
    const LPARAM lParam = static_cast<LPARAM>(down ? (1u | (kScanH << 16)) : (0xC0000001u | (kScanH << 16)));
    client_.On([&] { ::PostMessageA(pad_, message, kKey, lParam); });
    return WaitForSingleObject(injected_, kHopMs) == WAIT_OBJECT_0 && lastUp_ == !down;
  }

 private:
  bool Fail(const char* what) {
    std::fprintf(stderr, "hidbridge_bench: %s\n", what);
    return false;
  }

  BD_ADDR serverAddress_{}, clientAddress_{};  // filled as the PCs are made
  Program server_{MakePc("server", 0x51, serverAddress_)};
  Program client_{MakePc("client", 0xC1, clientAddress_)};
  std::unique_ptr<hidtest::StackServer> stackServer_;
  HWND pad_ = nullptr;
  HANDLE injected_ = nullptr;
  std::atomic<bool> lastUp_{false};
  int listener_ = 0;
};

Session* g_session = nullptr;

void BM_KeyPressToInjection(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> latencies;
  latencies.reserve(kPresses);
  const auto begin = Clock::now();
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool down = g_session->Key(true);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    latencies.push_back(took.count());
    // The release crosses too, outside the timed part, so that every press
    // starts with nothing held.
    if (!down || !g_session->Key(false)) {
      state.SkipWithError("the server did not inject the key");
      break;
    }
  }
  const std::chrono::duration<double> total = Clock::now() - begin;
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
  state.counters["worst_us"] = latencies.back() * 1e6;
  state.counters["reports_per_s"] = 2.0 * static_cast<double>(latencies.size()) / total.count();
}
BENCHMARK(BM_KeyPressToInjection)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// As the test binaries do: the virtual suite clock knows this thread (on
// wall time the air's delays would swamp the work measured), and a fresh
// scratch folder holds the registry hive.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  suite::clock::SetMode(suite::clock::Mode::virtual_time);
  suite::clock::AdoptCurrentThread();
  std::string scratch = (std::filesystem::temp_directory_path() / "suite-bench-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return 2;
  setenv("SUITE_TEST_DIR", scratch.c_str(), 1);
  setenv("SUITE_HIVE", (scratch + "/hive.db").c_str(), 0);
  setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);

  int result = 1;
  {
    Session session;
    if (session.SetUp()) {
      g_session = &session;
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      result = 0;
    }
    session.TearDown();
  }
  std::filesystem::remove_all(scratch);
  // The programs' threads must not run into static destructors.
  std::fflush(nullptr);
  std::_Exit(result);
}
