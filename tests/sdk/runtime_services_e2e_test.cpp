// The runtime's services as an application built with the SDK's header and library meets them:
// settings read, written and removed (and seen by `vrsim ctl settings`), with the errors a runtime
// gives for keys it does not know; the running applications with their keys; notifications posted
// on an overlay, listed by `vrsim ctl notifications` and removed; the scene's play area and a
// working copy committed over it; the headset's camera streaming vrsim's camera stand-in's frames.
#include <openvr.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "camera_ring.h"
#include "sdk_session.h"
#include "vrsim_link.h"

namespace {

// T and the version string must belong together: the library hands back an untyped pointer and the
// cast checks nothing. The init error is dropped here, so a caller learns of a failure only from a
// null result, which is why each test asserts on the pointer before using it.
template <class T>
T* service(const char* version) {
  vr::EVRInitError e = vr::VRInitError_None;
  return static_cast<T*>(vr::VR_GetGenericInterface(version, &e));
}

}  // namespace

// The tests ask for services without calling VR_Init first, so they rely on SdkSession having
// connected this process to a running vrsim. The helpers add a second application, a restart on
// another scene, and vrsim's own view of its state through ctl, against which the answers of the
// SDK calls are checked.
class RuntimeServices : public SdkSession {
 protected:
  // Null until startOtherApplication runs, so only the tests that need a second client pay for
  // starting one.
  std::unique_ptr<Proc> other;

  // A second application: our overlay application, its overlays shown.
  void startOtherApplication() {
    other = std::make_unique<Proc>();
    // The argument is a key made from this test's tag, and the application later writes the same
    // string as its lastKey setting. VRSIM_SOCKET sends it to this fixture's vrsim, and
    // LIBGL_ALWAYS_SOFTWARE makes Mesa draw without a GPU.
    ASSERT_TRUE(other->start({std::string(TZO_BINARY_DIR) + "/tests/sdk/sdk_overlay_app", tag + ".other"},
                             {"VRSIM_SOCKET=" + socket, "LIBGL_ALWAYS_SOFTWARE=1"}));
    // Waiting for this line means the application is connected when the function returns, so a
    // caller can count it among the clients at once.
    ASSERT_GE(other->waitLine("texture shown", 10000), 0) << other->transcript();
  }

  // This process connected again, to a runtime started on a scene of `json`.
  void restartOnScene(const std::string& json) {
    // The order matters: this process disconnects while the old runtime still answers, and the old
    // vrsim has exited before the next one starts. The tests that restart do so first, before they
    // ask for any service.
    vr::VR_Shutdown();
    ctlOk({"stop"});
    ASSERT_TRUE(vrsim->waitExit(5000));
    std::string scene = dir + "/scene.json";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before vrsim starts and reads it.
    std::ofstream(scene) << json;
    startVrsim(scene);
    vr::EVRInitError e = vr::VRInitError_None;
    ASSERT_NE(vr::VR_Init(&e, vr::VRApplication_Overlay), nullptr) << vr::VR_GetVRInitErrorAsEnglishDescription(e);
  }

  // Returns a pointer into a static document, which keeps it valid after the return, but only
  // until the next call overwrites that document. Items taken from an earlier list must not be
  // used after asking again. The result is null if ctl's answer has no "notifications" member.
  const tzo::JVal* notificationList() {
    static tzo::JVal root;
    root = ctlJson({"notifications"});
    return root.get("notifications");
  }

