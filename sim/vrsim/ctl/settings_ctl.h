// `vrsim ctl settings [SECTION KEY [VALUE]]`: every setting in effect, one, or one set as an
// application sets it.
#pragma once

#include <string>
#include <vector>

#include "control.h"

namespace vrsim {

CtlReply controlSettings(Runtime& rt, const std::vector<std::string>& args);

}  // namespace vrsim
