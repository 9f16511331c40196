/*
 * Lays out and paints the rows of the download list, and turns an item's raw values into the texts
 * they show. rowBody picks one of three bodies to go under the title: a progress bar with details,
 * an error of up to two lines, or a link line. rowHeight and geometry work out the same layout
 * from shared helpers, so the height reported by sizeHint is the one paint fills; a change to one
 * must be matched in the other. The text helpers are free functions that serve both the painting
 * and the accessible text.
 */
#include "ui/queue/downloadrowdelegate.h"

#include "manager/queuemodel.h"
#include "ui/theme/theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>

namespace {

// Returns a copy taken out of the model's QVariant; data of another type gives a
// default-constructed item.
DownloadItem itemAt(const QModelIndex &index) {
    return index.data(QueueModel::ItemRole).value<DownloadItem>();
}

// The last row has no separator and is shorter for it. An index without a model counts as not
// last.
bool isLastRow(const QModelIndex &index) {
    return index.model() && index.row() == index.model()->rowCount(index.parent()) - 1;
}

QColor separatorColour(const QPalette &palette) {
    return Theme::withAlpha(Theme::text(palette), 0.12);
}

} // namespace

// Progress wins over an error message, so an item in a state with progress shows its bar even if a
// message is set. Callers dereference errorMessage on RowBody::error without a check, relying on
// that value being returned only when a message exists.
RowBody rowBody(const DownloadItem &item) {
    if (stateInfo(item.state).showsProgress)
        return RowBody::progress;
    if (item.errorMessage)
        return RowBody::error;
    return RowBody::link;
}

namespace rowDisplay {

// Truncates instead of rounding, so 0.999 gives 99 and not an early 100. Ordinary values outside
// the range are kept: 1.5 gives 150. NaN gives 0, and values too large to convert, infinity
// included, give 100 or 0 by their sign.
qint64 percentage(double progress) {
    const double scaled = progress * 100.0;
    if (std::isnan(scaled))
        return 0;
    // Beyond this a conversion to a whole number would be undefined.
    constexpr double limit = 9.0e18;
    if (scaled >= limit)
        return 100;
    if (scaled <= -limit)
        return 0;
    return qint64(std::trunc(scaled));
}

// Unlike percentage, this is held to 0 to 1, so the bar cannot run past its track: 1.5 fills it
// exactly.
double barFraction(double progress) {
    if (!(progress > 0)) // also NaN
        return 0;
    return progress >= 1 ? 1 : progress;
}

// Turns a point between two digits into a comma and puts a space between a digit and a letter that
// follows it. "1.25MiB/s" becomes "1,25 MiB/s"; the "s" gets no space because a slash stands
// before it.
QString spanishQuantity(const QString &quantity) {
    QString out;
    out.reserve(quantity.size() + 1);
    for (qsizetype i = 0; i < quantity.size(); ++i) {
        const QChar c = quantity.at(i);
        const bool afterDigit = i > 0 && quantity.at(i - 1).isDigit();
        if (c == u'.' && afterDigit && i + 1 < quantity.size() && quantity.at(i + 1).isDigit()) {
            out.append(u',');
            continue;
        }
        if (c.isLetter() && afterDigit)
            out.append(u' ');
        out.append(c);
    }
    return out;
}

// Counts in steps of 1024 with one decimal: 1023 gives "1023 B", 1536 gives "1,5 KiB", and a
// negative size gives "0 B".
QString fileSize(qint64 bytes) {
    static constexpr const char *units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return QString::number(qMax<qint64>(bytes, 0)) + QStringLiteral(" B");
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at the last unit, so anything larger stays in TiB with a number above 1024.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 1).replace(u'.', u',') + u' ' +
           QString::fromLatin1(units[unit]);
}

QString linkLine(const DownloadItem &item) {
    if (item.state != DownloadState::completed || !item.outputPath)
        return item.url;
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole path.
    const QString name = item.outputPath->mid(item.outputPath->lastIndexOf(u'/') + 1);
    if (!item.fileSize)
        return name;
    return name + QStringLiteral(" · ") + fileSize(*item.fileSize);
}

} // namespace rowDisplay

DetailTexts detailTexts(const DownloadItem &item) {
    DetailTexts texts;
    texts.percentage = QString::number(rowDisplay::percentage(item.progress)) + u'%';
    // An item being processed gets its percentage alone; the other two texts stay empty, and paint
    // leaves empty ones out.
    if (item.state == DownloadState::processing)
        return texts;
    texts.speed = rowDisplay::spanishQuantity(item.speed);
    // An eta of "NA" is treated like an empty one, so no remaining time is shown.
    if (!item.eta.isEmpty() && item.eta != u"NA")
        texts.remaining = QStringLiteral("Faltan ") + item.eta;
    return texts;
}

