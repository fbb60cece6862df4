/*
 * Qt's simplified() turns each whitespace run into one space and trims both ends.
 */
#include "platform/one_line.h"

QString oneLine(const QString &text)
{
    return text.simplified();
}
