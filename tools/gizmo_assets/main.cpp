// gizmo_assets: writes the asset directory of both players (every part's OBJ mesh and every
// texture), the same bytes on every run, or checks an existing directory against them.
//
//   gizmo_assets [--font FILE.ttf] DIR           write (directories created, files replaced)
//   gizmo_assets [--font FILE.ttf] --check DIR   exit 0 when every file is present and identical
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "assets.h"
#include "json.h"

using namespace tzo;

namespace {

constexpr const char kDefaultFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool makeDirs(const std::string& path) {
  for (size_t at = 1; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    std::string dir = path.substr(0, at);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
      return false;
    }
  }
  return true;
}

// Written through a temporary file and a rename, so a reader never sees half a file.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) {
      std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "cannot rename %s: %s\n", tmp.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: gizmo_assets [--font FILE.ttf] [--check] DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string font = kDefaultFont, dir;
  bool check = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--check") {
      check = true;
    } else if (a == "--font" && i + 1 < argc) {
      font = argv[++i];
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = a;
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();

  Font f;
  AssetFiles files;
  if (!loadFont(font, f) || !buildAssets(f, files)) return 1;

  if (check) {
    int bad = 0;
    for (const auto& [name, bytes] : files) {
      std::string have;
      if (!readFile(dir + "/" + name, have)) {
        std::printf("%s/%s: missing\n", dir.c_str(), name.c_str());
        bad++;
      } else if (have != bytes) {
        std::printf("%s/%s: differs from the generated file\n", dir.c_str(), name.c_str());
        bad++;
      }
    }
    if (bad) return 1;
    std::printf("%zu files in %s match\n", files.size(), dir.c_str());
    return 0;
  }

  for (const auto& [name, bytes] : files) {
    std::string path = dir + "/" + name;
    if (!makeDirs(path.substr(0, path.rfind('/'))) || !writeFile(path, bytes)) return 1;
  }
  std::printf("wrote %zu files to %s\n", files.size(), dir.c_str());
  return 0;
}
