#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

// Our logo: a chip with a "T" on it above a serial line's square wave, in two
// colours (black on white).

// One filled shape of the drawing, on a grid of 100 by 105 units; the shapes
// are painted in the order of the list, later ones over earlier ones.
struct LogoShape
{
    QRectF rect;
    qreal cornerRadius = 0;
    bool black = true;
};
QList<LogoShape> logoShapes();

// The logo in two colours, stretched to size: the about window's picture.
QImage drawLogo(QSize size);

// The main window's 32 by 32 two-colour icon: the same drawing.
QIcon tarnwickIcon();
