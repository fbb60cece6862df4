#pragma once
// The question a host may ask outside a record (after the ready answer,
// between records, shortly after the end answer, and while the bootloader
// waits for a start sequence): the CRC-32 of a range of the flash or the
// EEPROM, so that it can skip pages that already hold a file's bytes and
// check a download afterwards.
//
//   "=" MEMORY START "," LENGTH "\r"   MEMORY "F" or "E", START and LENGTH
//                                      in 1 to 8 hex digits
//   "=" CRC "\r\n"                     the CRC in 8 upper-case hex digits,
//   "=?\r\n"                           or the question was not understood

// Reads the rest of a question whose "=" has just arrived and answers it.
// The flash pages the download handed over are written and read back first,
// so that the CRC covers what the chip holds; a page error found meanwhile
// stays owed to the next record's answer.
void question_answer(void);
