// The command line of suite-reg:
//
//   suite-reg [--hive FILE] query  KEY [/v NAME | /ve] [/s]
//   suite-reg [--hive FILE] add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   suite-reg [--hive FILE] delete KEY [/v NAME | /ve] [/f]
//   suite-reg --help
//
// Switches may start with "/" or "-" and are matched without regard to
// case; commands too.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace regtool {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // not found, or the registry refused
constexpr int kExitUsage = 2;

enum class Command { help, query, add, remove };

struct Options {
  Command command = Command::help;
  std::string key;
  std::optional<std::string> value;  // /v NAME; "" for /ve, the default value
  std::optional<std::string> type;   // /t
  std::optional<std::string> data;   // /d
  bool recursive = false;            // /s
  std::optional<std::string> hive;   // --hive
};

// False, with `error` set, when the arguments do not make a command.
bool ParseArguments(std::span<char* const> args, Options& out, std::string& error);

// The text --help prints.
const char* UsageText();

}  // namespace regtool
