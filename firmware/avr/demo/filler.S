// Bytes that make the demo application as large as the build asks
// (DEMO_FILLER_BYTES), so that downloads of several sizes can be tried. They
// follow a simple generator, so every page differs and a page written to the
// wrong place shows in the flash's CRC.
#ifndef DEMO_FILLER_BYTES
#define DEMO_FILLER_BYTES 0
#endif

    .section .progmem.demo_filler,"a",@progbits
    .global demo_filler
demo_filler:
    .set seed, 1
    .rept DEMO_FILLER_BYTES
    .set seed, (seed * 75 + 74) % 65537
    .byte seed & 0xff
    .endr
