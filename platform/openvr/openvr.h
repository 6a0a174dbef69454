// The OpenVR API as the daemons call it: types, constants and interfaces, declared by this project
// from the API's published facts. The device build uses the SDK's own header in its place, so
// everything here keeps the SDK's names, layouts and values.
#pragma once

#include <cstdint>

namespace vr {

struct HmdMatrix34_t {
  float m[3][4];
};

}  // namespace vr
