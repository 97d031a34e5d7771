// The file allocation table: a 12-bit entry per cluster, two entries packed
// into three bytes, low nibbles first.
#pragma once
#include <cstdint>
#include <span>

namespace ferrule {

// An entry's values besides a free cluster's 0 and the next cluster's
// number: 0xFF7 marks a bad cluster, 0xFF8 to 0xFFF end a chain.
constexpr unsigned kBadCluster = 0xFF7;
constexpr unsigned kFirstEndMark = 0xFF8;
constexpr unsigned kEndOfChain = 0xFFF;  // the end mark written

// Entry `cluster` of a FAT.
unsigned fatEntry(std::span<const uint8_t> fat, unsigned cluster);
void setFatEntry(std::span<uint8_t> fat, unsigned cluster, unsigned value);

// Entries 0 and 1, which hold the media byte and an end mark.
void writeFatHead(std::span<uint8_t> fat, uint8_t mediaByte);

// Chains `count` clusters from `first` on, each to the next, the last to
// kEndOfChain.
void chainClusters(std::span<uint8_t> fat, unsigned first, unsigned count);

} // namespace ferrule
