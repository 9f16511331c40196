/*
 * Lays out the window's top row and paints its badge and status pills. State flows one way: the
 * download manager's change signals all reach Header::refresh(), which reads the manager afresh
 * and pushes names, availability and the busy state into the pills and the button. A pill turns
 * what it is given into a tooltip, accessible texts and a repaint. The only call going back is the
 * button's click, which starts the engine update in the manager.
 */
#include "ui/header.h"

#include "manager/downloadmanager.h"
#include "platform/appidentity.h"
#include "ui/actionbutton.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int pillHInset = 10;
constexpr int pillVInset = 7;
constexpr int dotSize = 8;
constexpr int pillGap = 6;

QFont pillFont() {
    return Theme::withWeight(Theme::captionFont(), QFont::Medium);
}
} // namespace

// The fixed size policy holds the pill at its sizeHint(), so the font has to be set before a
// layout measures the name.
ToolPill::ToolPill(const QString &name, bool available, QWidget *parent)
    : QWidget(parent), m_name(name), m_available(available) {
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void ToolPill::setName(const QString &name) {
    // Header::refresh() calls this on every manager signal, so an unchanged name must cost neither
    // a repaint nor a new layout.
    if (name == m_name)
        return;
    m_name = name;
    refresh();
    // The width depends on the name, and a layout keeps using the old size hint until it is told.
    updateGeometry();
}

void ToolPill::setAvailable(bool available) {
    if (available == m_available)
        return;
    m_available = available;
    // Only the dot's colour and the texts change here, never the size, so the layout is left
    // alone.
    refresh();
}

QColor ToolPill::dotColour() const {
    return m_available ? Theme::green(palette()) : Theme::orange(palette());
}

// Brings everything derived from the name and the availability up to date. The colour alone would
// not reach a screen reader, so the same state is also given in words as the description.
void ToolPill::refresh() {
    const QString tip =
        m_available ? QStringLiteral("Disponible") : QStringLiteral("No encontrado");
    setToolTip(tip);
    setAccessibleName(m_name);
    setAccessibleDescription(tip);
    update();
}

QSize ToolPill::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // These are the same insets that paintEvent() draws with, so the two must change together. A
    // name 40 px wide in a font 15 px high gives 10 + 8 + 6 + 40 + 10 = 74 by 7 + 15 + 7 = 29.
    return {pillHInset + dotSize + pillGap + fm.horizontalAdvance(m_name) + pillHInset,
            pillVInset + qMax(dotSize, fm.height()) + pillVInset};
}

void ToolPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // A radius of half the height makes both ends full semicircles.
    Theme::paintPanel(p, r, r.height() / 2, palette());
    const qreal cy = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(dotColour());
    p.drawEllipse(QRectF(pillHInset, cy - dotSize / 2.0, dotSize, dotSize));
    p.setPen(Theme::text(palette()));
    // The name starts at 10 + 8 + 6 = 24. As the text is left aligned, only this left edge places
    // it; the rectangle's width does not.
    const QRectF textRect(pillHInset + dotSize + pillGap, 0, r.width(), r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_name);
}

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
    // Centres the 28 px glyph in the badge: (58 - 28) / 2 = 15 from the left and the top.
    const QPointF at((width() - 28) / 2.0, (height() - 28) / 2.0);
    p.drawPixmap(at, glyph);
    p.drawPixmap(at + QPointF(0.5, 0), glyph);
}

// The pills start as not available and get their real state from the refresh() at the end. All
// widgets are children of the header, which deletes them.
Header::Header(DownloadManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager),
      m_enginePill(new ToolPill(QStringLiteral("yt-dlp"), false, this)),
      m_ffmpegPill(new ToolPill(QStringLiteral("ffmpeg"), false, this)),
      m_updateButton(new ActionButton(this)) {
    auto *badge = new AppBadge(this);
    badge->setObjectName(QStringLiteral("appBadge"));

    auto *title = new QLabel(AppIdentity::name, this);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setFont(Theme::titleFont());
    auto *tagline =
        new QLabel(QStringLiteral("Descargas simples, con la potencia de yt-dlp"), this);
    tagline->setObjectName(QStringLiteral("appTagline"));
    Theme::setTextTone(tagline, Theme::secondaryText);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    titleBlock->addWidget(title);
    titleBlock->addWidget(tagline);

    m_enginePill->setObjectName(QStringLiteral("enginePill"));
    m_ffmpegPill->setObjectName(QStringLiteral("ffmpegPill"));
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setToolTip(
        QStringLiteral("Buscar e instalar la última versión recomendada de yt-dlp"));
    m_updateButton->spinner()->setObjectName(QStringLiteral("updateSpinner"));
    m_updateButton->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    m_updateButton->setLabels({QStringLiteral("Actualizar"), QStringLiteral("Actualizando…")});

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    row->addLayout(titleBlock);
    // The stretch takes the spare width, keeping the title at the left and the pills and button at
    // the right.
    row->addStretch(1);
    row->addWidget(m_enginePill, 0, Qt::AlignVCenter);
    row->addWidget(m_ffmpegPill, 0, Qt::AlignVCenter);
    row->addWidget(m_updateButton, 0, Qt::AlignVCenter);

    connect(m_updateButton, &ActionButton::clicked, m_manager, &DownloadManager::updateEngine);
    // One loop can connect them all because these signals share a single member pointer type,
    // which the braced list needs. Anything refresh() reads from the manager needs its change
    // signal here, or the row would show an old value.
    for (auto signal :
         {&DownloadManager::usesBundledYtDlpChanged, &DownloadManager::engineVersionChanged,
          &DownloadManager::ytDlpPathChanged, &DownloadManager::ffmpegPathChanged,
          &DownloadManager::isUpdatingEngineChanged, &DownloadManager::isRunningChanged,
          &DownloadManager::isAnalyzingChanged})
        connect(m_manager, signal, this, &Header::refresh);
    // The signals report later changes only, so the present state is read once here.
    refresh();
}

void Header::refresh() {
    // The manager's display name is used just for the bundled engine; any other one is shown as
    // plain "yt-dlp".
    m_enginePill->setName(m_manager->usesBundledYtDlp() ? m_manager->engineDisplayName()
                                                        : QStringLiteral("yt-dlp"));
    m_enginePill->setAvailable(m_manager->hasYtDlp());
    m_ffmpegPill->setAvailable(m_manager->hasFFmpeg());

    const bool updating = m_manager->isUpdatingEngine();
    m_updateButton->setText(updating ? QStringLiteral("Actualizando…")
                                     : QStringLiteral("Actualizar"));
    m_updateButton->setBusy(updating);
    // Read back from the button after setText(), so the spoken name switches together with the
    // visible one.
    m_updateButton->setAccessibleName(m_updateButton->text());
    // An update can start only with an engine present and while no update, download or analysis is
    // running.
    m_updateButton->setEnabled(!updating && !m_manager->isRunning() && !m_manager->isAnalyzing() &&
                               m_manager->hasYtDlp());
}
