/*
 * Passes on the embedded ROM's bytes and size, and gathers its counters from four fixed RAM
 * addresses: three longs and one byte.
 */
#include "machine/builtin_rom.h"

#include "machine/memory.h"
#include "rom_programs.h"

namespace korvo {

const uint8_t* builtinRom() { return programs::rom_korvo_default; }
size_t builtinRomSize() { return programs::rom_korvo_default_size; }

BuiltinRomReport readBuiltinRomReport() {
    return {ramLong(kRomVblCount), ramLong(kRomHblCount), ramLong(kRomLoopCount), ramByte(kRomFault)};
}

} // namespace korvo
