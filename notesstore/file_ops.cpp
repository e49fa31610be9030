// File routines of the change log over the wide-character file functions.
#include "file_ops.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "osif_constants.h"
#include "trace_channel.h"
#include "winnls.h"
#include "wstdio.h"

namespace osif::files {

namespace {

const char* ErrorText() { return std::strerror(errno); }

}  // namespace

std::string Display(const std::u16string& path) {
  if (path.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), out.data(), n, nullptr, nullptr);
  return out;
}

FILE* Open(const std::u16string& path, const char16_t* mode) {
  FILE* file = Faulted(Step::Open, path) ? nullptr : _wfopen(path.c_str(), mode);
  if (!file) {
    osif_Log("OSIF:  Unable to open file '%s' for writing", Display(path).c_str());
    osif_Log("OSIF:  Error: %s", ErrorText());
  }
  return file;
}

bool Close(FILE* file, const std::u16string& path) {
  const bool faulted = Faulted(Step::Close, path);
  const int rc = std::fclose(file);
  if (faulted || rc != 0) {
    osif_Log("OSIF:  Unable to close file '%s'", Display(path).c_str());
    osif_Log("OSIF:  Error: %s", ErrorText());
    return false;
  }
  return true;
}

bool Remove(const std::u16string& path) {
  if (Faulted(Step::Remove, path) || _wremove(path.c_str()) != 0) {
    osif_Log("OSIF:  Unable to remove file (file=%s)", Display(path).c_str());
    osif_Log("OSIF:  Error: %s", ErrorText());
    return false;
  }
  return true;
}

bool Replace(const std::u16string& from, const std::u16string& to) {
  if (Faulted(Step::Rename, from) ||
      !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    osif_Log("OSIF:  Unable to rename file (old=%s, new=%s)", Display(from).c_str(), Display(to).c_str());
    return false;
  }
  return true;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Write(FILE* file, const std::u16string& path, const std::string& text) {
  if (Faulted(Step::Write, path)) return false;
  std::fseek(file, 0, SEEK_END);  // a file open for reading and appending
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

bool Sync(FILE* file, const std::u16string& path) {
  if (Faulted(Step::Sync, path)) return false;
  return std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
}

bool WriteWhole(const std::u16string& path, const std::u16string& scratch, const std::string& text) {
  FILE* file = Open(scratch, u"w");
  if (!file) return false;
  bool ok = Write(file, scratch, text) && Sync(file, scratch);
  ok = Close(file, scratch) && ok;
  if (!ok || !Replace(scratch, path)) {
    Remove(scratch);
    return false;
  }
  return true;
}

bool DropTornTail(FILE* file, const std::u16string& path) {
  struct stat st {};
  if (std::fflush(file) != 0 || ::fstat(fileno(file), &st) != 0) return false;
  off_t keep = st.st_size;
  char c = '\n';
  // Back to the last line feed; a log of whole lines ends in one.
  while (keep > 0 && ::pread(fileno(file), &c, 1, keep - 1) == 1 && c != '\n') --keep;
  if (keep == st.st_size) return true;
  if (Faulted(Step::Write, path) || ::ftruncate(fileno(file), keep) != 0) return false;
  osif_Log("OSIF:  Dropped %ld bytes of a line cut short at the end of '%s'", static_cast<long>(st.st_size - keep),
           Display(path).c_str());
  return true;
}

int ReadLine(FILE* file, std::string& line) {
  char buffer[kLogLineLimit + 1];
  if (!std::fgets(buffer, sizeof buffer, file)) return std::ferror(file) ? 1 : 5;
  size_t n = std::strlen(buffer);
  if (n && buffer[n - 1] == '\n') --n;
  if (n && buffer[n - 1] == '\r') --n;
  line.assign(buffer, n);
  return 0;
}

}  // namespace osif::files
