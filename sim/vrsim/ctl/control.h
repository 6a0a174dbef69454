// `vrsim ctl` commands as the runtime carries them out: state and overlay listings as JSON, world
// changes, fault injection, capture and stopping. Arguments come from another process and are
// checked like any other input.
#pragma once

#include <string>
#include <vector>

#include "runtime.h"

namespace vrsim {

struct CtlReply {
  bool ok = false;
  std::string text;  // one JSON object when ok, else one line of error
  std::vector<int> fds;  // passed to the caller in order (capture: the texture's buffer; view: each texture's)
};

CtlReply runControl(Runtime& rt, const std::vector<std::string>& args, uint64_t nowNs);

}  // namespace vrsim
