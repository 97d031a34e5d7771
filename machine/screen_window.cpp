#include "machine/screen_window.h"

#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/shifter.h"

namespace korvo {

RasterEventLog rasterEvents;

void appendRasterEvent(const RasterEvent& event) {
    if (rasterEvents.count < kRasterEventCapacity)
        rasterEvents.events[rasterEvents.count++] = event;
}

void clearRasterEvents() { rasterEvents.count = 0; }

// The window's record is clipped to RAM, so the address always lies in it.
void writeScreenByte(uint32_t address, uint32_t data, const DataRegion*, int32_t cycleTime) {
    setRamByte(address, static_cast<uint8_t>(data));
    appendRasterEvent({cycleTime, address, static_cast<uint16_t>(data & 0xFF), RasterEventKind::ScreenByte});
    ++rasterEvents.screenWrites;
}

void writeScreenWord(uint32_t address, uint32_t data, const DataRegion*, int32_t cycleTime) {
    setRamWord(address, static_cast<uint16_t>(data));
    appendRasterEvent({cycleTime, address, static_cast<uint16_t>(data), RasterEventKind::ScreenWord});
    ++rasterEvents.screenWrites;
}

void endScreenFrame() {
    // No renderer consumes the events yet; the next frame starts a new log.
    clearRasterEvents();
    setScreenWindow(videoBase());
}

} // namespace korvo
