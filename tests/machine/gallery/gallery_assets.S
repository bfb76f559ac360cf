// The product's Latin font, built into the gallery (the build passes the folder of generated files to the
// assembler's search path), so that it draws with the bytes that the host's picture test draws with.
  .section .rodata.kova_gallery_assets, "a"
  .balign 16
  .globl kova_gallery_font, kova_gallery_font_end
  .hidden kova_gallery_font, kova_gallery_font_end
kova_gallery_font:
  .incbin "fonts/latin.ttf"
kova_gallery_font_end:
  .section .note.GNU-stack, "", @progbits
