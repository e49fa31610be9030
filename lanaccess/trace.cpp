// The driver's trace lines: "Nemora.SYS: " and the line, gated by the
// level mask, into the suite's trace sink on the "nemora" channel.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "nemora.h"
#include "suite/trace.h"

namespace nemora {

uint32_t dwTraceMask = kTraceDefaultMask;
uint8_t bStartDebugTrace;

void SetStartDebugTrace(uint8_t on) { bStartDebugTrace = on; }

void PPPTrace(uint32_t level, const char* format, ...) {
  if (!(level & dwTraceMask)) return;
  char line[kTraceLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::string text = "Nemora.SYS: ";
  text += line;
  // Lines given with their own newline keep just the one.
  if (text.empty() || text.back() != '\n') text += '\n';
  text.pop_back();
  suite::trace::Write("nemora", text);
}

void PPPDiscard(StatIndex counter, const char* format, ...) {
  ++stats[counter];
  if (!(kTraceInfo & dwTraceMask)) return;
  char line[kTraceLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  PPPTrace(kTraceInfo, "%s", line);
}

void PPPDataTrace(uint32_t level, const uint8_t* data, size_t length) {
  if (!(level & dwTraceMask)) return;
  char line[kDataTraceBytesPerLine * 3 + 1];
  for (size_t start = 0; start < length; start += kDataTraceBytesPerLine) {
    size_t used = 0;
    for (size_t i = start; i < length && i < start + kDataTraceBytesPerLine; ++i)
      used += std::snprintf(line + used, sizeof line - used, "%02X ", data[i]);
    PPPTrace(level, "%s", line);
  }
}

}  // namespace nemora
