// The runtime's settings store: what a value of each kind reads as when asked for another, and what
// the store refuses.
#include <gtest/gtest.h>
#include <openvr.h>

#include <cmath>
#include <limits>

#include "settings_store.h"

using namespace vrsim;

namespace {

// Fills the fields from one number, so a test can tell what the store derives from what it was
// given. Only SettingInt32 casts to int32_t, because casting a double such as 1e10 to it is
// undefined. A float case therefore starts with integer 0, and an expected -2 or clamped limit has
// to come from the store.
SettingValue valueOf(uint8_t kind, double number, const char* text = "") {
  SettingValue v;
  v.kind = kind;
  // NaN compares unequal to 0, so a NaN value starts with boolean true, which its case below
  // expects.
  v.boolean = number != 0;
  v.integer = static_cast<int32_t>(kind == SettingInt32 ? number : 0);
  v.real = static_cast<float>(number);
  v.text = text;
  return v;
}

}  // namespace

TEST(VrsimSettingsStore, AValueReadsAsTheKindAskedForOrIsRefused) {
  struct Case {
    const char* what;
    SettingValue stored;
    uint8_t asked;
    uint32_t error;
    bool boolean;
    int32_t integer;
    float real;
  };
  const float huge = 1e10f, nan = std::numeric_limits<float>::quiet_NaN();
  const int32_t top = std::numeric_limits<int32_t>::max(), bottom = std::numeric_limits<int32_t>::min();
  const Case cases[] = {
      {"a float as an int is cut toward zero", valueOf(SettingFloat, -2.75), SettingInt32, 0, true, -2, -2.75f},
      {"a float beyond int32 is clamped", valueOf(SettingFloat, huge), SettingInt32, 0, true, top, huge},
      {"a float below int32 is clamped", valueOf(SettingFloat, -huge), SettingInt32, 0, true, bottom, -huge},
      {"NaN as an int is 0", valueOf(SettingFloat, nan), SettingInt32, 0, true, 0, nan},
      {"an int as a bool", valueOf(SettingInt32, 0), SettingBool, 0, false, 0, 0},
      {"a bool as a float", valueOf(SettingBool, 1), SettingFloat, 0, true, 1, 1},
      {"a string as a number", valueOf(SettingString, 0, "3"), SettingFloat, vr::VRSettingsError_ReadFailed, false, 0, 0},
      {"a number as a string", valueOf(SettingInt32, 3), SettingString, vr::VRSettingsError_ReadFailed, false, 0, 0},
      {"an unknown kind asked for", valueOf(SettingInt32, 3), 9, vr::VRSettingsError_ReadFailed, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsStore s;
    ASSERT_EQ(writeSetting(s, "tzo", "value", c.stored), 0u);
    SettingValue out;
    EXPECT_EQ(readSetting(s, "tzo", "value", c.asked, out), c.error);
    // A refused read must give false, 0 and 0 even where the stored int was 3, so a caller that
    // ignores the error gets no number.
    EXPECT_EQ(out.boolean, c.boolean);
    EXPECT_EQ(out.integer, c.integer);
    // NaN is unequal to itself, so EXPECT_EQ would fail on the right result.
    if (std::isnan(c.real))
      EXPECT_TRUE(std::isnan(out.real));
    else
      EXPECT_EQ(out.real, c.real);
    EXPECT_TRUE(out.text.empty());
  }
}

TEST(VrsimSettingsStore, WritesAreBoundedAndNamed) {
  SettingsStore s;
  SettingValue one = valueOf(SettingInt32, 1);
  EXPECT_EQ(writeSetting(s, "", "key", one), uint32_t(vr::VRSettingsError_WriteFailed));
  EXPECT_EQ(writeSetting(s, "tzo", "", one), uint32_t(vr::VRSettingsError_WriteFailed));
  EXPECT_EQ(writeSetting(s, "tzo", "key", valueOf(7, 1)), uint32_t(vr::VRSettingsError_WriteFailed));
  // Keys run on from k0 while sections repeat from tzo0 to tzo6, so each pair is new and the limit
  // is shown to count settings across sections.
  for (size_t i = 0; i < kMaxSetSettings; i++)
    ASSERT_EQ(writeSetting(s, std::string("tzo").append(std::to_string(i % 7)), std::string("k").append(std::to_string(i)), one), 0u) << i;
  EXPECT_EQ(writeSetting(s, "tzo", "one too many", one), uint32_t(vr::VRSettingsError_WriteFailed));
  // A full store still takes a new value for a key it holds, and room again once one is removed.
  EXPECT_EQ(writeSetting(s, "tzo0", "k0", valueOf(SettingString, 0, "replaced")), 0u);
  EXPECT_EQ(removeSetting(s, "tzo0", "k0"), 0u);
  EXPECT_EQ(writeSetting(s, "tzo", "now it fits", one), 0u);
  // A value keeps only what its kind holds: a string set over a number reads as nothing else.
  SettingValue out;
  // The store is full again, so this has to replace the entry. The value carries boolean true and
  // real 5 beside its text, and the read below must not turn them into a number.
  ASSERT_EQ(writeSetting(s, "tzo", "now it fits", valueOf(SettingString, 5, "text")), 0u);
  EXPECT_EQ(readSetting(s, "tzo", "now it fits", SettingInt32, out), uint32_t(vr::VRSettingsError_ReadFailed));
}
