// The built-in texts of the "pod" program: the files of gizmod/shaders/, embedded at build time.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tzo::gizmod {

struct PodShaderText {
  const char* name;  // file name
  std::string_view text;
};

// In this order: "pod.vert", "pod.frag". Each is a whole shader, its "#version" line included.
extern const std::array<PodShaderText, 2> kPodShaders;

// "pod.frag" with `defines` placed right after its "#version" line.
std::string podFragmentWith(const std::string& defines);

// The materials of "pod.frag", by the value of its uMat (and POD_MAT): each part has one.
enum class Material : int {
  ClearCoatPlastic = 0,   // plastic under a clear coat (the plates and buttons)
  PolishedSteel = 1,
  EngravedSteel = 2,      // polished, satin where its texture marks an engraving
  ClickWheel = 3,         // printed satin plastic, with the touch marker
  Well = 4,               // the recess around the wheel
  Ports = 5,
  WindowGlass = 6,        // the screen's glass, premultiplied over the screen
  Aluminium = 7,          // anodized, brushed
  EngravedAluminium = 8,  // paler and smoother where its texture marks an engraving
  EndCap = 9,             // white satin plastic with a print
  PalettePorts = 10,      // ports coloured by their texture
};

// Every material has a program of its own.
inline constexpr int kPodMaterials = 11;

// "pod.frag" compiled for material `mat` alone.
std::string podFragmentFor(Material mat);

}  // namespace tzo::gizmod
