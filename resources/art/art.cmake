# The front end's pictures, rendered to PNG at build time: our own drawings (the SVG files here) and icons of the
# Lucide line family (npm lucide-static, ISC licence), fetched once into the shared cache. The ids are those of
# gui/theme/images.h; the colours are the theme's (gui/theme/colours.h).
#
# Sets KOVA_ART_IMAGES (ID=PNG pairs for the toolkit's image package) and KOVA_ART_FILES (the PNG files).

set(KOVA_LUCIDE_VERSION 1.94.0)
set(KOVA_LUCIDE_SHA256 87657154b89374c1d11842cfe2e86f128d5a0991ef28324e6442d8b1ec8fe124)
set(art_src ${CMAKE_SOURCE_DIR}/resources/art)
set(art_out ${CMAKE_BINARY_DIR}/generated/art)
set(KOVA_LUCIDE_DIR ${KOVA_CACHE}/lucide-${KOVA_LUCIDE_VERSION})
file(MAKE_DIRECTORY ${art_out})

execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/deps/require.sh librsvg2-bin COMMAND_ERROR_IS_FATAL ANY)
find_program(KOVA_RSVG_CONVERT rsvg-convert REQUIRED)
file(LOCK ${KOVA_LUCIDE_DIR}.lock GUARD FILE TIMEOUT 600)
execute_process(COMMAND ${art_src}/fetch_icons.sh ${KOVA_LUCIDE_DIR} ${KOVA_LUCIDE_VERSION} ${KOVA_LUCIDE_SHA256}
                COMMAND_ERROR_IS_FATAL ANY)
file(LOCK ${KOVA_LUCIDE_DIR}.lock RELEASE)

set(KOVA_ART_IMAGES)
set(KOVA_ART_FILES)

# ID NAME: one of our drawings at its own size.
function(kova_art_drawing id name)
  set(png ${art_out}/${name}.png)
  add_custom_command(OUTPUT ${png} COMMAND ${KOVA_RSVG_CONVERT} ${art_src}/${name}.svg -o ${png}
                     DEPENDS ${art_src}/${name}.svg VERBATIM)
  set(KOVA_ART_IMAGES ${KOVA_ART_IMAGES} ${id}=${png} PARENT_SCOPE)
  set(KOVA_ART_FILES ${KOVA_ART_FILES} ${png} PARENT_SCOPE)
endfunction()

# COLOUR CSS HEX: the style sheet that gives an icon's strokes the colour (#RRGGBB), and the colour's hex digits.
function(kova_art_colour_css colour css_var hex_var)
  string(SUBSTRING ${colour} 1 6 hex)
  set(css ${art_out}/colour_${hex}.css)
  if(NOT EXISTS ${css})
    file(WRITE ${css} "svg { color: ${colour}; }\n")
  endif()
  set(${css_var} ${css} PARENT_SCOPE)
  set(${hex_var} ${hex} PARENT_SCOPE)
endfunction()

# ID ICON SIZE COLOUR: a Lucide icon, square, its strokes in the colour (#RRGGBB).
function(kova_art_icon id icon size colour)
  kova_art_colour_css(${colour} css hex)
  set(png ${art_out}/${icon}_${size}_${hex}.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${KOVA_RSVG_CONVERT} -s ${css} -w ${size} -h ${size} ${KOVA_LUCIDE_DIR}/icons/${icon}.svg
                             -o ${png}
                     DEPENDS ${KOVA_LUCIDE_DIR}/icons/${icon}.svg ${css} VERBATIM)
  set(KOVA_ART_IMAGES ${KOVA_ART_IMAGES} ${id}=${png} PARENT_SCOPE)
  set(KOVA_ART_FILES ${KOVA_ART_FILES} ${png} PARENT_SCOPE)
endfunction()

# ID ICON SIZE WIDTH HEIGHT LEFT TOP COLOUR: the same on a clear page of WIDTH x HEIGHT, at LEFT, TOP: for an icon
# that stands above a caption in its box, or alone in the middle of a button.
function(kova_art_icon_placed id icon size width height left top colour)
  kova_art_colour_css(${colour} css hex)
  set(png ${art_out}/${icon}_${size}_${width}x${height}_${hex}.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${KOVA_RSVG_CONVERT} -s ${css} -w ${size} -h ${size} --page-width ${width}
                             --page-height ${height} --left ${left} --top ${top} ${KOVA_LUCIDE_DIR}/icons/${icon}.svg
                             -o ${png}
                     DEPENDS ${KOVA_LUCIDE_DIR}/icons/${icon}.svg ${css} VERBATIM)
  set(KOVA_ART_IMAGES ${KOVA_ART_IMAGES} ${id}=${png} PARENT_SCOPE)
  set(KOVA_ART_FILES ${KOVA_ART_FILES} ${png} PARENT_SCOPE)
endfunction()

