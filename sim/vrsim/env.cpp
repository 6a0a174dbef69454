/*
 * Works out where OpenVR applications should look for this vrsim and tells them in one of two
 * ways: shell exports or the user's path registry file. openvrPaths comes first, as both printEnv
 * and registerRuntime work from the paths it fills in. Registration yields a WrittenRegistry
 * holding the path, device and inode of the written file. unregisterRuntime needs that record
 * later to decide whether the file on disk is still the one this process put there.
 */
#include "env.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "json.h"
#include "wire.h"

using namespace tzo;

namespace vrsim {
namespace {

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The result can be used as a directory in each case: "/run/x.sock" gives "/run", "/x.sock" gives
// "/", and a bare "x.sock" gives ".".
std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Only joins the working directory in front: "." and ".." parts stay as they are, and a relative
// path comes back unchanged if getcwd fails.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The runtime directory beside the installed program, else the one of the build tree.
std::string runtimeDir() {
  const std::string module = std::string("/bin/") + TZO_RUNTIME_PLATSUBDIR + "/vrclient.so";
  char self[PATH_MAX];
  // readlink does not terminate its result, so one byte of the buffer is held back for the NUL
  // written below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string installed = directoryOf(self) + "/" + TZO_RUNTIME_FROM_BINDIR;
    char resolved[PATH_MAX];
    // The directory counts only if the module is really in it. realpath gives it one canonical
    // spelling, which matters because registryNames compares runtime paths as plain text.
    if (isFile(installed + module) && realpath(installed.c_str(), resolved)) return resolved;
  }
  if (isFile(std::string(TZO_RUNTIME_BUILD_DIR) + module)) return TZO_RUNTIME_BUILD_DIR;
  return "";
}

// Single-quoted for the shell, so that eval takes the value as it is.
std::string quoted(const std::string& value) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char ch : value) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

}  // namespace

bool openvrPaths(const std::string& socket, OpenVRPaths& out) {
  out.runtime = runtimeDir();
  if (out.runtime.empty()) {
    std::fprintf(stderr, "vrsim: no runtime module (vrclient.so) is installed or built; it is built where the OpenVR SDK's sources are (OPENVR_SDK_SOURCE_DIR)\n");
    return false;
  }
  // Made absolute because the applications that receive it may run in another working directory.
  out.socket = absolute(socketPath(socket));
  // Config and log live beside the socket, so instances with sockets in different directories get
  // separate ones: /run/a/v.sock leads to /run/a/vrsim-openvr/config.
  std::string state = directoryOf(out.socket);
  out.config = state + "/vrsim-openvr/config";
  out.log = state + "/vrsim-openvr/log";
  return true;
}

int printEnv(const std::string& socket) {
  OpenVRPaths p;
  if (!openvrPaths(socket, p)) return 1;
  std::printf("export VR_OVERRIDE=%s\n", quoted(p.runtime).c_str());
  std::printf("export VR_CONFIG_PATH=%s\n", quoted(p.config).c_str());
  std::printf("export VR_LOG_PATH=%s\n", quoted(p.log).c_str());
  std::printf("export VRSIM_SOCKET=%s\n", quoted(p.socket).c_str());
  return 0;
}

namespace {

// An empty variable counts as unset. An empty result means there is no place for a registry, and
// registerRuntime then writes nothing.
std::string registryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return std::string(config) + "/openvr/openvrpaths.vrpath";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/openvr/openvrpaths.vrpath";
  return "";
}

// Whether the registry at `path` exists, and whether its first runtime is `runtime`.
bool registryNames(const std::string& path, const std::string& runtime, bool& exists) {
  std::ifstream in(path);
  // Reported apart from the result so that the caller can tell a missing registry, which it may
  // create, from one that is malformed or names something else, which it must leave.
  exists = static_cast<bool>(in);
  if (!exists) return false;
  std::stringstream text;
  text << in.rdbuf();
  JVal root;
  std::string error;
  if (!readDocument(text.str(), root, error)) return false;
  const JVal* list = root.get("runtime");
  // Only the first entry counts; this runtime further down the list is not a match.
  return list && list->kind == JVal::Array && !list->items.empty() && list->items[0].text == runtime;
}

