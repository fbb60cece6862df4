/*
 * Describes the logo as an ordered list of rectangles on a 100 by 105 grid, then paints them black
 * or white over a white image stretched to the wanted size and reduces it to one bit per pixel;
 * the icon is that image at 32 by 32.
 */
#include "ui/logo.h"

#include <QPainter>
#include <QPixmap>

QList<LogoShape> logoShapes()
{
    QList<LogoShape> shapes;
    // Frame: a black rounded border around a white face
    shapes.append({QRectF(2, 2, 96, 101), 10, true});
    shapes.append({QRectF(7, 7, 86, 91), 7, false});

    // The chip and its pins
    shapes.append({QRectF(25, 16, 50, 52)});
    // Tops at 19, 29, 39, 49 and 59, so the last pin ends at 64, inside the chip's 16 to 68.
    for (int pin = 0; pin < 5; ++pin) {
        const qreal top = 19 + pin * 10;
        shapes.append({QRectF(15, top, 10, 5)});
        shapes.append({QRectF(75, top, 10, 5)});
    }

    // The "T", cut out of the chip
    shapes.append({QRectF(33, 25, 34, 9), 0, false});
    shapes.append({QRectF(45, 34, 10, 26), 0, false});

    // The serial line: a square wave
    const qreal low = 91, high = 77, thick = 4;
    const qreal xs[] = {14, 26, 36, 46, 56, 66, 86};
    bool up = false;
    for (int i = 0; i + 1 < int(std::size(xs)); ++i) {
        const qreal y = up ? high : low;
        shapes.append({QRectF(xs[i], y, xs[i + 1] - xs[i] + thick, thick)});
        // Five risers for six strokes: none after the last stroke, where i + 2 reaches 7.
        if (i + 2 < int(std::size(xs)))
            shapes.append({QRectF(xs[i + 1], high, thick, low - high + thick)});
        up = !up;
    }
    return shapes;
}

QImage drawLogo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(size.width() / 100.0, size.height() / 105.0);
        painter.setPen(Qt::NoPen);
        for (const LogoShape &shape : logoShapes()) {
            painter.setBrush(shape.black ? Qt::black : Qt::white);
            painter.drawRoundedRect(shape.rect, shape.cornerRadius, shape.cornerRadius);
        }
    }
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

QIcon tarnwickIcon()
{
    return QIcon(QPixmap::fromImage(drawLogo(QSize(32, 32))));
}
