/*
 * Draws the desktop icon from the logo's rounded rectangles, once as a raster image and once as
 * SVG text. Both come from the same logoShapes list inside a 105 by 105 frame, with the logo
 * shifted right so that it sits in the middle.
 */
#include "ui/desktop_icon.h"

#include "ui/logo.h"

#include <QPainter>

namespace {

// The logo is 100 units wide and 105 high; the icon is square, the logo in
// the middle.
constexpr qreal Side = 105;
// (105 - 100) / 2 gives 2.5 units of margin on each side.
constexpr qreal Left = (Side - 100) / 2;

QByteArray number(qreal value)
{
    // Six significant digits write a coordinate such as 2.5 as "2.5" and cut long fractions short.
    return QByteArray::number(value, 'g', 6);
}

} // namespace

QImage drawDesktopIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter works in logo units: at size 256, one unit is 256 / 105, about 2.44 pixels.
    painter.scale(size / Side, size / Side);
    painter.translate(Left, 0);
    painter.setPen(Qt::NoPen);
    for (const LogoShape &shape : logoShapes()) {
        painter.setBrush(shape.black ? Qt::black : Qt::white);
        painter.drawRoundedRect(shape.rect, shape.cornerRadius, shape.cornerRadius);
    }
    return image;
}

QByteArray desktopIconSvg()
{
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 "
        + number(Side) + ' ' + number(Side) + "\">\n";
    svg += "  <g transform=\"translate(" + number(Left) + " 0)\">\n";
    for (const LogoShape &shape : logoShapes()) {
        svg += "    <rect x=\"" + number(shape.rect.x()) + "\" y=\"" + number(shape.rect.y()) + "\" width=\""
            + number(shape.rect.width()) + "\" height=\"" + number(shape.rect.height()) + '"';
        // Square corners get no rx or ry attributes.
        if (shape.cornerRadius > 0)
            svg += " rx=\"" + number(shape.cornerRadius) + "\" ry=\"" + number(shape.cornerRadius) + '"';
        svg += shape.black ? " fill=\"#000000\"/>\n" : " fill=\"#ffffff\"/>\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}
