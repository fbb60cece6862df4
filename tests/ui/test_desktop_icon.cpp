// The desktop icon drawn from the logo: square, transparent outside the
// rounded frame, the logo's black and white inside; the SVG holds the same
// shapes as a well-formed drawing.

#include "ui/desktop_icon.h"
#include "ui/logo.h"

#include <QTest>
#include <QXmlStreamReader>

class TestDesktopIcon : public QObject
{
    Q_OBJECT

private slots:
    void picture_data()
    {
        // Points on the logo's 100 by 105 grid, and what the icon shows there.
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("outside the rounded corner") << QPointF(2.5, 2.5) << QColor(Qt::transparent);
        QTest::newRow("the frame") << QPointF(4, 50) << QColor(Qt::black);
        QTest::newRow("the face inside the frame") << QPointF(10, 10) << QColor(Qt::white);
        QTest::newRow("the chip") << QPointF(28, 64) << QColor(Qt::black);
        QTest::newRow("the T cut out of the chip") << QPointF(50, 45) << QColor(Qt::white);
        QTest::newRow("a pin") << QPointF(20, 21) << QColor(Qt::black);
    }

    void picture()
    {
        QFETCH(QPointF, point);
        QFETCH(QColor, colour);
        const int size = 210;
        const QImage icon = drawDesktopIcon(size);
        QCOMPARE(icon.size(), QSize(size, size));
        // The logo is centred across: 2.5 units on either side.
        const QPoint pixel((point.x() + 2.5) * size / 105, point.y() * size / 105);
        QCOMPARE(icon.pixelColor(pixel).rgba(), colour.rgba());
    }

    void svg()
    {
        QXmlStreamReader xml(desktopIconSvg());
        int rects = 0;
        QString viewBox;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("svg"))
                viewBox = xml.attributes().value(QLatin1String("viewBox")).toString();
            else if (xml.name() == QLatin1String("rect"))
                ++rects;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(viewBox, QStringLiteral("0 0 105 105"));
        QCOMPARE(rects, logoShapes().size());
    }
};

QTEST_GUILESS_MAIN(TestDesktopIcon)
#include "test_desktop_icon.moc"
