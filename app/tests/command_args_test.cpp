#include "app/command_args.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace korvi::app {
namespace {

TEST(NearestF32, RoundsToNearestAndOverflowsToInfinityOfTheSameSign) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Half an ulp above FLT_MAX, where rounding to nearest (ties to even) leaves the range.
  const double tie = static_cast<double>(FLT_MAX) + 0x1p103;
  const struct {
    double in;
    float out;
  } cases[] = {
      {0.0, 0.0f},
      {1.0, 1.0f},
      {0.1, 0.1f},
      {-2.5, -2.5f},
      {1e-50, 0.0f},
      {static_cast<double>(FLT_MAX), FLT_MAX},
      {std::nextafter(tie, 0.0), FLT_MAX},
      {-std::nextafter(tie, 0.0), -FLT_MAX},
      {tie, kInf},
      {-tie, -kInf},
      {1e300, kInf},
      {-1e300, -kInf},
      {std::numeric_limits<double>::max(), kInf},
      {std::numeric_limits<double>::infinity(), kInf},
      {-std::numeric_limits<double>::infinity(), -kInf},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_f32(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(nearest_f32(std::numeric_limits<double>::quiet_NaN())));
}

TEST(JsonTypeError, NamesTheValueFoundAndTheTypeExpected) {
  const struct {
    webshell::Json found;
    const char* text;
  } cases[] = {
      {webshell::Json::binary({1, 2}), "invalid type: byte array, expected u64"},
      {webshell::Json(std::string("caf\xc3\xa9 \xff")), "invalid type: string \"caf\xc3\xa9 \xef\xbf\xbd\", expected u64"},
      {webshell::Json(-0.0), "invalid type: floating point `-0.0`, expected u64"},
      {webshell::Json(1e-7), "invalid type: floating point `1e-07`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_type_error(c.found, "u64"), c.text);
}

}  // namespace
}  // namespace korvi::app
