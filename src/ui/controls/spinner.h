#pragma once

#include <QObject>
#include <QTimer>

// The turning of a busy indicator: one step every Theme::spinnerInterval ms. Whoever shows the
// indicator paints it with Theme::paintSpinner at phase() on each advanced().
class Spinner : public QObject {
    Q_OBJECT
public:
    explicit Spinner(QObject *parent = nullptr);

    void start();
    void stop();
    bool isSpinning() const;
    int phase() const { return m_phase; }

signals:
    void advanced(int phase);

private:
    QTimer m_timer;
    int m_phase = 0;
};
