// A fragment shader's whole source, from the texts every program shares.
#include "gpu/shaders.h"

#include "program.h"

namespace tzo::vitrd {

std::string fragmentSource(const ShaderSources& s, const std::string& fragment, bool testRoom,
                           const char* defines) {
  std::string text = kShaderHeader + std::string(defines) + s.common + "\n";
  if (testRoom) text += s.testRoom + "\n";
  return text + fragment;
}

}  // namespace tzo::vitrd
