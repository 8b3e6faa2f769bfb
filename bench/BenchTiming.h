// Timing helpers shared by Vaultry's benchmark drivers.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace vaultry::bench {

using Clock = std::chrono::steady_clock;

// A duration in milliseconds.
inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The median of the values (the mean of the middle two for an even count).
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace vaultry::bench
