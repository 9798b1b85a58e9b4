// SPDX-License-Identifier: Apache-2.0
#include "common/file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

std::string reason(int err) {
  std::string r = std::strerror(err);
  if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z' && !(r.size() > 1 && r[1] >= 'A' && r[1] <= 'Z')) {
    r[0] = static_cast<char>(r[0] - 'A' + 'a');
  }
  return r;
}

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

namespace {

// Reads f to its end, or until it has given more than maxSize bytes.
Result<Bytes> readAll(std::FILE* f, const std::string& path, size_t maxSize, const Error& tooLarge,
                      ErrorCode unopened) {
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    return errorf(unopened, "read {}: {}", path, reason(EISDIR));
  }
  const bool regular = S_ISREG(st.st_mode);
  if (regular && static_cast<uint64_t>(st.st_size) > maxSize) return tooLarge;
  Bytes out;
  if (regular && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[1 << 16];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n > maxSize - out.size()) return tooLarge;  // out.size() <= maxSize throughout
    out.insert(out.end(), buf, buf + n);
    if (n < sizeof buf) {
      if (std::ferror(f)) return errorf(ErrorCode::Io, "read {}: {}", path, reason(errno));
      break;
    }
  }
  return out;
}

}  // namespace

Result<Bytes> readFile(const std::string& path) {
  static const Error unreachable("file larger than the address space");
  return readFile(path, SIZE_MAX, unreachable);
}

Result<Bytes> readFile(const std::string& path, size_t maxSize, const Error& tooLarge, ErrorCode unopened) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return errorf(unopened, "open {}: {}", path, reason(errno));
  return readAll(f.get(), path, maxSize, tooLarge, unopened);
}

namespace {

const char* kindOf(mode_t mode) noexcept {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

Result<Bytes> readRegularFile(const std::string& path, size_t maxSize, const Error& tooLarge, ErrorCode unopened) {
  // The kind is named from the path first: some kinds cannot even be opened
  // (a socket). The descriptor is checked again, as the path may change.
  // A directory keeps the text every file read gives it ("read <path>: is a
  // directory", from readAll).
  struct stat byPath {};
  if (::stat(path.c_str(), &byPath) == 0 && !S_ISREG(byPath.st_mode) && !S_ISDIR(byPath.st_mode)) {
    return errorf(unopened, "open {}: {}, not a regular file", path, kindOf(byPath.st_mode));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errorf(unopened, "open {}: {}", path, reason(errno));
  std::unique_ptr<std::FILE, FileCloser> f(fdopen(fd, "rb"));
  if (!f) {
    const int err = errno;
    ::close(fd);
    return errorf(unopened, "open {}: {}", path, reason(err));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) return errorf(unopened, "open {}: {}", path, reason(errno));
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return errorf(unopened, "open {}: {}, not a regular file", path, kindOf(st.st_mode));
  }
  // Reads of a regular file never block; back to blocking mode for stdio.
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return readAll(f.get(), path, maxSize, tooLarge, unopened);
}

Error writeFile(const std::string& path, ByteView data) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) return errorf("open {}: {}", path, reason(errno));
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) {
    return errorf("write {}: {}", path, reason(errno));
  }
  if (std::fflush(f.get()) != 0) return errorf("write {}: {}", path, reason(errno));
  return {};
}

}  // namespace common