# ID NAME TEMPLATE WIDTH HEIGHT KEY=VALUE...: a drawing made from TEMPLATE.svg.in with each @KEY@ replaced, rendered
# at the size given.
function(kova_art_variant id name template width height)
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} key)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${pair}" ${from} -1 value)
    set(${key} "${value}")
  endforeach()
  set(svg ${art_out}/${name}.svg)
  configure_file(${art_src}/${template}.svg.in ${svg} @ONLY)
  set(png ${art_out}/${name}.png)
  add_custom_command(OUTPUT ${png} COMMAND ${KOVA_RSVG_CONVERT} -w ${width} -h ${height} ${svg} -o ${png}
                     DEPENDS ${svg} VERBATIM)
  set(KOVA_ART_IMAGES ${KOVA_ART_IMAGES} ${id}=${png} PARENT_SCOPE)
  set(KOVA_ART_FILES ${KOVA_ART_FILES} ${png} PARENT_SCOPE)
endfunction()

# ID NAME WIDTH HEIGHT: one of our drawings rendered at another size.
function(kova_art_sized id name width height)
  set(png ${art_out}/${name}_${width}x${height}.png)
  add_custom_command(OUTPUT ${png} COMMAND ${KOVA_RSVG_CONVERT} -w ${width} -h ${height} ${art_src}/${name}.svg
                             -o ${png}
                     DEPENDS ${art_src}/${name}.svg VERBATIM)
  set(KOVA_ART_IMAGES ${KOVA_ART_IMAGES} ${id}=${png} PARENT_SCOPE)
  set(KOVA_ART_FILES ${KOVA_ART_FILES} ${png} PARENT_SCOPE)
endfunction()

set(accent "#F2B700")
set(label "#9FA0A0")
set(value "#FFFFFF")
set(band "#2B2C2D")

kova_art_drawing(16384 background)
kova_art_drawing(1 overlay)
kova_art_drawing(4 wordmark)
kova_art_drawing(5 title)
kova_art_drawing(16385 toolbar)
kova_art_drawing(16386 separator)
kova_art_drawing(16389 rule)
kova_art_drawing(16418 form_header)
kova_art_drawing(16398 switch_on)
kova_art_drawing(16399 switch_off)
kova_art_drawing(16400 switch_on_focused)
kova_art_drawing(16401 switch_off_focused)
kova_art_drawing(16402 switch_on_disabled)
kova_art_drawing(16403 switch_off_disabled)
# The fan page.
kova_art_drawing(256 fan_drive_dc)
kova_art_drawing(257 fan_drive_pwm)
kova_art_drawing(258 fan_drive_dc_focused)
kova_art_drawing(259 fan_drive_pwm_focused)
kova_art_drawing(260 fan_drive_dc_disabled)
kova_art_drawing(261 fan_drive_pwm_disabled)
kova_art_drawing(273 fan_off_box)
kova_art_drawing(274 fan_off_box_focused)
kova_art_drawing(275 fan_off_box_ticked)
kova_art_drawing(276 fan_off_box_ticked_focused)
kova_art_drawing(768 fan_divider)
kova_art_drawing(1027 fan_point)
kova_art_drawing(1028 fan_point_active)
kova_art_drawing(1029 fan_point_disabled)
kova_art_drawing(1031 fan_chart_grid)
kova_art_drawing(1032 fan_chart_grid_dimmed)
kova_art_drawing(1033 fan_slider_track)
kova_art_drawing(1034 turning_fan)
kova_art_drawing(16420 fan_preset_focused)
kova_art_drawing(16421 fan_preset_over)
kova_art_drawing(16422 fan_preset)

kova_art_icon(6 info 26 ${accent})
kova_art_icon(2573 message-circle-question-mark 81 ${band})
kova_art_icon(16387 activity 18 ${accent})
kova_art_icon(16388 chevron-right 16 ${label})
kova_art_icon(16390 languages 16 ${value})
kova_art_icon(16391 star 16 ${value})
kova_art_icon(16392 fan 16 ${value})
kova_art_icon(16393 keyboard 16 ${value})
kova_art_icon(16394 history 16 ${value})
kova_art_icon(16395 gauge 16 ${value})
kova_art_icon(16396 search 16 ${value})
kova_art_icon(16397 clock 18 ${accent})
kova_art_icon_placed(16404 settings 48 58 58 5 10 ${accent})
kova_art_icon_placed(16405 rocket 48 58 58 5 10 ${accent})
kova_art_icon_placed(16406 square-terminal 48 58 58 5 10 ${accent})
kova_art_icon_placed(16407 list-ordered 48 58 58 5 10 ${accent})
kova_art_icon_placed(16408 list 48 58 58 5 10 ${accent})
kova_art_icon_placed(16409 arrow-left 32 48 48 8 8 ${value})
kova_art_icon(16410 circle-help 24 ${label})
kova_art_icon(16411 save 24 ${label})
kova_art_icon(16412 hard-drive 24 ${label})
kova_art_icon(16413 disc 24 ${label})
kova_art_icon(16414 credit-card 24 ${label})
kova_art_icon(16415 usb 24 ${label})
kova_art_icon(16416 network 24 ${label})
kova_art_icon(16417 binary 24 ${label})
# The updater.
kova_art_icon(2051 chevron-right 17 ${accent})
kova_art_icon(2564 globe 48 ${accent})
kova_art_icon(2577 hard-drive-download 48 ${accent})
kova_art_icon(2582 usb 18 ${accent})
kova_art_icon(2600 network 40 ${accent})
kova_art_icon(2601 router 40 ${accent})
kova_art_icon(2602 ethernet-port 40 ${accent})
kova_art_icon(2603 download 40 ${accent})
kova_art_icon(16419 chevron-left 16 ${accent})

