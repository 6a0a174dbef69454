// What the GL tests share: one context for the whole test program (on llvmpipe), a float colour
// target for exact read-back of shader values, and programs built from the embedded helpers.
#pragma once

#include <string>
#include <vector>

#include "gfx.h"
#include "program.h"

using namespace tzo;

// The process's context, created before the first test and torn down after the last.
Gfx& testGfx();

// The built-in text of a kShaders entry.
std::string builtinShader(const char* name);

// A program of the embedded "fullscreen.vert" and a fragment body, both after the shader header
// and "common.glsl", as the daemon assembles them. Fails the current test when it does not link.
Program helperProgram(const std::string& fragmentBody);

// Draws the full-viewport triangle with `p` into whatever framebuffer is bound.
void drawFullscreen(Program& p);

// An RGBA32F texture with its framebuffer, so shader results are read back without rounding.
struct FloatTarget {
  GLuint tex = 0;
  GLuint fb = 0;
  int width = 0;
  int height = 0;
};
FloatTarget makeFloatTarget(int w, int h);
void freeFloatTarget(FloatTarget& t);
// Every pixel as 4 floats, row 0 (framebuffer row 0) first.
std::vector<float> readFloats(const FloatTarget& t);

// Bytes of an RGBA8 framebuffer (the one bound for reading), row 0 first.
std::vector<unsigned char> readBytes(int w, int h);

// A fresh empty directory under the test temporary directory.
std::string scratchDir(const std::string& name);
void writeText(const std::string& path, const std::string& text);
