#pragma once

#include "ui/controls/actionbutton.h"

class DownloadManager;

// "Analizar audio": enabled for a non-blank link while no analysis runs and an engine exists.
// Object names: "analyzeButton", "analyzeSpinner".
class AnalysisButton : public ActionButton {
    Q_OBJECT
public:
    explicit AnalysisButton(DownloadManager *manager, QWidget *parent = nullptr);
    void setUrlText(const QString &text);
    bool isSpinning() const;

private:
    void refresh();

    DownloadManager *m_manager;
    bool m_blank = true;
};
