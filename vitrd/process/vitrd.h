// The glass daemon's state: one Vitrd record, built in main after the command line is parsed and
// passed by reference to every operation, and one Surface per spec surface, owned by it.
// Members are grouped by the subsystem that gives them their behaviour; each subsystem adds its
// members here under its own heading, in the record's declaration order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx.h"
#include "process/options.h"
#include "process/shaders.h"
#include "program.h"

struct Surface {};

struct Vitrd {
  // Command line.
  Options opt;

  // GPU context and programs.
  Gfx gfx;
  Program progGlass, progRoomUpdate, progPush, progPull, progRow, progHfill, progTestroom, progView;
  unsigned vao = 0;  // the one vertex array object, bound for the life of the context

  std::vector<std::unique_ptr<Surface>> surfaces;

  // Shaders (process/shaders.cpp). The text of a shader file: from the --shaders directory when it
  // is there (else a warning and the built-in copy), "" and a message for a name not built in.
  std::string shaderSource(const std::string& name) const;
  ShaderSources shaderSources() const;
  // Builds the eight programs in order; false at the first that does not compile or link.
  bool buildPrograms();
};
