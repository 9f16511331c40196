#pragma once

#include <QWidget>

class DownloadManager;
class ElidedLabel;
class QLabel;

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
