// Parsing of suite-reg's command line.
#include "options.h"

#include <strings.h>

#include <string_view>

namespace regtool {
namespace {

// "/v", "-v", "/V" ...
bool Is(std::string_view arg, const char* name) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
  return strcasecmp(std::string(arg.substr(1)).c_str(), name) == 0;
}

}  // namespace

const char* UsageText() {
  return "usage: suite-reg [--hive FILE] COMMAND KEY [switches]\n"
         "\n"
         "Lists, reads, writes and deletes keys and values of the suite's registry.\n"
         "\n"
         "  query  KEY [/v NAME | /ve] [/s]   show a key's values and subkeys, or one value;\n"
         "                                   /s shows every key below it too\n"
         "  add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA]\n"
         "                                   create the key, and set a value in it\n"
         "  delete KEY [/v NAME | /ve]        delete a key with everything below it, or one value\n"
         "\n"
         "KEY is ROOT\\sub\\key with ROOT one of HKLM (HKEY_LOCAL_MACHINE), HKCU\n"
         "(HKEY_CURRENT_USER), HKCR (HKEY_CLASSES_ROOT) or HKU (HKEY_USERS).\n"
         "/ve names the key's default value.  /f is accepted; nothing is ever asked.\n"
         "\n"
         "TYPE (default REG_SZ) and DATA:\n"
         "  REG_SZ, REG_EXPAND_SZ   text\n"
         "  REG_MULTI_SZ            texts separated by \\0\n"
         "  REG_DWORD               a number, decimal or 0x hex (shown as 0x%08x)\n"
         "  REG_BINARY              hex digits, two per byte (01AB...)\n"
         "\n"
         "The hive is the file named by --hive, else $SUITE_HIVE, else\n"
         "$XDG_DATA_HOME/bluetooth-suite/registry.db (~/.local/share when unset).\n"
         "\n"
         "Exit status: 0 done, 1 not found or failed, 2 bad command line.\n";
}

bool ParseArguments(std::span<char* const> args, Options& out, std::string& error) {
  out = Options{};
  std::optional<Command> command;
  bool haveKey = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto next = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = std::string(arg) + " needs " + what;
        return std::nullopt;
      }
      return std::string(args[++i]);
    };
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      out.command = Command::help;
      return true;
    }
    if (arg == "--hive") {
      if (!(out.hive = next("a file name"))) return false;
    } else if (arg.starts_with("--hive=")) {
      out.hive = std::string(arg.substr(7));
    } else if (Is(arg, "v")) {
      if (out.value) {
        error = "give /v or /ve once";
        return false;
      }
      if (!(out.value = next("a value name"))) return false;
    } else if (Is(arg, "ve")) {
      if (out.value) {
        error = "give /v or /ve once";
        return false;
      }
      out.value = "";
    } else if (Is(arg, "t")) {
      if (!(out.type = next("a type"))) return false;
    } else if (Is(arg, "d")) {
      if (!(out.data = next("data"))) return false;
    } else if (Is(arg, "s")) {
      out.recursive = true;
    } else if (Is(arg, "f")) {
      // Nothing is ever asked.
    } else if (!command) {
      if (strcasecmp(std::string(arg).c_str(), "query") == 0) {
        command = Command::query;
      } else if (strcasecmp(std::string(arg).c_str(), "add") == 0) {
        command = Command::add;
      } else if (strcasecmp(std::string(arg).c_str(), "delete") == 0) {
        command = Command::remove;
      } else {
        error = "unknown command \"" + std::string(arg) + "\"";
        return false;
      }
    } else if (!haveKey) {
      out.key = arg;
      haveKey = true;
    } else {
      error = "unexpected argument \"" + std::string(arg) + "\"";
      return false;
    }
  }
  if (!command) {
    error = "no command given";
    return false;
  }
  if (!haveKey) {
    error = "no key given";
    return false;
  }
  out.command = *command;
  if ((out.type || out.data) && out.command != Command::add) {
    error = "/t and /d belong to add";
    return false;
  }
  if ((out.type || out.data) && !out.value) {
    error = "/t and /d need /v NAME or /ve";
    return false;
  }
  if (out.recursive && out.command != Command::query) {
    error = "/s belongs to query";
    return false;
  }
  return true;
}

}  // namespace regtool
