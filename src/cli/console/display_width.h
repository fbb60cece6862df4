#pragma once

#include <QString>

// How many columns a terminal gives a text: a combining mark none, a wide
// character (CJK, Hangul, full-width forms, most emoji) two, every other
// character one. Texts given here are terminal texts (terminal_text.h), so
// they hold no control characters.
int displayWidth(const QString &text);

// The text padded with spaces to width columns (unchanged when wider).
QString padToWidth(const QString &text, int width);

// The text cut to at most width columns.
QString cutToWidth(const QString &text, int width);

// The text in at most width columns: when longer, its start and its end with
// "..." between them, so that a long device name keeps both what it is and
// which one it is ("/dev/serial/by-id/usb-F...A50285BI-if00-port0").
QString elideToWidth(const QString &text, int width);
