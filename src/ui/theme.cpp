/*
 * Supplies the fonts, colours, symbols and painting helpers the widgets share. Colours are derived
 * from a palette passed in; text tones go through readable(), which shifts a colour's lightness
 * until it stands out on both the window and a card. Symbols go from a name to a freedesktop icon,
 * then to a tinting icon engine, with a cache at each of the two lookups. Widgets whose colours
 * must survive a palette change register through followPalette(). The caches are plain static
 * tables without locks, so these functions belong on the GUI thread.
 */
#include "ui/theme.h"

#include "ui/roundedshape.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <climits>
#include <cmath>

namespace Theme {

namespace {

// A font carries either a point size or a pixel size, and the unset one reads as -1, so the one in
// use is scaled. The result never drops below minimumPointSize; a font with neither size is
// returned as it is.
QFont scaled(qreal factor) {
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(qMax(minimumPointSize, font.pointSizeF() * factor));
    } else if (font.pixelSize() > 0) {
        // A point is 1/72 inch; device-independent pixels are 1/96.
        const int least = qCeil(minimumPointSize * 96.0 / 72.0);
        // The floor is rounded up so it can't fall below the minimum: 9 points would be 12 pixels,
        // 10 points 13.33 and so 14.
        font.setPixelSize(qMax(least, qRound(font.pixelSize() * factor)));
    }
    return font;
}

QPalette effective(const QPalette &palette) {
    // A default-constructed palette is resolved against nothing; take the application's then.
    return palette.resolveMask() == 0 && palette == QPalette() ? QApplication::palette() : palette;
}

// Readable as small text on the window and on a card over it.
QColor readableText(const QColor &ink, const QPalette &palette);

// Maps one symbol name to its icon names. Unused places are null, which the lookup in
// freedesktopName() skips.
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
        // The ratio comes from the device painted on, so the pixmap has as many pixels as the box
        // covers there; without a device it is 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size(), mode, state, dpr);
        // On whole device pixels: at a fractional ratio a box's corner falls between two, and a
        // pixmap drawn there is smeared over both.
        const QTransform toDevice = painter->deviceTransform();
        // Holds for transforms that only move or scale. At a ratio of 1.25 a corner at 13 falls on
        // device pixel 16.25; it is rounded to 16 and mapped back to 12.8, where the painter puts
        // it exactly on a pixel.
        if (!toDevice.isScaling() || toDevice.type() <= QTransform::TxScale) {
            const QPointF origin = toDevice.map(QPointF(rect.topLeft()));
            const QPointF snapped(std::round(origin.x()), std::round(origin.y()));
            painter->drawPixmap(toDevice.inverted().map(snapped), pm);
        } else {
            // Under rotation or shear there is no pixel grid to snap to, so the pixmap is simply
            // stretched over the box.
            painter->drawPixmap(QRectF(rect), pm, QRectF(pm.rect()));
        }
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The size in device pixels: 16 at a ratio of 1.25 makes 20.
        const QSize device = size * scale;
        // Asked at ratio 1, the base gives exactly the device pixels wanted; asked at the
        // window's ratio, it would give a pixmap that draws at 1/ratio of its size.
        QPixmap source = m_base.pixmap(device, 1.0, QIcon::Normal, state);
        // An icon the theme can't draw stays null, so the caller can tell it from an empty
        // picture.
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
        // SourceIn keeps the alpha already drawn and replaces the colour, so soft edges stay soft.
        // It must be set after the icon is drawn, or there would be no shape to fill.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor colour = m_colour;
        // Disabled shows as 40% of the tint's opacity. The base was asked for its Normal look
        // above, so the theme's own greying is not added to this.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        p.fillRect(out.rect(), colour);
        p.end();
        // Set only after painting: the drawing above counts in device pixels, and an earlier ratio
        // would have scaled its coordinates.
        out.setDevicePixelRatio(scale);
        return out;
    }

    // scaledPixmap() centres the icon in a pixmap of the full size asked for, so that size is the
    // actual one.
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
        // The follower is a child of the widget it watches, so it goes when the widget goes and
        // m_widget can't dangle.
        widget->installEventFilter(this);
        run();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // m_running is set while the colours are applied, so a palette event sent from inside
        // m_apply doesn't start another run. ParentChange counts too, as a new parent brings
        // another inherited palette.
        if (watched == m_widget && !m_running &&
            (event->type() == QEvent::PaletteChange ||
             event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == QEvent::ParentChange))
            run();
        // The events are only observed; returning true would keep them from the widget.
        return false;
    }

