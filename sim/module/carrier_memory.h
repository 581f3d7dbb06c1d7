#pragma once
// The carrier's sample memory, shared by its four slots. Each slot holds at most
// one allocation; allocations are placed first fit and keep their place.

#include <cstdint>
#include <map>
#include <vector>

namespace tk6v::sim {

class CarrierMemory {
public:
    // size in bytes, as the carrier reports it; negative sizes count as 0.
    explicit CarrierMemory(std::int32_t bytes);

    std::int32_t size() const { return size_; }
    std::int32_t largestFree() const;

    // Places `bytes` for owner, releasing the owner's previous allocation first;
    // returns the byte address, or -1 when no free run is long enough (the
    // previous allocation is then kept).
    std::int32_t allocate(int owner, std::int32_t bytes);
    void release(int owner);
    std::int32_t allocatedTo(int owner) const; // bytes, 0 when none
    std::int32_t addressOf(int owner) const;   // -1 when none

private:
    struct Block {
        std::int32_t address;
        std::int32_t bytes;
    };
    static constexpr int kNobody = -1;
    // The gaps between the allocations of everybody but `ignoring`, by address.
    std::vector<Block> freeRuns(int ignoring) const;

    std::int32_t size_;
    std::map<int, Block> blocks_;
};

} // namespace tk6v::sim
