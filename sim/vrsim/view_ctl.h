// The control command's side of `view` and `place-box`: what it does in its own process before
// or after asking the runtime.
#pragma once

#include <string>
#include <vector>

#include "wearer_view.h"

namespace vrsim {

// vrsim ctl view left|right|pair FILE.png [--size WxH]
struct ViewRequest {
  wearer::Which which = wearer::Which::Left;
  std::string name;  // "left", "right" or "pair"
  std::string file;
  int w = 0, h = 0;  // per eye; 0: the scene's display
};
bool parseViewRequest(const std::vector<std::string>& args, ViewRequest& out, std::string& error);

// Renders the world the runtime sent (its JSON and texture descriptors, which this closes) on a
// surfaceless GPU context of this process, writes the PNG and composes the command's answer.
bool finishView(const ViewRequest& req, const std::string& sourceJson, std::vector<int>& fds,
                std::string& answer);

// place-box KEY --status FILE [...]: reads gizmod's status file here and sends the box and its
// tiles as numbers (--tex W H --faces ...) with the other arguments unchanged.
bool placeBoxArgs(const std::vector<std::string>& args, std::vector<std::string>& sent, std::string& error);

}  // namespace vrsim
