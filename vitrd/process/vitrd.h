// The glass daemon's state: one Vitrd record, built in main after the command line is parsed and
// passed by reference to every operation, and one Surface per spec surface, owned by it.
// Members are grouped by the subsystem that gives them their behaviour; each subsystem adds its
// members here under its own heading, in the record's declaration order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "process/options.h"

struct Surface {};

struct Vitrd {
  // Command line.
  Options opt;

  std::vector<std::unique_ptr<Surface>> surfaces;
};