bool makeDirectories(const std::string& dir) {
  // Creates one more level each round: for /home/u/.config it tries /home, /home/u, then the whole
  // path, where find returns npos and ends the loop. Levels that already exist are passed over
  // through EEXIST.
  for (size_t at = 1; at != std::string::npos;) {
    at = dir.find('/', at + 1);
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

namespace {

// Writes `text` to a new file at `tmp` and renames it over `path`. A link or anything else already
// at `tmp` (a crash's leftover, or planted) is unlinked, never followed, and the file is created
// exclusively: nothing another process put there is opened. The written file's identity in `out`.
bool replaceFile(const std::string& path, const std::string& tmp, const std::string& text, WrittenRegistry& out) {
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A write interrupted by a signal before it moved any bytes is simply tried again; a short
    // write advances done and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  struct stat st {};
  // The call stands before "&& ok" here and for close, so both run even after a failed write and
  // the descriptor is always released.
  ok = fstat(fd, &st) == 0 && ok;
  ok = close(fd) == 0 && ok;
  // The rename comes last, so a reader of the registry sees the old file or the complete new one,
  // not a partly written one.
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    // unlink may overwrite errno, and registerRuntime prints it as the reason for the failure.
    int err = errno;
    unlink(tmp.c_str());
    errno = err;
    return false;
  }
  out.path = path;
  // A rename keeps the inode, so the identity taken from the temporary file is also that of the
  // file now at path.
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  return true;
}

}  // namespace

WrittenRegistry registerRuntime(const OpenVRPaths& paths) {
  std::string path = registryPath();
  if (path.empty()) {
    std::printf("vrsim: no HOME or XDG_CONFIG_HOME; the OpenVR path registry is not written\n");
    return {};
  }
  bool exists = false;
  // Three outcomes: no registry, so one is written; one naming this runtime first, which is
  // written afresh; anything else that exists, which stays.
  if (!registryNames(path, paths.runtime, exists) && exists) {
    std::printf("vrsim: %s names another runtime; not replacing it (use vrsim env instead)\n", path.c_str());
    return {};
  }
  std::string text = "{\n  \"config\": [" + jsonEscape(paths.config) + "],\n  \"external_drivers\": null,\n" +
                     "  \"jsonid\": \"vrpathreg\",\n  \"log\": [" + jsonEscape(paths.log) + "],\n  \"runtime\": [" +
                     jsonEscape(paths.runtime) + "],\n  \"version\": 1\n}\n";
  WrittenRegistry written;
  if (!makeDirectories(directoryOf(path)) || !replaceFile(path, path + ".vrsim-tmp", text, written)) {
    std::printf("vrsim: cannot write the OpenVR path registry %s: %s\n", path.c_str(), std::strerror(errno));
    return {};
  }
  std::printf("vrsim: registered as the OpenVR runtime in %s\n", path.c_str());
  return written;
}

void unregisterRuntime(const WrittenRegistry& registry, const OpenVRPaths& paths) {
  bool exists = false;
  if (registry.path.empty() || !registryNames(registry.path, paths.runtime, exists)) return;
  // Another vrsim that registered since has replaced the file with its own: that one stays.
  struct stat st;
  // The name check above cannot tell two instances of the same runtime apart, but the device and
  // inode can, since each registration renames a new file into place.
  if (lstat(registry.path.c_str(), &st) != 0 || st.st_dev != registry.dev || st.st_ino != registry.ino) {
    std::printf("vrsim: the OpenVR path registry %s was rewritten since; leaving it\n", registry.path.c_str());
    return;
  }
  if (std::remove(registry.path.c_str()) == 0)
    std::printf("vrsim: removed the OpenVR path registry %s\n", registry.path.c_str());
}

}  // namespace vrsim