# The Ov Mode dashboard.
kova_art_drawing(1837 fan_stopped)
kova_art_drawing(1838 graph_fill)
kova_art_drawing(16430 temperature_grid)
kova_art_drawing(16431 curve_preview_grid)
kova_art_icon(16432 chevron-left 16 ${value})
kova_art_icon(16433 chevron-right 16 ${value})
kova_art_icon(16435 chevrons-up 18 ${value})
kova_art_icon(16436 chevrons-down 18 ${value})
# The presets (Power Saving, Normal, KOVA Optimal, Customized): their dial large (1796-1799) and small (1800-1803).
set(preset_colours "#6CE55A" "#FFFFFF" "#FF0037" "#1CECFE")
set(preset_needles -60 0 75 30)
set(preset_arcs "M 13 58 A 33 33 0 0 1 16.4 33.5" "M 13 58 A 33 33 0 0 1 45.0 17.0" "M 13 58 A 33 33 0 0 1 76.9 41.5"
                "M 13 58 A 33 33 0 0 1 61.5 21.4")
set(preset_marks
    [=[<path d="M 38 75 C 38 64 46 62 53 62 C 53 70 47 75 38 75 Z" fill="#6CE55A"/>]=]
    [=[<rect x="38" y="67" width="14" height="3" rx="1.5" fill="#FFFFFF"/>]=]
    [=[<path d="M 48 60 L 40 71 H 45 L 42 79 L 51 67 H 46 Z" fill="#FF0037"/>]=]
    [=[<g fill="#1CECFE"><rect x="37" y="64" width="4" height="12" rx="1"/><rect x="43" y="68" width="4" height="8" rx="1"/><rect x="49" y="62" width="4" height="14" rx="1"/></g>]=])
foreach(preset RANGE 3)
  list(GET preset_colours ${preset} colour)
  list(GET preset_needles ${preset} needle)
  list(GET preset_arcs ${preset} arc)
  list(GET preset_marks ${preset} mark)
  math(EXPR large "1796 + ${preset}")
  math(EXPR small "1800 + ${preset}")
  kova_art_variant(${large} preset_${preset}_large preset 90 80 COLOUR=${colour} NEEDLE=${needle} ARC=${arc}
                   MARK=${mark})
  kova_art_variant(${small} preset_${preset}_small preset 50 44 COLOUR=${colour} NEEDLE=${needle} ARC=${arc}
                   MARK=${mark})
endforeach()
# The two decorations, 28 frames each: a spark along the traces (2385-2412), a turning rotor (2415-2442).
foreach(frame RANGE 27)
  math(EXPR x "5 + ${frame} * 360 / 27")
  if(x LESS 120)
    set(y 60)
  elseif(x LESS 140)
    math(EXPR y "180 - ${x}")
  elseif(x LESS 250)
    set(y 40)
  elseif(x LESS 262)
    math(EXPR y "${x} - 210")
  else()
    set(y 52)
  endif()
  math(EXPR angle "${frame} * 360 / 28")
  math(EXPR a_id "2385 + ${frame}")
  math(EXPR b_id "2415 + ${frame}")
  kova_art_variant(${a_id} decoration_a_${frame} decoration_a 370 80 X=${x} Y=${y})
  kova_art_variant(${b_id} decoration_b_${frame} decoration_b 370 80 ANGLE=${angle})
endforeach()
# The tree map's collapse-all (522-524) and expand-all (525-527) button: normal, pointer over, focused.
set(toggle_fills "#1C1D1F" "#333436" "#F2B700")
set(toggle_strokes "#4A4C4E" "#9FA0A0" "#F2B700")
set(toggle_signs "#9FA0A0" "#FFFFFF" "#1A1B1C")
foreach(look RANGE 2)
  list(GET toggle_fills ${look} fill)
  list(GET toggle_strokes ${look} stroke)
  list(GET toggle_signs ${look} sign)
  math(EXPR collapse_id "522 + ${look}")
  math(EXPR expand_id "525 + ${look}")
  kova_art_variant(${collapse_id} tree_collapse_${look} tree_toggle 24 24 FILL=${fill} STROKE=${stroke} SIGN=${sign}
                   BAR=)
  kova_art_variant(${expand_id} tree_expand_${look} tree_toggle 24 24 FILL=${fill} STROKE=${stroke} SIGN=${sign}
                   [=[BAR=<line x1="13" y1="8.5" x2="13" y2="17.5"/>]=])
endforeach()