StateIcon stateIcon(DownloadState state, const QPalette &palette) {
    const DownloadStateInfo &info = stateInfo(state);
    const QString symbol = QString::fromLatin1(info.symbol);
    // The spinner turns in the neutral tone whatever its state's.
    return {symbol, Theme::toneColour(symbol.isEmpty() ? StateTone::neutral : info.tone, palette)};
}

QColor stateColor(DownloadState state, const QPalette &palette) {
    return Theme::toneText(stateInfo(state).tone, palette);
}

bool hasRevealButton(const DownloadItem &item) {
    return stateInfo(item.state).revealsFile && item.outputPath.has_value();
}

QString accessibleText(const DownloadItem &item) {
    QString detail;
    switch (rowBody(item)) {
    case RowBody::progress: {
        // While the file arrives, the speed and the time left as the row paints them.
        const DetailTexts texts = detailTexts(item);
        detail = texts.percentage;
        if (item.state == DownloadState::downloading) {
            for (const QString &part : {texts.speed, texts.remaining}) {
                if (!part.isEmpty())
                    detail += QStringLiteral(", ") + part;
            }
        }
        break;
    }
    case RowBody::error:
        detail = *item.errorMessage;
        break;
    case RowBody::link:
        detail = rowDisplay::linkLine(item);
        break;
    }
    return item.title + QStringLiteral(", ") + downloadState::label(item.state) +
           QStringLiteral(", ") + detail;
}

int announcedStep(const DownloadItem &item) {
    const int tenth =
        item.state == DownloadState::downloading ? rowDisplay::percentage(item.progress) / 10 : 0;
    return int(item.state) * 100 + tenth;
}

