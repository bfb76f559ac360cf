#!/usr/bin/env bash
# Usage: link_image.sh NAME SUBSYSTEM(bsdrv|app) LINKER_SCRIPT RESOURCE_TOOL HII_PACKAGES(or -) -- ARCHIVES...
# Links NAME.elf, refuses code that the firmware cannot run, and writes NAME.efi.
set -euo pipefail
name=$1 subsystem=$2 script=$3 resource_tool=$4 packages=$5
shift 6

ld -pie --no-dynamic-linker -z text -z norelro -z noexecstack --no-warn-rwx-segments --gc-sections --hash-style=gnu \
  -u KovaImageStart -T "$script" -o "$name.elf" --start-group "$@" --end-group

# The firmware gives no thread pointer, interrupts may write below the stack pointer, there is no kernel to call, and
# nothing has enabled AVX state: any of these in the image would crash it on some machine.
objdump -d --no-show-raw-insn "$name.elf" |
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $2 } /%fs:|-0x[0-9a-f]+\(%rsp\)|\tsyscall|%ymm/ { print fn, $0 }' > "$name.guard"
if [ -s "$name.guard" ]; then
  echo "error: $name.elf uses the thread pointer, the red zone, system calls or AVX registers:" >&2
  head -20 "$name.guard" >&2
  exit 1
fi

resource=()
if [ "$packages" != - ] && [ -s "$packages" ]; then
  address=$(/usr/bin/python3 "$resource_tool" "$name.elf" "$packages" "$name.rsrc")
  resource=(--add-section ".rsrc=$name.rsrc" --set-section-flags .rsrc=alloc,load,readonly,data
            --change-section-address ".rsrc=$address")
fi
objcopy -S -j .text -j .rodata -j .rela.dyn -j .data -j .reloc "${resource[@]}" \
  --target "efi-$subsystem-x86_64" "$name.elf" "$name.efi"
