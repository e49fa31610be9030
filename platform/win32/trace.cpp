// The trace sink, and OutputDebugStringA on top of it.
#include "suite/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "winbase.h"

namespace suite::trace {

struct Capture::State {
  std::string channel;
  mutable std::mutex lock;
  std::vector<std::string> lines;
};

namespace {

struct Sink {
  std::mutex lock;
  std::vector<Capture::State*> captures;
  struct Entry {
    int id;
    Listener listener;
    void* context;
  };
  std::vector<Entry> listeners;
  int nextId = 1;
  bool toStderrAll = false;
  std::vector<std::string> toStderr;

  Sink() {
    const char* env = std::getenv("SUITE_TRACE");
    if (!env || !*env || std::string_view(env) == "0") return;
    std::string_view list(env);
    if (list == "1" || list == "all") {
      toStderrAll = true;
      return;
    }
    while (!list.empty()) {
      const size_t comma = list.find(',');
      toStderr.emplace_back(list.substr(0, comma));
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }

  bool Echo(std::string_view channel) const {
    return toStderrAll || std::find(toStderr.begin(), toStderr.end(), channel) != toStderr.end();
  }
};

Sink& TheSink() {
  static Sink sink;
  return sink;
}

}  // namespace

void Write(std::string_view channel, std::string_view text) {
  Sink& sink = TheSink();
  std::vector<Sink::Entry> listeners;
  {
    std::lock_guard<std::mutex> guard(sink.lock);
    for (Capture::State* c : sink.captures) {
      if (!c->channel.empty() && c->channel != channel) continue;
      std::lock_guard<std::mutex> g(c->lock);
      c->lines.emplace_back(text);
    }
    if (sink.Echo(channel)) {
      std::string_view line = text;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      std::fprintf(stderr, "[%.*s] %.*s\n", int(channel.size()), channel.data(), int(line.size()), line.data());
    }
    listeners = sink.listeners;
  }
  for (const auto& l : listeners) l.listener(l.context, channel, text);
}

int AddListener(Listener listener, void* context) {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  sink.listeners.push_back({sink.nextId, listener, context});
  return sink.nextId++;
}

void RemoveListener(int id) {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  std::erase_if(sink.listeners, [id](const Sink::Entry& e) { return e.id == id; });
}

Capture::Capture(std::string channel) : state_(new State) {
  state_->channel = std::move(channel);
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  sink.captures.push_back(state_);
}

Capture::~Capture() {
  {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    std::erase(sink.captures, state_);
  }
  delete state_;
}

std::vector<std::string> Capture::Lines() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->lines;
}

bool Capture::Contains(std::string_view text) const { return Count(text) > 0; }

size_t Capture::Count(std::string_view text) const {
  std::lock_guard<std::mutex> g(state_->lock);
  return std::count_if(state_->lines.begin(), state_->lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void Capture::Clear() {
  std::lock_guard<std::mutex> g(state_->lock);
  state_->lines.clear();
}

}  // namespace suite::trace

extern "C" void WINAPI OutputDebugStringA(LPCSTR text) { suite::trace::Write("debug", text ? text : ""); }
