/*
 * Builds variants of the embedded fragment shader by splicing in defines.
 */
#include "pod_shaders.h"

namespace tzo::gizmod {

std::string podFragmentWith(const std::string& defines) {
  std::string text(kPodShaders[1].text);
  // GLSL wants #version ahead of other code, so defines follow it.
  const size_t line = text.find('\n');
  return line == std::string::npos ? defines + text : text.insert(line + 1, defines);
}

std::string podFragmentFor(Material mat) {
  return podFragmentWith("#define POD_MAT " + std::to_string(int(mat)) + "\n");
}

}  // namespace tzo::gizmod
