// The control command's side of place-box: gizmod's status file is read by the process that asks
// (`vrsim ctl` or the client stand-in), which sends the runtime the box and its tiles as numbers.
#pragma once

#include <string>
#include <vector>

namespace vrsim {

// place-box KEY --status FILE [--model video|nano] [--scale S] [...]: reads gizmod's status file
// and gives the arguments to send (--tex W H --faces ... and the video's place), the others
// unchanged; false with `error` (a usage line, or why the file cannot be used).
bool placeBoxArgs(const std::vector<std::string>& args, std::vector<std::string>& sent, std::string& error);

}  // namespace vrsim
