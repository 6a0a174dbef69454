// The device spec reader: the document's lenient rules, the checks that keep an unusable value from
// replacing a good one (one line per distinct refusal), and the file reading.
#include "spec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "atomic_file.h"
#include "layout.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

// What one reading left behind: the reader's verdict, the spec after it, and the text it printed
// to stdout.
struct Applied {
  bool parsed;
  Spec spec;
  std::string out;
};

// Works on a copy of `start`, so the caller's spec never changes and a kept value must be read
// from the result. Without `check` each call gets a fresh one and forgets earlier refusals; pass
// one to carry them across calls. GoogleTest allows one stdout capture at a time, so don't call
// this inside a test's own capture.
Applied apply(const std::string& text, Spec start = {}, SpecCheck* check = nullptr) {
  SpecCheck local;
  SpecCheck& c = check ? *check : local;
  Applied a;
  a.spec = start;
  testing::internal::CaptureStdout();
  a.parsed = applySpecText(text, a.spec, c);
  a.out = testing::internal::GetCapturedStdout();
  return a;
}

// Compares component by component, so q and -q differ here although they are the same rotation.
void expectQuat(quat q, float w, float x, float y, float z, const std::string& why) {
  EXPECT_FLOAT_EQ(q.w, w) << why;
  EXPECT_FLOAT_EQ(q.x, x) << why;
  EXPECT_FLOAT_EQ(q.y, y) << why;
  EXPECT_FLOAT_EQ(q.z, z) << why;
}

// A spec that differs from the defaults everywhere.
Spec changed() {
  // Both rotations have unit length, so a kept one compares equal to these very numbers.
  Spec s;
  s.open = true;
  s.hand = "left";
  s.rot = {0, 1, 0, 0};
  s.centre = {1, 2, 3};
  s.scale = 2;
  s.nanoScale = 2;
  s.model = "nano";
  s.finish = "red";
  s.world = true;
  s.worldRot = {0, 0, 1, 0};
  s.worldCentre = {4, 5, 6};
  return s;
}

// The process id keeps parallel runs apart. A later call finds the directory already made, so
// mkdir's result is ignored, and a test unlinks its path before relying on what is there.
std::string scratch(const std::string& name) {
  std::string dir = "/tmp/gizmod-spec-test-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

}  // namespace

TEST(DeviceSpec, EveryKeyIsRead) {
  Applied a = apply(
      R"({"open": true, "hand": "left", "scale": 1.5, "nanoScale": 1.25, "model": "nano", "finish": "pink",
          "rot": [0, 3, 4, 0], "centre": [0.01, -0.02, 0.03],
          "world": {"rot": [1, 0, 0, 0], "centre": [0, 1.2, -0.5]}})");
  ASSERT_TRUE(a.parsed);
  EXPECT_TRUE(a.spec.open);
  EXPECT_EQ(a.spec.hand, "left");
  EXPECT_FLOAT_EQ(a.spec.scale, 1.5f);
  EXPECT_FLOAT_EQ(a.spec.nanoScale, 1.25f);
  EXPECT_EQ(a.spec.model, "nano");
  EXPECT_EQ(a.spec.finish, "pink");
  // The length of (0, 3, 4, 0) is 5, which gives 3/5 and 4/5.
  expectQuat(a.spec.rot, 0, 0.6f, 0.8f, 0, "normalised");
  EXPECT_FLOAT_EQ(a.spec.centre.y, -0.02f);
  EXPECT_TRUE(a.spec.world);
  EXPECT_FLOAT_EQ(a.spec.worldCentre.z, -0.5f);
  EXPECT_EQ(a.out, "");
}

// Covers a cut-off object, text after the root, an empty text, a partial literal and a second
// root.
TEST(DeviceSpec, RefusedDocumentsChangeNothing) {
  for (const char* text : {"{\"open\": true", "{\"open\": true} x", "", "nul", "{} {}"}) {
    Applied a = apply(text, changed());
    EXPECT_FALSE(a.parsed) << text;
    EXPECT_TRUE(a.spec.open) << text;
    // The first two texts set open to the value it already has, so the model shows a partial
    // reading: it would have fallen back to "video".
    EXPECT_EQ(a.spec.model, "nano") << text;
    EXPECT_EQ(a.out, "") << text;
  }
}

