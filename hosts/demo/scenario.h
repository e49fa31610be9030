// The demo's scenarios.  Each subsystem adds a file here that registers one
// or more scenarios; `suite-demo --list` lists them and `suite-demo NAME`
// runs one (with no name, all of them in turn).
//
//   SUITE_DEMO_SCENARIO("clock-and-registry", "What the suite clock and the registry do") {
//     out.Step("...");  // a numbered step a person can follow
//     out.Say("...");   // a line under it
//     return true;      // false: the scenario failed
//   }
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace suite::demo {

class Output {
 public:
  void Step(const std::string& text);
  void Say(const std::string& text);
  // printf-style conveniences.
  void Stepf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Sayf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  int step_ = 0;
};

struct Scenario {
  std::string name;
  std::string summary;
  std::function<bool(Output&)> run;
};

std::vector<Scenario>& Scenarios();

struct Registrar {
  Registrar(const char* name, const char* summary, bool (*run)(Output&)) {
    Scenarios().push_back({name, summary, run});
  }
};

}  // namespace suite::demo

#define SUITE_DEMO_CAT2(a, b) a##b
#define SUITE_DEMO_CAT(a, b) SUITE_DEMO_CAT2(a, b)
#define SUITE_DEMO_SCENARIO(name, summary)                                                                \
  static bool SUITE_DEMO_CAT(demoScenario, __LINE__)(::suite::demo::Output & out);                       \
  static ::suite::demo::Registrar SUITE_DEMO_CAT(demoRegistrar, __LINE__)(name, summary,                 \
                                                                          &SUITE_DEMO_CAT(demoScenario, __LINE__)); \
  static bool SUITE_DEMO_CAT(demoScenario, __LINE__)(::suite::demo::Output & out)
