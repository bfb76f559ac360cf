/* The firmware image as an ELF static PIE whose sections objcopy turns into a PE file. Linked at 0, so that every
   address is also the RVA; .bss is folded into .data, because the PE file keeps only the sections named here. */
ENTRY(KovaImageStart)
SECTIONS {
  . = 0;
  __image_base = .;
  . = 0x1000;
  .text : { *(.text .text.*) *(.plt .plt.*) }
  . = ALIGN(4096);
  .rodata : { *(.rodata .rodata.*) }
  . = ALIGN(4096);
  .rela.dyn : { __rela_start = .; *(.rela.*) __rela_end = .; }
  . = ALIGN(4096);
  .data : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
    *(.got .got.*) *(.data .data.*) *(.bss .bss.*) *(COMMON)
  }
  . = ALIGN(4096);
  .reloc : { KEEP(*(.reloc)) }
  . = ALIGN(4096);
  .dynamic : { *(.dynamic) }
  .dynsym : { *(.dynsym) }
  .dynstr : { *(.dynstr) }
  .gnu.hash : { *(.gnu.hash) }
  .tls : { *(.tdata .tdata.* .tbss .tbss.*) }
  ASSERT(SIZEOF(.tls) == 0, "thread_local is not available in the firmware image")
  /DISCARD/ : { *(.eh_frame*) *(.gcc_except_table*) *(.note*) *(.comment) *(.fini_array*) }
}
