// The program's built-in storage blob ("tSSD" format): the pages, the icon and the TLS material
// packed at build time and compiled into the program. Any thread.
#pragma once

#include <span>

namespace rxwi {

// The blob's bytes, valid for the whole run of the program.
std::span<const unsigned char> EmbeddedStorageBytes();

}  // namespace rxwi
