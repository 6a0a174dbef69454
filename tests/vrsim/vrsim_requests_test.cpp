// vrsim's request decoder against packets of every operation: each well-formed packet is answered,
// the same packet one byte short or one byte long is refused (the caller then drops the client),
// and the overlay rules that applications rely on hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>

#include <openvr.h>

#include "requests.h"
#include "wire.h"

using namespace tzo;

namespace {

using namespace vrsim;

// Drives the runtime's request handler in process, with no socket: each test builds a Harness,
// which holds its own runtime with the default world and one connected client. Packets go through
// send(), and a test then looks at the reply or straight into the runtime's state. Two kinds of
// failure are kept apart: a malformed or misplaced packet makes the handler return false, while a
// request that is understood but turned down is answered with an error in the reply. Most
// operations need hello() first, and a connection can say it only once, so tests that try several
// hellos use several harnesses.
struct Harness {
  Runtime rt;
  // Points into rt.clients, so it must not be used once that entry is erased, and a copied Harness
  // would still point into the original.
  Client* c = nullptr;

  Harness() {
    initRuntime(rt, defaultWorld(), monoNs());
    Client client;
    client.id = 1;
    client.pid = getpid();
    rt.clients[1] = client;
    // The address of the map's own entry, not of the local: what the handler changes in the client
    // must be what the runtime sees.
    c = &rt.clients[1];
  }

  // Sends op + payload; the reply payload (after the sequence number) in `reply`.
  bool send(uint32_t op, const std::string& payload, std::string* reply = nullptr, int fd = -1) {
    Writer w;
    w.u32(op);
    // The sequence number. Its value does not matter here, since the four bytes that lead the
    // reply are cut off below and not checked.
    w.u32(7);
    w.bytes += payload;
    std::vector<OutPacket> out;
    bool ok = handleRequest(rt, *c, reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size(), fd, monoNs(), out);
    // A descriptor in a reply belongs to its receiver, so it is closed here. A test that wants to
    // look at one has to call handleRequest itself.
    for (OutPacket& p : out)
      if (p.fd >= 0) close(p.fd);
    // Leaves `reply` alone when the packet is refused or has no answer, so a caller can preset it
    // to tell the cases apart. Only the first packet is handed on.
    if (ok && reply && !out.empty()) *reply = out.front().bytes.substr(4);
    return ok;
  }