// Breaks the text at the given width into one or two lines. Even an empty text gives one line,
// which bodyHeight needs when it counts the lines after the first.
QStringList errorLines(const QString &text, const QFont &font, int width) {
    width = qMax(1, width);
    QString flat = text;
    // QTextLayout handles a single paragraph and breaks at a line separator, not at a newline. One
    // character replaces one, so positions in the text stay the same.
    flat.replace(u'\n', QChar::LineSeparator);

    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int starts[2] = {0, 0};
    int ends[2] = {0, 0};
    int count = 0;
    // Stops after two lines, however long the text is; count tells how many were made.
    for (; count < 2; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        starts[count] = line.textStart();
        ends[count] = line.textStart() + line.textLength();
    }
    layout.endLayout();

    // Cuts out one laid-out line, with any separator turned into a space and the white space at
    // its end removed.
    const auto piece = [&](int from, int to) {
        QString s = flat.mid(from, to - from);
        s.replace(QChar::LineSeparator, u' ');
        while (!s.isEmpty() && s.back().isSpace())
            s.chop(1);
        return s;
    };
    if (count == 0)
        return {QString()};
    QStringList lines{piece(starts[0], ends[0])};
    if (count == 2) {
        // The second line reaches the end of the text, so nothing is left over.
        if (ends[1] >= flat.size()) {
            lines.append(piece(starts[1], ends[1]));
        } else {
            // More than two lines' worth: the second line ends in an ellipsis.
            QString rest = flat.mid(starts[1]);
            // Everything from the second line's start is handed to elidedText, not just what
            // fitted, so the text overflows the width and gets its ellipsis.
            rest.replace(QChar::LineSeparator, u' ');
            lines.append(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
        }
    }
    return lines;
}

DownloadRowDelegate::DownloadRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {
    m_titleFont = Theme::withWeight(Theme::subheadlineFont(), QFont::DemiBold);
    m_labelFont = Theme::withWeight(Theme::captionFont(), QFont::Medium);
    m_captionFont = Theme::captionFont();
    m_caption2Font = Theme::caption2Font();
    // The title and the state label share a line, so it takes the taller of the two fonts.
    m_titleLineHeight =
        qMax(QFontMetrics(m_titleFont).height(), QFontMetrics(m_labelFont).height());
    const QFontMetrics caption(m_captionFont);
    m_captionHeight = caption.height();
    m_captionLineSpacing = caption.lineSpacing();
    m_caption2Height = QFontMetrics(m_caption2Font).height();
}

// The width left for the title and body between the icon column and the right edge, less the
// reveal button and its spacing when there is one. It is at least 1, even in a very narrow row.
int DownloadRowDelegate::stackWidth(const DownloadItem &item, int width) const {
    int w = width - iconColumn - spacing - trailingInset;
    if (hasRevealButton(item))
        w -= spacing + revealSize;
    return qMax(1, w);
}

// The height under the title. For an error the text must be broken to know it, and the broken
// lines are handed back through the pointer, so geometry need not do it twice.
int DownloadRowDelegate::bodyHeight(const DownloadItem &item, int stackWidth,
                                    QStringList *lines) const {
    switch (rowBody(item)) {
    case RowBody::progress:
        return barHeight + barGap + m_caption2Height;
    case RowBody::error: {
        const QStringList broken = errorLines(*item.errorMessage, m_captionFont, stackWidth);
        if (lines)
            *lines = broken;
        // The first line counts its height and each further one the line spacing: with a height of
        // 14 and a spacing of 15, two lines take 29.
        return m_captionHeight + int(broken.size() - 1) * m_captionLineSpacing;
    }
    case RowBody::link:
        return m_captionHeight;
    }
    return 0;
}

namespace {
// The height of a row's content: its stack, or its icon or reveal button when taller.
int contentHeight(int stack, bool reveal) {
    int content = qMax(stack, DownloadRowDelegate::iconSize);
    if (reveal)
        content = qMax(content, DownloadRowDelegate::revealSize);
    return content;
}
} // namespace

int DownloadRowDelegate::rowHeight(const DownloadItem &item, int width, bool isLast) const {
    // Below the content, each row but the last adds a gap, the 1 px separator and another gap.
    const int stack = m_titleLineHeight + stackSpacing + bodyHeight(item, stackWidth(item, width));
    return inset + contentHeight(stack, hasRevealButton(item)) + inset +
           (isLast ? 0 : 2 * separatorGap + 1);
}

// Places every part of a row inside rect. Parts the row does not have keep their default null
// rectangles, which paint tests for.
RowGeometry DownloadRowDelegate::geometry(const DownloadItem &item, const QRect &rect,
                                          bool isLast) const {
    RowGeometry g;
    const int sw = stackWidth(item, rect.width());
    const int titleHeight = m_titleLineHeight;
    const RowBody body = rowBody(item);
    const int bodyExtent = bodyHeight(item, sw, &g.errorLines);
    const int stack = titleHeight + stackSpacing + bodyExtent;
    const bool reveal = hasRevealButton(item);
    const int content = contentHeight(stack, reveal);
    const int top = rect.top() + inset;
    const int left = rect.left();
    g.icon = QRect(left + (iconColumn - iconSize) / 2, top + (content - iconSize) / 2, iconSize,
                   iconSize);

    const int sx = left + iconColumn + spacing;
    // The stack is centred in the content height, which matters when the icon or the reveal button
    // is the taller one.
    int y = top + (content - stack) / 2;
    const int labelWidth =
        QFontMetrics(m_labelFont).horizontalAdvance(downloadState::label(item.state));
    // The label takes its full width at the right edge first; the title gets what is left, down to
    // 0, and is elided when painted.
    g.label = QRect(sx + sw - labelWidth, y, labelWidth, titleHeight);
    g.title = QRect(sx, y, qMax(0, sw - labelWidth - textSpacing), titleHeight);
    y += titleHeight + stackSpacing;

    if (body == RowBody::progress) {
        g.bar = QRect(sx, y, sw, barHeight);
        g.detail = QRect(sx, y + barHeight + barGap, sw, m_caption2Height);
    } else {
        g.body = QRect(sx, y, sw, bodyExtent);
    }
    if (reveal)
        g.reveal =
            QRect(sx + sw + spacing, top + (content - revealSize) / 2, revealSize, revealSize);
    if (!isLast)
        g.separator = QRect(left, top + content + inset + separatorGap, rect.width(), 1);
    return g;
}

QSize DownloadRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    // Reading the item straight from m_items avoids the trip through a QVariant. The row number is
    // used as it stands, so the index must have the same rows as m_items. Heights are taken at
    // m_width, while paint uses the width of option.rect; an error wraps to the same number of
    // lines only if the two agree.
    if (m_items && index.row() >= 0 && index.row() < m_items->rowCount())
        return QSize(minimumWidth, rowHeight(m_items->item(index.row()), m_width,
                                             index.row() == m_items->rowCount() - 1));
    return QSize(minimumWidth, rowHeight(itemAt(index), m_width, isLastRow(index)));
}

void DownloadRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const DownloadItem item = itemAt(index);
    const QPalette &palette = option.palette;
    const RowGeometry g = geometry(item, option.rect, isLastRow(index));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    if (option.state & QStyle::State_Selected) {
        QRect band = option.rect;
        // option.rect includes the separator and its gaps, so the band stops halfway through the
        // gap above the line.
        if (!g.separator.isNull())
            band.setBottom(g.separator.top() - separatorGap / 2);
        QColor tint = palette.color(QPalette::Highlight);
        tint.setAlphaF(0.14f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawRoundedRect(QRectF(band).adjusted(1, 1, -1, -1), 6, 6);
    }
    if (option.state & QStyle::State_HasFocus) {
        QRect ring = option.rect;
        if (!g.separator.isNull())
            ring.setBottom(g.separator.top() - separatorGap / 2);
        Theme::paintFocusRing(*painter, ring, Theme::Radius::small, palette);
    }

    const StateIcon icon = stateIcon(item.state, palette);
    if (icon.isSpinner()) {
        const QRectF box(QPointF(0, 0), QSizeF(spinnerSize, spinnerSize));
        // Moves the spinner's square so that its centre falls on the icon's, as the two sizes can
        // differ.
        Theme::paintSpinner(*painter, box.translated(QRectF(g.icon).center() - box.center()),
                            m_spinnerPhase, icon.colour);
    } else {
        Theme::icon(icon.symbol, icon.colour).paint(painter, g.icon);
    }

    const int singleLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setFont(m_titleFont);
    painter->setPen(Theme::text(palette));
    painter->drawText(
        g.title, singleLine,
        QFontMetrics(m_titleFont)
            .elidedText(item.title, Qt::ElideRight, g.title.width(), Qt::TextSingleLine));
    painter->setFont(m_labelFont);
    painter->setPen(stateColor(item.state, palette));
    painter->drawText(g.label, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      downloadState::label(item.state));

    if (!g.bar.isNull()) {
        Theme::paintRoundedFill(*painter, g.bar, Theme::Radius::capsule, Theme::Tone::track,
                                palette);
        const qreal filled = g.bar.width() * rowDisplay::barFraction(item.progress);
        // Nothing is drawn at 0. Any other progress gets a fill at least as wide as the bar is
        // high, so that its rounded ends keep their shape.
        if (filled > 0)
            Theme::paintRoundedFill(
                *painter,
                QRectF(g.bar.left(), g.bar.top(), qMax<qreal>(filled, barHeight), g.bar.height()),
                Theme::Radius::capsule, Theme::Tone::accent, palette);
        const DetailTexts texts = detailTexts(item);
        const QFontMetrics fm(m_caption2Font);
        painter->setFont(m_caption2Font);
        painter->setPen(Theme::secondaryText(palette));
        const int percentWidth = fm.horizontalAdvance(texts.percentage);
        const int remainingWidth =
            texts.remaining.isEmpty() ? 0 : fm.horizontalAdvance(texts.remaining) + textSpacing;
        painter->drawText(g.detail, singleLine, texts.percentage);
        if (!texts.speed.isEmpty()) {
            const int x = g.detail.left() + percentWidth + textSpacing;
            // The speed gets the room between the percentage on the left and the time left on the
            // right, is elided to fit, and is dropped when no room remains. QRect::right is left +
            // width - 1, hence the + 1.
            const int width = g.detail.right() + 1 - remainingWidth - x;
            if (width > 0)
                painter->drawText(QRect(x, g.detail.top(), width, g.detail.height()), singleLine,
                                  fm.elidedText(texts.speed, Qt::ElideRight, width));
        }
        if (!texts.remaining.isEmpty())
            painter->drawText(g.detail, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                              texts.remaining);
    } else if (!g.errorLines.isEmpty()) {
        // errorLines is filled only for an error body and then has at least one entry, so it
        // serves as the test for this branch.
        const QFontMetrics fm(m_captionFont);
        painter->setFont(m_captionFont);
        painter->setPen(Theme::redText(palette));
        // Lines step by the line spacing, the same measure bodyHeight used to reserve the space.
        for (qsizetype i = 0; i < g.errorLines.size(); ++i)
            painter->drawText(QRect(g.body.left(), g.body.top() + int(i) * fm.lineSpacing(),
                                    g.body.width(), fm.height()),
                              singleLine, g.errorLines.at(i));
    } else {
        const QFontMetrics fm(m_captionFont);
        painter->setFont(m_captionFont);
        painter->setPen(Theme::secondaryText(palette));
        painter->drawText(g.body, singleLine,
                          fm.elidedText(rowDisplay::linkLine(item), Qt::ElideRight, g.body.width(),
                                        Qt::TextSingleLine));
    }

    if (!g.separator.isNull())
        painter->fillRect(g.separator, separatorColour(palette));
    painter->restore();
}

// Tooltip requests are answered here by hiding whatever tooltip is showing, and true marks them as
// handled. Other help events go to the base class.
bool DownloadRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                    const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (!event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A row has no tooltip of its own; its reveal button has one.
    QToolTip::hideText();
    return true;
}