// An absent plain key means its default, not its previous value, and so an absent world turns the
// placement off. Only rot and centre survive a document that leaves them out.
TEST(DeviceSpec, ARootThatIsNoObjectResetsThePlainKeysButKeepsRotAndCentre) {
  for (const char* text : {"[1, 2]", "3", "\"open\"", "{}"}) {
    Applied a = apply(text, changed());
    ASSERT_TRUE(a.parsed) << text;
    EXPECT_FALSE(a.spec.open) << text;
    EXPECT_EQ(a.spec.hand, "right") << text;
    EXPECT_FLOAT_EQ(a.spec.scale, 1.375f) << text;
    EXPECT_FLOAT_EQ(a.spec.nanoScale, 1.3125f) << text;
    EXPECT_EQ(a.spec.model, "video") << text;
    EXPECT_EQ(a.spec.finish, "black") << text;
    EXPECT_FALSE(a.spec.world) << text;
    expectQuat(a.spec.rot, 0, 1, 0, 0, text);
    EXPECT_FLOAT_EQ(a.spec.centre.z, 3) << text;
  }
}

// A value of the wrong kind counts as absent: the number 1 is not true, and an unusable rot leaves
// the previous rotation.
TEST(DeviceSpec, KeysOfTheWrongKindFallBack) {
  Applied a =
      apply(R"({"open": 1, "hand": 2, "scale": "big", "model": null, "finish": [], "rot": {}})", changed());
  EXPECT_FALSE(a.spec.open);
  EXPECT_EQ(a.spec.hand, "right");
  EXPECT_FLOAT_EQ(a.spec.scale, 1.375f);
  EXPECT_EQ(a.spec.model, "video");
  EXPECT_EQ(a.spec.finish, "black");
  expectQuat(a.spec.rot, 0, 1, 0, 0, "an object is no rotation");
}

TEST(DeviceSpec, RotationsAndCentres) {
  // An array of the wrong length is ignored whole, but in one of the right length an element that
  // is no number counts as 0: [0, "x", true, 2] becomes (0, 0, 0, 2), then (0, 0, 0, 1). The 1e30
  // case guards the normalising: its squares, 1e60, overflow a float, so the length can't be
  // summed in plain float.
  struct {
    const char* text;
    quat rot;
    v3 centre;
  } cases[] = {
      {R"({"rot": [0, 0, 0, 0]})", {1, 0, 0, 0}, {1, 2, 3}},
      {R"({"rot": [2, 0, 0, 0]})", {1, 0, 0, 0}, {1, 2, 3}},
      {R"({"rot": [1e-13, 0, 0, 0]})", {1, 0, 0, 0}, {1, 2, 3}},
      {R"({"rot": [0, 0, 1]})", {0, 1, 0, 0}, {1, 2, 3}},
      {R"({"rot": [0, 0, 0, 1, 0]})", {0, 1, 0, 0}, {1, 2, 3}},
      {R"({"rot": [0, "x", true, 2]})", {0, 0, 0, 1}, {1, 2, 3}},
      {R"({"rot": [1e30, 0, 0, 1e30]})", {0.70710677f, 0, 0, 0.70710677f}, {1, 2, 3}},
      {R"({"centre": [0.1, null, -0.3]})", {0, 1, 0, 0}, {0.1f, 0, -0.3f}},
      {R"({"centre": [1, 2]})", {0, 1, 0, 0}, {1, 2, 3}},
  };
  for (auto& c : cases) {
    Applied a = apply(c.text, changed());
    expectQuat(a.spec.rot, c.rot.w, c.rot.x, c.rot.y, c.rot.z, c.text);
    EXPECT_FLOAT_EQ(a.spec.centre.x, c.centre.x) << c.text;
    EXPECT_FLOAT_EQ(a.spec.centre.y, c.centre.y) << c.text;
    EXPECT_FLOAT_EQ(a.spec.centre.z, c.centre.z) << c.text;
  }
}