  // Runs vrsim ctl and parses what it prints. The checks are EXPECT, not ASSERT, because gtest's
  // ASSERT can only be used in a function returning void. After a failure the caller therefore
  // still gets a value, perhaps an empty one, and has to check the members it reads.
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
  // Starts as an error the calls should not give, so that finding None afterwards proves the call
  // wrote it.
  vr::EVRSettingsError e = vr::VRSettingsError_IPCFailed;
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 1.0f);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_TRUE(s->GetBool("dashboard", "enableDashboard", &e));
  EXPECT_EQ(e, vr::VRSettingsError_None);
  // Numbers read as any kind of number.
  EXPECT_EQ(s->GetInt32("collisionBounds", "CollisionBoundsColorGammaA", &e), 153);
  EXPECT_EQ(s->GetFloat("collisionBounds", "CollisionBoundsColorGammaA", &e), 153.0f);
  // A number also reads as a bool, and any such as 153, not just 1, counts as true.
  EXPECT_TRUE(s->GetBool("collisionBounds", "CollisionBoundsColorGammaA", &e));

  // The table below keeps a pointer to this string's characters, so the string has to live as long
  // as the table.
  std::string longName(200, 'k');
  // One read that must fail. The kind selects which getter makes it, since the same key can be
  // refused for one type and accepted for another: supersampleScale reads as a float but not as a
  // string.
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
    // Reset for each case, so an error left by the previous one cannot pass for this one's.
    e = vr::VRSettingsError_None;
    char text[16];
    // Filled with no terminator anywhere, so the comparison with "" holds only if the refused call
    // itself wrote to the buffer.
    std::memset(text, 'x', sizeof text);
    switch (c.kind) {
      // Besides its error, a refused read returns the zero of its type: false, 0, 0.0 or the empty
      // string.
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
  // 2.75 has an exact binary form, so it can be compared for equality both as a float here and as
  // the double parsed from ctl's JSON. Read as an integer it is truncated to 2, where rounding
  // would give 3.
  s->SetFloat("steamvr", "supersampleScale", 2.75f, &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 2.75f);
  EXPECT_EQ(s->GetInt32("steamvr", "supersampleScale", &e), 2);
  tzo::JVal one = ctlJson({"settings", "steamvr", "supersampleScale"});
  EXPECT_EQ(one.num("value", 0), 2.75);
  // The answer for a single key carries a "set" flag beside the value, which tells a written value
  // from a shipped default.
  ASSERT_NE(one.get("set"), nullptr);
  EXPECT_TRUE(one.get("set")->boolean);

  // A new section and key, of another kind than a key of the same name elsewhere.
  s->SetString("tzo_app", "greeting", "hello from the app", &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  s->SetBool("tzo_app", "enabled", true, &e);
  s->SetInt32("tzo_app", "count", -7, &e);
  tzo::JVal all = ctlJson({"settings"});
  // Guards against a missing "settings" member, so that an unexpected answer fails the assertion
  // below instead of dereferencing null.
  const tzo::JVal* section = all.get("settings") ? all.get("settings")->get("tzo_app") : nullptr;
  ASSERT_NE(section, nullptr) << "ctl settings does not list the application's section";
  ASSERT_NE(section->get("greeting"), nullptr);
  EXPECT_EQ(section->get("greeting")->text, "hello from the app");
  EXPECT_EQ(section->num("count", 0), -7);
  ASSERT_NE(section->get("enabled"), nullptr);
  EXPECT_TRUE(section->get("enabled")->boolean);
  // Only what was set is listed as set; the shipped keys are there too.
  ASSERT_NE(all.get("set"), nullptr);
  // The four are supersampleScale from the start of the test and greeting, enabled and count from
  // the new section.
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
  // Room for three characters and the terminator, so "set by ctl" comes back as "set".
  char small[4];
  s->GetString("tzo_app", "greeting", small, sizeof small, &e);
  EXPECT_STREQ(small, "set") << "a value longer than the buffer is cut to fit, terminated";
  int code = 0;
  // The exit code is how ctl reports a refusal. The same code 1 is expected below for reading a
  // key that does not exist.
  ctl({"settings", "steamvr", "supersampleScale", "lots"}, &code);
  EXPECT_EQ(code, 1) << "a float key takes no text";
  ctl({"settings", "steamvr", "noSuchKey"}, &code);
  EXPECT_EQ(code, 1);

  // Removing a key brings its default back, and only its own; removing a section forgets its keys.
  s->SetBool("steamvr", "motionSmoothing", true, &e);
  // motionSmoothing was set just before as a witness: it must still be true after its neighbour in
  // the section is removed.
  s->RemoveKeyInSection("steamvr", "supersampleScale", &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_EQ(s->GetFloat("steamvr", "supersampleScale", &e), 1.0f);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  EXPECT_TRUE(s->GetBool("steamvr", "motionSmoothing", &e)) << "another key of the section went too";
  s->RemoveSection("tzo_app", &e);
  EXPECT_EQ(e, vr::VRSettingsError_None);
  // The value was -7, so 0 shows it is gone, and the error on the next line tells an unset key
  // from one that holds 0.
  EXPECT_EQ(s->GetInt32("tzo_app", "count", &e), 0);
  EXPECT_EQ(e, vr::VRSettingsError_UnsetSettingHasNoDefault);
  s->RemoveSection("dashboard", &e);
  EXPECT_TRUE(s->GetBool("dashboard", "enableDashboard", &e)) << "a shipped default cannot be removed";
}

TEST_F(RuntimeServices, ApplicationsAreTheRunningClientsWithTheirKeys) {
  auto* apps = service<vr::IVRApplications>(vr::IVRApplications_Version);
  ASSERT_NE(apps, nullptr);
  const uint32_t self = static_cast<uint32_t>(getpid());
  char key[vr::k_unMaxApplicationKeyLength];
  // Just this process is counted, although vrsim is running too: the runtime does not list itself.
  ASSERT_EQ(apps->GetApplicationCount(), 1u);
  ASSERT_EQ(apps->GetApplicationKeyByIndex(0, key, sizeof key), vr::VRApplicationError_None);
  // rfind with position 0 matches only at the start of the string. The program's name is compared
  // up to its fourteenth character, so what follows in the key does not matter.
  EXPECT_EQ(std::string(key).rfind("system.generated.sdk_runtime_se", 0), 0u)
      << key << ": an unidentified process's key is made from its program's name";
  char byPid[vr::k_unMaxApplicationKeyLength];
  ASSERT_EQ(apps->GetApplicationKeyByProcessId(self, byPid, sizeof byPid), vr::VRApplicationError_None);
  EXPECT_STREQ(byPid, key);
  EXPECT_EQ(apps->GetApplicationProcessId(key), self);

  // Holds text beforehand, so the empty string afterwards shows that a call failing for lack of
  // room still writes to the buffer and leaves no partial key there.
  char tiny[4] = "xyz";
  EXPECT_EQ(apps->GetApplicationKeyByIndex(0, tiny, sizeof tiny), vr::VRApplicationError_BufferTooSmall);
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(apps->GetApplicationKeyByIndex(1, key, sizeof key), vr::VRApplicationError_InvalidIndex);
  // Asks about a process id that is not a client of this runtime.
  EXPECT_EQ(apps->GetApplicationKeyByProcessId(self + 100000, key, sizeof key), vr::VRApplicationError_NoApplication);
  EXPECT_STREQ(apps->GetApplicationsErrorNameFromEnum(vr::VRApplicationError_InvalidIndex),
               "VRApplicationError_InvalidIndex");

  // The key a process gives itself (pid 0: the caller) replaces the generated one.
  ASSERT_EQ(apps->IdentifyApplication(0, "tzo.services.test"), vr::VRApplicationError_None);
  ASSERT_EQ(apps->GetApplicationKeyByProcessId(self, byPid, sizeof byPid), vr::VRApplicationError_None);
  EXPECT_STREQ(byPid, "tzo.services.test");
  EXPECT_TRUE(apps->IsApplicationInstalled("tzo.services.test"));
  EXPECT_FALSE(apps->IsApplicationInstalled(key)) << "the generated key is gone";
  // An unknown key gives process id 0, with no separate error to check.
  EXPECT_EQ(apps->GetApplicationProcessId("tzo.nobody"), 0u);
  EXPECT_EQ(apps->IdentifyApplication(self + 100000, "tzo.elsewhere"), vr::VRApplicationError_UnknownApplication);
  EXPECT_EQ(apps->GetSceneApplicationState(), vr::EVRSceneApplicationState_None);
  EXPECT_EQ(apps->LaunchApplication("tzo.services.test"), vr::VRApplicationError_NotImplemented)
      << "a method not simulated reports success";

  // A second application is listed with its own pid and key, which no other may take.
  startOtherApplication();
  ASSERT_EQ(apps->GetApplicationCount(), 2u);
  uint32_t otherPid = static_cast<uint32_t>(other->pid);
  char otherKey[vr::k_unMaxApplicationKeyLength];
  ASSERT_EQ(apps->GetApplicationKeyByProcessId(otherPid, otherKey, sizeof otherKey), vr::VRApplicationError_None);
  EXPECT_STREQ(otherKey, "system.generated.sdk_overlay_app");
  EXPECT_EQ(apps->GetApplicationProcessId(otherKey), otherPid);
  // Process id 0 stands for the caller, so this is our process trying to take the other
  // application's key, and it must be refused while that application runs.
  EXPECT_EQ(apps->IdentifyApplication(0, otherKey), vr::VRApplicationError_AppKeyAlreadyExists);
  // A process may name another one by its id, provided that one is a client: the same call with an
  // unknown id was refused above.
  ASSERT_EQ(apps->IdentifyApplication(otherPid, "tzo.services.other"), vr::VRApplicationError_None);
  EXPECT_EQ(apps->GetApplicationProcessId("tzo.services.other"), otherPid);
  other->killGroup();
  // The application is ended from outside and the runtime notices some time later, so the count is
  // polled for up to three seconds instead of read once.
  EXPECT_TRUE(eventually(3000, [&] { return apps->GetApplicationCount() == 1; })) << "a closed application stays listed";
}

// Our overlay application, built with the SDK as any other, reads a setting of the runtime's at
// start, meets the error for a key nobody set and writes its own, which ctl then shows.
TEST_F(RuntimeServices, OurOverlayApplicationReadsAndWritesASetting) {
  startOtherApplication();
  // waitLine gives the line's index in the application's output, or a negative number if it never
  // came, hence the check before indexing.
  int line = other->waitLine("settings:", 5000);
  ASSERT_GE(line, 0) << other->transcript();
  // The whole line is compared, so it covers the default scale of a fresh runtime, the error for
  // the unknown key and the result of the write together.
  EXPECT_EQ(other->out[size_t(line)],
            "settings: supersampleScale 1 (VRSettingsError_None), unknown key VRSettingsError_UnsetSettingHasNoDefault, "
            "wrote tzo_overlay_app/lastKey " + tag + ".other: VRSettingsError_None");
  tzo::JVal written = ctlJson({"settings", "tzo_overlay_app", "lastKey"});
  ASSERT_NE(written.get("value"), nullptr);
  EXPECT_EQ(written.get("value")->text, tag + ".other");
}

TEST_F(RuntimeServices, NotificationsPostedOnAnOwnOverlayAreListedUntilRemoved) {
  auto* notes = service<vr::IVRNotifications>(vr::IVRNotifications_Version);
  ASSERT_NE(notes, nullptr);
  vr::IVROverlay* overlays = vr::VROverlay();
  vr::VROverlayHandle_t own = 0, second = 0;
  // Two overlays of the same process: one keeps its notifications to the end, the other is
  // destroyed later to show that its notifications go with it.
  ASSERT_EQ(overlays->CreateOverlay((tag + ".note").c_str(), "notes", &own), vr::VROverlayError_None);
  ASSERT_EQ(overlays->CreateOverlay((tag + ".note2").c_str(), "notes 2", &second), vr::VROverlayError_None);

  // 4 by 2 pixels of 4 bytes each, 32 bytes in all. The contents do not matter, since ctl lists
  // only the image's size.
  uint8_t pixels[4 * 2 * 4] = {};
  vr::NotificationBitmap_t image;
  image.m_pImageData = pixels;
  image.m_nWidth = 4;
  image.m_nHeight = 2;
  image.m_nBytesPerPixel = 4;
  vr::VRNotificationId id = 0;
  ASSERT_EQ(notes->CreateNotification(own, 77, vr::EVRNotificationType_Persistent, "Track changed",
                                      vr::EVRNotificationStyle_Application, &image, &id),
            vr::VRNotificationError_OK);
  EXPECT_NE(id, 0u);
  const tzo::JVal* list = notificationList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), 1u);
  // Refers into the document that notificationList keeps, so it is good only until the list is
  // fetched again further down.
  const tzo::JVal& n = list->items[0];
  EXPECT_EQ(n.num("id", 0), id);
  EXPECT_EQ(n.num("pid", 0), getpid());
  EXPECT_EQ(n.get("overlay")->text, tag + ".note");
  EXPECT_EQ(n.get("text")->text, "Track changed");
  EXPECT_EQ(n.get("type")->text, "persistent");
  EXPECT_EQ(n.num("userValue", 0), 77);
  // The number the SDK's header gives to EVRNotificationStyle_Application.
  EXPECT_EQ(n.num("style", 0), 100);
  ASSERT_EQ(n.get("image")->items.size(), 2u);
  EXPECT_EQ(n.get("image")->items[0].number, 4);

  // What is refused: another's overlay (a Steam panel), no overlay, a second system notification
  // with the same user value. The id stays 0.
  uint64_t steamHandle = 0;
  // Finding an overlay by its key works for one that another application owns, but holding the
  // handle gives no right to post on it.
  ASSERT_EQ(overlays->FindOverlay("valve.steam.gamepadui.main", &steamHandle), vr::VROverlayError_None);
  struct Refused {
    const char* what;
    vr::VROverlayHandle_t overlay;
    vr::EVRNotificationType type;
    vr::EVRNotificationError error;
  };
  const Refused cases[] = {
      {"the Steam client's overlay", steamHandle, vr::EVRNotificationType_Transient,
       vr::VRNotificationError_InvalidOverlayHandle},
      {"no overlay", vr::k_ulOverlayHandleInvalid, vr::EVRNotificationType_Transient,
       vr::VRNotificationError_InvalidOverlayHandle},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value other than 0, so the check below proves that the refused call cleared it.
    vr::VRNotificationId refused = 99;
    EXPECT_EQ(notes->CreateNotification(c.overlay, 1, c.type, "no", vr::EVRNotificationStyle_None, nullptr, &refused),
              c.error);
    EXPECT_EQ(refused, 0u);
  }
  vr::VRNotificationId system = 0, again = 0;
  EXPECT_EQ(notes->CreateNotification(own, 5, vr::EVRNotificationType_Transient_SystemWithUserValue, "low battery",
                                      vr::EVRNotificationStyle_None, nullptr, &system),
            vr::VRNotificationError_OK);
  // Posted on the other overlay on purpose: the user value alone makes it a duplicate, whichever
  // overlay carries it.
  EXPECT_EQ(notes->CreateNotification(second, 5, vr::EVRNotificationType_Transient_SystemWithUserValue, "low battery",
                                      vr::EVRNotificationStyle_None, nullptr, &again),
            vr::VRNotificationError_SystemWithUserValueAlreadyExists);
  // A text longer than a notification holds is cut to 255 bytes.
  std::string longText(400, 'w');
  vr::VRNotificationId longId = 0;
  ASSERT_EQ(notes->CreateNotification(second, 0, vr::EVRNotificationType_Transient, longText.c_str(),
                                      vr::EVRNotificationStyle_None, nullptr, &longId),
            vr::VRNotificationError_OK);
  list = notificationList();
  // The persistent one, the system one and the long text, in the order they were posted. The
  // refused attempts left nothing behind.
  ASSERT_EQ(list->items.size(), 3u);
  EXPECT_EQ(list->items[1].get("image")->kind, tzo::JVal::Null);
  EXPECT_EQ(list->items[2].get("text")->text, std::string(255, 'w'));

  // Removed by id, once; the notifications of a destroyed overlay go with it.
  EXPECT_EQ(notes->RemoveNotification(id), vr::VRNotificationError_OK);
  EXPECT_EQ(notes->RemoveNotification(id), vr::VRNotificationError_InvalidNotificationId);
  ASSERT_EQ(overlays->DestroyOverlay(second), vr::VROverlayError_None);
  list = notificationList();
  // Of the three, the first was removed by its id and the long text went with the second overlay,
  // which leaves the system notification.
  ASSERT_EQ(list->items.size(), 1u);
  EXPECT_EQ(list->items[0].num("id", 0), system);

  // A full queue refuses the next one.
  vr::EVRNotificationError last = vr::VRNotificationError_OK;
  int accepted = 0;
  // The bound of 40 only ends the loop if the queue never fills. The system notification already
  // takes one of the 32 places, so i from 0 to 30 is accepted and i = 31 is refused.
  for (int i = 0; i < 40 && last == vr::VRNotificationError_OK; i++) {
    vr::VRNotificationId more = 0;
    last = notes->CreateNotification(own, 1000 + i, vr::EVRNotificationType_Transient, "more",
                                     vr::EVRNotificationStyle_None, nullptr, &more);
    // Adds 1 only when the call succeeded, so the refused attempt that ends the loop is not
    // counted.
    accepted += last == vr::VRNotificationError_OK;
  }
  EXPECT_EQ(last, vr::VRNotificationError_NotificationQueueFull);
  EXPECT_EQ(accepted, 31) << "32 a client, the system notification among them";
}

