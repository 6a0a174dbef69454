// Building and releasing the twelve programs of gpu/programs.h from the built-in shader texts or
// their replacements in a --shaders directory ("" = the built-in ones only).
#pragma once

#include <string>

#include "gpu/programs.h"
#include "gpu/shaders.h"

namespace tzo::vitrd {

// The text of a shader file: from `shadersDir` when it is there (else a warning and the built-in
// copy), "" and a message for a name not built in.
std::string shaderSource(const std::string& shadersDir, const std::string& name);
ShaderSources shaderSources(const std::string& shadersDir);
// Builds the programs in order; false at the first that does not compile or link.
bool buildPrograms(Programs& programs, const std::string& shadersDir);
// Deletes every program built, last first (teardown, with the context current); safe to repeat.
void releasePrograms(Programs& programs);

}  // namespace tzo::vitrd
