#pragma once
// The shadow region E0000 to FFFFF, which the memory controller serves from read-only DRAM once the legacy BIOS is
// in place: the policy handlers and the board's table placement open it for their writes and close it again.

namespace kova {

// Opens (true) or closes the region for writes, in pairs on the boot processor, with nothing else touching the
// region in between: the processor's shadow switches in SYSCFG, and the fixed-range MTRRs of the region set to
// read and write DRAM while it is open (their values put back when it closes).
void SetShadowRamWritable(bool unlock);

}  // namespace kova
