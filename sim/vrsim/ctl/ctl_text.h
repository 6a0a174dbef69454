// What the control commands share: their answers, argument numbers and JSON pieces.
#pragma once

#include <string>
#include <vector>

#include "control.h"

using namespace tzo;

namespace vrsim::ctl {

std::string num(double v);  // "null" when not finite
std::string vec(v3 v);
std::string boolText(bool b);
CtlReply fail(const std::string& message);
CtlReply done(const std::string& json);
// A finite number within +-1e6, the whole text.
bool parseFloat(const std::string& s, float& out);
// args[from..] as `count` numbers.
bool parseFloats(const std::vector<std::string>& args, size_t from, size_t count, float* out);
std::string overlayJson(const Overlay& o);

}  // namespace vrsim::ctl
