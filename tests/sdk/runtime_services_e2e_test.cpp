// The runtime's services as an application built with the SDK's header and library meets them:
// settings read, written and removed (and seen by `vrsim ctl settings`), with the errors a runtime
// gives for keys it does not know.
#include <openvr.h>

#include <cstring>
#include <string>

#include "sdk_session.h"

namespace {

template <class T>
T* service(const char* version) {
  vr::EVRInitError e = vr::VRInitError_None;
  return static_cast<T*>(vr::VR_GetGenericInterface(version, &e));
}

}  // namespace

class RuntimeServices : public SdkSession {
 protected:
  tzo::JVal ctlJson(const std::vector<std::string>& args) {
    int code = -1;
    std::string out = ctl(args, &code);
    EXPECT_EQ(code, 0) << out;
    tzo::JVal root;
    std::string error;
    EXPECT_TRUE(tzo::readDocument(out, root, error)) << error << ": " << out;
    return root;
  }
};

TEST_F(RuntimeServices, SettingsHaveTheRuntimeDefaultsAndRefuseWhatTheyDoNotKnow) {
  auto* s = service<vr::IVRSettings>(vr::IVRSettings_Version);
  ASSERT_NE(s, nullptr);
  vr::EVRSettingsError e = vr::VRSettingsError_IPCFailed;
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 1.0f);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_TRUE(s->GetBool("dashboard", "enableDashboard", &e));
  EXPECT_EQ(e, vr::VRSettingsError_None);
  // Numbers read as any kind of number.
  EXPECT_EQ(s->GetInt32("collisionBounds", "CollisionBoundsColorGammaA", &e), 153);
  EXPECT_EQ(s->GetFloat("collisionBounds", "CollisionBoundsColorGammaA", &e), 153.0f);
  EXPECT_TRUE(s->GetBool("collisionBounds", "CollisionBoundsColorGammaA", &e));

  std::string longName(200, 'k');
  struct Refused {
    const char* what;
    const char* section;
    const char* key;
    char kind;  // b(ool), i(nt), f(loat), s(tring)
    vr::EVRSettingsError error;
  };
  const Refused cases[] = {
      {"an unknown key", "steamvr", "noSuchKey", 'f', vr::VRSettingsError_UnsetSettingHasNoDefault},
      {"an unknown section", "tzo_nothing", "enabled", 'b', vr::VRSettingsError_UnsetSettingHasNoDefault},
      {"an unknown string", "tzo_nothing", "name", 's', vr::VRSettingsError_UnsetSettingHasNoDefault},
      {"a string read as a number", "steamvr", "forcedDriver", 'i', vr::VRSettingsError_ReadFailed},
      {"a number read as a string", "steamvr", "supersampleScale", 's', vr::VRSettingsError_ReadFailed},
      {"a key longer than keys are", "steamvr", longName.c_str(), 'b', vr::VRSettingsError_ReadFailed},
      {"no key", "steamvr", nullptr, 'f', vr::VRSettingsError_ReadFailed},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    e = vr::VRSettingsError_None;
    char text[16];
    std::memset(text, 'x', sizeof text);
    switch (c.kind) {
      case 'b': EXPECT_FALSE(s->GetBool(c.section, c.key, &e)); break;
      case 'i': EXPECT_EQ(s->GetInt32(c.section, c.key, &e), 0); break;
      case 'f': EXPECT_EQ(s->GetFloat(c.section, c.key, &e), 0.0f); break;
      default:
        s->GetString(c.section, c.key, text, sizeof text, &e);
        EXPECT_STREQ(text, "") << "the buffer is left holding the empty string";
    }
    EXPECT_EQ(e, c.error) << s->GetSettingsErrorNameFromEnum(e);
  }
  EXPECT_STREQ(s->GetSettingsErrorNameFromEnum(vr::VRSettingsError_UnsetSettingHasNoDefault),
               "VRSettingsError_UnsetSettingHasNoDefault");
  // The connection survived the refusals (an overlong key is refused before it reaches the wire).
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 1.0f);
}

TEST_F(RuntimeServices, SettingsWrittenAreReadBackByApplicationsAndCtlAndRemovedToTheirDefaults) {
  auto* s = service<vr::IVRSettings>(vr::IVRSettings_Version);
  ASSERT_NE(s, nullptr);
  vr::EVRSettingsError e = vr::VRSettingsError_IPCFailed;
  s->SetFloat("steamvr", "supersampleScale", 2.75f, &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 2.75f);
  EXPECT_EQ(s->GetInt32("steamvr", "supersampleScale", &e), 2);
  tzo::JVal one = ctlJson({"settings", "steamvr", "supersampleScale"});
  EXPECT_EQ(one.num("value", 0), 2.75);
  ASSERT_NE(one.get("set"), nullptr);
  EXPECT_TRUE(one.get("set")->boolean);

  // A new section and key, of another kind than a key of the same name elsewhere.
  s->SetString("tzo_app", "greeting", "hello from the app", &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  s->SetBool("tzo_app", "enabled", true, &e);
  s->SetInt32("tzo_app", "count", -7, &e);
  tzo::JVal all = ctlJson({"settings"});
  const tzo::JVal* section = all.get("settings") ? all.get("settings")->get("tzo_app") : nullptr;
  ASSERT_NE(section, nullptr) << "ctl settings does not list the application's section";
  ASSERT_NE(section->get("greeting"), nullptr);
  EXPECT_EQ(section->get("greeting")->text, "hello from the app");
  EXPECT_EQ(section->num("count", 0), -7);
  ASSERT_NE(section->get("enabled"), nullptr);
  EXPECT_TRUE(section->get("enabled")->boolean);
  // Only what was set is listed as set; the shipped keys are there too.
  ASSERT_NE(all.get("set"), nullptr);
  EXPECT_EQ(all.get("set")->items.size(), 4u);
  EXPECT_NE(all.get("settings")->get("power"), nullptr);

  // ctl sets a value as its own kind: the number 3 for a float key is a float, "on" for a new key text.
  ctlJson({"settings", "steamvr", "supersampleScale", "3"});
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 3.0f);
  ctlJson({"settings", "tzo_app", "greeting", "set by ctl"});
  char text[64] = {};
  s->GetString("tzo_app", "greeting", text, sizeof text, &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_STREQ(text, "set by ctl");
  char small[4];
  s->GetString("tzo_app", "greeting", small, sizeof small, &e);
  EXPECT_STREQ(small, "set") << "a value longer than the buffer is cut to fit, terminated";
  int code = 0;
  ctl({"settings", "steamvr", "supersampleScale", "lots"}, &code);
  EXPECT_EQ(code, 1) << "a float key takes no text";
  ctl({"settings", "steamvr", "noSuchKey"}, &code);
  EXPECT_EQ(code, 1);

  // Removing a key brings its default back, and only its own; removing a section forgets its keys.
  s->SetBool("steamvr", "motionSmoothing", true, &e);
  s->RemoveKeyInSection("steamvr", "supersampleScale", &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 1.0f);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_TRUE(s->GetBool("steamvr", "motionSmoothing", &e)) << "another key of the section went too";
  s->RemoveSection("tzo_app", &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_EQ(s->GetInt32("tzo_app", "count", &e), 0);
  EXPECT_EQ(e, vr::VRSettingsError_UnsetSettingHasNoDefault);
  s->RemoveSection("dashboard", &e);
  EXPECT_TRUE(s->GetBool("dashboard", "enableDashboard", &e)) << "a shipped default cannot be removed";
}
