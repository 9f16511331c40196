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
#include <QUuid>
#include <functional>

// What a row shows under its title line.
enum class RowBody { progress, error, link };
RowBody rowBody(const DownloadItem &item);

// Whole percent, truncated toward zero. NaN reads as 0; values too large for a whole number are
// clamped to 0 or 100 so that no conversion overflows.
qint64 percentage(double progress);
// What the bar fills: progress clamped to 0..1, NaN as 0.
double barFraction(double progress);

// The detail line under the bar: percentage, speed, and "Faltan …" at the far end.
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
// The colour of the state label.
QColor stateColor(DownloadState state, const QPalette &palette = {});

// Only a completed item with a known file can be shown in the file manager.
bool hasRevealButton(const DownloadItem &item);

// Title, state label and the percentage, error or link, for assistive technology.
QString accessibleText(const DownloadItem &item);

// The error text broken to `width`, at most two lines, the second elided when more remains.
QStringList errorLines(const QString &text, const QFont &font, int width);

// Where each part of a row goes inside its rectangle; shared by painting, sizing and clicks.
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

class DownloadRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Reveal = std::function<void(const DownloadItem &)>;

    explicit DownloadRow(Reveal reveal, QObject *parent = nullptr);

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
    static constexpr int minimumWidth = 200;

    // The width rows are laid out at; the view sets it before each layout.
    void setRowWidth(int width) { m_width = width; }
    int rowWidth() const { return m_width; }

    int rowHeight(const DownloadItem &item, int width, bool isLast) const;
    // Heights the view keeps per row at rowWidth(); used while it covers every row.
    void setHeightCache(const QList<int> *heights) { m_heightCache = heights; }
    RowGeometry geometry(const DownloadItem &item, const QRect &rect, bool isLast) const;

    // Advances the processing spinner; the view repaints only the spinning icons.
    void setSpinnerPhase(int phase) { m_spinnerPhase = phase; }
    static constexpr int spinnerSpokes = 8;
    // The row whose reveal button is under the pointer, for its hover look.
    void setHoveredReveal(const QUuid &id) { m_hoveredReveal = id; }
    QUuid hoveredReveal() const { return m_hoveredReveal; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // What the reveal button says it does; the file manager's name differs by desktop.
    QString revealToolTip() const { return m_revealToolTip; }
    void setRevealToolTip(const QString &text) { m_revealToolTip = text; }

private:
    int bodyHeight(const DownloadItem &item, int stackWidth) const;
    int stackWidth(const DownloadItem &item, int width) const;
    void paintSpinner(QPainter *painter, const QRect &rect, const QColor &colour) const;

    Reveal m_reveal;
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
    const QList<int> *m_heightCache = nullptr;
    int m_spinnerPhase = 0;
    QUuid m_hoveredReveal;
    QUuid m_pressedReveal;
};
