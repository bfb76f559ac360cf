// The image's entry point: applies its own relocations, records the handle and tables, runs the static
// constructors and hands over to the image's ImageEntry. The PE file carries one empty base-relocation block, so that
// loaders place it anywhere; the ELF relocations kept in .rela.dyn do the real work here.

#include <elf.h>

#include "platform/firmware.h"
#include "platform/runtime/image.h"

#pragma GCC visibility push(hidden)
extern "C" {
extern char __image_base[];
extern const Elf64_Rela __rela_start[];
extern const Elf64_Rela __rela_end[];
extern void (*const __init_array_start[])();
extern void (*const __init_array_end[])();
}
#pragma GCC visibility pop

namespace kova {
namespace {

// Nothing may touch a global before this has run: their addresses are not yet right.
bool ApplyRelocations() {
  const auto base = reinterpret_cast<uint64_t>(__image_base);
  for (const Elf64_Rela* r = __rela_start; r != __rela_end; ++r) {
    const auto type = ELF64_R_TYPE(r->r_info);
    if (type == R_X86_64_NONE) continue;
    if (type != R_X86_64_RELATIVE) return false;
    *reinterpret_cast<uint64_t*>(base + r->r_offset) = base + r->r_addend;
  }
  asm volatile("" ::: "memory");
  return true;
}

}  // namespace
}  // namespace kova

extern "C" EFIAPI kova::Status KovaImageStart(kova::efi::Handle image, kova::efi::SystemTable* table) {
  if (!kova::ApplyRelocations()) return kova::Status::kLoadError;
  kova::SetFirmware(image, table);
  for (auto* f = __init_array_start; f != __init_array_end; ++f) (*f)();
  return kova::ImageEntry(image, table);
}

asm(".section .reloc,\"a\"\n"
    ".long 0x1000, 12\n"
    ".short 0, 0\n"
    ".text");
