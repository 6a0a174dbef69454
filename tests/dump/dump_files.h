// What the dump tests share: a fresh scratch directory, a file's existence, a directory's names, and
// a PNG decoded with its own channel count.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "stb_decode.h"

inline std::string scratch(const std::string& name) {
  std::string dir = ::testing::TempDir() + "dump-" + std::to_string(getpid()) + "-" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The names in a directory, sorted.
inline std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Png {
  int w = 0, h = 0, n = 0;
  std::vector<uint8_t> px;
};

inline Png load(const std::string& path) {
  Png p;
  unsigned char* d = stbi_load(path.c_str(), &p.w, &p.h, &p.n, 0);
  EXPECT_NE(d, nullptr) << path;
  if (d) p.px.assign(d, d + size_t(p.w) * size_t(p.h) * size_t(p.n));
  stbi_image_free(d);
  return p;
}
