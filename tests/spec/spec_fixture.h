// Small helpers shared by the layer-spec tests: parse a document that must be accepted, and wrap
// members into a one-surface document.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "spec/spec.h"

using namespace tzo::vitrd;

inline Spec parsed(const std::string& text) {
  Spec s;
  std::string err;
  EXPECT_TRUE(parseSpec(text, s, err)) << text << ": " << err;
  return s;
}

// The one surface of a document whose only surface is "s", 100 x 50 px unless told, plus `members`.
inline SurfSpec oneSurface(const std::string& members, int texW = 100, int texH = 50) {
  std::string doc = R"({"surfaces": [{"name": "s", "texW": )" + std::to_string(texW) + R"(, "texH": )" +
                    std::to_string(texH);
  if (!members.empty()) doc += ", " + members;
  doc += "}]}";
  Spec s = parsed(doc);
  EXPECT_EQ(s.surfaces.size(), 1u) << doc;
  return s.surfaces.empty() ? SurfSpec{} : s.surfaces[0];
}

// A value read from a record, as a double, with the value it should have.
template <class Record>
struct FieldCase {
  std::string json;
  std::function<double(const Record&)> field;
  double want;
};

// Equal for every finite value within float rounding; NaN only equals NaN.
inline ::testing::AssertionResult sameValue(double got, double want) {
  if (std::isnan(want) ? std::isnan(got) : std::fabs(got - want) <= 1e-6 * std::fmax(1, std::fabs(want)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}
