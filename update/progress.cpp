#include "update/progress.h"

#include <cmath>

namespace korvi::update {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  // The quotient first, then the scaling: 29 of 200 must come out as 14, not 15.
  const double product = static_cast<double>(received) / static_cast<double>(total) * 100.0;
  const double rounded = std::round(product);
  return rounded > 100.0 ? 100 : static_cast<std::int32_t>(rounded);
}

std::string progress_payload(std::uint64_t received, std::uint64_t total, std::int32_t percent) {
  return "{\"received\":" + std::to_string(received) + ",\"total\":" + std::to_string(total) +
         ",\"percent\":" + std::to_string(percent) + "}";
}

}  // namespace korvi::update
