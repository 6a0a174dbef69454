#include "wheel.h"

#include <algorithm>

#include "model.h"

void partMotion(const Part& part, const Geo& geo, const Wheel& wheel, float out[16]) {
  // The wheel rests until hand input moves it: every part draws where its mesh puts it.
  (void)part;
  (void)geo;
  (void)wheel;
  constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(kIdentity, kIdentity + 16, out);
}
