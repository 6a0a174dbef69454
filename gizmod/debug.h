// The debug file: a short text that restricts what a frame draws ("blank", "dot", "faces:...").
#pragma once

#include <string>

#include "outside_file.h"

namespace tzo::gizmod {

constexpr const char* kDebugPath = "/tmp/tzo/gizmod-debug";

// Whether the face `name` is drawn under the debug text: "blank" and "dot" draw no face, a text
// starting with "faces:" only the faces whose names occur in it, any other text every face.
bool tileDrawn(const std::string& debugText, const std::string& name);
// Follows the file: missing gives the empty text (and forgets its identity); a new identity is
// read whole, without its trailing whitespace.
void pollDebug(const std::string& path, std::string& text, FileIdentity& seen);

}  // namespace tzo::gizmod
