// Machines: the per-PC state of the platform, so that two copies of a
// program can run in one test process as if on two PCs (two desktops, two
// radios ...).
//
// Every thread belongs to a machine: the one its creator belonged to (a
// thread started with CreateThread inherits it), or the process's default
// machine.  Layers keep their per-PC state on the machine with Get<T>().
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

namespace suite::machine {

class Machine {
 public:
  explicit Machine(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

  // The machine's instance of T, made on first use (T needs a default
  // constructor).
  template <typename T>
  T& Get() {
    std::lock_guard<std::mutex> guard(lock_);
    auto& slot = parts_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::string name_;
  std::mutex lock_;
  std::map<std::type_index, std::shared_ptr<void>> parts_;
};

// The calling thread's machine.
std::shared_ptr<Machine> Current();
// The machine of threads nobody placed elsewhere.
std::shared_ptr<Machine> Default();
std::shared_ptr<Machine> Create(std::string name);

// Places the calling thread on `machine` while it lives (threads it starts
// meanwhile stay there).
class Scope {
 public:
  explicit Scope(std::shared_ptr<Machine> machine);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::shared_ptr<Machine> previous_;
};

}  // namespace suite::machine
