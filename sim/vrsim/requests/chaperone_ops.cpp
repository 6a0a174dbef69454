// IVRChaperone and IVRChaperoneSetup: the live play area of the scene, and its change when an
// application commits a working copy (every application then hears that cached play-area data is
// stale).
#include <openvr.h>

#include <algorithm>
#include <cmath>

#include "answers.h"

namespace vrsim {

bool answerPlayArea(RequestContext& s, const PlayAreaRequest&, PlayAreaReply& a) {
  a.sizeX = s.rt.world.playArea[0];
  a.sizeZ = s.rt.world.playArea[1];
  SettingValue wall;
  bool set = readSetting(s.rt.settings, "collisionBounds", "CollisionBoundsWallHeight", SettingFloat, wall) ==
             vr::VRSettingsError_None;
  a.wallHeight = set && std::isfinite(wall.real) ? std::clamp(wall.real, 0.0f, 10.0f) : 0.0f;
  return true;
}

bool answerSetPlayArea(RequestContext& s, const SetPlayAreaRequest& q, SetPlayAreaReply& a) {
  a.ok = std::isfinite(q.sizeX) && std::isfinite(q.sizeZ) && q.sizeX >= kMinPlayArea && q.sizeZ >= kMinPlayArea &&
         q.sizeX <= kMaxPlayArea && q.sizeZ <= kMaxPlayArea;
  if (!a.ok) return true;
  s.rt.world.playArea[0] = q.sizeX;
  s.rt.world.playArea[1] = q.sizeZ;
  for (auto& [id, c] : s.rt.clients)
    if (c.hello) queueEvent(c, vr::VREvent_ChaperoneFlushCache, vr::k_unTrackedDeviceIndex_Hmd, s.nowNs);
  return true;
}

}  // namespace vrsim
