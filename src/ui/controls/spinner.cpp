/*
 * Turns a repeating timer into a phase that counts from 0 to Theme::spinnerSpokes - 1 and wraps,
 * emitting advanced() at each step.
 */
#include "ui/controls/spinner.h"

#include "ui/theme/theme.h"

Spinner::Spinner(QObject *parent) : QObject(parent) {
    m_timer.setInterval(Theme::spinnerInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % Theme::spinnerSpokes;
        emit advanced(m_phase);
    });
}

void Spinner::start() {
    // A repeated start() must not throw a running turn back to phase 0.
    if (m_timer.isActive())
        return;
    m_phase = 0;
    m_timer.start();
    emit advanced(m_phase);
}

void Spinner::stop() {
    m_timer.stop();
}

bool Spinner::isSpinning() const {
    return m_timer.isActive();
}
