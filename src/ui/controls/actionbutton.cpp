/*
 * Paints a push button's symbol and label itself, over the style's bevel or over an accent face of
 * its own. Sizing and painting share labelWidth(), whose cache lasts until the font changes, and
 * symbolRect() serves both the painting and the spinner's repaints. The accent colours derive from
 * the parent's palette, so changeEvent() sends parent and palette changes back to applyPalette().
 */
#include "ui/controls/actionbutton.h"

#include "ui/controls/mnemonic.h"
#include "ui/controls/spinner.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int padding = 10; // between the label and the button's edge
} // namespace

ActionButton::ActionButton(QWidget *parent)
    : QPushButton(parent), m_height(Theme::controlHeight), m_spinner(new Spinner(this)) {
    setAutoDefault(false);
    // Each step of the spinner repaints only its own box. Without a symbol that box is null, so a
    // busy button then shows no spinner.
    connect(m_spinner, &Spinner::advanced, this, [this] { update(symbolRect()); });
}

void ActionButton::setSymbol(const QString &symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    // Kept as the button's icon too, for whoever reads it; the label is painted here.
    setIcon(symbol.isEmpty() ? QIcon() : Theme::icon(symbol));
    updateGeometry();
    update();
}

void ActionButton::setLabels(const QStringList &labels) {
    m_labels = labels;
    updateGeometry();
}

void ActionButton::setLeading(bool leading) {
    m_leading = leading;
    update();
}

void ActionButton::setAccent(bool accent) {
    if (accent == m_accent)
        return;
    m_accent = accent;
    applyPalette();
}

void ActionButton::setControlHeight(int height) {
    m_height = height;
    updateGeometry();
}

void ActionButton::setBusy(bool busy) {
    if (busy)
        m_spinner->start();
    else
        m_spinner->stop();
    update();
}

bool ActionButton::isBusy() const {
    return m_spinner->isSpinning();
}

void ActionButton::applyPalette() {
    // setPalette() delivers a PaletteChange to changeEvent() before it returns; the flag keeps
    // that from calling this method again without end.
    m_applying = true;
    const QWidget *parent = parentWidget();
    // Taken from the parent, because the button's own palette may already carry the accent. An
    // empty QPalette drops the accent and lets the button inherit again.
    const QPalette inherited = parent ? parent->palette() : QPalette();
    setPalette(m_accent ? Theme::accentPalette(inherited) : QPalette());
    m_applying = false;
    update();
}

int ActionButton::labelWidth(const QString &text) const {
    auto it = m_labelWidths.constFind(text);
    if (it == m_labelWidths.constEnd())
        it = m_labelWidths.insert(text, fontMetrics().horizontalAdvance(withoutMnemonic(text)));
    return *it;
}

int ActionButton::contentWidth() const {
    // The current text counts even when setLabels() did not list it. With no symbol, a 60 px text
    // and listed labels of 70 and 80 px, this gives 80, and sizeHint() adds the padding for a
    // width of 100.
    int text = labelWidth(this->text());
    for (const QString &label : m_labels)
        text = qMax(text, labelWidth(label));
    return (m_symbol.isEmpty() ? 0 : Theme::symbolSize + Theme::symbolGap) + text;
}

QSize ActionButton::sizeHint() const {
    return {contentWidth() + 2 * padding, m_height};
}

QSize ActionButton::minimumSizeHint() const {
    return sizeHint();
}

QRect ActionButton::symbolRect() const {
    if (m_symbol.isEmpty())
        return {};
    // Symbol and current label are centred as one unit, by the text shown now and not the widest
    // one. In a button 120 px wide, 90 px of content starts at 15; 110 px would start at 5 and is
    // held at the padding of 10.
    const int content = Theme::symbolSize + Theme::symbolGap + labelWidth(text());
    const int left = m_leading ? padding : qMax(padding, (width() - content) / 2);
    return {left, (height() - Theme::symbolSize) / 2, Theme::symbolSize, Theme::symbolSize};
}

void ActionButton::paintEvent(QPaintEvent *) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // With text and icon removed the style draws only the bevel; otherwise the label would appear
    // twice.
    option.text.clear();
    option.icon = QIcon();
    if (m_accent && isEnabled()) {
        // The accent face is painted here: the style lightens and greys a deep button colour,
        // which would leave the label on a face paler than the one chosen for it.
        QColor face = option.palette.color(QPalette::Button);
        if (isDown())
            face = face.darker(108);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(face.darker(125), 1));
        p.setBrush(face);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.restore();
    } else {
        p.drawControl(QStyle::CE_PushButtonBevel, option);
    }
    // The ring needs keyboard focus change as well as focus, so focus gained by a mouse click does
    // not normally draw it.
    if (m_accent && option.state & QStyle::State_HasFocus &&
        option.state & QStyle::State_KeyboardFocusChange && isEnabled())
        Theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4, palette(), true);

    const QColor ink = option.palette.color(QPalette::ButtonText);
    const QRect symbolBox = symbolRect();
    // Stands only when there is no symbol; otherwise the symbol's box decides where the text
    // starts.
    int x = m_leading ? padding : qMax(padding, (width() - labelWidth(text())) / 2);
    if (!symbolBox.isNull()) {
        if (isBusy()) {
            // At full contrast whether or not the button is enabled.
            Theme::paintSpinner(p, symbolBox, m_spinner->phase(),
                                option.palette.color(QPalette::Active, QPalette::ButtonText));
        } else {
            Theme::icon(m_symbol, ink).paint(&p, symbolBox);
        }
        // QRect::right() is the last pixel inside the box, hence the 1: a box 16 px wide at 15 has
        // its right at 30, and the gap begins at 31.
        x = symbolBox.right() + 1 + Theme::symbolGap;
    }
    p.setPen(ink);
    p.setFont(font());
    const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                             ? Qt::TextShowMnemonic
                             : Qt::TextHideMnemonic;
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | mnemonic,
               text());
}

void ActionButton::changeEvent(QEvent *event) {
    // A new parent matters as much as a new palette, since the accent palette is built from the
    // parent's.
    if (!m_applying && m_accent &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange ||
         event->type() == QEvent::ApplicationPaletteChange))
        applyPalette();
    if (event->type() == QEvent::FontChange) {
        // The cache is keyed by text alone, so widths measured in the old font must go before the
        // layout asks for a new size.
        m_labelWidths.clear();
        updateGeometry();
    }
    QPushButton::changeEvent(event);
}
