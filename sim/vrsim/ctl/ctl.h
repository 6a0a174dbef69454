// `vrsim ctl`: sends one command to the runtime and prints its answer (one JSON object on standard
// output; an error is one line on standard error and a non-zero exit).
#pragma once

#include <string>
#include <vector>

namespace vrsim {

int runCtl(const std::string& socket, const std::vector<std::string>& args);

}  // namespace vrsim
