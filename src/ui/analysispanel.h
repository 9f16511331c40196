#pragma once

#include "ui/actionbutton.h"

#include <QWidget>

class DownloadManager;
class ElidedLabel;
class QLabel;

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

// The line under the URL editor: the result row, else the orange error, else nothing.
// Object names: "analysisLine", "analysisResult", "analysisTitle", "analysisDescription",
// "analysisError", "analysisErrorText".
class AnalysisLine : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisLine(DownloadManager *manager, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    DownloadManager *m_manager;
    QWidget *m_result;
    ElidedLabel *m_title;
    QLabel *m_description;
    QLabel *m_resultIcon;
    QWidget *m_error;
    QLabel *m_errorIcon;
    QLabel *m_errorText;
};
