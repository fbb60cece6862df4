#pragma once

#include <QByteArray>
#include <QImage>

// The program's icon for the desktop's menus and launchers (the hicolor icon
// theme): the logo on a square, transparent outside its rounded frame.

// The icon as a size by size picture, smoothed.
QImage drawDesktopIcon(int size);

// The icon as a scalable (SVG) drawing.
QByteArray desktopIconSvg();
