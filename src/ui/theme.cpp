#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <climits>

namespace Theme {

namespace {

QFont scaled(qreal factor) {
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    return font;
}

QPalette effective(const QPalette &palette) {
    // A default-constructed palette is resolved against nothing; take the application's then.
    return palette.resolveMask() == 0 && palette == QPalette() ? QApplication::palette() : palette;
}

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
        QPixmap pm = scaledPixmap(rect.size(), mode, state, dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        const QSize device = size * scale;
        QPixmap source = m_base.pixmap(device, QIcon::Normal, state);
        if (source.isNull())
            return source;
        if (source.size() != device)
            source = source.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap out(source.size());
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.drawPixmap(0, 0, source);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor colour = m_colour;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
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

// Re-applies a widget's derived colours when its palette changes. Setting them changes the
// palette once more; the second pass computes the same colours and Qt drops it as a no-op.
class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget *widget, std::function<void(const QPalette &)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply)) {
        widget->installEventFilter(this);
        run();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_widget && !m_running &&
            (event->type() == QEvent::PaletteChange ||
             event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == QEvent::ParentChange))
            run();
        return false;
    }

private:
    void run() {
        m_running = true;
        const QWidget *parent = m_widget->parentWidget();
        m_apply(parent ? parent->palette() : QApplication::palette(m_widget));
        m_running = false;
    }

    QWidget *m_widget;
    std::function<void(const QPalette &)> m_apply;
    bool m_running = false;
};

} // namespace

QFont bodyFont() {
    return QApplication::font();
}

QFont withWeight(QFont font, QFont::Weight weight) {
    // Only the application's family is looked at: its real name is known once the body font is.
    const QFont application = QApplication::font();
    if (font.family() != application.family()) {
        font.setWeight(weight);
        return font;
    }
    static QHash<QString, QList<int>> weightsOf;
    auto it = weightsOf.find(application.family());
    if (it == weightsOf.end()) {
        const QString family = QFontInfo(application).family();
        QList<int> weights;
        for (const QString &style : QFontDatabase::styles(family)) {
            const int w = QFontDatabase::weight(family, style);
            if (w > 0 && !weights.contains(w))
                weights.append(w);
        }
        it = weightsOf.insert(application.family(), weights);
    }
    // The face drawn is the one of nearest weight; on a tie the toolkit decides, so keep it.
    int nearest = weight;
    int best = INT_MAX;
    bool tie = false;
    for (int w : std::as_const(*it)) {
        const int distance = qAbs(w - int(weight));
        if (distance < best) {
            best = distance;
            nearest = w;
            tie = false;
        } else if (distance == best && w != nearest) {
            tie = true;
        }
    }
    font.setWeight(tie || it->isEmpty() ? weight : QFont::Weight(nearest));
    return font;
}

QFont headlineFont() {
    return withWeight(bodyFont(), QFont::DemiBold);
}

QFont subheadlineFont() {
    return scaled(0.9);
}
QFont calloutFont() {
    return scaled(0.95);
}
QFont captionFont() {
    return scaled(0.8);
}
QFont caption2Font() {
    return scaled(0.75);
}
QFont title2Font() {
    return scaled(1.3);
}

QFont titleFont() {
    QFont font = bodyFont();
    font.setPixelSize(27);
    font.setWeight(QFont::Bold);
    return font;
}

QFont monospaceFont(qreal pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    if (pixelSize > 0) {
        font.setPixelSize(qRound(pixelSize));
    } else {
        const QFont body = bodyFont();
        if (body.pointSizeF() > 0)
            font.setPointSizeF(body.pointSizeF());
        else if (body.pixelSize() > 0)
            font.setPixelSize(body.pixelSize());
    }
    return font;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

bool isDark(const QPalette &palette) {
    return effective(palette).color(QPalette::Window).lightnessF() < 0.5;
}

QColor accent(const QPalette &palette) {
    return effective(palette).color(QPalette::Highlight);
}
QColor text(const QPalette &palette) {
    return effective(palette).color(QPalette::WindowText);
}
QColor secondaryText(const QPalette &palette) {
    return withAlpha(text(palette), 0.65);
}
QColor tertiaryText(const QPalette &palette) {
    return withAlpha(text(palette), 0.45);
}
QColor quaternary(const QPalette &palette) {
    return withAlpha(text(palette), 0.18);
}

// Slightly deeper shades on light backgrounds so coloured text stays legible.
QColor green(const QPalette &palette) {
    return isDark(palette) ? QColor(0x32, 0xD7, 0x4B) : QColor(0x1E, 0x9E, 0x3E);
}
QColor orange(const QPalette &palette) {
    return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xE0, 0x7A, 0x00);
}
QColor red(const QPalette &palette) {
    return isDark(palette) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x30, 0x25);
}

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

QLabel *sectionLabel(const QString &textValue, QWidget *parent) {
    auto *label = new QLabel(textValue, parent);
    label->setFont(withWeight(captionFont(), QFont::DemiBold));
    setTextTone(label, secondaryText);
    return label;
}

void setSymbol(QLabel *label, const QString &symbol, int size, const QColor &colour) {
    label->setPixmap(pixmap(symbol, size, colour, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setProperty("symbol", symbol);
}

void setTextColour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void followPalette(QWidget *widget, std::function<void(const QPalette &inherited)> apply) {
    new PaletteFollower(widget, std::move(apply));
}

void setTextTone(QWidget *widget, QColor (*tone)(const QPalette &)) {
    followPalette(widget, [widget, tone](const QPalette &inherited) {
        setTextColour(widget, tone(inherited));
    });
}

QColor materialFill(const QPalette &palette) {
    return isDark(palette) ? QColor(255, 255, 255, 20) : QColor(255, 255, 255, 170);
}

QColor materialEdge() {
    return QColor(255, 255, 255, 38);
}

void paintPanel(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    painter.fillPath(path, materialFill(palette));
    // On a light window a white edge alone vanishes; a faint shade under it keeps the shape.
    if (!isDark(palette)) {
        painter.setPen(QPen(withAlpha(text(palette), 0.10), 1.0));
        painter.drawPath(path);
    }
    painter.setPen(QPen(materialEdge(), 1.0));
    painter.drawPath(path);
    painter.restore();
}

} // namespace Theme
