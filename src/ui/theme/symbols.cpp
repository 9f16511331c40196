/*
 * Turns a symbol name and a colour into an icon that draws itself when shown, at the size and
 * scale asked for then. icon() turns down unknown names and hands the rest to an icon engine,
 * whose paint and pixmap requests all end in symbolPixmap. That function looks in the
 * application-wide QPixmapCache first and calls drawSymbol on a miss. pixmap() and setSymbol() go
 * through icon() too, so they share its name check, default colour and cached images.
 */
#include "ui/theme/symbols.h"

#include "ui/theme/colours.h"

#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <cmath>

namespace Theme {

namespace {

// `device` pixels shown at `dpr`. Drawn opaque, then given the colour's alpha as a whole, so
// where two strokes of a symbol cross it is no darker than elsewhere.
QPixmap symbolPixmap(const QString &symbol, const QColor &colour, QSize device, qreal dpr,
                     QIcon::Mode mode) {
    if (device.isEmpty())
        return {};
    const qreal alpha = colour.alphaF() * (mode == QIcon::Disabled ? 0.4 : 1.0);
    // The ratio is left out of the key because it changes no pixel: 32 pixels at 1.0 and 16 points
    // at 2.0 share one entry.
    const QString key = QStringLiteral("pelorin-symbol|%1|%2|%3|%4x%5")
                            .arg(symbol, colour.name(QColor::HexRgb))
                            .arg(qRound(alpha * 255))
                            .arg(device.width())
                            .arg(device.height());
    QPixmap out;
    if (!QPixmapCache::find(key, &out)) {
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Square and centred in a box of another shape.
        const qreal side = qMin(device.width(), device.height());
        QColor ink = colour;
        ink.setAlphaF(1.0);
        drawSymbol(p, symbol,
                   QRectF((device.width() - side) / 2, (device.height() - side) / 2, side, side),
                   ink);
        // DestinationIn keeps the pixels already drawn and multiplies them by the source's alpha.
        // An opaque colour in a disabled icon comes here with 0.4, so its ink ends at 102 of 255.
        if (alpha < 1.0) {
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(image.rect(), QColor(0, 0, 0, qRound(alpha * 255)));
        }
        // The painter must let go of the image before it is moved into the pixmap.
        p.end();
        out = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, out);
    }
    // Set after the cache insert: the pixmap detaches when changed, so the cached one keeps its
    // own ratio.
    out.setDevicePixelRatio(dpr);
    return out;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor colour)
        : m_symbol(std::move(symbol)), m_colour(colour) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm =
            symbolPixmap(m_symbol, m_colour, (QSizeF(rect.size()) * dpr).toSize(), dpr, mode);
        // On whole device pixels: at a fractional ratio a box's corner falls between two, and a
        // pixmap drawn there is smeared over both.
        const QTransform toDevice = painter->deviceTransform();
        if (!toDevice.isScaling() || toDevice.type() <= QTransform::TxScale) {
            // Rounded in device pixels, then mapped back, since drawPixmap takes logical
            // coordinates. At ratio 1.25 a left edge of 5 maps to 6.25, rounds to 6 and is drawn
            // at 4.8.
            const QPointF origin = toDevice.map(QPointF(rect.topLeft()));
            const QPointF snapped(std::round(origin.x()), std::round(origin.y()));
            painter->drawPixmap(toDevice.inverted().map(snapped), pm);
        } else {
            // Under rotation or shear no corner can be aligned, so the pixmap is fitted to the
            // logical rectangle.
            painter->drawPixmap(QRectF(rect), pm, QRectF(pm.rect()));
        }
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        return symbolPixmap(m_symbol, m_colour, size, 1.0, mode);
    }

    // The toolkit asks in device pixels already.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return symbolPixmap(m_symbol, m_colour, size, scale, mode);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbol, m_colour); }
    QString key() const override { return QStringLiteral("PelorinSymbol"); }

private:
    QString m_symbol;
    QColor m_colour;
};

} // namespace

QIcon icon(const QString &symbol, const QColor &colour) {
    if (!isSymbol(symbol))
        return {};
    // QIcon takes ownership of the engine. The default colour is read once, here, so an icon
    // already made keeps it when the palette changes.
    return QIcon(new SymbolIconEngine(symbol, colour.isValid() ? colour : text()));
}

QPixmap pixmap(const QString &symbol, int size, const QColor &colour, qreal dpr) {
    const QIcon i = icon(symbol, colour);
    if (i.isNull())
        return {};
    // The size is in logical pixels: 16 at ratio 2 asks the engine for 32 device pixels.
    return i.pixmap(QSize(size, size), dpr);
}

void setSymbol(QLabel *label, const QString &symbol, int size, const QColor &colour) {
    // An unknown name gives a null pixmap, which empties the label; its size and property are
    // still set. The ratio is the label's at the time of the call.
    label->setPixmap(pixmap(symbol, size, colour, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setProperty("symbol", symbol);
}

} // namespace Theme
