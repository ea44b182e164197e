// The figures of the update progress event.
#pragma once

#include <cstdint>
#include <string>

namespace korvi::update {

// -1 when nothing was declared (total 0); otherwise received/total*100 in double precision,
// rounded half away from zero and capped at 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// The event payload as compact JSON: {"received":N,"total":N,"percent":N}, in that order.
std::string progress_payload(std::uint64_t received, std::uint64_t total, std::int32_t percent);

}  // namespace korvi::update
