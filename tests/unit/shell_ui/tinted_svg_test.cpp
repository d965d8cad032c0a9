#include "ui/icon/tinted_svg.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlParserStatus>
#include <QSvgRenderer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace {

constexpr QLatin1StringView kIcon(":/icons/lucide/send.svg");

QImage blank(qreal size, qreal scale) {
    QImage image(QSize(qRound(size * scale), qRound(size * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The picture drawn straight from its tinted bytes, as an item without kept drawings would.
QImage drawnAnew(const QColor& colour, qreal size, qreal scale, QPainter::RenderHints hints) {
    QFile file(kIcon);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QSvgRenderer renderer(
        SvgColorMapper{QStringLiteral("currentColor"), colour}.apply(file.readAll()));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image = blank(size, scale);
    QPainter painter(&image);
    painter.setRenderHints(hints);
    painter.scale(scale, scale);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

QImage drawnByItem(TintedSvg& item, qreal size, qreal scale,
                   QPainter::RenderHints hints = QPainter::Antialiasing) {
    QImage image = blank(size, scale);
    QPainter painter(&image);
    painter.setRenderHints(hints);
    painter.scale(scale, scale);
    item.paint(&painter);
    return image;
}

}  // namespace

// Items showing one picture share its drawing; every drawing, kept, drawn ahead on a worker
// (with the scene graph's hints, outside a window at scale 1) or new, has the pixels of drawing
// the picture anew at that size, scale, opacity and hints.
TEST(TintedSvg, SharedDrawingsHaveThePixelsOfANewDrawing) {
    struct Case {
        qreal size;
        qreal scale;
        QColor colour;
        QPainter::RenderHints hints = QPainter::Antialiasing;
    };
    const QColor grey(0x71, 0x71, 0x7a);
    const QColor faintGrey(0x71, 0x71, 0x7a, 140);
    const QPainter::RenderHints sceneGraph =
        QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
    const Case cases[] = {{22, 1, grey},
                          {22, 1, faintGrey},
                          {22, 2, grey},
                          {24, 1.5, grey},
                          {22, 1, QColor(20, 20, 20, 140)},
                          {22, 1, grey},
                          {18, 1, grey, sceneGraph},
                          {18, 1, faintGrey, sceneGraph},
                          {20, 2, grey, sceneGraph}};
    TintedSvg first;
    TintedSvg second;
    for (TintedSvg* item : {&first, &second}) {
        static_cast<QQmlParserStatus*>(item)->classBegin();
        item->setSource(kIcon);
        item->setFromColor(QStringLiteral("currentColor"));
        static_cast<QQmlParserStatus*>(item)->componentComplete();
    }
    for (const Case& c : cases) {
        const QImage expected = drawnAnew(c.colour, c.size, c.scale, c.hints);
        // One never painted yet: its first drawing is made ahead.
        TintedSvg fresh;
        static_cast<QQmlParserStatus*>(&fresh)->classBegin();
        fresh.setSource(kIcon);
        fresh.setFromColor(QStringLiteral("currentColor"));
        static_cast<QQmlParserStatus*>(&fresh)->componentComplete();
        for (TintedSvg* item : {&fresh, &first, &second, &first}) {
            item->setToColor(c.colour);
            item->setSize(QSizeF(c.size, c.size));
            ASSERT_TRUE(item->isValid());
            QThreadPool::globalInstance()->waitForDone();
            EXPECT_TRUE(drawnByItem(*item, c.size, c.scale, c.hints) == expected)
                << c.size << " at " << c.scale << " in "
                << qPrintable(c.colour.name(QColor::HexArgb));
        }
    }
}

// An item whose source goes (a card whose icon goes) draws nothing and asks for no file.
TEST(TintedSvg, AnEmptySourceIsNoPictureAndNoFile) {
    TintedSvg item;
    static_cast<QQmlParserStatus*>(&item)->classBegin();
    item.setSource(kIcon);
    static_cast<QQmlParserStatus*>(&item)->componentComplete();
    item.setSize(QSizeF(22, 22));
    ASSERT_TRUE(item.isValid());

    const LogCapture logs;
    item.setSource(QString());
    EXPECT_TRUE(logs.lines().isEmpty()) << qPrintable(logs.lines().join(u'\n'));
    EXPECT_FALSE(item.isValid());
    EXPECT_TRUE(drawnByItem(item, 22, 1) == blank(22, 1));
}
