/*
 * Opens a path, judges the open descriptor by one fstat and reads it within a byte cap.
 * readOutsideFile first compares a stat of the path with the identity the caller kept, then goes
 * through openOutsideFile and a read loop that ends at the end of the file or one byte past the
 * cap. readUpTo serves a caller that holds a descriptor itself and wants the content in pieces.
 */
#include "outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tzo {

// A regular file's mode would also end in the last phrase, so ask only after S_ISREG has failed.
const char* fileTypeName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a file";
}

FileIdentity fileIdentity(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
          int64_t(st.st_mtim.tv_nsec)};
}

int openOutsideFile(const std::string& path, size_t cap, OutsideFile& out) {
  out.opened = false;
  out.error.clear();
  out.id = {};
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    out.error = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    out.error = std::strerror(errno);
    close(fd);
    return -1;
  }
  out.opened = true;
  out.id = fileIdentity(st);
  if (!S_ISREG(st.st_mode)) {
    out.error = std::string("is ") + fileTypeName(st.st_mode) + ", not a regular file";
    close(fd);
    return -1;
  }
  if (uint64_t(st.st_size) > cap) {
    out.error = "is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(cap) + " read";
    close(fd);
    return -1;
  }
  // A regular file never blocks; the flag goes so that the caller's reads behave as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

OutsideRead readOutsideFile(const std::string& path, size_t cap, OutsideFile& out,
                            const FileIdentity* known) {
  out.bytes.clear();
  // A file polled often is mostly unchanged: one stat tells so without opening it. A path that
  // stat cannot name, or names something else, takes the full checks below.
  struct stat st;
  // The cap is not looked at here: a file refused for its size still fills in id, and a caller
  // that passes that id back gets Unchanged rather than a second Refused.
  if (known && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && fileIdentity(st) == *known) {
    out.error.clear();
    out.id = *known;
    out.opened = true;
    return OutsideRead::Unchanged;
  }
  int fd = openOutsideFile(path, cap, out);
  // A failed fstat leaves opened false, so it counts as Missing like a failed open.
  if (fd < 0) return out.opened ? OutsideRead::Refused : OutsideRead::Missing;
  if (known && *known == out.id) {
    close(fd);
    return OutsideRead::Unchanged;
  }
  // One byte beyond the cap tells a file that grew past it from one that fits exactly.
  out.bytes.resize(size_t(out.id.size) < cap ? size_t(out.id.size) + 1 : cap + 1);
  size_t got = 0;
  for (;;) {
    // With a cap of 100, a file of 40 bytes gets a buffer of 41; if it has grown to fill that, the
    // next size is min(101, 41 * 2 + 4096) = 101. Growing before the read keeps the requested
    // length above zero, so a result of 0 means end of file.
    if (got == out.bytes.size()) {
      if (got > cap) break;
      out.bytes.resize(std::min(cap + 1, got * 2 + 4096));
    }
    ssize_t n = read(fd, out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = std::string("could not be read: ") + std::strerror(errno);
      close(fd);
      out.bytes.clear();
      return OutsideRead::Refused;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  close(fd);
  if (got > cap) {
    out.error = "grew beyond " + std::to_string(cap) + " bytes while it was read";
    out.bytes.clear();
    return OutsideRead::Refused;
  }
  out.bytes.resize(got);
  return OutsideRead::Read;
}

bool readUpTo(int fd, size_t n, std::string& out, std::string& error) {
  const size_t start = out.size();
  out.resize(start + n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, out.data() + start + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = std::string("could not be read: ") + std::strerror(errno);
      // Bytes read before the failure stay appended; the unfilled rest is cut off.
      out.resize(start + got);
      return false;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  out.resize(start + got);
  return true;
}

}  // namespace tzo
