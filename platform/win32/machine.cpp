// Machines and which one each thread belongs to.
#include "suite/machine.h"

#include "kernel.h"

namespace suite::machine {

std::shared_ptr<Machine> Default() {
  static const auto machine = std::make_shared<Machine>("default");
  return machine;
}

std::shared_ptr<Machine> Current() {
  auto& mine = kernel::CurrentThread()->machine;
  return mine ? mine : Default();
}

std::shared_ptr<Machine> Create(std::string name) { return std::make_shared<Machine>(std::move(name)); }

Scope::Scope(std::shared_ptr<Machine> machine) {
  auto& mine = kernel::CurrentThread()->machine;
  previous_ = std::move(mine);
  mine = std::move(machine);
}

Scope::~Scope() { kernel::CurrentThread()->machine = std::move(previous_); }

}  // namespace suite::machine