namespace {

// Compares with gtest's tolerance of a few units in the last place, not for exact equality.
void expectCorner(const vr::HmdVector3_t& c, float x, float y, float z) {
  EXPECT_FLOAT_EQ(c.v[0], x);
  EXPECT_FLOAT_EQ(c.v[1], y);
  EXPECT_FLOAT_EQ(c.v[2], z);
}

}  // namespace

TEST_F(RuntimeServices, ThePlayAreaIsTheScenesUntilAWorkingCopyIsCommitted) {
  restartOnScene(R"({"playArea": [3, 2.5]})");
  auto* chaperone = service<vr::IVRChaperone>(vr::IVRChaperone_Version);
  auto* setup = service<vr::IVRChaperoneSetup>(vr::IVRChaperoneSetup_Version);
  ASSERT_NE(chaperone, nullptr);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(chaperone->GetCalibrationState(), vr::ChaperoneCalibrationState_OK);
  float x = 0, z = 0;
  ASSERT_TRUE(chaperone->GetPlayAreaSize(&x, &z));
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(z, 2.5f);
  // Counter-clockwise seen from above, from the front right; forward is -z.
  vr::HmdQuad_t rect;
  ASSERT_TRUE(chaperone->GetPlayAreaRect(&rect));
  // The area is centred on the origin, so the corners lie at half its size: 3 / 2 = 1.5 along x
  // and 2.5 / 2 = 1.25 along z.
  expectCorner(rect.vCorners[0], 1.5f, 0, -1.25f);
  expectCorner(rect.vCorners[1], -1.5f, 0, -1.25f);
  expectCorner(rect.vCorners[2], -1.5f, 0, 1.25f);
  expectCorner(rect.vCorners[3], 1.5f, 0, 1.25f);

  // The collision bounds: a wall on each side, as high as the setting says.
  uint32_t count = 0;
  // With no buffer the call succeeds and reports only how many walls there are.
  ASSERT_TRUE(setup->GetLiveCollisionBoundsInfo(nullptr, &count));
  ASSERT_EQ(count, 4u);
  vr::HmdQuad_t walls[4];
  // The count goes in as the buffer's capacity and comes out as the number needed. The failed call
  // thus leaves 4 in it, which is the capacity the successful call below passes.
  count = 2;
  EXPECT_FALSE(setup->GetLiveCollisionBoundsInfo(walls, &count)) << "two walls do not fit in two";
  EXPECT_EQ(count, 4u);
  ctlOk({"settings", "collisionBounds", "CollisionBoundsWallHeight", "3"});
  ASSERT_TRUE(setup->GetLiveCollisionBoundsInfo(walls, &count));
  // A wall's corners run from the floor at one corner of the area up to the wall's height, across
  // to the next corner and down again. The fourth wall ends on the floor where the first began, so
  // the walls close the loop.
  expectCorner(walls[0].vCorners[0], 1.5f, 0, -1.25f);
  expectCorner(walls[0].vCorners[1], 1.5f, 3, -1.25f);
  expectCorner(walls[0].vCorners[2], -1.5f, 3, -1.25f);
  expectCorner(walls[3].vCorners[3], 1.5f, 0, -1.25f);

  // A working copy is the application's own until committed live.
  setup->SetWorkingPlayAreaSize(4, 5);
  ASSERT_TRUE(setup->GetWorkingPlayAreaSize(&x, &z));
  EXPECT_EQ(x, 4.0f);
  ASSERT_TRUE(chaperone->GetPlayAreaSize(&x, &z));
  EXPECT_EQ(x, 3.0f) << "the live play area changed before the commit";
  setup->RevertWorkingCopy();
  ASSERT_TRUE(setup->GetWorkingPlayAreaSize(&x, &z));
  EXPECT_EQ(x, 3.0f);
  setup->SetWorkingPlayAreaSize(4, 5);
  // Committing to the temporary configuration succeeds, yet the live size read next must still be
  // 3.
  EXPECT_TRUE(setup->CommitWorkingCopy(vr::EChaperoneConfigFile_Temp));
  ASSERT_TRUE(chaperone->GetPlayAreaSize(&x, &z));
  EXPECT_EQ(x, 3.0f) << "the temporary configuration is a preview only";
  ASSERT_TRUE(setup->CommitWorkingCopy(vr::EChaperoneConfigFile_Live));
  ASSERT_TRUE(chaperone->GetPlayAreaSize(&x, &z));
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(z, 5.0f);
  // The queue may hold other events as well, so it is drained to the end and one match anywhere in
  // it is enough.
  bool told = false;
  vr::VREvent_t ev;
  while (vr::VRSystem()->PollNextEvent(&ev, sizeof ev)) told |= ev.eventType == vr::VREvent_ChaperoneFlushCache;
  EXPECT_TRUE(told) << "applications are told to forget what they read of the play area";

  // A play area no room has is refused, and the live one stays.
  setup->SetWorkingPlayAreaSize(-1, 0);
  EXPECT_FALSE(setup->CommitWorkingCopy(vr::EChaperoneConfigFile_Live));
  ASSERT_TRUE(chaperone->GetPlayAreaSize(&x, &z));
  EXPECT_EQ(x, 4.0f);

  EXPECT_FALSE(chaperone->AreBoundsVisible());
  chaperone->ForceBoundsVisible(true);
  EXPECT_TRUE(chaperone->AreBoundsVisible());
  vr::HmdMatrix34_t standing;
  // Filled with a pattern first, so that the zeros of the identity pose must have been written as
  // well as the ones.
  std::memset(&standing, 0x5a, sizeof standing);
  ASSERT_TRUE(setup->GetWorkingStandingZeroPoseToRawTrackingPose(&standing));
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(standing.m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
}

TEST_F(RuntimeServices, TheTrackedCameraStreamsTheCameraStandInsFramesWithTheirHeader) {
  // A small camera, the wearer still, the Steam main window straight ahead (magenta on camera).
  restartOnScene(R"({"camera": {"size": [64, 48], "hz": 30}, "head": {"position": [0, 1.6, 0]}})");
  auto* cam = service<vr::IVRTrackedCamera>(vr::IVRTrackedCamera_Version);
  ASSERT_NE(cam, nullptr);
  bool has = false;
  ASSERT_EQ(cam->HasCamera(vr::k_unTrackedDeviceIndex_Hmd, &has), vr::VRTrackedCameraError_None);
  EXPECT_TRUE(has);
  // has is true from the call before, so reading false proves that this call wrote it.
  ASSERT_EQ(cam->HasCamera(1, &has), vr::VRTrackedCameraError_None);
  EXPECT_FALSE(has) << "a controller has no camera";
  uint32_t w = 0, h = 0, bytes = 0;
  ASSERT_EQ(cam->GetCameraFrameSize(0, vr::VRTrackedCameraFrameType_Undistorted, &w, &h, &bytes),
            vr::VRTrackedCameraError_None);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
  EXPECT_EQ(bytes, 64u * 48u * 4u);
  vr::HmdVector2_t focal, centre;
  ASSERT_EQ(cam->GetCameraIntrinsics(0, 0, vr::VRTrackedCameraFrameType_Distorted, &focal, &centre),
            vr::VRTrackedCameraError_None);
  // The intrinsics are fractions of the frame's size, scaled to pixels: 0.5617 * 64 is about 35.95
  // across and 0.9998 * 48 about 47.99 down.
  EXPECT_FLOAT_EQ(focal.v[0], 0.5617f * 64);
  EXPECT_FLOAT_EQ(focal.v[1], 0.9998f * 48);
  EXPECT_FLOAT_EQ(centre.v[0], 0.4998f * 64);
  EXPECT_FLOAT_EQ(centre.v[1], 0.4997f * 48);

  vr::HmdMatrix44_t projection;
  std::memset(&projection, 0x5a, sizeof projection);
  EXPECT_EQ(cam->GetCameraProjection(0, 0, vr::VRTrackedCameraFrameType_Distorted, 0.1f, 10, &projection),
            vr::VRTrackedCameraError_OperationFailed)
      << "a method not simulated reports success";
  // The matrix was filled with a pattern, so a zero here shows that the failing call cleared it
  // instead of leaving the caller's bytes.
  EXPECT_EQ(projection.m[3][3], 0.0f);

  vr::TrackedCameraHandle_t handle = 0;
  ASSERT_EQ(cam->AcquireVideoStreamingService(0, &handle), vr::VRTrackedCameraError_None);
  EXPECT_NE(handle, 0u);
  std::vector<uint8_t> frame(bytes, 0);
  vr::CameraVideoStreamFrameHeader_t header{};
  vr::EVRTrackedCameraError got = vr::VRTrackedCameraError_NoFrameAvailable;
  // The first frame takes a while after the service is acquired. Polling stops at any answer other
  // than "no frame yet", a real error included, and the assertion below then tells success from
  // failure.
  EXPECT_TRUE(eventually(3000, [&] {
    got = cam->GetVideoStreamFrameBuffer(handle, vr::VRTrackedCameraFrameType_Undistorted, frame.data(), bytes, &header,
                                         sizeof header);
    return got != vr::VRTrackedCameraError_NoFrameAvailable;
  })) << "vrsim filmed nothing for the streaming service";
  ASSERT_EQ(got, vr::VRTrackedCameraError_None) << cam->GetCameraErrorNameFromEnum(got);
  EXPECT_EQ(header.eFrameType, vr::VRTrackedCameraFrameType_Undistorted);
  EXPECT_EQ(header.nWidth, 64u);
  EXPECT_EQ(header.nHeight, 48u);
  EXPECT_EQ(header.nBytesPerPixel, 4u);
  EXPECT_GE(header.nFrameSequence, 1u);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t nowNs = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
  // The exposure time is in nanoseconds on the monotonic clock. Now is read after the frame
  // arrived, so the exposure cannot be later, and it must lie within the last two seconds.
  EXPECT_LE(header.ulFrameExposureTime, nowNs);
  EXPECT_GT(header.ulFrameExposureTime, nowNs - 2000000000ull) << "the exposure is not of this moment";
  EXPECT_TRUE(header.trackedDevicePose.bPoseIsValid);
  // Row 1, column 3 is the y translation, here the head's height given in the scene.
  EXPECT_NEAR(header.trackedDevicePose.mDeviceToAbsoluteTracking.m[1][3], 1.6f, 1e-4f) << "the headset's height";
  // The picture is the stand-in's frame of that number, byte for byte, each pixel made opaque: read
  // the same frame from the stand-in's ring as its own reader does (again while the ring overwrote it).
  int ringFd = -1;
  // Yields two descriptors, the link as the result and the ring through the reference, and both
  // are closed once the comparison is done.
  int link = simcam::openVrsimCamera("/dev/video99", ringFd);
  ASSERT_GE(link, 0);
  const simcam::CameraRing* ring = simcam::mapCameraRing(ringFd);
  ASSERT_NE(ring, nullptr);
  std::vector<uint8_t> rgb(ring->slotBytes);
  simcam::RingFrame same;
  bool compared = false;
  // By the time the ring is read, the frame's slot may hold a newer one. Each attempt fetches a
  // fresh frame with its header, so the pixels and the sequence number looked up always belong
  // together.
  for (int attempt = 0; attempt < 20 && !compared; attempt++) {
    ASSERT_EQ(cam->GetVideoStreamFrameBuffer(handle, vr::VRTrackedCameraFrameType_Distorted, frame.data(), bytes,
                                             &header, sizeof header),
              vr::VRTrackedCameraError_None);
    compared = simcam::readFrame(*ring, header.nFrameSequence, same, rgb.data(), rgb.size());
  }
  ASSERT_TRUE(compared) << "the ring never held the frame handed out";
  ASSERT_EQ(same.width, 64u);
  // The two layouts differ: the SDK's frame has 4 bytes a pixel and no padding, the ring's has 3
  // bytes a pixel and rows of its own stride. Pixel (2, 1) is at (64 + 2) * 4 = 264 in the first
  // and at stride + 6 in the second. The fourth byte has no counterpart and is checked separately.
  size_t differing = 0;
  for (uint32_t y = 0; y < 48; y++)
    for (uint32_t x = 0; x < 64; x++)
      for (int k = 0; k < 3; k++) differing += frame[(size_t(y) * 64 + x) * 4 + k] != rgb[size_t(y) * same.stride + x * 3 + k];
  EXPECT_EQ(differing, 0u);
  simcam::unmapCameraRing(ring);
  close(ringFd);
  close(link);
  // The Steam window straight ahead is magenta on camera, the room around it is not; every pixel
  // is opaque.
  auto px = [&](uint32_t x, uint32_t y) { return &frame[(size_t(y) * 64 + x) * 4]; };
  // The middle of the picture, where the window is. The pixel checked after it lies near the
  // bottom left corner, outside the window.
  EXPECT_EQ(px(32, 24)[0], 255);
  EXPECT_EQ(px(32, 24)[1], 0);
  EXPECT_EQ(px(32, 24)[2], 255);
  EXPECT_FALSE(px(1, 46)[0] == 255 && px(1, 46)[1] == 0 && px(1, 46)[2] == 255) << "the floor is magenta too";
  size_t opaque = 0;
  // Starts at the first pixel's fourth byte and steps a whole pixel at a time, so only alpha
  // values are counted.
  for (size_t i = 3; i < frame.size(); i += 4) opaque += frame[i] == 255;
  EXPECT_EQ(opaque, size_t(64 * 48));

  // What a caller gets wrong is refused; a released handle is gone.
  struct Refused {
    // Each case below gets exactly one argument wrong, so the error can come from nothing else.
    const char* what;
    vr::TrackedCameraHandle_t handle;
    uint32_t bufferSize, headerSize;
    vr::EVRTrackedCameraError error;
  };
  const Refused cases[] = {
      {"a buffer too small", handle, bytes - 1, sizeof header, vr::VRTrackedCameraError_InvalidFrameBufferSize},
      {"a header of another size", handle, bytes, sizeof header - 8, vr::VRTrackedCameraError_InvalidFrameHeaderVersion},
      {"an unknown handle", handle + 1, bytes, sizeof header, vr::VRTrackedCameraError_InvalidHandle},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cam->GetVideoStreamFrameBuffer(c.handle, vr::VRTrackedCameraFrameType_Distorted, frame.data(), c.bufferSize,
                                             &header, c.headerSize),
              c.error);
  }
  EXPECT_EQ(cam->ReleaseVideoStreamingService(handle), vr::VRTrackedCameraError_None);
  EXPECT_EQ(cam->ReleaseVideoStreamingService(handle), vr::VRTrackedCameraError_InvalidHandle);
  EXPECT_EQ(cam->GetVideoStreamFrameBuffer(handle, vr::VRTrackedCameraFrameType_Distorted, frame.data(), bytes, &header,
                                           sizeof header),
            vr::VRTrackedCameraError_InvalidHandle);

  // A streaming service ends with the application's connection, and vrsim stops filming for it.
  auto readers = [&] {
    tzo::JVal state = ctlJson({"camera"});
    const tzo::JVal* list = state.get("readers");
    // An answer without the list gives 99, which matches neither 0 nor 1, so it cannot pass for a
    // right count.
    return list ? list->items.size() : size_t(99);
  };
  ASSERT_EQ(readers(), 0u);
  ASSERT_EQ(cam->AcquireVideoStreamingService(0, &handle), vr::VRTrackedCameraError_None);
  ASSERT_EQ(readers(), 1u);
  // Disconnects without releasing the service, so only the end of the connection can stop the
  // stream. The readers are counted through ctl, which needs no connection of this process.
  vr::VR_Shutdown();
  EXPECT_TRUE(eventually(2000, [&] { return readers() == 0; })) << "the stream outlived its application";
  vr::EVRInitError e = vr::VRInitError_None;
  ASSERT_NE(vr::VR_Init(&e, vr::VRApplication_Overlay), nullptr);
  // The handle belonged to the connection that ended, and connecting again does not revive it.
  EXPECT_EQ(cam->GetVideoStreamFrameBuffer(handle, vr::VRTrackedCameraFrameType_Distorted, frame.data(), bytes, &header,
                                           sizeof header),
            vr::VRTrackedCameraError_InvalidHandle);

  // A camera taken away is no camera.
  ctlOk({"camera", "--absent"});
  ASSERT_EQ(cam->HasCamera(vr::k_unTrackedDeviceIndex_Hmd, &has), vr::VRTrackedCameraError_None);
  EXPECT_FALSE(has);
  EXPECT_EQ(cam->AcquireVideoStreamingService(0, &handle), vr::VRTrackedCameraError_NotSupportedForThisDevice);
  // The handle still held the value from the last successful acquire, so 0 shows that the refused
  // call cleared it.
  EXPECT_EQ(handle, 0u);
}
