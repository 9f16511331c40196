/*
 * Decides whether the window may close now and otherwise carries the close through in stages. The
 * stage goes from open, through asking when work runs or waits, to stopping and then done; a
 * declined question leads back to open. While stopping, the flow waits on the manager's signals,
 * with one timer limiting an engine update and another limiting the engines told to stop. That
 * wait ends in finish(), whose signal makes the window ask again, and this time it is let through.
 */
#include "ui/window/closeflow.h"

#include "manager/downloadmanager.h"
#include "platform/appidentity.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

using namespace std::chrono_literals;

CloseFlow::CloseFlow(DownloadManager *manager, QWidget *window)
    : QObject(window), m_manager(manager), m_window(window) {
    m_updateWait.setSingleShot(true);
    m_updateWait.setInterval(1min);
    // Running out only stops the update; closing still follows from the manager's signals. With
    // the defaults, an update stopped after 60 s leaves the engines up to 15 s more.
    connect(&m_updateWait, &QTimer::timeout, m_manager, &DownloadManager::stopEngineUpdate);
    // A stopped engine that will not end must not keep the window open for ever.
    m_stopWait.setSingleShot(true);
    m_stopWait.setInterval(15s);
    connect(&m_stopWait, &QTimer::timeout, this, &CloseFlow::finish);
    connect(m_manager, &DownloadManager::runningEnginesEnded, this, &CloseFlow::finishIfIdle);
    // The update ended by itself or was stopped: what is left gets the usual time.
    connect(m_manager, &DownloadManager::isUpdatingEngineChanged, this, [this] {
        // Updates also end while the window is in use. Without the stage test, one would start
        // m_stopWait, and its finish() would close the window unasked.
        if (m_stage == Stage::stopping && !m_manager->isUpdatingEngine()) {
            m_updateWait.stop();
            m_stopWait.start();
        }
    });
}

// Needs a running download or at least one waiting link, which requestClose() checks before
// asking. For example, (true, 3, false) gives "Se cancelará la descarga en curso y se perderán 3
// enlaces en espera."
QString CloseFlow::closingText(bool downloading, int waiting, bool kept) {
    if (kept) {
        const QString later = QStringLiteral(" la próxima vez que abras Pelorin.");
        const QString links = waiting == 1 ? QStringLiteral("1 enlace en espera")
                                           : QStringLiteral("%1 enlaces en espera").arg(waiting);
        if (downloading && waiting > 0)
            return QStringLiteral("La descarga en curso y ") + links + QStringLiteral(" seguirán") +
                   later;
        if (downloading)
            return QStringLiteral("La descarga en curso seguirá") + later;
        return waiting == 1 ? QStringLiteral("El enlace en espera seguirá") + later
                            : QStringLiteral("Los ") + links + QStringLiteral(" seguirán") + later;
    }
    // The queue lives in memory only: what waits is lost.
    const QString lost = waiting == 1
                             ? QStringLiteral("se perderá 1 enlace en espera.")
                             : QStringLiteral("se perderán %1 enlaces en espera.").arg(waiting);
    if (downloading && waiting > 0)
        return QStringLiteral("Se cancelará la descarga en curso y ") + lost;
    if (downloading)
        return QStringLiteral("Se cancelará la descarga en curso.");
    return lost.at(0).toUpper() + lost.mid(1);
}

bool CloseFlow::requestClose() {
    switch (m_stage) {
    case Stage::done:
        return true;
    case Stage::asking:
        if (m_question)
            m_question->raise();
        return false;
    case Stage::stopping:
        return false;
    case Stage::open:
        break;
    }
    if (m_manager->isRunning() || m_manager->waitingCount() > 0) {
        ask();
        return false;
    }
    // The close event is still being answered, so the stage is set here and true returned, where
    // finish() would ask the window to close again.
    if (!stop())
        return false;
    m_stage = Stage::done;
    return true;
}

void CloseFlow::closeWithoutAsking() {
    switch (m_stage) {
    case Stage::done:
        return;
    case Stage::stopping:
        m_manager->stopEngineUpdate();
        return;
    case Stage::open:
    case Stage::asking:
        break;
    }
    // stop() comes first because it moves the stage on: the question's finished handler then
    // returns early and does not put the stage back to open.
    const bool stopped = stop();
    if (m_question && m_question->isVisible())
        m_question->done(0);
    if (stopped)
        finish();
}

