/*
 * Implements several small widgets that do not depend on one another. Those that paint themselves
 * read palette and font while painting, and the setters return early when nothing changes, so
 * setting the same value again costs no layout and sends no signal. Where a size depends on text
 * or font, a change is reported to the layout with updateGeometry. The segmented control and the
 * disclosure are built from ordinary buttons and keep their look in step with their state.
 */
#include "ui/widgets.h"

#include "ui/theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The button is the parent, so it deletes the spinner along with itself. The guarded pointer
// covers the time in which the button is already going away.
Spinner::Spinner(QAbstractButton *button)
    : QObject(button), m_button(button), m_timer(new QTimer(this)) {
    // With 30 degrees a step, 12 steps make a turn, which takes about 0.96 seconds.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, &Spinner::advance);
}

void Spinner::start() {
    // A second start while running must not throw the angle back to the beginning.
    if (m_timer->isActive())
        return;
    m_angle = 0;
    // Shows the first frame at once instead of after the first interval.
    advance();
    m_timer->start();
}

void Spinner::stop() {
    m_timer->stop();
    if (m_button)
        m_button->setIcon(QIcon());
}

bool Spinner::isSpinning() const {
    return m_timer->isActive();
}

void Spinner::advance() {
    if (!m_button)
        return;
    const int size = 16;
    const qreal dpr = m_button->devicePixelRatioF();
    // Sized in device pixels, then given the ratio, so the drawing below works in 16 logical
    // units: at ratio 2 the pixmap is 32 pixels wide.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_button->palette().color(QPalette::ButtonText);
    p.setPen(QPen(Theme::withAlpha(colour, 0.25), 2));
    const QRectF r(2, 2, size - 4, size - 4);
    p.drawEllipse(r);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, anticlockwise. The negated angle makes the 100
    // degree arc travel clockwise.
    p.drawArc(r, -m_angle * 16, 100 * 16);
    p.end();
    m_button->setIcon(QIcon(pm));
    m_angle = (m_angle + 30) % 360;
}

Disclosure::Disclosure(const QString &title, QWidget *content, int gap, QWidget *parent)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_content(content) {
    m_toggle->setText(title);
    m_toggle->setAccessibleName(title);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFont(Theme::headlineFont());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    // The layout makes the content a child of this widget, which then owns it.
    layout->addWidget(m_content);
    // Matches m_expanded, which starts false. setExpanded returns early on an equal value, so the
    // two must agree from the start.
    m_content->setVisible(false);

    // Not checkable: a checked tool button draws sunken, which a section title is not.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

bool Disclosure::isExpanded() const {
    return m_expanded;
}

void Disclosure::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
    // Sent last, so a listener that asks isExpanded or looks at the content finds the new state.
    emit expandedChanged(expanded);
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QWidget(parent), m_mode(mode) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

// A width of 0 lets a layout squeeze the label and the text elide; the full width as minimum would
// make a long text hold the window open.
QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidedLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

// The tone function is called on each paint without a check, so it must not be null.
TintedBadge::TintedBadge(const QString &text, QColor (*tone)(const QPalette &), QWidget *parent)
    : QWidget(parent), m_text(text), m_tone(tone) {
    setFont(Theme::withWeight(Theme::calloutFont(), QFont::Medium));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TintedBadge::sizeHint() const {
    // Leaves 10 on either side of the text. A font 16 high gives 24 and is raised to 26; one 20
    // high gives 28.
    return {fontMetrics().horizontalAdvance(m_text) + 20, qMax(26, fontMetrics().height() + 8)};
}

void TintedBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    const QColor colour = m_tone(palette());
    p.fillPath(path, Theme::withAlpha(colour, 0.10));
    p.setPen(colour);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

WrappedLabel::WrappedLabel(QWidget *parent) : QLabel(parent) {
    setWordWrap(true);
}

int WrappedLabel::heightForWidth(int width) const {
    // Checked here because QLabel::setText is not virtual, so this class is not told of a new
    // text.
    if (text() != m_text || font() != m_font) {
        m_heights.clear();
        m_text = text();
        m_font = font();
    }
    for (const Height &known : std::as_const(m_heights)) {
        if (known.width == width)
            return known.height;
    }
    const int height = QLabel::heightForWidth(width);
    // Holds at most 8 widths and drops the one measured first. A hit does not move an entry, so
    // this is order of arrival, not of use.
    if (m_heights.size() >= 8)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void WrappedLabel::changeEvent(QEvent *event) {
    // A new style may lay out the same text and font differently, which the comparison in
    // heightForWidth would not notice.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    QLabel::changeEvent(event);
}

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new QPushButton(segments[i], this);
        button->setCheckable(true);
        button->setAccessibleName(segments[i]);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is the segment's position, which lets currentIndex return checkedId directly; it
        // is -1 when there are no segments.
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    m_group->setExclusive(true);
    // Checked before the connection below is made, so building the control emits no change.
    if (!segments.isEmpty())
        m_group->button(0)->setChecked(true);
    // A change of choice toggles two buttons, one off and one on. The index is announced for the
    // one turned on, so listeners hear of it once.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        paintChoice();
        if (on)
            emit currentIndexChanged(id);
    });
    paintChoice();
}

// The chosen segment takes the accent, so the choice reads in light and dark themes alike. Only
// those two roles are set: the rest keeps following the control's palette.
void SegmentedControl::paintChoice() {
    // Taken from the control, not from a button, whose own palette may still carry the accent.
    const QPalette inherited = palette();
    for (QAbstractButton *button : m_group->buttons()) {
        // Starts with no role set, so giving it to an unchecked button removes the accent it had.
        // The disabled group is left out and keeps its inherited greys.
        QPalette pal;
        if (button->isChecked()) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                pal.setColor(group, QPalette::Button, Theme::accent(inherited));
                pal.setColor(group, QPalette::ButtonText,
                             inherited.color(QPalette::HighlightedText));
            }
        }
        button->setPalette(pal);
    }
}

void SegmentedControl::changeEvent(QEvent *event) {
    // The accent was copied into the button's palette, so it has to be worked out again. Setting
    // the buttons' palettes sends the event to them, not back to this control.
    if (event->type() == QEvent::PaletteChange)
        paintChoice();
    QWidget::changeEvent(event);
}

int SegmentedControl::currentIndex() const {
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index) {
    // An index without a segment is ignored. Otherwise the signal goes out through idToggled, as
    // for a click, unless that segment is already chosen.
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QPushButton *SegmentedControl::segment(int index) const {
    return qobject_cast<QPushButton *>(m_group->button(index));
}
