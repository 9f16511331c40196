#include "ui/header/appbadge.h"

#include "platform/appidentity.h"
#include "ui/theme/theme.h"

#include <QPainter>

AppBadge::AppBadge(QWidget *parent) : QWidget(parent) {
    setFixedSize(58, 58);
    setAccessibleName(AppIdentity::name);
}

void AppBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Theme::paintRoundedFill(p, rect(), Theme::Radius::appBadge, Theme::Tone::appBadge, palette());
    // A bold glyph: the symbol drawn twice, a hair apart.
    const QPixmap glyph = Theme::pixmap(QStringLiteral("arrow.down.to.line.compact"), 28, Qt::white,
                                        devicePixelRatioF());
    const QPointF at((width() - 28) / 2.0, (height() - 28) / 2.0);
    p.drawPixmap(at, glyph);
    p.drawPixmap(at + QPointF(0.5, 0), glyph);
}
