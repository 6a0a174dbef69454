#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "room/feed.h"

void FeedCalib::load() {
  const char* home = std::getenv("HOME");
  loadFrom(std::string(home ? home : "/home/steamos") + "/.config/tzokit/feed.cfg");
}

void FeedCalib::loadFrom(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return;
  float v[5] = {0, 0, 0, 0, 0};
  int eye = 1;
  int n = std::fscanf(f, "%f %f %f %f %f %d", &v[0], &v[1], &v[2], &v[3], &v[4], &eye);
  std::fclose(f);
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
