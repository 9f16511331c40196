#pragma once

// One row of the queue list, painted by a delegate: no widget per row, so long queues stay cheap.
// What a row shows is decided by the pure functions below, which tests check by table.

#include "models/downloaditem.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

class QueueModel;

// What a row shows under its title line.
enum class RowBody { progress, error, link };
RowBody rowBody(const DownloadItem &item);

namespace rowDisplay {
// Whole percent, truncated toward zero. NaN reads as 0; values too large for a whole number are
// clamped to 0 or 100 so that no conversion overflows.
qint64 percentage(double progress);
// What the bar fills: progress clamped to 0..1, NaN as 0.
double barFraction(double progress);
// An engine quantity ("10.0KiB/s", "1.5MiB") in Spanish form ("10,0 KiB/s", "1,5 MiB"): a
// decimal comma, and a space between the number and its unit.
QString spanishQuantity(const QString &quantity);
// A file's size in binary units, one decimal, in Spanish form ("12,3 MiB", "512 B").
QString fileSize(qint64 bytes);
// The line a row without progress or error shows: a completed row's file name and size, else
// its link.
QString linkLine(const DownloadItem &item);
} // namespace rowDisplay

// The detail line under the bar: percentage, speed, and "Faltan …" at the far end; while
// processing, the percentage alone: the download's speed and time no longer hold.
struct DetailTexts {
    QString percentage;
    QString speed;
    QString remaining;
    bool operator==(const DetailTexts &) const = default;
};
DetailTexts detailTexts(const DownloadItem &item);

// The state's icon: a symbol in a colour, or a spinner (empty symbol) for processing.
struct StateIcon {
    QString symbol;
    QColor colour;
    bool isSpinner() const { return symbol.isEmpty(); }
};
StateIcon stateIcon(DownloadState state, const QPalette &palette = {});
// The colour of the state label: a shade of the state's hue readable as small text.
QColor stateColor(DownloadState state, const QPalette &palette = {});

// Only a completed item with a known file can be shown in the file manager.
bool hasRevealButton(const DownloadItem &item);

// Title, state label and the percentage (with speed and time left while downloading), error or
// link, for assistive technology.
QString accessibleText(const DownloadItem &item);
// What a screen reader is told of: a change of this value (each state, and every tenth of a
// download) announces the row's name again; a progress line within a tenth does not.
int announcedStep(const DownloadItem &item);

// The error text broken to `width`, at most two lines, the second elided when more remains.
QStringList errorLines(const QString &text, const QFont &font, int width);

// Where each part of a row goes inside its rectangle; shared by painting, sizing and the
// placing of the reveal button.
struct RowGeometry {
    QRect icon;
    QRect title;
    QRect label;
    QRect bar;
    QRect detail;
    QRect body; // error or link text
    QRect reveal;
    QRect separator;
    QStringList errorLines;
};

// Paints each row of the queue list; the row's reveal button is a real control that the list
// places over the space geometry() keeps for it.
class DownloadRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DownloadRowDelegate(QObject *parent = nullptr);

    // The items the rows show, read in place: a layout of a long queue sizes every row, and a
    // copy of each item through the model's data() would cost more than the sizing itself.
    // Without it, each row's item is asked of its index.
    void setItems(const QueueModel *items) { m_items = items; }

    static constexpr int iconColumn = 28;
    static constexpr int iconSize = 20;
    static constexpr int spinnerSize = 16;
    static constexpr int spacing = 12;
    static constexpr int textSpacing = 8; // between neighbours of the title and detail lines
    static constexpr int inset = 4;
    static constexpr int stackSpacing = 6;
    static constexpr int barHeight = 6;
    static constexpr int barGap = 4;
    static constexpr int revealSize = 24;
    static constexpr int separatorGap = 12;
    // Room at the row's end, so the focus ring clears the right-aligned state, time and button.
    static constexpr int trailingInset = 8;
    static constexpr int minimumWidth = 200;

    // The width rows are laid out at; the view sets it before each layout.
    void setRowWidth(int width) { m_width = width; }
    int rowWidth() const { return m_width; }

    int rowHeight(const DownloadItem &item, int width, bool isLast) const;
    RowGeometry geometry(const DownloadItem &item, const QRect &rect, bool isLast) const;

    // The processing spinner's step; the view repaints only the spinning icons.
    void setSpinnerPhase(int phase) { m_spinnerPhase = phase; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // What the reveal button says it does; the file manager's name differs by desktop.
    QString revealToolTip() const { return m_revealToolTip; }
    void setRevealToolTip(const QString &text) { m_revealToolTip = text; }

private:
    // The height of what stands under the title line; the error's lines go to `lines`.
    int bodyHeight(const DownloadItem &item, int stackWidth, QStringList *lines = nullptr) const;
    int stackWidth(const DownloadItem &item, int width) const;

    QString m_revealToolTip;
    QFont m_titleFont;
    QFont m_labelFont;
    QFont m_captionFont;
    QFont m_caption2Font;
    // Metrics asked for once: a long queue sizes every row on each layout.
    int m_titleLineHeight = 0;
    int m_captionHeight = 0;
    int m_captionLineSpacing = 0;
    int m_caption2Height = 0;
    int m_width = 600;
    int m_spinnerPhase = 0;
    const QueueModel *m_items = nullptr;
};