  // The ASSERTs return from this helper only, so a failed hello marks the test as failed but the
  // caller carries on.
  void hello() {
    Writer w;
    w.u32(vr::VRApplication_Overlay);
    w.u32(kProtocolVersion);
    std::string reply;
    ASSERT_TRUE(send(OpHello, w.bytes, &reply));
    // The whole answer is one u32 error, here zero.
    ASSERT_EQ(reply, std::string(4, '\0'));
  }
};

Writer handle(uint64_t h) {
  Writer w;
  w.u64(h);
  return w;
}

Writer str(const std::string& s) {
  Writer w;
  w.str(s);
  return w;
}

// Reads a u32 at a byte offset. `at` must not lie past the end of the reply, or the unsigned
// subtraction wraps to a huge length.
uint32_t u32At(const std::string& reply, size_t at) {
  Reader r(reply.data() + at, reply.size() - at);
  return r.u32();
}

TEST(VrsimRequests, EveryOperationChecksItsLength) {
  Harness h;
  h.hello();
  // An overlay of the default world, so that the handle in the payloads names one that exists.
  uint64_t main = h.rt.overlays.begin()->first;
  struct Case {
    const char* name;
    uint32_t op;
    Writer payload;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, uint32_t op, Writer w) { cases.push_back({name, op, w}); };
  Writer none, u32w, poses, props, flag, width, transform, coords, show, mouse, texture, component, ctl;
  u32w.u32(1);
  poses.u32(1), poses.f32(0.01f), poses.u32(3);
  // Also sent as the string property request. The property is a float one, but only the packet's
  // shape is tested there.
  props.u32(0), props.u32(vr::Prop_DisplayFrequency_Float);
  flag.u64(main), flag.u32(vr::VROverlayFlags_IsPremultiplied), flag.u8(1);
  width.u64(main), width.f32(1);
  transform.u64(main), transform.u32(1);
  // Entries 0, 5 and 10 are the diagonal of a 3x4 row-major matrix, so this is the identity with
  // no translation.
  for (int i = 0; i < 12; i++) transform.f32(i % 5 == 0 ? 1.f : 0.f);
  coords.u64(main), coords.u32(1), coords.f32(0), coords.f32(1080);
  show.u64(main), show.u8(1);
  mouse.u64(main), mouse.f32(10), mouse.f32(10);
  texture.u64(main), texture.u64(42), texture.i32(8), texture.i32(1);
  component.str("vrsim_controller_left"), component.str("thumbstick"), component.u64(1), component.u8(0);
  ctl.u32(1), ctl.str("state");
  Writer create;
  create.str("test.key"), create.str("Test");
  add("PollEvent", OpPollEvent, none);
  add("AckQuit", OpAckQuit, none);
  add("Poses", OpPoses, poses);
  add("EyeToHead", OpEyeToHead, u32w);
  add("Vsync", OpVsync, none);
  add("FloatProp", OpFloatProp, props);
  add("StringProp", OpStringProp, props);
  add("IndexForRole", OpIndexForRole, u32w);
  add("RoleForIndex", OpRoleForIndex, u32w);
  add("DeviceClass", OpDeviceClass, u32w);
  add("Connected", OpConnected, u32w);
  add("Find", OpFind, str("valve.steam.gamepadui.main"));
  add("Create", OpCreate, create);
  // Not `main`, which the rows below still use.
  add("Destroy", OpDestroy, handle(12345));
  add("SetFlag", OpSetFlag, flag);
  add("GetFlags", OpGetFlags, handle(main));
  add("SetWidth", OpSetWidth, width);
  add("GetWidth", OpGetWidth, handle(main));
  add("SetTransform", OpSetTransform, transform);
  add("CoordTransform", OpCoordTransform, coords);
  add("Show", OpShow, show);
  add("IsVisible", OpIsVisible, handle(main));
  add("GetMouseScale", OpGetMouseScale, handle(main));
  add("SetMouseScale", OpSetMouseScale, mouse);
  add("SetTexture", OpSetTexture, texture);
  add("GetTextureSize", OpGetTextureSize, handle(main));
  add("DashboardVisible", OpDashboardVisible, none);
  add("Unref", OpUnref, handle(99));
  add("SourceHandle", OpSourceHandle, str("/user/hand/left"));
  add("ComponentState", OpComponentState, component);
  add("Ctl", OpControl, ctl);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three sends use the same client. A refusal is only a return value here, and nobody drops
    // the connection, so the next row can go on.
    EXPECT_TRUE(h.send(c.op, c.payload.bytes));
    // An empty payload has no shorter form: size() - 1 would wrap, substr would give the empty
    // string again, and that packet is accepted.
    if (!c.payload.bytes.empty()) {
      EXPECT_FALSE(h.send(c.op, c.payload.bytes.substr(0, c.payload.bytes.size() - 1)));
    }
    EXPECT_FALSE(h.send(c.op, c.payload.bytes + "x"));
  }
  EXPECT_FALSE(h.send(999, ""));
  // Eight bytes are the right length for a hello, so it is not the length that gets this one
  // refused.
  EXPECT_FALSE(h.send(OpHello, "12345678"));  // one hello per connection
}

TEST(VrsimRequests, NothingBeforeTheHelloAndStringsWithinTheirPacket) {
  Harness h;
  // An empty payload is well formed for this operation, which leaves the missing hello as the
  // reason for the refusal.
  EXPECT_FALSE(h.send(OpPollEvent, ""));
  Writer lying;
  lying.u32(1000);  // a string that claims more bytes than the packet has
  lying.bytes += "abc";
  Writer ctlArgs;
  ctlArgs.u32(65);  // too many arguments
  EXPECT_FALSE(h.send(OpControl, ctlArgs.bytes));
  h.hello();
  // Sent only after the hello, so that the refusal comes from the string's length.
  EXPECT_FALSE(h.send(OpFind, lying.bytes));
  Writer v2;
  v2.u32(vr::VRApplication_Overlay);
  v2.u32(kProtocolVersion + 1);
  // A second connection, because `h` has already said its hello and another would be refused
  // outright.
  Harness other;
  std::string reply;
  // A wrong version is still answered, so the client learns the reason, but the connection does
  // not count as greeted.
  ASSERT_TRUE(other.send(OpHello, v2.bytes, &reply));
  EXPECT_EQ(u32At(reply, 0), static_cast<uint32_t>(vr::VRInitError_Driver_RuntimeOutOfDate));
  EXPECT_FALSE(other.c->hello);
}

