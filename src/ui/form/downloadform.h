#pragma once

#include "models/downloadoptions.h"
#include "ui/controls/card.h"
#include "ui/form/urleditor.h"

#include <QUrl>

class AnalysisButton;
class AnalysisLine;
class Disclosure;
class DownloadManager;
class ElidedLabel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class SegmentedControl;
class TintedBadge;

// The download card. Holds the form's fields (the link text and every option); the window
// asks it for the options and owns the destination folder, which it pushes here.
//
// Object names: "urlEditor", "kindControl", "kindVideoButton", "kindAudioButton",
// "qualityLabel", "qualityPicker", "audioFormatPicker", "audioQualityPicker", "originalBadge",
// "chooseFolderButton", "folderPath", "audioNote", "audioNoteIcon", "audioNoteText",
// "advancedSection", "advancedToggle", "metadataCheck", "thumbnailCheck", "subtitlesCheck",
// "cookiesPicker", "sponsorCheck", "notice", "openFolderButton", "downloadButton", plus those
// of AnalysisButton and AnalysisLine.
class DownloadForm : public Card {
    Q_OBJECT
public:
    // The fields start from `choices` (its folder aside).
    DownloadForm(DownloadManager *manager, const QString &homeFolder,
                 const DownloadOptions &choices = {}, QWidget *parent = nullptr);

    QString urlText() const { return m_urlText; }
    void setUrlText(const QString &text);
    // The record built from the fields, hidden ones included.
    const DownloadOptions &options() const { return m_options; }
    void setOutputFolder(const QUrl &folder);
    // The folder path as shown: the home folder written "~".
    static QString displayPath(const QString &path, const QString &homeFolder);

    // The links' monospaced font: not needed while the editor is empty, so loaded once the window
    // is on screen.
    void loadLinkFont();

    QPlainTextEdit *urlEditor() const { return m_editor; }
    QPushButton *downloadButton() const { return m_downloadButton; }

signals:
    void downloadRequested();
    // A choice of the form changed (not the link text, not the folder).
    void choicesChanged();
    void chooseFolderRequested();
    void openFolderRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildLinksSection();
    QWidget *buildOptionsRow();
    QWidget *buildAudioNote();
    QWidget *buildAdvanced();
    QWidget *buildAdvancedContent();
    QWidget *buildBottomRow();

    void onEditorChanged();
    void refreshKind();
    void refreshDownloadButton();

    DownloadManager *m_manager;
    QString m_homeFolder;

    // The form's fields: the link text and the options, hidden ones included.
    QString m_urlText;
    DownloadOptions m_options;

    UrlEditor *m_editor = nullptr;
    AnalysisButton *m_analyzeButton = nullptr;
    AnalysisLine *m_analysisLine = nullptr;
    SegmentedControl *m_kindControl = nullptr;
    QLabel *m_qualityLabel = nullptr;
    QComboBox *m_qualityPicker = nullptr;
    QComboBox *m_audioFormatPicker = nullptr;
    QComboBox *m_audioQualityPicker = nullptr;
    TintedBadge *m_originalBadge = nullptr;
    ElidedLabel *m_folderPath = nullptr;
    QWidget *m_audioNote = nullptr;
    QLabel *m_audioNoteIcon = nullptr;
    QLabel *m_audioNoteText = nullptr;
    Disclosure *m_advanced = nullptr;
    QCheckBox *m_subtitlesCheck = nullptr; // null until the advanced options first open
    QPushButton *m_downloadButton = nullptr;
};
