// suite-reg's command line: the input's NUL-separated pieces are the
// arguments, and the key of a command that parses goes through the key
// path reader.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "key_path.h"
#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size && words.size() <= 16; ++i) {
    if (data[i] == 0)
      words.emplace_back();
    else
      words.back() += static_cast<char>(data[i]);
  }
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  regtool::Options options;
  std::string error;
  if (regtool::ParseArguments(args, options, error)) {
    if (auto path = regtool::ParseKeyPath(options.key)) (void)path->Text();
  } else {
    FUZZ_CHECK(!error.empty());
  }
  (void)regtool::ParseKeyPath(words.front());
  return 0;
}
