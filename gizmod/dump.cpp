/*
 * Serves requests to dump a drawn frame. The directory check and the taking of a request are
 * separate steps, and DumpRequest remembers between polls a request that could not be deleted.
 * Writing then reads the pixels from the bound framebuffer and stores an image file and a JSON
 * description.
 */
#include "dump.h"

#include <GLES3/gl3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "appendf.h"
#include "atomic_file.h"
#include "json.h"
#include "log.h"
#include "trusted_dir.h"
#include "utf8.h"

namespace tzo::gizmod {

bool dumpDirUsable(const char* dir, logging::Change& said) {
  const std::string why = distrustedDir(dir);
  // The change test also runs for an empty reason, so recovery counts as a change and the same
  // problem is reported again if it returns.
  if (logging::changed(said, why) && !why.empty())
    logging::say("dump", logging::Level::error, "gizmod: cannot use %s for dumps: %s; dumps and the debug file are off",
                 dir, why.c_str());
  return why.empty();
}

bool takeDumpRequest(const std::string& requestPath, DumpRequest& r) {
  struct stat st;
  if (lstat(requestPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const FileIdentity id = fileIdentity(st);
  // A new file at the path has another identity and counts as a new request.
  if (r.stuck && id == r.stuckId) return false;
  // ENOENT means the file went away after the lstat; the request still counts.
  if (unlink(requestPath.c_str()) == 0 || errno == ENOENT) {
    r.stuck = false;
    return true;
  }
  logging::say("dump", logging::Level::error,
               "gizmod: cannot remove the dump request %s (%s); it is served once",
               logSafe(requestPath).c_str(), std::strerror(errno));
  r.stuck = true;
  r.stuckId = id;
  return true;
}

std::string dumpDescription(const v3 eyes[2], const std::string& model) {
  std::string out;
  appendf(out, "{\"eyes\": [[%f, %f, %f], [%f, %f, %f]], \"model\": ", double(eyes[0].x), double(eyes[0].y),
          double(eyes[0].z), double(eyes[1].x), double(eyes[1].y), double(eyes[1].z));
  // The format writes no quotes around the model, so jsonEscape has to supply them.
  out += jsonEscape(model);
  out += "}\n";
  return out;
}

// What the wearer's hand and the player looked like is the wearer's alone, as vitrd's dumps are.
constexpr mode_t kPrivateFileMode = 0600;

void writeDump(const std::string& imagePath, const std::string& descriptionPath, int w, int h,
               const v3 eyes[2], const std::string& model) {
  std::vector<char> pixels(size_t(w) * size_t(h) * 4);
  // Rows are packed without padding, to match the w * h * 4 buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  char header[12] = {'R', 'G', 'B', 'A'};
  const int32_t size[2] = {w, h};
  // The header is "RGBA", then width and height in four bytes each, so a 2 x 3 image makes a file
  // of 12 + 24 bytes.
  std::memcpy(header + 4, size, 8);  // little-endian, as on every target of this daemon
  std::string error;
  if (!writeAtomic(imagePath, {std::string_view(header, 12), std::string_view(pixels.data(), pixels.size())},
                   &error, kPrivateFileMode))
    logging::say("dump", logging::Level::error, "gizmod: cannot write %s: %s", logSafe(imagePath).c_str(),
                 error.c_str());
  if (!writeAtomic(descriptionPath, dumpDescription(eyes, model), &error, kPrivateFileMode))
    logging::say("dump", logging::Level::error, "gizmod: cannot write %s: %s",
                 logSafe(descriptionPath).c_str(), error.c_str());
}

}  // namespace tzo::gizmod
