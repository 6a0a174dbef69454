// The scene's play area: two sides in metres, clamped to what a room can be; anything else keeps the
// default.
#include <gtest/gtest.h>

#include "scene.h"

using namespace vrsim;

TEST(VrsimPlayArea, TheSceneGivesBothSidesOrNone) {
  struct Case {
    const char* scene;
    float x, z;
  };
  const Case cases[] = {
      {"{}", kDefaultPlayArea, kDefaultPlayArea},
      {R"({"playArea": [3, 2.5]})", 3, 2.5f},
      {R"({"playArea": [0, 500]})", kMinPlayArea, kMaxPlayArea},
      {R"({"playArea": [3]})", kDefaultPlayArea, kDefaultPlayArea},
      {R"({"playArea": [3, 4, 5]})", kDefaultPlayArea, kDefaultPlayArea},
      {R"({"playArea": [3, "4"]})", kDefaultPlayArea, kDefaultPlayArea},
      {R"({"playArea": {"x": 3, "z": 4}})", kDefaultPlayArea, kDefaultPlayArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    World w;
    std::string error;
    ASSERT_TRUE(readScene(c.scene, w, error)) << error;
    EXPECT_EQ(w.playArea[0], c.x);
    EXPECT_EQ(w.playArea[1], c.z);
  }
}
