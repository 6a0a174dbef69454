#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "outside_file.h"
#include "room/feed.h"

namespace tzo::vitrd {

void FeedCalib::load() {
  const char* home = std::getenv("HOME");
  loadFrom(std::string(home ? home : "/home/steamos") + "/.config/tzokit/feed.cfg");
}

void FeedCalib::loadFrom(const std::string& path) {
  // A line of six numbers: anything beyond 4 KiB, or what is no regular file, is no calibration.
  OutsideFile f;
  if (readOutsideFile(path, 4096, f) != OutsideRead::Read) return;
  float v[5] = {0, 0, 0, 0, 0};
  int eye = 1;
  int n = std::sscanf(f.bytes.c_str(), "%f %f %f %f %f %d", &v[0], &v[1], &v[2], &v[3], &v[4], &eye);
  if (n < 5) return;
  float asu = std::fabs(v[0]), asv = std::fabs(v[2]);
  if (!(asu > 0.2f && asu < 2) || !(asv > 0.2f && asv < 3)) return;
  su = v[0];
  ou = v[1];
  sv = v[2];
  ov = v[3];
  if (v[4] > 2 && v[4] < 200) latencyMs = v[4];
  rightEye = n < 6 || eye != 0;
  loaded = true;
  source = path;
}

}  // namespace tzo::vitrd
