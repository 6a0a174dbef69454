#include "env.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "wire.h"

namespace vrsim {
namespace {

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string installed = directoryOf(self) + "/" + TZO_RUNTIME_FROM_BINDIR;
    if (isFile(installed + module)) return installed;
  }
  if (isFile(std::string(TZO_RUNTIME_BUILD_DIR) + module)) return TZO_RUNTIME_BUILD_DIR;
  return "";
}

// Single-quoted for the shell, so that eval takes the value as it is.
std::string quoted(const std::string& value) {
  std::string out = "'";
  for (char ch : value) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

}  // namespace

int printEnv(const std::string& socket) {
  std::string runtime = runtimeDir();
  if (runtime.empty()) {
    std::fprintf(stderr, "vrsim: no runtime module (vrclient.so) is installed or built; configure with -DTZO_PLATFORM=sdk\n");
    return 1;
  }
  std::string sock = absolute(socketPath(socket));
  std::string state = directoryOf(sock);
  std::printf("export VR_OVERRIDE=%s\n", quoted(runtime).c_str());
  std::printf("export VR_CONFIG_PATH=%s\n", quoted(state + "/vrsim-openvr/config").c_str());
  std::printf("export VR_LOG_PATH=%s\n", quoted(state + "/vrsim-openvr/log").c_str());
  std::printf("export VRSIM_SOCKET=%s\n", quoted(sock).c_str());
  return 0;
}

}  // namespace vrsim
