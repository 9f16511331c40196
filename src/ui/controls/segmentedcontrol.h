#pragma once

#include <QStringList>
#include <QWidget>

class ActionButton;
class QButtonGroup;
class QPushButton;

// Exclusive choice among a few texts drawn as joined buttons; the chosen one takes the accent.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &segments, QWidget *parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QPushButton *segment(int index) const;

signals:
    void currentIndexChanged(int index);

private:
    void paintChoice();

    QButtonGroup *m_group;
};
