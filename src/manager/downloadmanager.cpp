#include "manager/downloadmanager.h"

#include "manager/queuemodel.h"
#include "manager/queuestore.h"

DownloadManager::DownloadManager(Platform platform, QObject *parent, EngineStart engineStart)
    : QObject(parent), m_platform(std::move(platform)), m_queue(new QueueModel(this)) {
    setFfmpegPath(findExecutable(QStringLiteral("ffmpeg")));
    if (engineStart == EngineStart::now)
        prepareEngine();
    else
        settleEngine(false);
}

// Runs are parentless and delete themselves once they have ended, and every connection to this
// manager goes away with it, so a running engine keeps running and its later output reaches
// nobody.
DownloadManager::~DownloadManager() {
    // The model outlives the store by a moment: it must not tell it anything then.
    m_queue->setJournal(nullptr);
}

QList<DownloadItem> DownloadManager::items() const {
    return m_queue->items();
}

void DownloadManager::appendLog(const QString &text) {
    m_log.append(text);
    emit logTextChanged();
}

void DownloadManager::updateItem(const QUuid &id,
                                 const std::function<void(DownloadItem &)> &change) {
    if (m_queue->update(id, change))
        emit itemsChanged();
}

void DownloadManager::setAlertMessage(const std::optional<QString> &message) {
    // Every assignment notifies, so the same message raised twice shows the alert twice.
    m_alertMessage = message;
    emit alertMessageChanged();
}

#define PELORIN_SETTER(name, member, type, signal)                                                 \
    void DownloadManager::name(type value) {                                                       \
        if (member == value)                                                                       \
            return;                                                                                \
        member = value;                                                                            \
        emit signal();                                                                             \
    }

PELORIN_SETTER(setIsRunning, m_isRunning, bool, isRunningChanged)
PELORIN_SETTER(setYtDlpPath, m_ytDlpPath, const std::optional<QString> &, ytDlpPathChanged)
PELORIN_SETTER(setFfmpegPath, m_ffmpegPath, const std::optional<QString> &, ffmpegPathChanged)
PELORIN_SETTER(setUsesBundledYtDlp, m_usesBundledYtDlp, bool, usesBundledYtDlpChanged)
PELORIN_SETTER(setEngineVersion, m_engineVersion, const std::optional<QString> &,
               engineVersionChanged)
PELORIN_SETTER(setIsUpdatingEngine, m_isUpdatingEngine, bool, isUpdatingEngineChanged)
PELORIN_SETTER(setIsAnalyzing, m_isAnalyzing, bool, isAnalyzingChanged)
PELORIN_SETTER(setAnalysis, m_analysis, const std::optional<MediaAnalysis> &, analysisChanged)
PELORIN_SETTER(setAnalysisError, m_analysisError, const std::optional<QString> &,
               analysisErrorChanged)

#undef PELORIN_SETTER
