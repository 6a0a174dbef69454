#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "outside_file.h"

namespace tzo {

namespace {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::string replaceRefusal(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
  return std::string("is ") + fileTypeName(st.st_mode) + ", not a regular file";
}

bool writeAtomic(const std::string& path, std::initializer_list<std::string_view> parts, std::string* error,
                 mode_t mode) {
  if (std::string why = replaceRefusal(path); !why.empty()) return fail(error, why);
  const std::string tmp = path + ".tmp";
  // The temporary is always a new file of ours, created exclusively: a regular file under its name
  // (a crash's leftover, or a hard link to someone's file) is unlinked, never written. A link, a
  // FIFO, a device or a directory there stays where it is, and the write fails.
  struct stat old {};
  if (lstat(tmp.c_str(), &old) == 0 && S_ISREG(old.st_mode)) unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
  if (fd < 0) return fail(error, tmp + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(error, tmp + " is " + fileTypeName(st.st_mode) + ", not a regular file");
  }
  // The mode asked for, whatever the umask: a private file must not become readable by it.
  bool ok = fchmod(fd, mode) == 0 && ftruncate(fd, 0) == 0;
  for (std::string_view p : parts) ok = ok && writeAll(fd, p);
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // Looked at again just before the rename: what appeared meanwhile is left alone too.
  std::string why = ok ? replaceRefusal(path) : "";
  if (ok && why.empty() && std::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (ok && why.empty()) return true;
  unlink(tmp.c_str());
  return fail(error, !why.empty() ? why : std::strerror(err != 0 ? err : EIO));
}

}  // namespace tzo