void CloseFlow::ask() {
    m_stage = Stage::asking;
    if (!m_question) {
        m_question = new QMessageBox(m_window);
        m_question->setObjectName(QStringLiteral("closeQuestion"));
        m_question->setWindowTitle(AppIdentity::name);
        m_question->setIcon(QMessageBox::Warning);
        m_question->setWindowModality(Qt::WindowModal);
        m_question->setText(QStringLiteral("Hay descargas en curso"));
        QPushButton *keep =
            m_question->addButton(QStringLiteral("Seguir descargando"), QMessageBox::RejectRole);
        keep->setObjectName(QStringLiteral("keepDownloadingButton"));
        QPushButton *close = m_question->addButton(QStringLiteral("Cerrar igualmente"),
                                                   QMessageBox::DestructiveRole);
        close->setObjectName(QStringLiteral("closeAnywayButton"));
        m_question->setDefaultButton(keep);
        m_question->setEscapeButton(keep);
        connect(m_question, &QDialog::finished, this, [this, close] {
            // Closed by closeWithoutAsking(), which has taken over.
            if (m_stage != Stage::asking)
                return;
            if (m_question->clickedButton() != close) {
                m_stage = Stage::open;
                return;
            }
            if (stop())
                finish();
        });
    }
    // The box is built once and reused, so the text is set at each asking from the current counts.
    m_question->setInformativeText(
        closingText(m_manager->isRunning(), m_manager->waitingCount(), m_manager->keepsQueue()));
    m_question->open();
}

bool CloseFlow::stop() {
    // Set before anything is announced or stopped, since signals sent from within these calls are
    // judged by the stage: finishIfIdle() would ignore engines that end at once.
    m_stage = Stage::stopping;
    emit stopping();
    m_manager->stopForQuit();
    // During an update only its own limit runs; m_stopWait starts when the update ends, so the
    // engines keep their full time.
    if (m_manager->isUpdatingEngine()) {
        showUpdateNotice();
        m_updateWait.start();
    } else {
        m_stopWait.start();
    }
    if (m_manager->hasRunningEngines())
        return false;
    m_stopWait.stop();
    return true;
}

void CloseFlow::showUpdateNotice() {
    if (!m_updateNotice) {
        m_updateNotice = new QMessageBox(m_window);
        m_updateNotice->setObjectName(QStringLiteral("updateWaitNotice"));
        m_updateNotice->setWindowTitle(AppIdentity::name);
        m_updateNotice->setIcon(QMessageBox::Information);
        m_updateNotice->setWindowModality(Qt::WindowModal);
        m_updateNotice->setText(QStringLiteral("Actualizando el motor"));
        m_updateNotice->setInformativeText(
            QStringLiteral("Pelorin se cerrará cuando termine la actualización, como máximo en "
                           "un minuto."));
        QPushButton *now =
            m_updateNotice->addButton(QStringLiteral("Cerrar ahora"), QMessageBox::AcceptRole);
        now->setObjectName(QStringLiteral("closeNowButton"));
        m_updateNotice->setDefaultButton(now);
        // However the notice goes, the update is not waited for any longer.
        connect(m_updateNotice, &QDialog::finished, this, [this] {
            // finish() also closes this notice, but with the stage already done, so only a
            // dismissal during the wait stops the update.
            if (m_stage == Stage::stopping)
                m_manager->stopEngineUpdate();
        });
    }
    m_updateNotice->open();
}

void CloseFlow::finishIfIdle() {
    if (m_stage == Stage::stopping && !m_manager->hasRunningEngines())
        finish();
}

void CloseFlow::finish() {
    // Engines may end inside stop(), whose caller then calls this as well; the guard keeps
    // readyToClose() to one emission.
    if (m_stage == Stage::done)
        return;
    m_stage = Stage::done;
    m_updateWait.stop();
    m_stopWait.stop();
    if (m_updateNotice && m_updateNotice->isVisible())
        m_updateNotice->done(0);
    // Sent last, because the window closes on it and requestClose() must already find the stage
    // done.
    emit readyToClose();
}
