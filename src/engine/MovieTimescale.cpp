/*
 * Folds the track scales into a running least common multiple, giving up once it passes INT32_MAX.
 */
#include "engine/MovieTimescale.h"

#include <climits>
#include <numeric>

uint32_t movieTimescale(const std::vector<uint32_t>& trackTimescales)
{
    uint64_t common = 0;
    for (const uint32_t scale : trackTimescales) {
        if (scale == 0)
            continue;
        // The first non-zero scale is taken as it is; 30000 and then 48000 give 240000.
        common = common == 0 ? scale : std::lcm(common, uint64_t{scale});
        if (common > INT32_MAX) {
            for (const uint32_t first : trackTimescales) {
                if (first != 0 && first <= INT32_MAX)
                    return first;
            }
            return 1000;
        }
    }
    return common == 0 ? 1000 : static_cast<uint32_t>(common);
}
