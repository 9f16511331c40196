/*
 * Keeps a button's text, busy look and enabled state in step with the manager and the link text.
 * The manager's signals and setUrlText() all end in refresh(), which works everything out again
 * from the current state, so the order in which they arrive does not matter.
 */
#include "ui/form/analysisbutton.h"

#include "manager/downloadmanager.h"
#include "ui/controls/mnemonic.h"
#include "ui/controls/spinner.h"
#include "ui/theme/theme.h"

AnalysisButton::AnalysisButton(DownloadManager *manager, QWidget *parent)
    : ActionButton(parent), m_manager(manager) {
    setObjectName(QStringLiteral("analyzeButton"));
    spinner()->setObjectName(QStringLiteral("analyzeSpinner"));
    setSymbol(QStringLiteral("waveform.badge.magnifyingglass"));
    setLabels({QStringLiteral("Anali&zar audio"), QStringLiteral("Anali&zando…")});
    for (auto signal : {&DownloadManager::isAnalyzingChanged, &DownloadManager::ytDlpPathChanged})
        connect(m_manager, signal, this, &AnalysisButton::refresh);
    // m_blank starts true, so the button is disabled until setUrlText() brings a non-blank text.
    refresh();
}

void AnalysisButton::setUrlText(const QString &text) {
    const bool blank = text.trimmed().isEmpty();
    // Only a switch between blank and non-blank can change the button, so further typing costs
    // nothing.
    if (blank == m_blank)
        return;
    m_blank = blank;
    refresh();
}

bool AnalysisButton::isSpinning() const {
    return isBusy();
}

void AnalysisButton::refresh() {
    const bool analyzing = m_manager->isAnalyzing();
    setMnemonicText(this,
                    analyzing ? QStringLiteral("Anali&zando…") : QStringLiteral("Anali&zar audio"));
    setBusy(analyzing);
    setEnabled(!m_blank && !analyzing && m_manager->hasYtDlp());
}