TEST(DeviceSpec, WorldPlacementNeedsBothParts) {
  // The starting spec has a world placement, so false here means the incomplete one switched it
  // off rather than left it alone.
  for (const char* text : {R"({"world": {"rot": [1, 0, 0, 0]}})", R"({"world": {"centre": [0, 1, 0]}})",
                           R"({"world": {"rot": [1, 0, 0], "centre": [0, 1, 0]}})", R"({"world": true})"})
    EXPECT_FALSE(apply(text, changed()).spec.world) << text;
  Applied a = apply(R"({"world": {"rot": [0, 0, 0, 0], "centre": [0, 1.5, -1]}})");
  EXPECT_TRUE(a.spec.world);
  expectQuat(a.spec.worldRot, 1, 0, 0, 0, "a zero quaternion is the identity");
  EXPECT_FLOAT_EQ(a.spec.worldCentre.y, 1.5f);
}

// The reader neither folds case nor checks names against a list, so an unknown string reaches the
// spec, where a value of another kind would give the default.
TEST(DeviceSpec, NamesAreTakenAsTheyAreAndCompareExactly) {
  Applied a = apply(R"({"hand": "Left", "model": "Nano", "finish": "Pink"})");
  EXPECT_EQ(a.spec.hand, "Left");
  EXPECT_EQ(a.spec.model, "Nano");
  EXPECT_EQ(a.spec.finish, "Pink");
}

// Any positive finite size factor is taken while its layout's render targets (44 bytes a pixel)
// fit 512 MB and its texture the GPU; the rest keep the previous value with one line.
TEST(DeviceSpec, UnusableScalesKeepThePreviousValueWithOneLinePerRefusal) {
  // The budget's edge: 5696 x 2136 x 44 bytes lie just within 512 MB, 5696 x 2144 x 44 just beyond.
  const Layout within = makeLayout(4.1f, 2), beyond = makeLayout(4.11f, 2);
  // Pins the sizes the table relies on. 5696 x 2136 x 44 is 535332864 bytes, under the 536870912
  // of 512 MB; eight more rows make 537337856, printed as 512.4 MB, so a MB here is 2^20 bytes.
  ASSERT_EQ(within.texW, 5696);
  ASSERT_EQ(within.texH, 2136);
  ASSERT_EQ(beyond.texW, 5696);
  ASSERT_EQ(beyond.texH, 2144);
  // Each case starts with both factors at 2. A refused factor stays at 2 while an absent one takes
  // its default, hence 2 beside 1.3125 for {"scale": 0}.
  struct {
    const char* text;
    float scale, nanoScale;
    const char* line;
  } cases[] = {
      {R"({"scale": 4.1, "nanoScale": 2})", 4.1f, 2, ""},
      {R"({"scale": 4.11, "nanoScale": 2})", 2, 2,
       "spec: scale 4.11 needs 512.4 MB of render targets for 5696x2144, above the budget of 512 MB; keeping "
       "2.0000\n"},
      {R"({"scale": 2, "nanoScale": 8})", 2, 2,
       "spec: nanoScale 8 needs 988.5 MB of render targets for 6912x3408, above the budget of 512 MB; "
       "keeping "
       "2.0000\n"},
      {R"({"scale": 1e6, "nanoScale": 2})", 2, 2,
       "spec: scale 1e+06 needs a texture above the GPU's 16384; keeping 2.0000\n"},
      {R"({"scale": 0.2, "nanoScale": 0.01})", 0.2f, 0.01f, ""},
      {R"({"scale": 1e-30, "nanoScale": 2})", 1e-30f, 2, ""},
      {R"({"scale": 1e-300})", 2, 1.3125f, "spec: scale 1e-300 is too small to draw; keeping 2.0000\n"},
      {R"({"scale": 0})", 2, 1.3125f, "spec: scale 0 is not positive; keeping 2.0000\n"},
      {R"({"nanoScale": -0.5})", 1.375f, 2, "spec: nanoScale -0.5 is not positive; keeping 2.0000\n"},
      {R"({"scale": -1e999})", 2, 1.3125f, "spec: scale -inf is not a finite number; keeping 2.0000\n"},
      {R"({"nanoScale": 1e999})", 1.375f, 2, "spec: nanoScale inf is not a finite number; keeping 2.0000\n"},
  };
  // The small numbers test the step from double to float: 1e-30 is still a positive float and is
  // taken, while 1e-300 would become 0 and is refused. 1e999 is already infinite as a double.
  for (auto& c : cases) {
    Applied a = apply(c.text, changed());
    EXPECT_FLOAT_EQ(a.spec.scale, c.scale) << c.text;
    EXPECT_FLOAT_EQ(a.spec.nanoScale, c.nanoScale) << c.text;
    EXPECT_EQ(a.out, c.line) << c.text;
  }
}

