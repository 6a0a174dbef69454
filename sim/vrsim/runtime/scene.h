// The scene file: a JSON object describing the world vrsim starts with (docs/vrsim.md, "Scene files").
// Every member is optional and falls back to the default scene; a value of the wrong kind or out
// of range is ignored or clamped. Only a document that is not one JSON object is refused.
#pragma once

#include <string>

#include "world.h"

namespace tzo {
struct JVal;
}  // namespace tzo

namespace vrsim {

// Reads `text` over the default world. On false `error` says why and `out` is untouched.
bool readScene(const std::string& text, World& out, std::string& error);

// Fills a motion from an object with "position", "ypr", "path" and "loop" (shared with the
// control commands that take a path).
void readMotion(const JVal& v, Motion& m);

}  // namespace vrsim
