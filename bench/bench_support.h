// Small helpers shared by the benchmark programs, so that their figures are computed alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mirelo::bench {

// The value below which `share` (0 to 1) of the values lie, by nearest rank; 0.5 is the median.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace mirelo::bench
