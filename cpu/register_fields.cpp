// The table of register fields (cpu/register_fields.h).
#include "cpu/register_fields.h"

namespace korvo {

RegisterFields registerFields[65536];

void buildRegisterFields() {
    for (uint32_t op = 0; op < 65536; ++op)
        registerFields[op] = {static_cast<uint8_t>((op & 7) * 4), static_cast<uint8_t>(((op >> 9) & 7) * 4)};
}

} // namespace korvo
