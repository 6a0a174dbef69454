// IVRChaperone and IVRChaperoneSetup: the play area is vrsim's (the scene's, or what an
// application committed), asked for at each call; the working copy an application edits is its
// own until it commits it. Every tracking universe of vrsim is the same space, so the zero poses
// are the identity.
#include <mutex>

#include "client.h"
#include "interface_bases.h"

namespace vrsim {
namespace {

constexpr uint32_t kWalls = 4;

struct Area {
  float x = 0, z = 0, wall = 0;
};

bool liveArea(Area& out) {
  PlayAreaReply a;
  if (!ask(PlayAreaRequest{}, a)) return false;
  out = {a.sizeX, a.sizeZ, a.wallHeight};
  return true;
}

vr::HmdVector3_t point(float x, float y, float z) { return vr::HmdVector3_t{{x, y, z}}; }

// Counter-clockwise seen from above, from the front right (forward is -z), on the floor.
vr::HmdQuad_t rectOf(const Area& a) {
  float hx = a.x / 2, hz = a.z / 2;
  return vr::HmdQuad_t{{point(hx, 0, -hz), point(-hx, 0, -hz), point(-hx, 0, hz), point(hx, 0, hz)}};
}

// The walls standing on the rectangle's sides, each floor, top, top, floor.
bool boundsOf(const Area& a, vr::HmdQuad_t* quads, uint32_t* count) {
  if (!count) return false;
  uint32_t room = *count;
  *count = kWalls;
  if (!quads) return true;  // the caller asks how many
  if (room < kWalls) return false;
  vr::HmdQuad_t floor = rectOf(a);
  for (uint32_t i = 0; i < kWalls; i++) {
    const vr::HmdVector3_t &p = floor.vCorners[i], &q = floor.vCorners[(i + 1) % kWalls];
    quads[i] = vr::HmdQuad_t{{p, point(p.v[0], a.wall, p.v[2]), point(q.v[0], a.wall, q.v[2]), q}};
  }
  return true;
}

bool identity(vr::HmdMatrix34_t* m) {
  if (!m) return false;
  *m = vr::HmdMatrix34_t{};
  m->m[0][0] = m->m[1][1] = m->m[2][2] = 1;
  return true;
}

// The size and the rectangle of a play area the runtime gave (`got`), else zeros and false.
bool sizeOut(bool got, const Area& a, float* x, float* z) {
  if (x) *x = got ? a.x : 0;
  if (z) *z = got ? a.z : 0;
  return got && x && z;
}

bool rectOut(bool got, const Area& a, vr::HmdQuad_t* rect) {
  if (!rect) return false;
  *rect = got ? rectOf(a) : vr::HmdQuad_t{};
  return got;
}

// The collision bounds of a play area the runtime gave, else none.
bool boundsOut(bool got, const Area& a, vr::HmdQuad_t* quads, uint32_t* count) {
  if (got) return boundsOf(a, quads, count);
  if (count) *count = 0;
  return false;
}

struct Chaperone : IVRChaperoneBase {
  std::mutex mutex;
  bool forced = false;  // this application asked for the bounds to show

  vr::ChaperoneCalibrationState GetCalibrationState() override {
    Area a;
    return liveArea(a) ? vr::ChaperoneCalibrationState_OK : vr::ChaperoneCalibrationState_Error;
  }
  bool GetPlayAreaSize(float* x, float* z) override {
    Area a;
    bool got = liveArea(a);
    return sizeOut(got, a, x, z);
  }
  bool GetPlayAreaRect(vr::HmdQuad_t* rect) override {
    Area a;
    bool got = liveArea(a);
    return rectOut(got, a, rect);
  }
  void ReloadInfo() override {}  // nothing is cached here
  void SetSceneColor(vr::HmdColor_t) override {}
  bool AreBoundsVisible() override {
    std::lock_guard<std::mutex> lock(mutex);
    return forced;
  }
  void ForceBoundsVisible(bool force) override {
    std::lock_guard<std::mutex> lock(mutex);
    forced = force;
  }
  void ResetZeroPose(vr::ETrackingUniverseOrigin) override {}
};

struct ChaperoneSetup : IVRChaperoneSetupBase {
  std::mutex mutex;
  bool edited = false;  // the working copy differs from the live play area
  float workX = 0, workZ = 0;

  // The working copy: this application's edit, else the live play area.
  bool working(Area& out) {
    if (!liveArea(out)) return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (edited) {
      out.x = workX;
      out.z = workZ;
    }
    return true;
  }

  bool CommitWorkingCopy(vr::EChaperoneConfigFile file) override {
    Area a;
    if (!working(a)) return false;
    // The temporary configuration previews; only the live one changes what applications read.
    if (file != vr::EChaperoneConfigFile_Live) return file == vr::EChaperoneConfigFile_Temp;
    SetPlayAreaReply r;
    if (!ask(SetPlayAreaRequest{a.x, a.z}, r) || !r.ok) return false;
    RevertWorkingCopy();
    return true;
  }
  void RevertWorkingCopy() override {
    std::lock_guard<std::mutex> lock(mutex);
    edited = false;
  }
  bool GetWorkingPlayAreaSize(float* x, float* z) override {
    Area a;
    bool got = working(a);
    return sizeOut(got, a, x, z);
  }
  bool GetWorkingPlayAreaRect(vr::HmdQuad_t* rect) override {
    Area a;
    bool got = working(a);
    return rectOut(got, a, rect);
  }
  bool GetWorkingCollisionBoundsInfo(vr::HmdQuad_t* quads, uint32_t* count) override {
    Area a;
    bool got = working(a);
    return boundsOut(got, a, quads, count);
  }
  bool GetLiveCollisionBoundsInfo(vr::HmdQuad_t* quads, uint32_t* count) override {
    Area a;
    bool got = liveArea(a);
    return boundsOut(got, a, quads, count);
  }
  bool GetWorkingSeatedZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* m) override { return identity(m); }
  bool GetWorkingStandingZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* m) override { return identity(m); }
  void SetWorkingPlayAreaSize(float x, float z) override {
    std::lock_guard<std::mutex> lock(mutex);
    edited = true;
    workX = x;
    workZ = z;
  }
  void ReloadFromDisk(vr::EChaperoneConfigFile) override { RevertWorkingCopy(); }
  bool GetLiveSeatedZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* m) override { return identity(m); }
};

}  // namespace

vr::IVRChaperone* chaperoneInterface() {
  static Chaperone c;
  return &c;
}

vr::IVRChaperoneSetup* chaperoneSetupInterface() {
  static ChaperoneSetup c;
  return &c;
}

}  // namespace vrsim
