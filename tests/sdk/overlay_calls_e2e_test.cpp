// Overlay calls applications make beyond textures, through the SDK's header and library, this
// process the application: an overlay's key and name, its tint, alpha and sort order as the
// wearer's view draws them, transforms relative to a tracked device, a picture from a PNG file
// (and the files refused), and the virtual keyboard with `ctl keyboard`.
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

#include "sdk_session.h"
#include "stb_decode.h"

namespace {

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  std::array<int, 3> at(int x, int y) const {
    const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

double toLinear(int s) {
  double c = s / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int toSrgb(double l) {
  double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return int(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

// The default scene's left eye: its offset from the head and the tangents of its field of view.
constexpr int kSide = 128;
constexpr double kEyeX = -0.032, kLeft = -1.25, kRight = 1.0, kTop = 1.1, kBottom = -1.2;

// The view's pixel of a point 1 m before the head, x metres to its right and y up.
std::pair<int, int> pixelOf(double x, double y) {
  return {int((x - kEyeX - kLeft) / (kRight - kLeft) * kSide), int((kTop - y) / (kTop - kBottom) * kSide)};
}

vr::HmdMatrix34_t ahead(double x, double y, double z) {
  vr::HmdMatrix34_t m = {{{1, 0, 0, float(x)}, {0, 1, 0, float(y)}, {0, 0, 1, float(z)}}};
  return m;
}

}  // namespace

class SdkOverlayCalls : public SdkSession {
 protected:
  // An overlay of one colour, 0.2 m wide, shown 1 m before the head (carried by it).
  vr::VROverlayHandle_t solid(const std::string& name, std::array<unsigned char, 3> rgb) {
    vr::VROverlayHandle_t h = vr::k_ulOverlayHandleInvalid;
    EXPECT_EQ(overlays->CreateOverlay((tag + "." + name).c_str(), name.c_str(), &h), vr::VROverlayError_None);
    std::vector<unsigned char> px;
    for (int i = 0; i < 16; i++) px.insert(px.end(), rgb.begin(), rgb.end());
    EXPECT_EQ(overlays->SetOverlayRaw(h, px.data(), 4, 4, 3), vr::VROverlayError_None);
    overlays->SetOverlayWidthInMeters(h, 0.2f);
    vr::HmdMatrix34_t m = ahead(0, 0, -1);
    EXPECT_EQ(overlays->SetOverlayTransformTrackedDeviceRelative(h, vr::k_unTrackedDeviceIndex_Hmd, &m),
              vr::VROverlayError_None);
    overlays->ShowOverlay(h);
    return h;
  }

  Picture view() {
    Picture p;
    std::string png = dir + "/view.png";
    ctlOk({"view", "left", png, "--size", std::to_string(kSide) + "x" + std::to_string(kSide)});
    EXPECT_TRUE(loadPngRgba(png, p.w, p.h, p.px));
    return p;
  }
};

TEST_F(SdkOverlayCalls, KeyAndNameAsTheApplicationGaveThem) {
  vr::VROverlayHandle_t h = vr::k_ulOverlayHandleInvalid;
  std::string key = tag + ".named";
  ASSERT_EQ(overlays->CreateOverlay(key.c_str(), "Its Name", &h), vr::VROverlayError_None);
  char buf[vr::k_unVROverlayMaxKeyLength];
  vr::EVROverlayError e = vr::VROverlayError_RequestFailed;
  EXPECT_EQ(overlays->GetOverlayKey(h, buf, sizeof buf, &e), key.size() + 1);
  EXPECT_EQ(e, vr::VROverlayError_None);
  EXPECT_EQ(std::string(buf), key);
  EXPECT_EQ(overlays->GetOverlayName(h, buf, sizeof buf, &e), 9u);
  EXPECT_STREQ(buf, "Its Name");
  // A short buffer holds what fits and says how much is needed.
  char small[4];
  EXPECT_EQ(overlays->GetOverlayName(h, small, sizeof small, &e), 9u);
  EXPECT_EQ(e, vr::VROverlayError_ArrayTooSmall);
  EXPECT_STREQ(small, "Its");
  EXPECT_EQ(overlays->GetOverlayKey(h + 1000, buf, sizeof buf, &e), 0u);
  EXPECT_EQ(e, vr::VROverlayError_UnknownOverlay);
  EXPECT_STREQ(buf, "");
}

// A white overlay's tint and alpha, drawn over what lies behind in linear light: each expected
// pixel computed from the tint, the alpha and the view without the overlay.
TEST_F(SdkOverlayCalls, ColourAndAlphaTintAndFadeItInTheView) {
  vr::VROverlayHandle_t h = solid("white", {255, 255, 255});
  auto [px, py] = pixelOf(0, 0);
  overlays->HideOverlay(h);
  std::array<int, 3> behind = view().at(px, py);
  overlays->ShowOverlay(h);
  struct Case {
    float r, g, b, alpha;
  };
  for (Case c : {Case{1, 1, 1, 1}, Case{0, 1, 0, 1}, Case{0.5f, 0.5f, 0.5f, 1}, Case{1, 0, 0, 0.5f}, Case{1, 1, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " alpha " +
                 std::to_string(c.alpha));
    ASSERT_EQ(overlays->SetOverlayColor(h, c.r, c.g, c.b), vr::VROverlayError_None);
    ASSERT_EQ(overlays->SetOverlayAlpha(h, c.alpha), vr::VROverlayError_None);
    float r, g, b, a;
    ASSERT_EQ(overlays->GetOverlayColor(h, &r, &g, &b), vr::VROverlayError_None);
    ASSERT_EQ(overlays->GetOverlayAlpha(h, &a), vr::VROverlayError_None);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, c.alpha);
    std::array<int, 3> got = view().at(px, py);
    const float tint[3] = {c.r, c.g, c.b};
    for (int ch = 0; ch < 3; ch++)
      EXPECT_NEAR(got[ch], toSrgb(c.alpha * tint[ch] + (1 - c.alpha) * toLinear(behind[ch])), 2) << "channel " << ch;
  }
  for (Case bad : {Case{1.5f, 0, 0, 1}, Case{-0.1f, 0, 0, 1}, Case{NAN, 0, 0, 1}})
    EXPECT_EQ(overlays->SetOverlayColor(h, bad.r, bad.g, bad.b), vr::VROverlayError_InvalidParameter);
  EXPECT_EQ(overlays->SetOverlayAlpha(h, 2), vr::VROverlayError_InvalidParameter);
}

// Two overlays in the same place: the higher sort order is drawn on top.
TEST_F(SdkOverlayCalls, TheHigherSortOrderIsOnTopAtEqualDepth) {
  vr::VROverlayHandle_t red = solid("red", {255, 0, 0});
  vr::VROverlayHandle_t blue = solid("blue", {0, 0, 255});
  auto [px, py] = pixelOf(0, 0);
  struct Case {
    uint32_t red, blue;
    std::array<int, 3> seen;
  };
  for (Case c : {Case{1, 0, {255, 0, 0}}, Case{1, 2, {0, 0, 255}}, Case{7, 2, {255, 0, 0}}}) {
    SCOPED_TRACE("red " + std::to_string(c.red) + ", blue " + std::to_string(c.blue));
    ASSERT_EQ(overlays->SetOverlaySortOrder(red, c.red), vr::VROverlayError_None);
    ASSERT_EQ(overlays->SetOverlaySortOrder(blue, c.blue), vr::VROverlayError_None);
    uint32_t order = 99;
    ASSERT_EQ(overlays->GetOverlaySortOrder(blue, &order), vr::VROverlayError_None);
    EXPECT_EQ(order, c.blue);
    EXPECT_EQ(view().at(px, py), c.seen);
  }
}

// An overlay relative to the left controller goes where the controller goes; without a tracked
// pose it is not drawn.
TEST_F(SdkOverlayCalls, ADeviceRelativeOverlayFollowsItsDevice) {
  vr::VROverlayHandle_t h = solid("carried", {0, 255, 0});
  vr::HmdMatrix34_t offset = ahead(0, 0.1, 0);
  ASSERT_EQ(overlays->SetOverlayTransformTrackedDeviceRelative(h, 1, &offset), vr::VROverlayError_None);
  EXPECT_EQ(overlays->SetOverlayTransformTrackedDeviceRelative(h, vr::k_unMaxTrackedDeviceCount, &offset),
            vr::VROverlayError_InvalidParameter);
  for (double x : {0.0, 0.5}) {
    SCOPED_TRACE(x);
    // The controller 1 m before the eyes (the head is at 1.6 m), the overlay 0.1 m above it.
    ctlOk({"controller", "left", std::to_string(x), "1.5", "-1"});
    auto [px, py] = pixelOf(x, 0);
    auto [ox, oy] = pixelOf(0.5 - x, 0);  // where the other position would put it
    Picture v = view();
    EXPECT_EQ(v.at(px, py), (std::array<int, 3>{0, 255, 0}));
    EXPECT_NE(v.at(ox, oy), (std::array<int, 3>{0, 255, 0}));
  }
  auto [px, py] = pixelOf(0.5, 0);
  ctlOk({"controller", "left", "--untracked"});
  EXPECT_NE(view().at(px, py), (std::array<int, 3>{0, 255, 0}));
}

// A PNG the application names becomes the overlay's texture, rows from the top; files vrsim must
// not or cannot read are refused with UnableToLoadFile and one line in its log.
TEST_F(SdkOverlayCalls, SetOverlayFromFileShowsThePictureAndRefusesOtherFiles) {
  vr::VROverlayHandle_t h = vr::k_ulOverlayHandleInvalid;
  std::string key = tag + ".file";
  ASSERT_EQ(overlays->CreateOverlay(key.c_str(), "file", &h), vr::VROverlayError_None);
  const int w = 3, hgt = 2;
  const unsigned char rgba[w * hgt * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                           10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  std::string png = dir + "/picture.png";
  ASSERT_TRUE(stbi_write_png(png.c_str(), w, hgt, 4, rgba, w * 4));
  ASSERT_EQ(overlays->SetOverlayFromFile(h, png.c_str()), vr::VROverlayError_None);
  std::string out = dir + "/capture.png";
  ctlOk({"capture", key, out});
  int cw = 0, ch = 0;
  std::vector<unsigned char> px;
  ASSERT_TRUE(loadPngRgba(out, cw, ch, px));
  ASSERT_EQ(cw, w);
  ASSERT_EQ(ch, hgt);
  EXPECT_EQ(std::vector<unsigned char>(rgba, rgba + sizeof rgba), px);
  uint32_t tw = 0, th = 0;
  EXPECT_EQ(overlays->GetOverlayTextureSize(h, &tw, &th), vr::VROverlayError_None);
  EXPECT_EQ(tw, 3u);

  std::ofstream(dir + "/text.png") << "not a picture";
  std::vector<unsigned char> wide(5000 * 4, 255);
  ASSERT_TRUE(stbi_write_png((dir + "/wide.png").c_str(), 5000, 1, 4, wide.data(), 5000 * 4));
  ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink(png.c_str(), (dir + "/theirs.png").c_str()), 0);
  bool foreign = lchown((dir + "/theirs.png").c_str(), 4321, 4321) == 0;
  struct Case {
    std::string path;
    const char* why;
  };
  std::vector<Case> cases = {{dir + "/none.png", "No such file or directory"},
                             {dir + "/text.png", "is no picture vrsim can read"},
                             {dir + "/wide.png", "is 5000 x 1 pixels, more than 4096 a side"},
                             {dir + "/fifo.png", "is a FIFO, not a regular file"}};
  if (foreign) cases.push_back({dir + "/theirs.png", "is a link owned by uid 4321"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(overlays->SetOverlayFromFile(h, c.path.c_str()), vr::VROverlayError_UnableToLoadFile);
    vrsim->pump(50);
    EXPECT_GE(vrsim->findLine("IVROverlay::SetOverlayFromFile: " + c.path + ": "), 0) << vrsim->transcript();
    EXPECT_GE(vrsim->findLine(c.why), 0) << vrsim->transcript();
  }
  // The picture shown before stays.
  EXPECT_EQ(overlay(key).texW, 3);
}

// The keyboard shown for an overlay: what `ctl keyboard` types reaches the overlay's queue one
// character at a time with the caller's value, Done ends it, and the text (after the existing
// text, within the character limit) is read back.
TEST_F(SdkOverlayCalls, TheKeyboardTypesIntoItsOverlaysQueue) {
  vr::VROverlayHandle_t h = vr::k_ulOverlayHandleInvalid;
  ASSERT_EQ(overlays->CreateOverlay((tag + ".typed").c_str(), "typed", &h), vr::VROverlayError_None);
  int code = 0;
  ctl({"keyboard", "x"}, &code);
  EXPECT_NE(code, 0) << "no keyboard is shown";
  ASSERT_EQ(overlays->ShowKeyboardForOverlay(h, vr::k_EGamepadTextInputModeNormal, vr::k_EGamepadTextInputLineModeSingleLine,
                                             vr::KeyboardFlag_Modal, "Name", 6, "ab", 42),
            vr::VROverlayError_None);
  ctlOk({"keyboard", "c\xC3\xA9!xyz"});
  ctlOk({"keyboard", "--done"});
  std::vector<std::string> chars;
  vr::VREvent_t ev;
  bool done = false;
  while (overlays->PollNextOverlayEvent(h, &ev, sizeof ev)) {
    if (ev.eventType == vr::VREvent_KeyboardCharInput) chars.push_back(ev.data.keyboard.cNewInput);
    if (ev.eventType == vr::VREvent_KeyboardDone) done = true;
    if (ev.eventType == vr::VREvent_KeyboardCharInput || ev.eventType == vr::VREvent_KeyboardDone) {
      EXPECT_EQ(ev.data.keyboard.uUserValue, 42u);
      EXPECT_EQ(ev.data.keyboard.overlayHandle, h);
    }
  }
  // Six characters at most: "ab" and four typed, the two-byte one whole.
  EXPECT_EQ(chars, (std::vector<std::string>{"c", "\xC3\xA9", "!", "x"}));
  EXPECT_TRUE(done);
  char text[64];
  EXPECT_EQ(overlays->GetKeyboardText(text, sizeof text), 8u);
  EXPECT_STREQ(text, "abc\xC3\xA9!x");
  EXPECT_EQ(overlays->GetKeyboardText(text, 3), 3u);
  EXPECT_STREQ(text, "ab");
  ctl({"keyboard", "more"}, &code);
  EXPECT_NE(code, 0) << "Done closed it";

  // A minimal keyboard sends no characters, only its close; another's overlay is refused.
  ASSERT_EQ(overlays->ShowKeyboardForOverlay(h, vr::k_EGamepadTextInputModeNormal, vr::k_EGamepadTextInputLineModeSingleLine,
                                             vr::KeyboardFlag_Minimal, "", 0, "", 7),
            vr::VROverlayError_None);
  ctlOk({"keyboard", "quiet", "--close"});
  std::vector<uint32_t> types;
  while (overlays->PollNextOverlayEvent(h, &ev, sizeof ev)) types.push_back(ev.eventType);
  EXPECT_EQ(types, (std::vector<uint32_t>{vr::VREvent_KeyboardClosed}));
  EXPECT_EQ(overlays->GetKeyboardText(text, sizeof text), 6u);
  EXPECT_STREQ(text, "quiet");
  vr::VROverlayHandle_t steam = vr::k_ulOverlayHandleInvalid;
  ASSERT_EQ(overlays->FindOverlay("valve.steam.gamepadui.main", &steam), vr::VROverlayError_None);
  EXPECT_EQ(overlays->ShowKeyboardForOverlay(steam, vr::k_EGamepadTextInputModeNormal,
                                             vr::k_EGamepadTextInputLineModeSingleLine, 0, "", 0, "", 0),
            vr::VROverlayError_PermissionDenied);
}

// A dashboard overlay shows on the Steam client's main panel while the dashboard shows it, and its
// thumbnail in the row under that panel while the dashboard is open at all; neither once the
// compositor is gone. Where each lands in the view is worked out from the default scene's panel
// (1.43 m ahead at eye height, 0.98 m wide, 1920 x 1080).
TEST_F(SdkOverlayCalls, DashboardOverlaysShowWhereTheDashboardIs) {
  std::string key = tag + ".dash";
  vr::VROverlayHandle_t dash = vr::k_ulOverlayHandleInvalid, thumb = vr::k_ulOverlayHandleInvalid;
  ASSERT_EQ(overlays->CreateDashboardOverlay(key.c_str(), "dash", &dash, &thumb), vr::VROverlayError_None);
  unsigned char magenta[4 * 4 * 3], cyan[3] = {0, 255, 255};
  for (size_t i = 0; i < sizeof magenta; i += 3) magenta[i] = 255, magenta[i + 1] = 0, magenta[i + 2] = 255;
  ASSERT_EQ(overlays->SetOverlayRaw(dash, magenta, 4, 4, 3), vr::VROverlayError_None);
  ASSERT_EQ(overlays->SetOverlayRaw(thumb, cyan, 1, 1, 3), vr::VROverlayError_None);
  const double panelW = 0.98, panelH = 0.98 * 1080 / 1920;
  // The view's pixel of a point of the dashboard's plane, 2 cm before the panel, relative to the
  // panel's centre.
  auto onPanel = [&](double x, double y) { return pixelOf(x / 1.41, y / 1.41); };
  // The square dashboard overlay fits the panel's height; the thumbnail's centre is the first of
  // the row, 0.15 m wide, from the panel's left edge, 0.1 m under it.
  auto [cx, cy] = onPanel(0, 0);
  auto [ex, ey] = onPanel(panelH / 2 + 0.03, 0);  // just beside the square: the panel shows
  auto [tx, ty] = onPanel(-panelW / 2 + 0.075, -panelH / 2 - 0.1);
  const std::array<int, 3> kMagenta{255, 0, 255}, kCyan{0, 255, 255};
  struct Case {
    std::vector<std::string> dashboard;  // the ctl command
    bool main, thumbnail;
  };
  const Case cases[] = {{{"dashboard", "off"}, false, false},
                        {{"dashboard", "on"}, false, true},
                        {{"dashboard", "on", "--show", key}, true, true},
                        {{"dashboard", "off"}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dashboard.size() > 2 ? "shown" : c.dashboard[1]);
    ctlOk(c.dashboard);
    EXPECT_EQ(overlays->IsOverlayVisible(dash), c.main);
    EXPECT_EQ(overlays->IsOverlayVisible(thumb), c.thumbnail);
    Picture v = view();
    EXPECT_EQ(v.at(cx, cy) == kMagenta, c.main) << cx << ", " << cy;
    EXPECT_NE(v.at(ex, ey), kMagenta) << ex << ", " << ey;
    EXPECT_EQ(v.at(tx, ty) == kCyan, c.thumbnail) << tx << ", " << ty;
  }
  ctlOk({"dashboard", "on", "--show", key});
  ctlOk({"kill-compositor"});
  EXPECT_FALSE(overlays->IsOverlayVisible(thumb));
  EXPECT_FALSE(overlay(key + ".thumbnail").found && ctl({"overlays"}).find("\"visible\": true") != std::string::npos)
      << ctl({"overlays"});
}
