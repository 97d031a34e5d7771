// The screen window: the 64 KB of RAM from the video base, whose writes are
// logged with their cycle time as raster events for the frame's renderer,
// together with the writes to the Shifter's registers.
#pragma once
#include <cstdint>

#include "cpu/context.h"

namespace korvo {

// What a logged write wrote to: screen memory or a Shifter register, a
// byte or a word.
enum class RasterEventKind : uint8_t { ScreenByte, ScreenWord, ShifterByte, ShifterWord };

struct RasterEvent {
    int32_t cycleTime; // the write's cycle time within the frame
    uint32_t address;  // 24-bit
    uint16_t value;    // the byte or word written
    RasterEventKind kind;
};

// A frame has 160,256 cycles and a bus write takes at least 4, so a frame
// logs fewer events than this.
constexpr int kRasterEventCapacity = 65536;

struct RasterEventLog {
    RasterEvent events[kRasterEventCapacity];
    int count;
    // Screen-memory writes logged since start-up, across frames.
    uint64_t screenWrites;
};

// The current frame's events, in the order written.
extern RasterEventLog rasterEvents;

// Logs one event (a full log drops it); empties the log.
void appendRasterEvent(const RasterEvent& event);
void clearRasterEvents();

// The callbacks of the window's records at the head of both write lists:
// each stores into RAM itself and logs the write.
void writeScreenByte(uint32_t address, uint32_t data, const DataRegion* region, int32_t cycleTime);
void writeScreenWord(uint32_t address, uint32_t data, const DataRegion* region, int32_t cycleTime);

// Frame end: the finished frame's events are handed over and the window
// follows the video base.
void endScreenFrame();

} // namespace korvo
