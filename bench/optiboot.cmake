# optiboot, the bootloader an Arduino Uno ships with, as the peer the
# benchmark compares our download with: built from the source Debian's
# arduino-core-avr installs, into the build folder only, the way its own
# Makefile builds its "atmega328" target (16 MHz, 115200 baud, a 512-byte boot
# section at 0x7e00, its version word at 0x7ffe), but with the LED's start
# flashes off, so that its start costs no time the chip would not spend on a
# board whose sketch was the only thing waiting.
#
# Sets TARNWICK_OPTIBOOT_HEX to the HEX file, empty when the source or the AVR
# toolchain is missing.

set(TARNWICK_OPTIBOOT_SOURCE_DIR /usr/share/arduino/hardware/arduino/avr/bootloaders/optiboot
  CACHE PATH "Folder of optiboot.c (Debian: arduino-core-avr), for the benchmark's comparison")
set(TARNWICK_OPTIBOOT_HEX "")

if(NOT AVR_GCC OR NOT AVR_OBJCOPY)
  message(STATUS "avr-gcc not found: optiboot is not built, the benchmark's comparison with it is skipped")
  return()
endif()
if(NOT EXISTS ${TARNWICK_OPTIBOOT_SOURCE_DIR}/optiboot.c)
  message(STATUS "optiboot.c not found in ${TARNWICK_OPTIBOOT_SOURCE_DIR} (Debian: arduino-core-avr): "
                 "the benchmark's comparison with optiboot is skipped")
  return()
endif()

set(optiboot_out ${CMAKE_CURRENT_BINARY_DIR}/optiboot)
set(optiboot_elf ${optiboot_out}/optiboot_atmega328.elf)
set(TARNWICK_OPTIBOOT_HEX ${optiboot_out}/optiboot_atmega328.hex)
file(MAKE_DIRECTORY ${optiboot_out})
# The Makefile's OPTIMIZE, CFLAGS and LDFLAGS for that target; the source's
# own default for LED_START_FLASHES is 0. With the flashes off it declares
# flash_led and never defines it: that warning is the source's, not ours.
add_custom_command(
  OUTPUT ${optiboot_elf} ${TARNWICK_OPTIBOOT_HEX}
  COMMAND ${AVR_GCC} -g -Wall -Wno-unused-function -Os -fno-inline-small-functions -fno-split-wide-types -mshort-calls
          -mmcu=atmega328p -DF_CPU=16000000L -DBAUD_RATE=115200
          -Wl,--section-start=.text=0x7e00 -Wl,--section-start=.version=0x7ffe
          -Wl,--relax -Wl,--gc-sections -nostartfiles -nostdlib
          -o ${optiboot_elf} ${TARNWICK_OPTIBOOT_SOURCE_DIR}/optiboot.c
  COMMAND ${AVR_OBJCOPY} -j .text -j .data -j .version --set-section-flags .version=alloc,load
          -O ihex ${optiboot_elf} ${TARNWICK_OPTIBOOT_HEX}
  DEPENDS ${TARNWICK_OPTIBOOT_SOURCE_DIR}/optiboot.c ${TARNWICK_OPTIBOOT_SOURCE_DIR}/boot.h
          ${TARNWICK_OPTIBOOT_SOURCE_DIR}/pin_defs.h ${TARNWICK_OPTIBOOT_SOURCE_DIR}/stk500.h
  WORKING_DIRECTORY ${optiboot_out}
  COMMENT "avr-gcc: optiboot for the ATmega328P (the benchmark's peer)"
  VERBATIM)
add_custom_target(tarnwick_optiboot ALL DEPENDS ${TARNWICK_OPTIBOOT_HEX})
