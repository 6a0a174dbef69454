#include "dump/png_file.h"

#include <fcntl.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "log.h"
#include "log_event.h"
#include "paths.h"

namespace tzo::vitrd {

namespace {

// The encoder hands over its output in pieces; the first failed write is kept and ends the rest.
struct Sink {
  int fd = -1;
  int error = 0;
};

void sinkWrite(void* context, void* data, int size) {
  Sink& s = *static_cast<Sink*>(context);
  const char* p = static_cast<const char*>(data);
  size_t left = size > 0 ? size_t(size) : 0;
  while (left > 0 && s.error == 0) {
    ssize_t n = write(s.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      s.error = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= size_t(n);
  }
}

// Why `dir` is not a directory: 0 when it is, else the error of the first directory along it that
// cannot be made (ENOTDIR when a file stands in the way).
int dirError(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  std::string parent = dirname(dir);
  if (parent != dir)
    if (int e = dirError(parent)) return e;
  return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST ? 0 : errno;
}

}  // namespace

bool writePng(const std::string& path, int w, int h, int channels, const uint8_t* pixels, int stride,
              std::string& error) {
  if (std::string why = replaceRefusal(path); !why.empty()) {
    error = why;
    return false;
  }
  // A name of its own, created exclusively: in a shared directory such as /tmp a fixed temporary
  // name could be a link planted to make the daemon overwrite some other file.
  std::string tmp = path + ".XXXXXX";
  Sink sink;
  sink.fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (sink.fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool encoded = stbi_write_png_to_func(sinkWrite, &sink, w, h, channels, pixels, stride) != 0;
  if (close(sink.fd) != 0 && sink.error == 0) sink.error = errno;
  // Looked at again just before the rename: what appeared meanwhile is left alone too.
  std::string why = encoded && sink.error == 0 ? replaceRefusal(path) : "";
  if (!encoded || sink.error != 0 || !why.empty() || rename(tmp.c_str(), path.c_str()) != 0) {
    if (!encoded)
      error = "the PNG encoder failed";
    else if (!why.empty())
      error = why;
    else
      error = std::strerror(sink.error != 0 ? sink.error : errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool makeDumpDir(const std::string& dir, std::string& error) {
  mkdirs(dir);
  int e = dirError(dir);
  if (e != 0) error = std::strerror(e);
  return e == 0;
}

bool writeDumpImage(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& pixels) {
  std::string error;
  if (writePng(path, w, h, channels, pixels.data(), w * channels, error)) {
    logging::event("dump", "written", {{"path", path}});
    return true;
  }
  logging::say("dump", logging::Level::error, "cannot write %s: %s", path.c_str(), error.c_str());
  return false;
}

bool dumpDirReady(const std::string& dir) {
  std::string error;
  if (makeDumpDir(dir, error)) return true;
  logging::say("dump", logging::Level::error, "cannot create dump directory %s: %s", dir.c_str(),
               error.c_str());
  return false;
}

}  // namespace tzo::vitrd
