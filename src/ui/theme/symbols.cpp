#include "ui/theme/symbols.h"

#include "ui/theme/colours.h"

#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace Theme {

namespace {

struct SymbolEntry {
    const char *symbol;
    const char *names[3]; // freedesktop candidates, first found wins
};

// Symbolic names first: Adwaita ships most action icons only in that form.
constexpr SymbolEntry symbols[] = {
    {"arrow.down.circle.fill", {"folder-download-symbolic", "folder-download", "go-down"}},
    {"clock", {"preferences-system-time-symbolic", "appointment-soon-symbolic", "alarm-symbolic"}},
    {"checkmark.circle.fill", {"emblem-ok-symbolic", "emblem-default", "object-select"}},
    {"exclamationmark.triangle.fill", {"dialog-warning-symbolic", "dialog-warning", nullptr}},
    {"xmark.circle.fill", {"process-stop-symbolic", "process-stop", "window-close"}},
    {"magnifyingglass", {"edit-find-symbolic", "system-search-symbolic", "edit-find"}},
    {"link", {"insert-link-symbolic", "insert-link", nullptr}},
    {"folder", {"folder-symbolic", "folder", nullptr}},
    {"list.bullet.rectangle", {"view-list-symbolic", "view-list", nullptr}},
    {"waveform.badge.magnifyingglass",
     {"audio-volume-high-symbolic", "audio-x-generic-symbolic", "audio-x-generic"}},
    {"waveform.circle.fill", {"audio-x-generic-symbolic", "audio-x-generic", nullptr}},
    {"arrow.triangle.2.circlepath", {"view-refresh-symbolic", "view-refresh", nullptr}},
    {"checkmark.seal.fill", {"emblem-default-symbolic", "emblem-ok-symbolic", "emblem-default"}},
    {"info.circle.fill", {"dialog-information-symbolic", "dialog-information", nullptr}},
    {"exclamationmark.triangle", {"dialog-warning-symbolic", "dialog-warning", nullptr}},
    {"arrow.down.to.line.compact", {"go-bottom-symbolic", "go-bottom", "go-down"}},
};

// Draws the theme icon in one flat colour, as symbols are meant to be shown.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QIcon base, QColor colour) : m_base(std::move(base)), m_colour(colour) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size(), mode, state, dpr);
        // On whole device pixels: at a fractional ratio a box's corner falls between two, and a
        // pixmap drawn there is smeared over both.
        const QTransform toDevice = painter->deviceTransform();
        if (!toDevice.isScaling() || toDevice.type() <= QTransform::TxScale) {
            const QPointF origin = toDevice.map(QPointF(rect.topLeft()));
            const QPointF snapped(std::round(origin.x()), std::round(origin.y()));
            painter->drawPixmap(toDevice.inverted().map(snapped), pm);
        } else {
            painter->drawPixmap(QRectF(rect), pm, QRectF(pm.rect()));
        }
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        const QSize device = size * scale;
        // Asked at ratio 1, the base gives exactly the device pixels wanted; asked at the
        // window's ratio, it would give a pixmap that draws at 1/ratio of its size.
        QPixmap source = m_base.pixmap(device, 1.0, QIcon::Normal, state);
        if (source.isNull())
            return source;
        source.setDevicePixelRatio(1.0);
        if (source.size() != device)
            source = source.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap out(device);
        out.fill(Qt::transparent);
        QPainter p(&out);
        // Centred: a base with another aspect ratio leaves a margin on one side.
        p.drawPixmap((device.width() - source.width()) / 2, (device.height() - source.height()) / 2,
                     source);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor colour = m_colour;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        p.fillRect(out.rect(), colour);
        p.end();
        out.setDevicePixelRatio(scale);
        return out;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new TintedIconEngine(m_base, m_colour); }
    QString key() const override { return QStringLiteral("PelorinTinted"); }

private:
    QIcon m_base;
    QColor m_colour;
};

} // namespace

void installIconTheme() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Platforms without a desktop theme (offscreen, bare X) search only the resources.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString &dir : std::as_const(dataDirs)) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // A bare X server names no theme (or only hicolor, which has none of these symbols).
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

void readIconTheme() {
    // Any symbol would do; the destination button shows this one at every start.
    freedesktopName(QStringLiteral("folder"));
}

QString freedesktopName(const QString &symbol) {
    // Each theme lookup walks the theme's folders; a symbol is resolved once, whatever its tint.
    static QHash<QString, QString> resolved;
    if (auto it = resolved.constFind(symbol); it != resolved.constEnd())
        return *it;
    installIconTheme();
    QString found;
    for (const SymbolEntry &entry : symbols) {
        if (symbol != QLatin1String(entry.symbol))
            continue;
        found = QLatin1String(entry.names[0]);
        for (const char *name : entry.names) {
            if (name && QIcon::hasThemeIcon(QLatin1String(name))) {
                found = QLatin1String(name);
                break;
            }
        }
        break;
    }
    resolved.insert(symbol, found);
    return found;
}

QStringList allSymbols() {
    QStringList list;
    for (const SymbolEntry &entry : symbols)
        list.append(QLatin1String(entry.symbol));
    return list;
}

QIcon icon(const QString &symbol, const QColor &colour) {
    static QHash<QString, QIcon> cache;
    const QColor tint = colour.isValid() ? colour : text();
    const QString key = symbol + u'|' + tint.name(QColor::HexArgb);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QString name = freedesktopName(symbol);
    if (name.isEmpty())
        return {};
    QIcon result(new TintedIconEngine(QIcon::fromTheme(name), tint));
    cache.insert(key, result);
    return result;
}

QPixmap pixmap(const QString &symbol, int size, const QColor &colour, qreal dpr) {
    const QIcon i = icon(symbol, colour);
    if (i.isNull())
        return {};
    return i.pixmap(QSize(size, size), dpr);
}

void setSymbol(QLabel *label, const QString &symbol, int size, const QColor &colour) {
    label->setPixmap(pixmap(symbol, size, colour, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setProperty("symbol", symbol);
}

} // namespace Theme
