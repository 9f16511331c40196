/*
 * Shows the manager's latest analysis as a title with its source description, or else the error
 * text. The manager's two signals and palette changes all run refresh(), which reads the state
 * anew and calls build() the first time there is something to show. From then on both rows are
 * kept, and refresh() only fills them and switches their visibility.
 */
#include "ui/form/analysisline.h"

#include "manager/downloadmanager.h"
#include "ui/controls/elidedlabel.h"
#include "ui/controls/wrappedlabel.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The result row's tinted rounded background.
class TintedPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        Theme::paintRoundedFill(p, rect(), Theme::Radius::field, Theme::Tone::accentWash,
                                palette());
    }
};

} // namespace

AnalysisLine::AnalysisLine(DownloadManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager) {
    setObjectName(QStringLiteral("analysisLine"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    for (auto signal : {&DownloadManager::analysisChanged, &DownloadManager::analysisErrorChanged})
        connect(m_manager, signal, this, &AnalysisLine::refresh);
    // Sets the starting state; while the manager has neither analysis nor error, this just hides
    // the line.
    refresh();
}

// Must run once only, which refresh() ensures by testing m_result. The other row pointers are set
// here as well, so a non-null m_result means that they can all be used.
void AnalysisLine::build() {
    m_result = new TintedPanel(this);
    m_title = new ElidedLabel(Qt::ElideRight, m_result);
    m_description = new WrappedLabel(m_result);
    m_resultIcon = new QLabel(m_result);
    m_error = new QWidget(this);
    m_errorIcon = new QLabel(m_error);
    m_errorText = new WrappedLabel(m_error);
    m_result->setObjectName(QStringLiteral("analysisResult"));
    m_title->setObjectName(QStringLiteral("analysisTitle"));
    m_description->setObjectName(QStringLiteral("analysisDescription"));
    m_error->setObjectName(QStringLiteral("analysisError"));
    m_errorText->setObjectName(QStringLiteral("analysisErrorText"));

    m_title->setFont(Theme::withWeight(Theme::subheadlineFont(), QFont::DemiBold));
    m_description->setFont(Theme::captionFont());
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorText->setFont(Theme::captionFont());
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    auto *resultRow = new QHBoxLayout(m_result);
    resultRow->setContentsMargins(11, 11, 11, 11);
    resultRow->setSpacing(11);
    resultRow->addWidget(m_resultIcon, 0, Qt::AlignVCenter);
    // Stretch 1 gives the texts all the width the icon leaves, for the title to elide in and the
    // description to wrap in.
    resultRow->addLayout(texts, 1);

    auto *errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    // Aligned to the top so that the icon stays beside the first line when the error wraps.
    errorRow->addWidget(m_errorIcon, 0, Qt::AlignTop);
    errorRow->addWidget(m_errorText, 1);

    layout()->addWidget(m_result);
    layout()->addWidget(m_error);
}

void AnalysisLine::changeEvent(QEvent *event) {
    // The colours are computed from the palette when refresh() runs, so a new palette needs them
    // computed again.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

void AnalysisLine::refresh() {
    const std::optional<MediaAnalysis> analysis = m_manager->analysis();
    const std::optional<QString> error = m_manager->analysisError();
    // Hidden until a first analysis: the start-up need not build what it does not show.
    if (!analysis && !error) {
        // Also reached when an analysis is cleared later; the rows already built stay for the next
        // one.
        setVisible(false);
        return;
    }
    if (!m_result)
        build();
    if (analysis) {
        m_title->setText(analysis->title);
        m_description->setText(QStringLiteral("Mejor audio disponible: ") +
                               analysis->sourceDescription());
        Theme::setTextColour(m_description, Theme::secondaryText(palette()));
        // Measured from the font, so the icon grows with the text size.
        const int iconSize = QFontMetrics(Theme::title2Font()).height();
        Theme::setSymbol(m_resultIcon, QStringLiteral("waveform.circle.fill"), iconSize,
                         Theme::accent(palette()));
        m_result->setAccessibleName(analysis->title);
        m_result->setAccessibleDescription(m_description->text());
    } else if (error) {
        m_errorText->setText(*error);
        Theme::setTextColour(m_errorText, Theme::orangeText(palette()));
        Theme::setSymbol(m_errorIcon, QStringLiteral("exclamationmark.triangle"),
                         QFontMetrics(Theme::captionFont()).height(), Theme::orange(palette()));
        m_error->setAccessibleName(*error);
    }
    // Exactly one row shows: the early return has ruled out having neither, and with both set the
    // analysis wins.
    m_result->setVisible(analysis.has_value());
    m_error->setVisible(!analysis);
    setVisible(true);
}
