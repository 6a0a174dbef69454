// The built-in texts of the "pod" program: the files of gizmod/shaders/, embedded at build time.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct PodShaderText {
  const char* name;  // file name
  std::string_view text;
};

// In this order: "pod.vert", "pod.frag". Each is a whole shader, its "#version" line included.
extern const std::array<PodShaderText, 2> kPodShaders;

// "pod.frag" with `defines` placed right after its "#version" line.
std::string podFragmentWith(const std::string& defines);

// Materials 0 to kPodMaterials - 1 have a program of their own.
inline constexpr int kPodMaterials = 11;

// "pod.frag" compiled for material `mat` alone.
std::string podFragmentFor(int mat);
