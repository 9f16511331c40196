#include "ui/header/appbadge.h"

#include "platform/appidentity.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace {

constexpr qreal side = 58;
constexpr qreal glyphSide = 28;

} // namespace

AppBadge::AppBadge(QWidget *parent) : QWidget(parent) {
    setFixedSize(int(side), int(side));
    setAccessibleName(AppIdentity::name);
}

void AppBadge::paint(QPainter &painter, const QRectF &box, const QPalette &palette) {
    const qreal unit = box.width() / side;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Theme::paintRoundedFill(painter, box, Theme::Radius::appBadge * unit, Theme::Tone::appBadge,
                            palette);
    // A bold glyph: the symbol drawn twice, a hair apart.
    const int glyph = qRound(glyphSide * unit);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap =
        Theme::pixmap(QStringLiteral("arrow.down.to.line.compact"), glyph, Qt::white, dpr);
    const QPointF at =
        box.topLeft() + QPointF((box.width() - glyph) / 2.0, (box.height() - glyph) / 2.0);
    painter.drawPixmap(at, pixmap);
    painter.drawPixmap(at + QPointF(0.5 * unit, 0), pixmap);
    painter.restore();
}

QIcon AppBadge::icon(const QPalette &palette) {
    QIcon icon;
    // The sizes a window manager asks for; the launcher's icon leaves the same margin.
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        const qreal margin = size / 16.0;
        paint(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin), palette);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void AppBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, rect(), palette());
}
