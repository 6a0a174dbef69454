// The encoders and decoders produced from the operation table: each kind of field lands in the
// packet exactly as the runtime, the SDK module and older clients lay it out (bytes written here
// by hand), and a decoder refuses what breaks a field's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "messages.h"

namespace {

using namespace vrsim;

// Little-endian bytes, laid out by hand.
struct Bytes {
  // The packet so far. The methods append to it and return the object, so a whole packet can be
  // written as one chained expression that ends in `.b`.
  std::string b;
  Bytes& u8(uint8_t v) {
    b.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u32(uint32_t v) {
    // The low byte goes first whatever the host's own byte order: 0x30d becomes 0D 03 00 00.
    for (int i = 0; i < 4; i++) u8(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& u64(uint64_t v) {
    for (int i = 0; i < 8; i++) u8(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& f32(float v) {
    uint32_t u;
    // Copies the float's bits instead of converting its value: 0.25f is 0x3E800000, so the packet
    // gets 00 00 80 3E.
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Bytes& str(const std::string& s) {
    // A string is its length in bytes as a u32, then the bytes themselves with no terminating
    // zero.
    u32(static_cast<uint32_t>(s.size()));
    b += s;
    return *this;
  }
  Bytes& floats(float first, int n) {
    // Consecutive values, so that two swapped elements show: floats(20, 3) lays out 20, 21, 22.
    for (int i = 0; i < n; i++) f32(first + static_cast<float>(i));
    return *this;
  }
};

// A matrix whose twelve entries all differ, in storage order. It pairs with Bytes::floats(first,
// 12), so a transposed or shifted matrix cannot compare equal.
Mat34 counting(float first) {
  Mat34 m;
  for (int i = 0; i < 12; i++) m[i] = first + static_cast<float>(i);
  return m;
}

// Compares each encoder with bytes laid out by hand, and only then decodes three of the messages.
// A round trip alone would not do: an encoder and a decoder with the same wrong layout agree with
// each other.
TEST(VrsimMessages, FieldsGoInTableOrderWithTheirWidths) {
  PosesReply poses;
  TrackedPose p;
  p.pose = counting(1);
  p.velocity = {20, 21, 22};
  p.angularVelocity = {30, 31, 32};
  p.result = 200;
  p.valid = 1;
  // Two records, so that the bytes also show the count in front and no padding between one 78-byte
  // pose and the next.
  poses.poses = {p, p};
  Bytes onePose;
  // The last u8 stands for a field that is not set above, so the comparison also needs it to start
  // at zero.
  onePose.floats(1, 12).floats(20, 3).floats(30, 3).u32(200).u8(1).u8(0);

  // Fields are set by name, so that a change of their order in the table shows here.
  ImportRequest import{.appType = 1,
                       .width = 640,
                       .height = 480,
                       .depth = 1,
                       .mips = 1,
                       .layers = 1,
                       .samples = 1,
                       .format = 0x34324241,
                       .modifier = 0x0102030405060708ull,
                       .planes = {{.offset = 16, .stride = 2560}, {.offset = 32, .stride = 1280}}};
  ComponentStateReply component{.ok = 1, .renderModel = counting(100), .local = counting(200), .properties = 7};
  WireEvent event{.has = 1, .type = 0x30d, .device = 2, .age = 0.25f, .data = {}};
  // Marks the first and the last of the 48 bytes, so that an array cut short or shifted by one
  // shows.
  event.data[0] = 0xAB;
  event.data[47] = 0xCD;
  Bytes eventBytes;
  eventBytes.u8(1).u32(0x30d).u32(2).f32(0.25f).u8(0xAB);
  // Indices 1 to 46 are zero, which with the two marked bytes makes 1 + 46 + 1 = 48.
  for (int i = 1; i < 47; i++) eventBytes.u8(0);
  eventBytes.u8(0xCD);

  struct Case {
    const char* name;
    std::string encodedBytes;
    std::string handLaid;
  } cases[] = {
      {"hello", encoded(HelloRequest{.appType = 3, .version = kProtocolVersion}), Bytes().u32(3).u32(kProtocolVersion).b},
      {"control: a counted list of strings", encoded(ControlRequest{{"stick", "right", "0.5"}}),
       Bytes().u32(3).str("stick").str("right").str("0.5").b},
      {"control chunk", encoded(ControlReply{.more = 1, .ok = 0, .text = "text"}), Bytes().u8(1).u8(0).str("text").b},
      {"a counted list of records", encoded(poses), Bytes().u32(2).b + onePose.b + onePose.b},
      {"import: numbers, a u64 and a list of planes", encoded(import),
       Bytes().u32(1).u32(640).u32(480).u32(1).u32(1).u32(1).u32(1).u32(0x34324241).u64(0x0102030405060708ull)
           .u32(2).u32(16).u32(2560).u32(32).u32(1280).b},
      {"texture: signed numbers", encoded(SetTextureRequest{.handle = 9, .texture = 42, .type = -1, .colorSpace = 2}),
       Bytes().u64(9).u64(42).u32(0xFFFFFFFFu).u32(2).b},
      {"component state request: strings, u64, u8", encoded(ComponentStateRequest{.model = "model", .component = "thumbstick", .devicePath = 77, .wheel = 1}),
       Bytes().str("model").str("thumbstick").u64(77).u8(1).b},
      {"component state reply: two row-major matrices", encoded(component),
       Bytes().u8(1).floats(100, 12).floats(200, 12).u32(7).b},
      {"an event and its 48 bytes of data", encoded(PollEventReply{event}), eventBytes.b},
      {"coordinate transform", encoded(CoordTransformRequest{.handle = 5, .origin = 1, .x = 0.5f, .y = 1080}),
       Bytes().u64(5).u32(1).f32(0.5f).f32(1080).b},
      {"dashboard pair", encoded(CreateDashboardReply{.error = 0, .main = 11, .thumbnail = 12}), Bytes().u32(0).u64(11).u64(12).b},
      {"no fields", encoded(AckQuitRequest{}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encodedBytes, c.handLaid);
  }

  // And back: what was encoded decodes to the same fields.
  ImportRequest importBack;
  ASSERT_TRUE(decoded(encoded(import), importBack));
  EXPECT_EQ(importBack.modifier, import.modifier);
  // An ASSERT, because the next line indexes the second plane and would read past the end of a
  // shorter list.
  ASSERT_EQ(importBack.planes.size(), 2u);
  EXPECT_EQ(importBack.planes[1].stride, 1280u);
  PosesReply posesBack;
  ASSERT_TRUE(decoded(encoded(poses), posesBack));
  ASSERT_EQ(posesBack.poses.size(), 2u);
  // The second pose is the one to check: it comes out right only if decoding the first consumed
  // exactly its own bytes.
  EXPECT_EQ(posesBack.poses[1].pose, p.pose);
  EXPECT_EQ(posesBack.poses[1].angularVelocity, p.angularVelocity);
  EXPECT_EQ(posesBack.poses[1].result, 200u);
  PollEventReply eventBack;
  // Decodes the hand-laid bytes, so this direction does not depend on the encoder.
  ASSERT_TRUE(decoded(eventBytes.b, eventBack));
  EXPECT_EQ(eventBack.event.data, event.data);
}

// Gives each message type a plain function with the same signature, so that one table can hold
// decoders of different types. The decoded message is thrown away; only acceptance counts here.
template <class Message>
bool decodes(const std::string& bytes) {
  Message m;
  return decoded(bytes, m);
}

// Most limits are tried in pairs, the largest accepted value and one more. The packets over a
// limit still carry all the bytes they claim, so that it is the limit that refuses them and not a
// short packet.
TEST(VrsimMessages, DecodersRefuseWhatBreaksAFieldsLimit) {
  std::string args64, args65;
  // Only the elements, five bytes each (a length of 1, then "a"). The table puts the count in
  // front.
  for (int i = 0; i < 64; i++) args64 += Bytes().str("a").b;
  args65 = args64 + Bytes().str("a").b;
  // The import's fields before its plane list: eight u32 and a u64, 40 bytes.
  Bytes importHead;
  importHead.u32(1).u32(16).u32(8).u32(1).u32(1).u32(1).u32(1).u32(0x34324241).u64(0);
  // A packet with n planes of 8 bytes each, so 44 + 8n bytes in all. Cutting 8 bytes off planes(2)
  // therefore removes exactly one plane while the count still says two.
  auto planes = [&](uint32_t n) {
    // Works on a copy, since importHead is captured by reference and serves every call.
    Bytes b = importHead;
    b.u32(n);
    for (uint32_t i = 0; i < n; i++) b.u32(0).u32(64);
    return b.b;
  };
  struct Case {
    const char* name;
    bool (*decode)(const std::string&);
    std::string bytes;
    bool ok;
  } cases[] = {
      {"note of 256 bytes", decodes<NoteRequest>, Bytes().str(std::string(256, 'n')).b, true},
      {"note of 257 bytes", decodes<NoteRequest>, Bytes().str(std::string(257, 'n')).b, false},
      {"key of 4096 bytes", decodes<FindRequest>, Bytes().str(std::string(4096, 'k')).b, true},
      {"key of 4097 bytes", decodes<FindRequest>, Bytes().str(std::string(4097, 'k')).b, false},
      {"string longer than the packet", decodes<FindRequest>, Bytes().u32(10).b + "abc", false},
      {"64 control arguments", decodes<ControlRequest>, Bytes().u32(64).b + args64, true},
      {"65 control arguments", decodes<ControlRequest>, Bytes().u32(65).b + args65, false},
      {"a control argument of 4097 bytes", decodes<ControlRequest>,
       Bytes().u32(1).str(std::string(4097, 'a')).b, false},
      {"four planes", decodes<ImportRequest>, planes(4), true},
      {"five planes", decodes<ImportRequest>, planes(5), false},
      {"a count with fewer elements", decodes<ImportRequest>, planes(2).substr(0, planes(2).size() - 8), false},
      // A pose is 78 bytes: 18 floats, a u32 and two u8.
      {"64 poses", decodes<PosesReply>, Bytes().u32(64).b + std::string(64 * 78, '\0'), true},
      {"65 poses", decodes<PosesReply>, Bytes().u32(65).b + std::string(65 * 78, '\0'), false},
      {"one byte left over", decodes<DestroyRequest>, Bytes().u64(1).u8(0).b, false},
      {"one byte short", decodes<DestroyRequest>, Bytes().u64(1).b.substr(1), false},
      {"an empty request with a byte", decodes<VsyncRequest>, "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(c.bytes), c.ok);
  }
}

}  // namespace
