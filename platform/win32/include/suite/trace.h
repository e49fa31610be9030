// The trace sink: one place every trace line of the suite goes through
// (OutputDebugStringA for the programs, PPPTrace for the driver, ...).
//
// A line goes to standard error when SUITE_TRACE is set in the environment
// ("1" or "all" for every channel, or a comma-separated list of channel
// names), and to every capture that is open, so tests can assert on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace suite::trace {

// Writes one line on a channel ("debug" for OutputDebugStringA).
void Write(std::string_view channel, std::string_view text);

// Additional consumer of a channel's lines (the HID bridge's log pane, say).
// Returns an id for RemoveListener.  Listeners run on the writer's thread,
// outside the sink's lock.
using Listener = void (*)(void* context, std::string_view channel, std::string_view text);
int AddListener(Listener listener, void* context);
void RemoveListener(int id);

// Collects the lines written while it lives (all channels, or one).
class Capture {
 public:
  explicit Capture(std::string channel = {});
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> Lines() const;
  // True when some line contains `text`.
  bool Contains(std::string_view text) const;
  size_t Count(std::string_view text) const;
  void Clear();

  struct State;

 private:
  State* state_;
};

}  // namespace suite::trace
