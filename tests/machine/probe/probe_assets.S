// The probe's fonts and picture, built into the image (the build passes the folder of generated files to the
// assembler's search path).
  .section .rodata.kova_probe_assets, "a"
  .balign 16
  .globl kova_probe_latin_font, kova_probe_latin_font_end
  .hidden kova_probe_latin_font, kova_probe_latin_font_end
kova_probe_latin_font:
  .incbin "fonts/latin.ttf"
kova_probe_latin_font_end:
  .balign 16
  .globl kova_probe_cjk_font, kova_probe_cjk_font_end
  .hidden kova_probe_cjk_font, kova_probe_cjk_font_end
kova_probe_cjk_font:
  .incbin "fonts/cjk.ttf"
kova_probe_cjk_font_end:
  .balign 16
  .globl kova_probe_badge, kova_probe_badge_end
  .hidden kova_probe_badge, kova_probe_badge_end
kova_probe_badge:
  .incbin "probe/badge.png"
kova_probe_badge_end:
  .section .note.GNU-stack, "", @progbits
