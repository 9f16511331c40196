#pragma once

// Small painted widgets of the window: the busy spinner of a button, a disclosure section, a
// middle-elided one-line label, a tinted capsule badge and a segmented control.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

// Turns a button's icon into an indeterminate spinner while started.
class Spinner : public QObject {
    Q_OBJECT
public:
    explicit Spinner(QAbstractButton *button);
    void start();
    // Leaves the button without icon; the caller sets the one it wants.
    void stop();
    bool isSpinning() const;

private:
    void advance();

    QPointer<QAbstractButton> m_button;
    QTimer *m_timer;
    int m_angle = 0;
};

// A titled section that opens and closes its content.
class Disclosure : public QWidget {
    Q_OBJECT
public:
    // `gap` is the space between the title and the open content.
    Disclosure(const QString &title, QWidget *content, int gap, QWidget *parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton *toggle() const { return m_toggle; }
    QWidget *content() const { return m_content; }

signals:
    void expandedChanged(bool expanded);

private:
    QToolButton *m_toggle;
    QWidget *m_content;
    bool m_expanded = false;
};

// One line of text, shortened where it does not fit; the full text stays readable through
// text() and accessibility.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
};

// A short text on a rounded tinted background (the "Sin reconversión" badge). The colour comes
// from `tone` at paint time, so it follows the palette.
class TintedBadge : public QWidget {
    Q_OBJECT
public:
    TintedBadge(const QString &text, QColor (*tone)(const QPalette &), QWidget *parent = nullptr);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor (*m_tone)(const QPalette &);
};

// A word-wrapped label that remembers its heights for the last widths asked: a layout asks the
// same widths over and over, and a label lays its text out anew for each.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(QWidget *parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Height {
        int width;
        int height;
    };
    mutable QList<Height> m_heights;
    mutable QString m_text; // what the heights were measured for
    mutable QFont m_font;
};

// Exclusive choice among a few texts drawn as joined buttons.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &segments, QWidget *parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QPushButton *segment(int index) const;

signals:
    void currentIndexChanged(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintChoice();

    QButtonGroup *m_group;
};