// The two models share the box, so the nano's factor is weighed with the scale the same document
// sets: a scale that grows makes room for less, one that shrinks for more. At these sizes each
// value fits the budget with the other at its previous value, and only one of the pairs does.
TEST(DeviceSpec, TheNanoScaleIsWeighedWithTheNewScaleOfTheSameDocument) {
  // In the first case 5.3 would fit beside the old scale 0.5 but not beside 3.8, so the scale is
  // taken and the nano's factor refused. The second fails if 5.3 is weighed with the old 3.8.
  // Checking both against the previous spec would get both cases wrong.
  struct {
    float scale, nanoScale;  // before
    const char* text;
    float newScale, newNanoScale;
    const char* line;
  } cases[] = {
      {0.5f, 0.5f, R"({"scale": 3.8, "nanoScale": 5.3})", 3.8f, 0.5f,
       "spec: nanoScale 5.3 needs 526.0 MB of render targets for 5312x2360, above the budget of 512 MB; "
       "keeping "
       "0.5000\n"},
      {3.8f, 0.5f, R"({"scale": 0.5, "nanoScale": 5.3})", 0.5f, 5.3f, ""},
  };
  for (auto& c : cases) {
    Spec before;
    before.scale = c.scale;
    before.nanoScale = c.nanoScale;
    Applied a = apply(c.text, before);
    EXPECT_FLOAT_EQ(a.spec.scale, c.newScale) << c.text;
    EXPECT_FLOAT_EQ(a.spec.nanoScale, c.newNanoScale) << c.text;
    EXPECT_EQ(a.out, c.line) << c.text;
  }
}

TEST(DeviceSpec, ARefusalIsPrintedOncePerChange) {
  // Every call starts from the same `s`, so only `check` remembers what was refused before.
  SpecCheck check;
  Spec s = changed();
  EXPECT_NE(apply(R"({"scale": 9})", s, &check).out, "");
  // The refusal is what is compared, not the document: another key in the text doesn't bring the
  // line back.
  EXPECT_EQ(apply(R"({"scale": 9, "open": true})", s, &check).out, "") << "the same refusal again";
  EXPECT_NE(apply(R"({"scale": 10})", s, &check).out, "") << "another value";
  // An accepted scale clears the memory, so the 10 refused earlier is reported anew below.
  EXPECT_EQ(apply(R"({"scale": 1})", s, &check).out, "");
  EXPECT_NE(apply(R"({"scale": 10})", s, &check).out, "") << "refused again after an accepted value";
}

TEST(DeviceSpec, AScaleWhoseTextureTheGpuCannotHoldIsRefused) {
  SpecCheck check;
  check.maxTexture = 2200;  // the default layout is 2496 x 952, the unit scales 2112 x 792
  Spec s;
  // The unit scales fit within 2200. The refused 2496 x 952 needs only about 100 MB of targets, so
  // the texture limit alone decides here.
  s.scale = 1;
  s.nanoScale = 1;
  Applied a = apply(R"({"scale": 1.375, "nanoScale": 1})", s, &check);
  EXPECT_FLOAT_EQ(a.spec.scale, 1);
  EXPECT_EQ(a.out, "spec: scale 1.375 needs a 2496x952 texture, above the GPU's 2200; keeping 1.0000\n");
  EXPECT_FLOAT_EQ(apply(R"({"scale": 1, "nanoScale": 1})", s, &check).spec.scale, 1);
}

// 1e39 and 1e40 are finite doubles beyond the largest float, about 3.4e38, so finiteness must be
// judged by the float that would be stored.
TEST(DeviceSpec, NumbersBeyondTheFloatRangeInRotCentreAndWorldAreRefused) {
  struct {
    const char* text;
    const char* line;
  } cases[] = {
      {R"({"rot": [1e39, 0, 0, 0]})",
       "spec: rot holds a number that is not finite; keeping the previous rotation\n"},
      {R"({"centre": [0, -1e999, 0]})",
       "spec: centre holds a number that is not finite; keeping the previous centre\n"},
      {R"({"world": {"rot": [1, 0, 0, 0], "centre": [1e40, 0, 0]}})",
       "spec: world holds a number that is not finite; keeping the previous placement\n"},
  };
  // A malformed world switches the placement off, but one with a number out of range keeps the
  // previous placement whole, its valid rot unused.
  EXPECT_TRUE(apply(cases[2].text, changed()).spec.world) << "the previous world placement stays in force";
  for (auto& c : cases) {
    Applied a = apply(c.text, changed());
    EXPECT_EQ(a.out, c.line) << c.text;
    expectQuat(a.spec.rot, 0, 1, 0, 0, c.text);
    EXPECT_FLOAT_EQ(a.spec.centre.y, 2) << c.text;
    // Holds for the documents without a world too: they clear the flag but leave the stored
    // placement numbers.
    EXPECT_FLOAT_EQ(a.spec.worldCentre.x, 4) << c.text;
  }
}

