#include "dump.h"

#include <GLES3/gl3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "appendf.h"
#include "atomic_file.h"
#include "json.h"

bool dumpRequested(const std::string& requestPath) {
  struct stat st;
  return lstat(requestPath.c_str(), &st) == 0;
}

std::string dumpDescription(const v3 eyes[2], const std::string& model) {
  std::string out;
  appendf(out, "{\"eyes\": [[%f, %f, %f], [%f, %f, %f]], \"model\": ", double(eyes[0].x), double(eyes[0].y),
          double(eyes[0].z), double(eyes[1].x), double(eyes[1].y), double(eyes[1].z));
  out += jsonEscape(model);
  out += "}\n";
  return out;
}

void writeDump(const std::string& requestPath, const std::string& imagePath,
               const std::string& descriptionPath, int w, int h, const v3 eyes[2], const std::string& model) {
  unlink(requestPath.c_str());
  std::vector<char> pixels(size_t(w) * size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  char header[12] = {'R', 'G', 'B', 'A'};
  const int32_t size[2] = {w, h};
  std::memcpy(header + 4, size, 8);  // little-endian, as on every target of this daemon
  writeAtomic(imagePath, {std::string_view(header, 12), std::string_view(pixels.data(), pixels.size())});
  writeAtomic(descriptionPath, dumpDescription(eyes, model));
}
