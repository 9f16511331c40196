/*
 * Draws the program's badge through one static routine, shared by the on-screen widget and the
 * window icon. The widget passes its own rectangle, while the icon engine first fits a square with
 * a margin into whatever size is requested. All measures scale from a 58 px badge, so both come
 * out in the same proportions.
 */
#include "ui/header/appbadge.h"

#include "platform/appidentity.h"
#include "ui/theme/theme.h"

#include <QIconEngine>
#include <QPainter>

namespace {

constexpr qreal side = 58;
constexpr qreal glyphSide = 28;

// Drawn at each size asked for and kept nowhere: the window manager gets its copies at once.
class BadgeIconEngine final : public QIconEngine {
public:
    // The palette is copied, so an icon keeps the colours it was made with when the application's
    // palette changes later.
    explicit BadgeIconEngine(QPalette palette) : m_palette(std::move(palette)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        // The launcher's icon leaves the same margin.
        const qreal side = qMin(rect.width(), rect.height());
        // This side is the shorter edge of the rectangle and hides the constant of 58 above. For
        // 64 by 48 it is 48 and the margin 3, so the badge is a 42 px square at x = 8 + 3 = 11, y
        // = 3.
        const qreal margin = side / 16;
        AppBadge::paint(*painter,
                        QRectF(rect.x() + (rect.width() - side) / 2 + margin,
                               rect.y() + (rect.height() - side) / 2 + margin, side - 2 * margin,
                               side - 2 * margin),
                        m_palette);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, and the margin and corners are not painted over.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, pixmap.rect(), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new BadgeIconEngine(m_palette); }

private:
    QPalette m_palette;
};

} // namespace

AppBadge::AppBadge(QWidget *parent) : QWidget(parent) {
    setFixedSize(int(side), int(side));
    setAccessibleName(AppIdentity::name);
}

void AppBadge::paint(QPainter &painter, const QRectF &box, const QPalette &palette) {
    // Scale against the 58 px design: a 116 px box gives 2, hence a 56 px glyph and a second copy
    // shifted by 1 px.
    const qreal unit = box.width() / side;
    // The painter belongs to the caller, so the hint, and whatever else the drawing sets, is
    // undone by restore().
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
    // QIcon takes ownership of the engine.
    return QIcon(new BadgeIconEngine(palette));
}

void AppBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, rect(), palette());
}