private:
    void run() {
        m_running = true;
        const QWidget *parent = m_widget->parentWidget();
        // The parent's palette is read and not the widget's own, which already holds the colours
        // applied last time and would feed them back into the next result. A widget without a
        // parent uses the application's.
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
    // Another family's weights are not looked up, so the requested weight is set unchanged.
    if (font.family() != application.family()) {
        font.setWeight(weight);
        return font;
    }
    // Listing a family's styles is done once per application family and kept, as fonts are asked
    // for often.
    static QHash<QString, QList<int>> weightsOf;
    auto it = weightsOf.find(application.family());
    if (it == weightsOf.end()) {
        // The family requested may be an alias; QFontInfo gives the one really in use, which the
        // font database can look up.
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
    // With faces of 400 and 700, a request for 600 picks 700, at distance 100 against 200. With
    // 500 and 700 both are 100 away, which is a tie, and 600 stays.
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
    // A fixed pixel size, so unlike the scaled fonts above the title doesn't follow the
    // application's font size.
    font.setPixelSize(27);
    font.setWeight(QFont::Bold);
    return font;
}

QFont monospaceFont(qreal pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    // A size of 0 or less means the body font's size, copied in whichever unit that font uses.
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
    // Judged by the window colour alone, with half lightness as the border; a lightness of exactly
    // 0.5 counts as light.
    return effective(palette).color(QPalette::Window).lightnessF() < 0.5;
}

// The tone for symbols and shapes. toneText() below gives the variant adjusted for reading as
// small text. The return after the switch covers a value outside the enum.
QColor toneColour(StateTone tone, const QPalette &palette) {
    switch (tone) {
    case StateTone::neutral:
        return secondaryText(palette);
    case StateTone::active:
        return accent(palette);
    case StateTone::success:
        return green(palette);
    case StateTone::failure:
        return red(palette);
    }
    return secondaryText(palette);
}

QColor toneText(StateTone tone, const QPalette &palette) {
    switch (tone) {
    case StateTone::neutral:
        return secondaryText(palette);
    case StateTone::active:
        return accentText(palette);
    case StateTone::success:
        return greenText(palette);
    case StateTone::failure:
        return redText(palette);
    }
    return secondaryText(palette);
}

QColor accent(const QPalette &palette) {
    return effective(palette).color(QPalette::Highlight);
}
QColor text(const QPalette &palette) {
    return effective(palette).color(QPalette::WindowText);
}
QColor secondaryText(const QPalette &palette) {
    // The window text at 65% opacity. It stays translucent if that is readable; otherwise
    // readable() returns an opaque replacement.
    return readableText(withAlpha(text(palette), 0.65), palette);
}
QColor tertiaryText(const QPalette &palette) {
    return readableText(withAlpha(text(palette), 0.45), palette);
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

QColor accentText(const QPalette &palette) {
    return readableText(accent(palette), palette);
}
QColor greenText(const QPalette &palette) {
    return readableText(green(palette), palette);
}
QColor orangeText(const QPalette &palette) {
    return readableText(orange(palette), palette);
}
QColor redText(const QPalette &palette) {
    return readableText(red(palette), palette);
}

// The WCAG contrast ratio: channels are made linear, weighted into a luminance and compared,
// lighter over darker. The order of the arguments doesn't matter. Equal colours give 1, and black
// on white gives 1.05 / 0.05 = 21.
double contrast(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Blends a translucent colour over a ground that is taken as opaque, and returns an opaque colour.
// Black at 0.65 over white leaves 0.35 in each channel.
QColor over(const QColor &top, const QColor &below) {
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a),
                            top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

// Returns ink unchanged if it reaches the ratio on all grounds. Otherwise its lightness moves in
// steps of 0.01 until a candidate does, keeping hue and saturation. The first ground alone decides
// the direction, so grounds passed together should be of similar lightness.
QColor readable(const QColor &ink, const QList<QColor> &grounds, double ratio) {
    if (grounds.isEmpty())
        return ink;
    const auto enough = [&](const QColor &c) {
        for (const QColor &ground : grounds) {
            // Ink is blended with each ground before measuring, as translucent ink looks different
            // on each of them.
            if (contrast(over(c, ground), ground) < ratio)
                return false;
        }
        return true;
    };
    if (enough(ink))
        return ink;
    // Away from the grounds: darker on light ones, lighter on dark ones.
    const bool darken = grounds.first().lightnessF() >= 0.5;
    // The search starts from the colour as seen, not from the ink's own value: black at 0.45 over
    // white shows a lightness of 0.55, so the first candidate has 0.54.
    const QColor flat = over(ink, grounds.first());
    float h = 0, s = 0, l = 0, a = 0;
    flat.getHslF(&h, &s, &l, &a);
    for (int step = 1; step <= 100; ++step) {
        const float lightness =
            darken ? qMax(0.0f, l - step * 0.01f) : qMin(1.0f, l + step * 0.01f);
        const QColor candidate = QColor::fromHslF(h, s, lightness);
        if (enough(candidate))
            return candidate;
    }
    // The limit of the search, returned even where it misses the ratio too.
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

QColor cardGround(const QPalette &palette) {
    const QPalette p = effective(palette);
    // The opaque colour a card shows, needed because contrast can't be measured against a
    // translucent fill. A light window at 240 gives about 250 in each channel; a dark one at 30
    // gives about 48.
    return over(materialFill(p), p.color(QPalette::Window));
}

void installIconTheme() {
    static bool done = false;
    // Runs once per process; later calls return at once and leave the paths and theme name alone.
    if (done)
        return;
    done = true;
    // Platforms without a desktop theme (offscreen, bare X) search only the resources.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    // These two directories are the defaults that the XDG base directory specification sets for an
    // unset or empty variable.
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString &dir : std::as_const(dataDirs)) {
        const QString icons = dir + QStringLiteral("/icons");
        // Directories the platform already supplied are kept first and not added twice.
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
    // Must come before the first hasThemeIcon(), which would otherwise search without the paths
    // and fallback theme set there.
    installIconTheme();
    QString found;
    for (const SymbolEntry &entry : symbols) {
        if (symbol != QLatin1String(entry.symbol))
            continue;
        // The first candidate stands in when the theme has none of them. A symbol missing from the
        // table leaves found empty, which icon() turns into a null icon.
        found = QLatin1String(entry.names[0]);
        for (const char *name : entry.names) {
            if (name && QIcon::hasThemeIcon(QLatin1String(name))) {
                found = QLatin1String(name);
                break;
            }
        }
        break;
    }
    // An empty result is stored too, so an unknown symbol costs one search and no more.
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
    // The key includes the tint's alpha, as the same colour at another opacity is a different
    // picture.
    const QString key = symbol + u'|' + tint.name(QColor::HexArgb);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QString name = freedesktopName(symbol);
    if (name.isEmpty())
        return {};
    // QIcon takes ownership of the engine. Copies of the icon share it, so a cache hit returns the
    // same engine without a new theme lookup.
    QIcon result(new TintedIconEngine(QIcon::fromTheme(name), tint));
    cache.insert(key, result);
    return result;
}

QPixmap pixmap(const QString &symbol, int size, const QColor &colour, qreal dpr) {
    const QIcon i = icon(symbol, colour);
    if (i.isNull())
        return {};
    // size is in device-independent pixels: 16 at a ratio of 2 gives a pixmap 32 pixels wide that
    // still draws as 16.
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
    // Fixed even when the pixmap is null, so a missing icon doesn't shift the layout around it.
    label->setFixedSize(size, size);
    label->setProperty("symbol", symbol);
}

void setTextColour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    // Three roles are set because widgets differ in the one they draw with: labels use WindowText,
    // text fields Text and buttons ButtonText.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void followPalette(QWidget *widget, std::function<void(const QPalette &inherited)> apply) {
    // Not stored anywhere: the follower's parent is the widget, which deletes it. It applies the
    // colours once right away.
    new PaletteFollower(widget, std::move(apply));
}

void setTextTone(QWidget *widget, QColor (*tone)(const QPalette &)) {
    // tone is a plain function pointer, so the lambda can keep it for the widget's whole life.
    followPalette(widget, [widget, tone](const QPalette &inherited) {
        setTextColour(widget, tone(inherited));
    });
}

namespace {
QColor readableText(const QColor &ink, const QPalette &palette) {
    // Painted many times per frame (every row's label); the answer depends only on the colours.
    static QHash<QString, QColor> known;
    // Resolved first, so that a default palette gives the key and the grounds of the application's
    // real colours.
    const QPalette p = effective(palette);
    const QColor window = p.color(QPalette::Window);
    const QColor card = cardGround(p);
    // The grounds are part of the key, so a palette change leads to new entries and needs no
    // clearing of the table.
    const QString key = ink.name(QColor::HexArgb) + window.name() + card.name();
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const QColor result = readable(ink, {window, card}, smallTextContrast);
    // Keeps the table bounded when many palettes come and go; the cost is only that colours are
    // worked out again.
    if (known.size() > 256)
        known.clear();
    known.insert(key, result);
    return result;
}
} // namespace

QColor materialFill(const QPalette &palette) {
    return isDark(palette) ? QColor(255, 255, 255, 20) : QColor(255, 255, 255, 170);
}

QColor materialEdge() {
    return QColor(255, 255, 255, 38);
}

namespace {
// rect matters only to the badge, whose gradient runs from its top left to its bottom right
// corner; the other tones are flat colours.
QBrush toneBrush(Tone tone, const QRectF &rect, const QPalette &palette) {
    switch (tone) {
    case Tone::material:
        return materialFill(palette);
    case Tone::field:
        return withAlpha(effective(palette).color(QPalette::Base), 0.72);
    case Tone::logBox:
        return QColor(0, 0, 0, qRound(0.82 * 255));
    case Tone::accentWash:
        return withAlpha(accent(palette), 0.08);
    case Tone::greenWash:
        return withAlpha(green(palette), 0.10);
    case Tone::hover:
        return withAlpha(text(palette), 0.08);
    case Tone::pressed:
        return withAlpha(text(palette), 0.16);
    case Tone::track:
        return quaternary(palette);
    case Tone::accent:
        return accent(palette);
    case Tone::appBadge: {
        const QColor a = accent(palette);
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, a.lighter(135));
        gradient.setColorAt(1, a.darker(115));
        return gradient;
    }
    }
    // A tone outside the enum gives an empty brush, which fills nothing.
    return {};
}
} // namespace

void paintRoundedFill(QPainter &painter, const QRectF &rect, qreal radius, Tone tone,
                      const QPalette &palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool edged = tone == Tone::material || tone == Tone::field;
    // An edge is stroked on the half-pixel so it stays one device-independent pixel wide.
    const QRectF r = edged ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect;
    // A negative radius asks for fully round ends. It uses the inset height: an edged box 20 high
    // becomes 19 and gets a radius of 9.5.
    const qreal rounding = radius < 0 ? r.height() / 2 : radius;
    RoundedShape::fill(painter, r, rounding, toneBrush(tone, r, palette));
    if (tone == Tone::material) {
        // On a light window a white edge alone vanishes; a faint shade under it keeps the shape.
        if (!isDark(palette))
            RoundedShape::stroke(painter, r, rounding, withAlpha(text(palette), 0.10), 1.0);
        RoundedShape::stroke(painter, r, rounding, materialEdge(), 1.0);
    } else if (tone == Tone::field) {
        RoundedShape::stroke(painter, r, rounding, quaternary(palette), 1.0);
    }
    painter.restore();
}

void paintPanel(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette) {
    paintRoundedFill(painter, rect, radius, Tone::material, palette);
}

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette,
                    bool onAccent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette p = effective(palette);
    const QColor colour = onAccent ? p.color(QPalette::HighlightedText) : accent(p);
    // Inset by half the stroke's width of 2, so a ring centred on this outline stays inside rect
    // and isn't clipped at the widget's border.
    const QRectF r = rect.adjusted(1, 1, -1, -1);
    const qreal rounding = radius < 0 ? r.height() / 2 : radius;
    RoundedShape::stroke(painter, r, rounding, colour, 2.0);
    painter.restore();
}

void paintSpinner(QPainter &painter, const QRectF &box, int phase, const QColor &colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(box.width(), box.height());
    const QPointF centre = box.center();
    // The spokes stop 1 short of the box's edge, which leaves room for part of their round caps.
    const qreal outer = side / 2 - 1;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < spinnerSpokes; ++i) {
        // The spoke at the phase is darkest; the ones behind it fade out.
        const int age = ((phase - i) % spinnerSpokes + spinnerSpokes) % spinnerSpokes;
        QColor c = colour;
        // Opacity falls evenly with age, from the full colour at age 0 to a quarter of it at the
        // last spoke.
        c.setAlphaF(float(colour.alphaF() * (1.0 - 0.75 * age / (spinnerSpokes - 1))));
        painter.setPen(QPen(c, qMax(2.0, side / 8), Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / spinnerSpokes;
        // Spoke 0 points straight up, because y grows downwards on screen, and the following ones
        // go round clockwise.
        const QPointF dir(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + dir * inner, centre + dir * outer);
    }
    painter.restore();
}

QColor accentFill(const QPalette &palette) {
    // The fill is the ground of its label: a deeper (or, under dark text, lighter) accent where
    // the plain one leaves the label too faint.
    const QPalette p = effective(palette);
    // The roles are swapped here: the label's colour is passed as the ground and the accent as the
    // ink that may change. This works because contrast() is symmetric. A white label therefore
    // darkens the accent, a black one lightens it.
    return readable(accent(p), {p.color(QPalette::HighlightedText)}, smallTextContrast);
}

QPalette accentPalette(const QPalette &inherited) {
    // Starts empty, so only the roles set below override what a widget inherits. The disabled
    // group is left out and keeps its usual look.
    QPalette pal;
    const QColor fill = accentFill(inherited);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Button, fill);
        pal.setColor(group, QPalette::ButtonText, inherited.color(QPalette::HighlightedText));
    }
    return pal;
}

} // namespace Theme
