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
    // The result row and the error, made for the first analysis that has something to show.
    void build();

    DownloadManager *m_manager;
    QWidget *m_result = nullptr;
    ElidedLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_resultIcon = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorIcon = nullptr;
    QLabel *m_errorText = nullptr;
};
