// SPDX-License-Identifier: Apache-2.0
#include "output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "common/file.hpp"

namespace blobtool {

namespace {

// Set by onInterrupt for SIGINT and SIGTERM and read through interrupted(); nothing here resets
// it, so one signal marks the rest of the run as interrupted. volatile sig_atomic_t is what a
// handler may store to while normal code reads it.
volatile std::sig_atomic_t gInterrupted = 0;

// Does nothing but store the flag: allocating, locking or printing is not allowed in a signal
// handler.
extern "C" void onInterrupt(int) { gInterrupted = 1; }

// Copies the text at once, because strerror may reuse its buffer. Callers pass errno before
// another call can change it.
std::string reason(int err) { return std::strerror(err); }

// Writes all of data to fd, retrying short writes and EINTR.
common::Error writeAll(int fd, common::ByteView data, const std::string& name) {
  // Bytes already accepted by the kernel. A short write of 3 out of 10 bytes makes the next call
  // start at offset 3 with 7 left.
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::errorf("write {}: {}", name, reason(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// Gives a folder that can be put before "/name": "a/b.bin" gives "a", "/b.bin" gives "/", and a
// bare "b.bin" gives ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string inputName(const std::string& path) { return path == kStdio ? "stdin" : path; }
std::string outputName(const std::string& path) { return path == kStdio ? "stdout" : path; }

// Stdin has no size known in advance, so it is collected in chunks until read returns 0.
common::Result<common::Bytes> readInput(const std::string& path) {
  if (path != kStdio) return common::readFile(path);
  common::Bytes out;
  uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
      // A signal other than the watched ones just retries. Once the flag is set, the read ends as
      // an error and the partial input is dropped.
      if (errno == EINTR && !interrupted()) continue;
      return common::errorf("read stdin: {}", reason(errno));
    }
    if (n == 0) return out;
    out.insert(out.end(), buf, buf + n);
  }
}

common::Result<common::Bytes> readRegularFile(const std::string& path) {
  // O_NONBLOCK keeps open from waiting for a writer on a FIFO, so the fstat check below can refuse
  // it. O_NOFOLLOW turns a link at the last component into ELOOP.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return common::errorf("{} is a symbolic link", path);
    return common::errorf("open {}: {}", path, reason(errno));
  }
  common::Bytes out;
  common::Error e;
  struct stat st {};
  // Checks the open descriptor rather than the path, so the file tested is the file read.
  if (::fstat(fd, &st) != 0) {
    e = common::errorf("read {}: {}", path, reason(errno));
  } else if (!S_ISREG(st.st_mode)) {
    e = common::errorf("{} is not a regular file", path);
  } else {
    // The size is fixed here: bytes appended later are not read.
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (!e && done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) e = common::errorf("read {}: {}", path, reason(errno));
      // Shrinking out to done also ends the loop, as done then equals out.size().
      if (n == 0) out.resize(done);  // the file shrank meanwhile
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  if (e) return e;
  return out;
}

common::Error writeStdout(common::ByteView data) {
  // writeAll bypasses stdio, so text still buffered in stdout must go out first to keep the order.
  if (std::fflush(stdout) != 0) return common::errorf("write stdout: {}", reason(errno));
  return writeAll(STDOUT_FILENO, data, "stdout");
}

common::Error writeOutput(const std::string& path, common::ByteView data, bool force) {
  if (path == kStdio) return writeStdout(data);
  if (path.empty() || path.back() == '/') return common::errorf("{} is not a file name", path);
  struct stat st {};
  // lstat looks at a link itself, not its target. A failure here falls through, and writeTemp or
  // moveIntoPlace reports whatever is really wrong.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return common::errorf("{} is a folder", path);
    // Links go the temporary-file way: with force the link itself is replaced and its target stays
    // untouched.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      // A device or a pipe: written in place, there is nothing to replace.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY);
      if (fd < 0) return common::errorf("open {}: {}", path, reason(errno));
      common::Error e = writeAll(fd, data, path);
      if (::close(fd) != 0 && !e) e = common::errorf("write {}: {}", path, reason(errno));
      return e;
    }
    // Refuses early, before any data is written; moveIntoPlace checks again for a file that
    // appears meanwhile.
    if (!force) return common::errorf("{} already exists (use -f/--force to overwrite)", path);
  }
  auto tmp = writeTemp(path, data);
  if (!tmp) return tmp.error();
  return moveIntoPlace(*tmp, path, force);
}

common::Result<std::string> writeTemp(const std::string& path, common::ByteView data) {
  // Same folder as path, since rename and link cannot cross file systems. "a/b.bin" gives
  // "a/.b.bin.tmp-XXXXXX", and mkstemp then overwrites the X's in tmp with the real name.
  std::string tmp = fmt::format("{}/.{}.tmp-XXXXXX", folderOf(path), baseOf(path));
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return common::errorf("write {}: {}", path, reason(errno));
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  common::Error e;
  // With a umask of 022 this gives 0644.
  if (::fchmod(fd, 0666 & ~mask) != 0) e = common::errorf("write {}: {}", path, reason(errno));
  if (!e) e = writeAll(fd, data, path);
  // close can report a delayed write failure, so it counts as one, but an earlier error is kept.
  if (::close(fd) != 0 && !e) e = common::errorf("write {}: {}", path, reason(errno));
  if (e) {
    ::unlink(tmp.c_str());
    return e;
  }
  return tmp;
}

common::Error moveIntoPlace(const std::string& tmp, const std::string& path, bool force) {
  common::Error e;
  // rename replaces path in one step. link instead fails when path exists, so without force the
  // check and the creation cannot be separated.
  if (force) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) e = common::errorf("write {}: {}", path, reason(errno));
  } else if (::link(tmp.c_str(), path.c_str()) != 0) {
    // Saved because the lstat below may change errno.
    const int err = errno;
    struct stat now {};
    // The lstat also catches an existing path when link failed for another reason, so the rename
    // below is not reached over a file already there.
    if (err == EEXIST || ::lstat(path.c_str(), &now) == 0) {
      e = common::errorf("{} already exists (use -f/--force to overwrite)", path);
    } else if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV || err == EMLINK) {
      // A file system without hard links: the check before writing is the best there is.
      if (::rename(tmp.c_str(), path.c_str()) != 0) e = common::errorf("write {}: {}", path, reason(errno));
    } else {
      e = common::errorf("write {}: {}", path, reason(err));
    }
  }
  ::unlink(tmp.c_str());  // after link (or a failure); gone already after rename
  return e;
}

common::Error removeIfExists(const std::string& path) {
  // A path that is already absent counts as success.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return common::errorf("remove {}: {}", path, reason(errno));
}

// Call before the long work starts; until then both signals keep their previous action.
void watchInterrupts() {
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocking read of stdin returns. SA_RESETHAND: a second
  // signal ends the process at once, as it would without the handler.
  sa.sa_flags = SA_RESETHAND;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

bool interrupted() noexcept { return gInterrupted != 0; }

}  // namespace blobtool