TEST(DeviceSpecFile, ReadOnlyWhenItChangedAndRememberedOnlyAfterARead) {
  std::string path = scratch("gizmod.json");
  unlink(path.c_str());
  Spec s;
  SpecCheck check;
  FileIdentity seen;
  EXPECT_FALSE(readSpec(path, s, check, seen)) << "missing";
  // With nothing remembered, a file that appears later counts as changed.
  EXPECT_EQ(seen, FileIdentity{}) << "nothing to remember";

  ASSERT_TRUE(writeAtomic(path, "{\"open\": true}"));
  EXPECT_TRUE(readSpec(path, s, check, seen));
  EXPECT_TRUE(s.open);
  // Set by hand as a marker: a second reading of the same file would turn it true again.
  s.open = false;
  EXPECT_FALSE(readSpec(path, s, check, seen)) << "the same file is not read again";
  EXPECT_FALSE(s.open);

  ASSERT_TRUE(writeAtomic(path, "{\"open\": true, \"model\": \"nano\"}"));
  EXPECT_TRUE(readSpec(path, s, check, seen));
  EXPECT_EQ(s.model, "nano");

  // A syntax error is a read file: it is remembered, and changes nothing.
  ASSERT_TRUE(writeAtomic(path, "{\"open\": false"));
  // True means the file was read, not that its text parsed.
  EXPECT_TRUE(readSpec(path, s, check, seen));
  EXPECT_TRUE(s.open);
}

TEST(DeviceSpecFile, AFifoOrAnEmptyPathIsNeverReadAndNeverBlocks) {
  std::string path = scratch("fifo.json");
  unlink(path.c_str());
  // A plain open for reading waits until a FIFO has a writer, and none comes here, so a blocking
  // open would hang the test.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  Spec s;
  SpecCheck check;
  FileIdentity seen;
  EXPECT_FALSE(readSpec(path, s, check, seen));
  EXPECT_EQ(seen, FileIdentity{}) << "a refused file is looked at again next time";
  unlink(path.c_str());
  EXPECT_FALSE(readSpec("", s, check, seen));
  EXPECT_FALSE(s.open);
}

// A refused spec file says so once for each file it is refused as (vitrd does the same): a FIFO at
// the path, then a file past the size cap, then the same large file again, then a new large one.
TEST(DeviceSpecFile, ARefusedFilePrintsOneLinePerIdentity) {
  const std::string path = scratch("refused.json");
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  Spec s;
  SpecCheck check;
  FileIdentity seen;
  testing::internal::CaptureStdout();
  // A refused file is not remembered in `seen`, so each call looks at it again; the silence after
  // the first must come from a separate memory of refusals.
  for (int i = 0; i < 3; i++) readSpec(path, s, check, seen);
  unlink(path.c_str());
  ASSERT_TRUE(writeAtomic(path, std::string(10 << 20, ' ')));
  for (int i = 0; i < 3; i++) readSpec(path, s, check, seen);
  // Same path and size but a new file, so the identical line is due a second time.
  ASSERT_TRUE(writeAtomic(path, std::string(10 << 20, '\t')));
  readSpec(path, s, check, seen);
  ASSERT_TRUE(writeAtomic(path, "{\"open\": true}"));
  EXPECT_TRUE(readSpec(path, s, check, seen));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string big = path + ": is 10485760 bytes, more than the 65536 read (keeping the previous spec)\n";
  // Compares the whole output, so a repeated line, a wrong order or a line for the good file at
  // the end fails.
  EXPECT_EQ(out, path + ": is a FIFO, not a regular file (keeping the previous spec)\n" + big + big);
  EXPECT_TRUE(s.open);
}
