#pragma once
// The characters of the download protocol as this bootloader speaks them.
// Each can be changed at build time (-DBOOT_... ="text") to match a host set
// up with other characters; the defaults are the download program's.

#ifndef BOOT_JUMP_COMMAND
#define BOOT_JUMP_COMMAND "$"     // the application's cue to jump here; answered with the active character
#endif
#ifndef BOOT_ACTIVE
#define BOOT_ACTIVE "^"           // sent on entry: the bootloader runs
#endif
#ifndef BOOT_START_SEQUENCE
#define BOOT_START_SEQUENCE "@&$" // the host asks whether a download may start
#endif
#ifndef BOOT_READY
#define BOOT_READY "?"            // yes: ready to receive
#endif
#ifndef BOOT_VERSION
#define BOOT_VERSION "1.3"        // sent after "V"; 1.3 and later can write EEPROM
#endif
#ifndef BOOT_EEPROM_WRITE
#define BOOT_EEPROM_WRITE '*'     // before a file's first record: it is for the EEPROM
#endif
#define BOOT_FLASH_FOLLOWS '!'    // after the EEPROM announcement: a flash file comes next
#ifndef BOOT_LINE_COMPLETE
#define BOOT_LINE_COMPLETE "~"    // a record was taken
#endif
#ifndef BOOT_PAGE_ERROR
#define BOOT_PAGE_ERROR "%"       // a record aims outside the memory or at this bootloader, or a write failed
#endif
#ifndef BOOT_CHECKSUM_ERROR
#define BOOT_CHECKSUM_ERROR "-"   // a record arrived damaged: send it again
#endif
#ifndef BOOT_FILE_ERRORS
#define BOOT_FILE_ERRORS "#"      // end of the download; something was not written
#endif
#ifndef BOOT_FILE_OK
#define BOOT_FILE_OK "@"          // end of the download; everything was written
#endif

// The longest of the sequences the bootloader listens for.
#define BOOT_LISTEN_MAX 8