// Applications may take the page's slots, no more: the connections beyond are kept for control
// commands, so a full runtime still answers `vrsim ctl`.
TEST(VrsimRequests, HelloBeyondTheApplicationLimitIsRefused) {
  Harness h;
  // Ids 2 to kMaxClients + 1 are kMaxClients greeted clients. The harness's own client, id 1, is
  // connected but has not been greeted.
  for (int id = 2; id < 2 + int(kMaxClients); id++) {
    Client c;
    c.id = id;
    c.hello = true;
    h.rt.clients[id] = c;
  }
  Writer w;
  w.u32(vr::VRApplication_Overlay);
  w.u32(kProtocolVersion);
  std::string reply;
  ASSERT_TRUE(h.send(OpHello, w.bytes, &reply));
  EXPECT_EQ(u32At(reply, 0), static_cast<uint32_t>(vr::VRInitError_Init_TooManyObjects));
  EXPECT_FALSE(h.c->hello);
  // With one slot free the same connection succeeds, which shows that a hello turned down does not
  // use up its one hello.
  h.rt.clients.erase(2);
  h.hello();
}

// The application types a hello may name: overlay and background programs are served; a scene
// application is refused at once (it would get only errors for its frames), as are the runtime's
// own types.
TEST(VrsimRequests, HelloServesOverlayApplicationsAndRefusesSceneOnes) {
  struct Case {
    vr::EVRApplicationType type;
    uint32_t error;
  } cases[] = {
      {vr::VRApplication_Overlay, vr::VRInitError_None},
      {vr::VRApplication_Background, vr::VRInitError_None},
      {vr::VRApplication_Utility, vr::VRInitError_None},
      {vr::VRApplication_Scene, vr::VRInitError_Init_InvalidApplicationType},
      {vr::VRApplication_VRMonitor, vr::VRInitError_Init_InvalidApplicationType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A fresh connection for each type, as a greeted one could not say hello again.
    Harness h;
    Writer w;
    w.u32(c.type);
    w.u32(kProtocolVersion);
    std::string reply;
    ASSERT_TRUE(h.send(OpHello, w.bytes, &reply));
    EXPECT_EQ(u32At(reply, 0), c.error);
    EXPECT_EQ(h.c->hello, c.error == vr::VRInitError_None);
  }
}

// Asks for an overlay and returns the error that leads the reply, zero on success. The client must
// have said hello.
uint32_t createError(Harness& h, const std::string& key, const std::string& name) {
  Writer w;
  w.str(key);
  w.str(name);
  std::string reply;
  EXPECT_TRUE(h.send(OpCreate, w.bytes, &reply));
  return u32At(reply, 0);
}

// The rows share one runtime and depend on their order: the key of 127 bytes is created by the
// third row and is therefore in use by the last.
TEST(VrsimRequests, OverlayCreationRules) {
  Harness h;
  h.hello();
  struct Case {
    std::string key, name;
    uint32_t error;
  } cases[] = {
      {"", "n", vr::VROverlayError_InvalidParameter},
      {std::string(128, 'k'), "n", vr::VROverlayError_KeyTooLong},
      {std::string(127, 'k'), "n", vr::VROverlayError_None},
      {"ok.name", std::string(128, 'n'), vr::VROverlayError_NameTooLong},
      {"valve.steam.gamepadui.main", "n", vr::VROverlayError_KeyInUse},
      {std::string(127, 'k'), "n", vr::VROverlayError_KeyInUse},
  };
  for (const Case& c : cases) EXPECT_EQ(createError(h, c.key, c.name), c.error) << c.key.size() << " " << c.name.size();
  // Counts from 1 because the table above created one overlay. After this loop the client owns
  // exactly kMaxOverlaysPerClient, so the next creation is the first over the limit.
  for (size_t i = 1; i < kMaxOverlaysPerClient; i++) ASSERT_EQ(createError(h, std::string("k").append(std::to_string(i)), "n"), 0u);
  EXPECT_EQ(createError(h, "one.too.many", "n"), static_cast<uint32_t>(vr::VROverlayError_OverlayLimitExceeded));
}

// A change to an overlay answers with its error and leaves it as the overlay's last error, which
// `vrsim ctl overlays` shows; a refused value changes nothing.
TEST(VrsimRequests, OverlayChangesKeepTheirResultAsTheLastError) {
  Harness h;
  h.hello();
  ASSERT_EQ(createError(h, "test.changes", "Changes"), 0u);
  const uint64_t mine = overlayByKey(h.rt, "test.changes")->handle;
  // Kept from before the changes, to compare with after the refused transform.
  const v3 placedAt = h.rt.overlays[mine].placement.t;
  const float nan = std::nanf("");
  // Builds a payload that starts with the overlay's handle, as these operations all do, and lets
  // `fill` append the rest.
  auto with = [&](auto fill) {
    Writer w;
    w.u64(mine);
    fill(w);
    return w;
  };
  struct Case {
    const char* name;
    uint32_t op;
    Writer payload;
    uint32_t error;
  } cases[] = {
      {"width -1", OpSetWidth, with([](Writer& w) { w.f32(-1); }), vr::VROverlayError_InvalidParameter},
      {"width 2", OpSetWidth, with([](Writer& w) { w.f32(2); }), vr::VROverlayError_None},
      {"two flags at once", OpSetFlag, with([](Writer& w) { w.u32(3), w.u8(1); }), vr::VROverlayError_InvalidParameter},
      {"one flag", OpSetFlag, with([](Writer& w) { w.u32(vr::VROverlayFlags_IsPremultiplied), w.u8(1); }),
       vr::VROverlayError_None},
      {"mouse scale 0 x 10", OpSetMouseScale, with([](Writer& w) { w.f32(0), w.f32(10); }),
       vr::VROverlayError_InvalidParameter},
      {"mouse scale 4 x 3", OpSetMouseScale, with([](Writer& w) { w.f32(4), w.f32(3); }), vr::VROverlayError_None},
      {"a transform with NaN", OpSetTransform,
       with([&](Writer& w) {
         w.u32(1);
         // Entries 3 and 7 are the x and y translation. The valid 5 comes before the NaN, so a
         // handler that stored entries as it read them would have moved x to 5 by the time it
         // refused, and the last check would show it.
         for (int i = 0; i < 12; i++) w.f32(i == 7 ? nan : i == 3 ? 5.f : 0.f);
       }),
       vr::VROverlayError_InvalidParameter},
      {"hidden", OpShow, with([](Writer& w) { w.u8(0); }), vr::VROverlayError_None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply;
    ASSERT_TRUE(h.send(c.op, c.payload.bytes, &reply));
    EXPECT_EQ(u32At(reply, 0), c.error);
    // Holds for the accepted rows too: a success replaces the error of the change before it, as
    // "width 2" does after "width -1".
    EXPECT_EQ(h.rt.overlays[mine].lastError, c.error);
  }
  const Overlay& o = h.rt.overlays[mine];
  // The accepted values, which no refused row has altered.
  EXPECT_EQ(o.width, 2.f);
  EXPECT_EQ(o.flags, static_cast<uint32_t>(vr::VROverlayFlags_IsPremultiplied));
  EXPECT_EQ(o.mouseW, 4.f);
  EXPECT_EQ(o.mouseH, 3.f);
  EXPECT_EQ(o.placement.t.x, placedAt.x) << "the refused transform left the placement as it was";
}

// An anonymous file of exactly `bytes` bytes, standing in for an image's memory. Returns -1 on
// failure; otherwise the caller closes it.
int memfdOf(size_t bytes) {
  int fd = memfd_create("t", MFD_CLOEXEC);
  if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// An import of a single plane at offset 0. The four ones between the size and the format are the
// depth, mips, layers and samples.
Writer importRecord(uint32_t w, uint32_t h, uint32_t stride, uint32_t format = 0x34324241) {
  Writer r;
  r.u32(vr::VRApplication_Overlay);
  for (uint32_t v : {w, h, 1u, 1u, 1u, 1u, format}) r.u32(v);
  r.u64(0);
  r.u32(1);
  r.u32(0);
  r.u32(stride);
  return r;
}

TEST(VrsimRequests, ImportTakesOrClosesTheDescriptor) {
  Harness h;
  h.hello();
  // Room for 8 rows of 64 bytes, 512 in all. Nine rows would need 576, and a stride of 60 is less
  // than the 16 * 4 = 64 bytes of one row.
  int fd = memfdOf(16 * 8 * 4);
  struct Case {
    const char* name;
    Writer record;
    bool ok;
  } cases[] = {
      {"fits", importRecord(16, 8, 64), true},
      {"one row too many", importRecord(16, 9, 64), false},
      {"stride too small", importRecord(16, 8, 60), false},
      {"three-byte format", importRecord(16, 8, 64, 0x34324752), false},
      {"zero width", importRecord(0, 8, 64), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler takes over the descriptor it is given, so each row passes a duplicate and `fd`
    // stays open for the next.
    int passed = dup(fd);
    std::string reply;
    // A rejected import is still an answered packet; the verdict is the first byte of the reply.
    ASSERT_TRUE(h.send(OpImport, c.record.bytes, &reply, passed));
    EXPECT_EQ(reply[0] != 0, c.ok);
    // A refused import closes the descriptor it was given; an accepted one keeps it open.
    EXPECT_EQ(fcntl(passed, F_GETFD) != -1, c.ok);
  }
  std::string reply;
  ASSERT_TRUE(h.send(OpImport, importRecord(16, 8, 64).bytes, &reply, -1));
  EXPECT_EQ(reply[0], 0) << "an import without a descriptor";
  // Only the row that fits has left a buffer behind.
  EXPECT_EQ(h.rt.buffers.size(), 1u);
  dropClient(h.rt, h.c->id);
  EXPECT_TRUE(h.rt.buffers.empty());
  close(fd);
}

}  // namespace

TEST(VrsimRequests, ACameraConnectionOpensOneDeviceSendsNotesWithoutRepliesAndNeverSaysHello) {
  Harness h;
  startCamera(h.rt);
  ASSERT_NE(h.rt.camera.ring, nullptr);
  std::string reply;
  // A wrong path is answered with an error and leaves the connection as it was, so the same client
  // can open the right device below.
  ASSERT_TRUE(h.send(OpCameraOpen, str("/dev/video7").bytes, &reply));
  EXPECT_EQ(u32At(reply, 0), uint32_t(ENOENT)) << "no camera at another path";
  EXPECT_FALSE(h.c->camera);

  Writer open = str("/dev/video99");
  // Calls the handler directly, because send() would close the descriptor before it could be
  // examined.
  std::vector<OutPacket> out;
  Writer w;
  w.u32(OpCameraOpen);
  w.u32(3);
  w.bytes += open.bytes;
  ASSERT_TRUE(handleRequest(h.rt, *h.c, reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size(), -1,
                            monoNs(), out));
  ASSERT_EQ(out.size(), 1u);
  // Offset 4, since this raw packet still begins with its sequence number.
  EXPECT_EQ(u32At(out[0].bytes, 4), 0u);
  EXPECT_GE(out[0].fd, 0) << "the ring goes with the answer";
  // On Linux this seal bars new writable mappings and writes, while a mapping made earlier stays
  // writable. The ring can go on being filled, but whoever receives the descriptor can only read
  // it.
  EXPECT_EQ(fcntl(out[0].fd, F_GET_SEALS) & F_SEAL_FUTURE_WRITE, F_SEAL_FUTURE_WRITE);
  close(out[0].fd);
  EXPECT_TRUE(h.c->camera);
  // The failed attempt at the other path is not counted.
  EXPECT_EQ(h.rt.camera.opens, 1u);
  EXPECT_FALSE(h.send(OpCameraOpen, open.bytes)) << "one device per connection";

  Writer note;
  note.u32(1), note.u32(2), note.u64(5);
  // A preset value, so that no reply at all can be told from an empty one.
  reply = "none";
  EXPECT_TRUE(h.send(OpCameraNote, note.bytes, &reply));
  EXPECT_EQ(reply, "none") << "notes have no reply";
  EXPECT_EQ(h.rt.camera.readers[1].mode, 1u);
  EXPECT_EQ(h.rt.camera.readers[1].delivered, 5u);
  EXPECT_FALSE(h.send(OpCameraNote, note.bytes.substr(1)));
  Writer hello;
  hello.u32(vr::VRApplication_Overlay), hello.u32(kProtocolVersion);
  // The hello is well formed, yet it is refused outright and not answered with an error. The roles
  // exclude each other both ways, as the application below shows.
  EXPECT_FALSE(h.send(OpHello, hello.bytes)) << "a camera is no application";
  dropClient(h.rt, 1);
  EXPECT_TRUE(h.rt.camera.readers.empty());

  Harness app;
  app.hello();
  EXPECT_FALSE(app.send(OpCameraOpen, open.bytes)) << "an application opens no camera";
  Harness stranger;
  EXPECT_FALSE(stranger.send(OpCameraNote, note.bytes)) << "a note without an open device";
  stopCamera(h.rt);
}

// An application's events reach the queues SteamVR delivers them to: its own queue and its
// overlays' (thumbnails aside), or its dashboard overlays' only; never another application's.
TEST(VrsimRequests, ApplicationEventsReachItsOwnOverlaysQueues) {
  Harness h;
  // Set directly, as this test calls the queueing function and sends no packets.
  h.c->hello = true;
  Client other;
  other.id = 2;
  other.hello = true;
  h.rt.clients[2] = other;
  // Puts an overlay straight into the runtime without a create request, so that owner, dashboard
  // and thumbnail can be combined freely. Owner 1 is the harness's client.
  auto add = [&](int owner, bool dashboard, uint64_t thumbnailOf) {
    Overlay o;
    o.handle = h.rt.nextOverlayHandle++;
    o.owner = owner;
    o.dashboard = dashboard;
    o.thumbnailOf = thumbnailOf;
    h.rt.overlays[o.handle] = o;
    return o.handle;
  };
  // `dash` has to come before `thumb`, which refers to its handle. `others` is a dashboard overlay
  // too, so being one is not enough to receive another application's event.
  uint64_t world = add(1, false, 0), dash = add(1, true, 0), thumb = add(1, false, dash), others = add(2, true, 0);
  struct Case {
    uint32_t type;
    bool dashboardOnly;
    size_t world, dash;
  } cases[] = {
      {vr::VREvent_Quit, false, 1, 1},
      {vr::VREvent_DashboardActivated, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Empties every queue first, so that the counts below belong to this row alone.
    for (auto& [handle, o] : h.rt.overlays) o.events.clear();
    h.c->events.clear();
    queueApplicationEvent(h.rt, *h.c, c.type, monoNs(), c.dashboardOnly);
    ASSERT_EQ(h.c->events.size(), 1u);
    EXPECT_EQ(h.c->events[0].type, c.type);
    EXPECT_EQ(h.rt.overlays[world].events.size(), c.world);
    ASSERT_EQ(h.rt.overlays[dash].events.size(), c.dash);
    EXPECT_EQ(h.rt.overlays[dash].events[0].type, c.type);
    EXPECT_TRUE(h.rt.overlays[thumb].events.empty());
    EXPECT_TRUE(h.rt.overlays[others].events.empty());
    EXPECT_TRUE(h.rt.clients[2].events.empty());
  }
}

// `stop` waits for the applications it told to quit: until each has acknowledged it or gone, or
// its time is up; an application that never said hello is not waited for.
TEST(VrsimRequests, AStopWaitsForTheApplicationsToQuit) {
  Harness h;
  EXPECT_FALSE(stopDue(h.rt, monoNs())) << "no stop asked for";
  h.c->hello = true;
  Client control;  // a ctl connection: no application
  control.id = 2;
  h.rt.clients[2] = control;
  std::string reply;
  ASSERT_TRUE(h.send(OpControl, [] {
    Writer w;
    w.u32(1);
    w.str("stop");
    return w.bytes;
  }(), &reply));
  // Nothing stops at once while an application is connected: the command only sets a deadline and
  // queues the quit event.
  EXPECT_FALSE(h.rt.stopRequested);
  ASSERT_NE(h.rt.stopByNs, 0u);
  ASSERT_EQ(h.c->events.size(), 1u);
  EXPECT_EQ(h.c->events[0].type, uint32_t(vr::VREvent_Quit));
  EXPECT_FALSE(stopDue(h.rt, monoNs()));
  // The deadline itself already counts as up, although the application has not acknowledged
  // anything.
  EXPECT_TRUE(stopDue(h.rt, h.rt.stopByNs)) << "the time is up";
  h.c->quitAcknowledged = true;
  // Due before the deadline, even though client 2 has acknowledged nothing: it never said hello.
  EXPECT_TRUE(stopDue(h.rt, monoNs()));
}
