// LoadDfuFile: open, check the tail, stream the rest.
#include "dfu_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Fennic.h"

namespace fennic {
namespace {

constexpr size_t kChunk = 64 * 1024;

class FileHandle {
 public:
  explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, uint8_t* out, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

int CodeFor(SuffixError error) {
  return error == SuffixError::none ? FENNIC_SUCCESS : FENNIC_VALIDATION_FAILED;
}

DfuImage LoadDfuFile(const std::string& path, uint64_t maxImage) {
  DfuImage result;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    result.code = FENNIC_NO_SUCH_FILE;
    return result;
  }
  FileHandle file(path);
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.code = FENNIC_READ_FAILED;
    return result;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  uint8_t tail[kSuffixLength] = {};
  const size_t tailSize = size < kSuffixLength ? static_cast<size_t>(size) : kSuffixLength;
  if (!ReadAt(file.fd(), tail, tailSize, size - tailSize)) {
    result.code = FENNIC_READ_FAILED;
    return result;
  }
  const SuffixCheck check = ReadDfuSuffix(std::span<const uint8_t>(tail, tailSize), size);
  result.suffix = check.suffix;
  if (!check.ok()) {
    result.code = CodeFor(check.error);
    return result;
  }
  // A DfuSe file addresses the memory of a microcontroller target by
  // target; the radio takes one plain image.
  if (check.suffix.bcdDFU == kDfuSeVersion) {
    result.code = FENNIC_BAD_FORMAT;
    return result;
  }
  const uint64_t imageSize = size - check.suffix.bLength;
  if (imageSize == 0 || imageSize > maxImage) {
    result.code = FENNIC_BAD_FORMAT;
    return result;
  }

  result.image.resize(static_cast<size_t>(imageSize));
  uint32_t crc = kCrcStart;
  const uint64_t crcEnd = size - 4;
  std::vector<uint8_t> chunk(kChunk);
  for (uint64_t at = 0; at < crcEnd;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, crcEnd - at));
    if (!ReadAt(file.fd(), chunk.data(), n, at)) {
      result.code = FENNIC_READ_FAILED;
      result.image.clear();
      return result;
    }
    crc = DfuCrc(crc, std::span<const uint8_t>(chunk.data(), n));
    if (at < imageSize) {
      const size_t keep = static_cast<size_t>(std::min<uint64_t>(n, imageSize - at));
      std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(keep), result.image.begin() + static_cast<std::ptrdiff_t>(at));
    }
    at += n;
  }
  if (crc != check.suffix.dwCRC) {
    result.code = CodeFor(SuffixError::bad_crc);
    result.image.clear();
    return result;
  }
  result.code = FENNIC_SUCCESS;
  return result;
}

}  // namespace fennic
