/*
 * Stores one block per owner and works out the free space from those blocks whenever it is needed,
 * so there is no separate free list to keep in step.
 */
#include "sim/module/carrier_memory.h"

#include <algorithm>

namespace tk6v::sim {

CarrierMemory::CarrierMemory(std::int32_t bytes) : size_(std::max<std::int32_t>(bytes, 0)) {}

// With size 100 and blocks at 0 to 19 and 50 to 59, the runs are {20, 30} and {60, 40}.
std::vector<CarrierMemory::Block> CarrierMemory::freeRuns(int ignoring) const {
    std::vector<Block> used;
    for (const auto& [owner, block] : blocks_)
        if (owner != ignoring)
            used.push_back(block);
    std::sort(used.begin(), used.end(), [](const Block& a, const Block& b) { return a.address < b.address; });
    std::vector<Block> runs;
    std::int32_t cursor = 0;
    for (const Block& b : used) {
        if (b.address > cursor)
            runs.push_back({cursor, b.address - cursor});
        // Because the blocks are sorted by address, cursor is the end of everything covered so
        // far.
        cursor = std::max(cursor, b.address + b.bytes);
    }
    if (size_ > cursor)
        runs.push_back({cursor, size_ - cursor});
    return runs;
}

std::int32_t CarrierMemory::largestFree() const {
    std::int32_t largest = 0;
    for (const Block& run : freeRuns(kNobody))
        largest = std::max(largest, run.bytes);
    return largest;
}

std::int32_t CarrierMemory::allocate(int owner, std::int32_t bytes) {
    if (bytes <= 0)
        return -1;
    // The owner's own block counts as free here, so the new one may overlap it; the map changes
    // only once a run fits.
    for (const Block& run : freeRuns(owner))
        if (run.bytes >= bytes) {
            blocks_[owner] = {run.address, bytes};
            return run.address;
        }
    return -1;
}

void CarrierMemory::release(int owner) {
    blocks_.erase(owner);
}

std::int32_t CarrierMemory::allocatedTo(int owner) const {
    const auto it = blocks_.find(owner);
    return it == blocks_.end() ? 0 : it->second.bytes;
}

std::int32_t CarrierMemory::addressOf(int owner) const {
    const auto it = blocks_.find(owner);
    return it == blocks_.end() ? -1 : it->second.address;
}

} // namespace tk6v::sim
