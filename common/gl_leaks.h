// The GL objects still alive in the current context, found by probing names with glIs*: run as the
// context is released, with GL checks on (gl_debug.h), so a teardown that forgets one shows it.
#pragma once

#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace tzo {

// How many names of each kind are probed: drivers hand out the lowest free names, so a process's
// live objects sit far below it.
inline constexpr GLuint kLeakProbeNames = 1u << 14;

// "<kind> <name>" for each live program, shader, texture, framebuffer, renderbuffer, buffer and
// vertex array named 1..upTo, kind by kind in that order. Stops using the current program first:
// a deleted program stays alive while it is in use.
std::vector<std::string> liveGlObjects(GLuint upTo = kLeakProbeNames);

// Prints "gl leak: <kind> <name>" on standard output for each of them.
void reportGlLeaks();

}  // namespace tzo
