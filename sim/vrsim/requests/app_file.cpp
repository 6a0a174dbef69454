/*
 * Reads a file by walking its path one component at a time from the root, holding a descriptor of
 * the directory reached so far. The components still to visit sit on a stack; a link's target is
 * pushed onto it, so links are resolved by the same loop and under the same checks as the rest of
 * the path. Only the last component is opened for reading, and its type and size are checked on
 * the opened descriptor. besideFile builds the path of a file named relative to another.
 */
#include "app_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "outside_file.h"

using namespace tzo;

namespace vrsim {
namespace {

constexpr int kMaxLinks = 40;

// Owns one descriptor and closes it on every return path. It must not be copied, as both copies
// would close the same number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  void reset(int f) {
    if (fd >= 0) close(fd);
    fd = f;
  }
};

// The components of `path` pushed onto `stack` so that the first is on top.
void pushComponents(const std::string& path, std::vector<std::string>& stack) {
  // Empty components vanish, so "/a//b/" gives a and b, pushed in reverse to leave a on top.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) stack.push_back(*it);
}

}  // namespace

std::string besideFile(const std::string& file, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  size_t slash = file.rfind('/');
  return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name;
}

bool readApplicationFile(const std::string& path, size_t cap, std::string& bytes, std::string& error) {
  bytes.clear();
  // An embedded NUL would cut the path short at c_str(), so the name opened would differ from the
  // one given.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
    error = "is not an absolute path";
    return false;
  }
  Fd dir;
  dir.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> rest;
  pushComponents(path, rest);
  std::string walked;  // for messages: the path as resolved so far
  int links = 0;
  Fd file;
  while (!rest.empty()) {
    std::string part = rest.back();
    rest.pop_back();
    if (part == ".") continue;
    bool last = rest.empty();
    // With O_PATH and O_NOFOLLOW a link yields a descriptor of the link itself, so the owner
    // checked and the target read belong to the same object.
    int fd = openat(dir.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    std::string here = walked + "/" + part;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      error = here + ": " + std::strerror(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      Fd link;
      link.reset(fd);
      if (st.st_uid != geteuid() && st.st_uid != 0) {
        error = here + " is a link owned by uid " + std::to_string(st.st_uid) + ", not by this user or root";
        return false;
      }
      char target[4096];
      ssize_t n = readlinkat(link.fd, "", target, sizeof target);
      // A result that fills the buffer may have been cut off, so it is refused too. The count
      // covers the whole walk, which also ends link loops.
      if (n <= 0 || size_t(n) >= sizeof target || ++links > kMaxLinks) {
        error = here + ": too many links or an unreadable one";
        return false;
      }
      std::string to(target, size_t(n));
      // The target goes on top of what is left: with l pointing to b/c, the path /a/l/f continues
      // as b, c, f. dir is still the link's directory, which is where a relative target starts.
      pushComponents(to, rest);
      if (to[0] == '/') {
        dir.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        walked.clear();
      }
      continue;
    }
    if (last) {
      close(fd);
      // An O_PATH descriptor cannot be read, so the name is opened again. O_NOFOLLOW refuses a
      // link put there meanwhile, O_NONBLOCK keeps a FIFO from blocking the open, and fstat runs
      // again because this may be a different file.
      file.reset(openat(dir.fd, part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (file.fd < 0 || fstat(file.fd, &st) != 0) {
        error = here + ": " + std::strerror(errno);
        return false;
      }
      if (!S_ISREG(st.st_mode)) {
        error = here + " is " + fileTypeName(st.st_mode) + ", not a regular file";
        return false;
      }
      if (uint64_t(st.st_size) > cap) {
        error = here + " is larger than " + std::to_string(cap) + " bytes";
        return false;
      }
      // One byte beyond the cap tells a file that grew past it from one that fits exactly.
      if (!readUpTo(file.fd, cap + 1, bytes, error)) {
        error = here + ": " + error;
        return false;
      }
      if (bytes.size() > cap) {
        bytes.clear();
        error = here + " is larger than " + std::to_string(cap) + " bytes";
        return false;
      }
      return true;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(fd);
      error = here + " is not a directory";
      return false;
    }
    if (part == "..") {
      size_t slash = walked.rfind('/');
      walked = slash == std::string::npos ? "" : walked.substr(0, slash);
    } else {
      walked = here;
    }
    dir.reset(fd);
  }
  // Reached when no component was left to open as a file, as with "/" or "/tmp/.".
  error = "names a directory";
  return false;
}

}  // namespace vrsim
