/*
 * Builds the download card and holds the user's choices in m_options. The kind control, pickers
 * and check boxes start from m_options, write their changes back to it and emit choicesChanged;
 * refreshKind() then shows the widgets that fit the kind and audio format. The editor's text goes
 * through onEditorChanged(), which updates m_urlText and both buttons and clears the manager's
 * analysis. The sections must all be built before the two refresh methods run, as these use
 * widgets from several of them. Downloading and choosing or opening a folder are left to the owner
 * through signals.
 */
#include "ui/form/downloadform.h"

#include "manager/downloadmanager.h"
#include "ui/controls/actionbutton.h"
#include "ui/controls/disclosure.h"
#include "ui/controls/elidedlabel.h"
#include "ui/controls/focusbox.h"
#include "ui/controls/mnemonic.h"
#include "ui/controls/segmentedcontrol.h"
#include "ui/controls/tintedbadge.h"
#include "ui/controls/wrappedlabel.h"
#include "ui/form/analysisbutton.h"
#include "ui/form/analysisline.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// A picker over `cases`, in their order.
template <typename E>
QComboBox *makePicker(const QString &objectName, const QString &title, E current, QWidget *parent,
                      std::function<void(E)> assign, QList<E> cases) {
    auto *picker = new QComboBox(parent);
    picker->setObjectName(objectName);
    picker->setFixedHeight(Theme::controlHeight);
    picker->setAccessibleName(title);
    // Stays false when `current` is not among the cases. The combo box then shows index 0, which
    // it selects by itself on the first insertion, and the first case is assigned so that the
    // option agrees with it.
    bool offered = false;
    for (E value : cases) {
        picker->addItem(displayText(value));
        // The item has just been appended, so its index is count() - 1: when the third case
        // matches, count() is 3 and index 2 is selected.
        if (value == current) {
            picker->setCurrentIndex(picker->count() - 1);
            offered = true;
        }
    }
    // A kept choice this desktop does not offer becomes what the picker shows.
    if (!offered && !cases.isEmpty())
        assign(cases.first());
    // Connected only now, so filling and preselecting do not call `assign`; the fallback above
    // calls it directly. With `parent` as the context, the connection ends when the parent goes.
    // The index is checked because the signal carries -1 when nothing is selected.
    QObject::connect(picker, &QComboBox::currentIndexChanged, parent, [cases, assign](int index) {
        if (index >= 0 && index < int(cases.size()))
            assign(cases[index]);
    });
    return picker;
}

// A picker over every case of the vocabulary.
template <typename E>
QComboBox *makePicker(const QString &objectName, const QString &title, E current, QWidget *parent,
                      std::function<void(E)> assign) {
    // Copied into a QList because the picker's lambda keeps its own list to turn an index back
    // into a case.
    const auto all = allCases<E>();
    return makePicker<E>(objectName, title, current, parent, std::move(assign),
                         QList<E>(all.begin(), all.end()));
}

// A check box that starts from `current` and hands each change to `assign`.
QCheckBox *makeCheck(const QString &objectName, const QString &title, QWidget *parent, bool current,
                     std::function<void(bool)> assign) {
    auto *check = new QCheckBox(title, parent);
    check->setObjectName(objectName);
    check->setAccessibleName(title);
    // Set before the connection, so the starting value is not reported as a change.
    check->setChecked(current);
    QObject::connect(check, &QCheckBox::toggled, parent, std::move(assign));
    return check;
}

} // namespace

// Works on its own copy of `choices`. The folder line stays empty until setOutputFolder() is
// called, even if the copy already holds a folder.
DownloadForm::DownloadForm(DownloadManager *manager, const QString &homeFolder,
                           const DownloadOptions &choices, QWidget *parent)
    : Card(parent), m_manager(manager), m_homeFolder(homeFolder), m_options(choices) {
    setObjectName(QStringLiteral("downloadCard"));
    QVBoxLayout *layout = contentLayout();
    layout->setSpacing(16);
    layout->addWidget(buildLinksSection());
    layout->addWidget(buildOptionsRow());
    layout->addWidget(buildAudioNote());
    layout->addWidget(buildAdvanced());
    layout->addWidget(buildBottomRow());
    // The analysis button is built before the editor, but the keyboard reaches the editor first.
    setTabOrder(m_editor, m_analyzeButton);

    // Return and the keypad's Enter are different keys to Qt, so each needs a shortcut of its own.
    for (QKeySequence keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Lets the shortcut work wherever the focus is in the window, the editor included.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Goes through the button instead of emitting downloadRequested directly, so the
            // conditions for starting stay in one place, refreshDownloadButton().
            if (m_downloadButton->isEnabled())
                m_downloadButton->click();
        });
    }
    // Running changes the button's text; the yt-dlp path decides whether it can be enabled.
    for (auto signal : {&DownloadManager::isRunningChanged, &DownloadManager::ytDlpPathChanged})
        connect(m_manager, signal, this, &DownloadForm::refreshDownloadButton);

    // Needed for the first display: the quality label and the audio note are built without text,
    // and the download button has not yet been checked against the link and the engine.
    refreshKind();
    refreshDownloadButton();
}

QWidget *DownloadForm::buildLinksSection() {
    auto *section = new QWidget(this);
    auto *title = new QLabel(section);
    title->setObjectName(QStringLiteral("linksLabel"));
    title->setFont(Theme::headlineFont());
    auto *titleIcon = new QLabel(section);
    titleIcon->setObjectName(QStringLiteral("linksSymbol"));
    // Taken from the title's metrics, so it has to come after setFont() above.
    const int titleIconSize = title->fontMetrics().height();
    Theme::followPalette(titleIcon, [titleIcon, titleIconSize](const QPalette &inherited) {
        Theme::setSymbol(titleIcon, QStringLiteral("link"), titleIconSize, Theme::text(inherited));
    });
    m_analyzeButton = new AnalysisButton(m_manager, section);
    // Both arguments are read at the moment of the click, so the analysis uses the current text
    // and the cookie choice last made.
    connect(m_analyzeButton, &QPushButton::clicked, this,
            [this] { m_manager->analyze(m_urlText, m_options.browserCookies); });

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(titleIcon);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(m_analyzeButton);

    auto *field = new FocusBox(Theme::Tone::field, Theme::Radius::field, section);
    // The box is the editor's parent and also watches its focus; with the layout margins at zero
    // the editor fills the box.
    m_editor = new UrlEditor(field);
    field->watch(m_editor);
    labelField(title, QStringLiteral("&Enlaces"), m_editor);
    auto *fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->addWidget(m_editor);
    // The handler also uses m_downloadButton, which is built last, so the text must not change
    // before the constructor has finished.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &DownloadForm::onEditorChanged);

    m_analysisLine = new AnalysisLine(m_manager, section);

    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(row);
    layout->addWidget(field);
    layout->addWidget(m_analysisLine);
    return section;
}

QWidget *DownloadForm::buildOptionsRow() {
    auto *rowWidget = new QWidget(this);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);

    // Creates a column widget, hands it back through `holder` and returns its layout. Each column
    // below ends in a stretch, which keeps its contents at the top when a neighbour is taller.
    auto column = [rowWidget](QWidget *&holder) {
        holder = new QWidget(rowWidget);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        return layout;
    };

    // Kind.
    QWidget *kindColumn = nullptr;
    QVBoxLayout *kindLayout = column(kindColumn);
    kindColumn->setMaximumWidth(220);
    QLabel *kindLabel = Theme::sectionLabel(QString(), kindColumn);
    kindLayout->addWidget(kindLabel);
    // The segments follow the order of allCases<DownloadKind>(), so a segment's index is also the
    // index of its kind; the preselection and the handler below both rely on this.
    QStringList kinds;
    for (DownloadKind k : allCases<DownloadKind>())
        kinds << displayText(k);
    m_kindControl = new SegmentedControl(kinds, kindColumn);
    m_kindControl->setObjectName(QStringLiteral("kindControl"));
    labelField(kindLabel, QStringLiteral("&Tipo"), m_kindControl);
    // These names are tied to positions 0 and 1, so a new order of the kinds needs them changed
    // too. segment() returns null past the end, so there must be at least two kinds.
    m_kindControl->segment(0)->setObjectName(QStringLiteral("kindVideoButton"));
    m_kindControl->segment(1)->setObjectName(QStringLiteral("kindAudioButton"));
    const auto kindCases = allCases<DownloadKind>();
    // The distance from begin() is the segment's index: a kind in second place gives 1. A kind not
    // found gives the number of cases, which setCurrentIndex() ignores, leaving segment 0. Nothing
    // is emitted to the form, as the connection comes afterwards.
    m_kindControl->setCurrentIndex(
        int(std::find(kindCases.begin(), kindCases.end(), m_options.kind) - kindCases.begin()));
    connect(m_kindControl, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        m_options.kind = allCases<DownloadKind>()[index];
        // The widgets are switched before the signal, so listeners find the form already showing
        // the new kind.
        refreshKind();
        emit choicesChanged();
    });
    kindLayout->addWidget(m_kindControl);
    kindLayout->addStretch(1);

    // Quality.
    QWidget *qualityColumn = nullptr;
    QVBoxLayout *qualityLayout = column(qualityColumn);
    // Left without text or buddy here, because both depend on the kind and are set by
    // refreshKind().
    m_qualityLabel = Theme::sectionLabel(QString(), qualityColumn);
    m_qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    qualityLayout->addWidget(m_qualityLabel);
    m_qualityPicker =
        makePicker<VideoQuality>(QStringLiteral("qualityPicker"), QStringLiteral("Calidad"),
                                 m_options.quality, qualityColumn, [this](VideoQuality v) {
                                     m_options.quality = v;
                                     emit choicesChanged();
                                 });
    m_qualityPicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    qualityLayout->addWidget(m_qualityPicker);

    // The audio boxes sit beside the label, not in a row widget of their own: assistive
    // technology ties a label to its buddy only among siblings.
    auto *audioLayout = new QHBoxLayout;
    audioLayout->setSpacing(8);
    m_audioFormatPicker =
        makePicker<AudioFormat>(QStringLiteral("audioFormatPicker"), QStringLiteral("Formato"),
                                m_options.audioFormat, qualityColumn, [this](AudioFormat v) {
                                    m_options.audioFormat = v;
                                    // The format decides between the badge and the bitrate box and
                                    // also which note is shown.
                                    refreshKind();
                                    emit choicesChanged();
                                });
    m_audioQualityPicker = makePicker<AudioQuality>(
        QStringLiteral("audioQualityPicker"), QStringLiteral("Calidad de salida"),
        m_options.audioQuality, qualityColumn, [this](AudioQuality v) {
            m_options.audioQuality = v;
            emit choicesChanged();
        });
    // The section label names the format box; the bitrate box's title is not drawn.
    titleField(m_audioQualityPicker, m_audioQualityPicker->accessibleName());
    m_originalBadge =
        new TintedBadge(QStringLiteral("Sin reconversión"), Theme::green, qualityColumn);
    m_originalBadge->setObjectName(QStringLiteral("originalBadge"));
    m_audioFormatPicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_audioQualityPicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The badge and the bitrate box are never shown together, so the format box shares the row
    // with just one of them: a badge of fixed size or a picker of equal stretch.
    audioLayout->addWidget(m_audioFormatPicker, 1);
    audioLayout->addWidget(m_originalBadge);
    audioLayout->addWidget(m_audioQualityPicker, 1);
    qualityLayout->addLayout(audioLayout);
    qualityLayout->addStretch(1);

    // Destination.
    QWidget *folderColumn = nullptr;
    QVBoxLayout *folderLayout = column(folderColumn);
    QLabel *folderLabel = Theme::sectionLabel(QString(), folderColumn);
    folderLayout->addWidget(folderLabel);
    auto *choose = new ActionButton(folderColumn);
    // Named by what it does; the label only leads the keyboard to it.
    folderLabel->setText(QStringLiteral("Desti&no"));
    folderLabel->setBuddy(choose);
    setMnemonicText(choose, QStringLiteral("Elegir carpeta…"));
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    choose->setSymbol(QStringLiteral("folder"));
    choose->setLeading(true);
    choose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(choose, &QPushButton::clicked, this, &DownloadForm::chooseFolderRequested);
    folderLayout->addWidget(choose);
    // Elided in the middle, so the start of the path and its last folder both stay readable;
    // setOutputFolder() puts the whole path in the tool tip.
    m_folderPath = new ElidedLabel(Qt::ElideMiddle, folderColumn);
    m_folderPath->setObjectName(QStringLiteral("folderPath"));
    m_folderPath->setFont(Theme::caption2Font());
    Theme::setTextTone(m_folderPath, Theme::secondaryText);
    folderLayout->addWidget(m_folderPath);
    folderLayout->addStretch(1);

    // Extra width goes equally to the quality and folder columns; the kind column has no stretch
    // and stops at 220 px.
    row->addWidget(kindColumn, 0);
    row->addWidget(qualityColumn, 1);
    row->addWidget(folderColumn, 1);
    return rowWidget;
}

// Makes the note empty; refreshKind() gives it an icon and text when the kind is audio.
QWidget *DownloadForm::buildAudioNote() {
    m_audioNote = new QWidget(this);
    m_audioNote->setObjectName(QStringLiteral("audioNote"));
    m_audioNoteIcon = new QLabel(m_audioNote);
    m_audioNoteIcon->setObjectName(QStringLiteral("audioNoteIcon"));
    m_audioNoteText = new WrappedLabel(m_audioNote);
    m_audioNoteText->setObjectName(QStringLiteral("audioNoteText"));
    m_audioNoteText->setFont(Theme::captionFont());
    Theme::setTextTone(m_audioNoteText, Theme::secondaryText);
    auto *layout = new QHBoxLayout(m_audioNote);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(8);
    layout->addWidget(m_audioNoteIcon, 0, Qt::AlignTop);
    layout->addWidget(m_audioNoteText, 1, Qt::AlignTop);
    return m_audioNote;
}

// Since the contents are built later, m_subtitlesCheck does not exist at first, and refreshKind()
// has to test for it.
QWidget *DownloadForm::buildAdvanced() {
    // Closed at start: its fields are made when it first opens, from the options as they are.
    m_advanced = new Disclosure(
        QStringLiteral("&Opciones avanzadas"), [this] { return buildAdvancedContent(); }, 10, this);
    m_advanced->setObjectName(QStringLiteral("advancedSection"));
    m_advanced->toggle()->setObjectName(QStringLiteral("advancedToggle"));
    return m_advanced;
}

QWidget *DownloadForm::buildAdvancedContent() {
    auto *content = new QWidget;
    auto *checks = new QHBoxLayout;
    checks->setSpacing(20);
    checks->addWidget(makeCheck(QStringLiteral("metadataCheck"),
                                QStringLiteral("Incluir metadatos"), content,
                                m_options.embedMetadata, [this](bool on) {
                                    m_options.embedMetadata = on;
                                    emit choicesChanged();
                                }));
    checks->addWidget(makeCheck(QStringLiteral("thumbnailCheck"),
                                QStringLiteral("Incluir miniatura"), content,
                                m_options.embedThumbnail, [this](bool on) {
                                    m_options.embedThumbnail = on;
                                    emit choicesChanged();
                                }));
    // Kept in a member, unlike the other check boxes, because refreshKind() hides it for audio.
    m_subtitlesCheck =
        makeCheck(QStringLiteral("subtitlesCheck"), QStringLiteral("Subtítulos ES/EN"), content,
                  m_options.downloadSubtitles, [this](bool on) {
                      m_options.downloadSubtitles = on;
                      emit choicesChanged();
                  });
    checks->addWidget(m_subtitlesCheck);
    checks->addStretch(1);

    auto *cookiesLabel = new QLabel(content);
    // Offers the desktop's own list instead of every case. If the kept choice is not in that list,
    // makePicker() assigns the first one, which emits choicesChanged while this section is still
    // being built.
    QComboBox *cookies = makePicker<BrowserCookies>(
        QStringLiteral("cookiesPicker"), QStringLiteral("Cookies del navegador"),
        m_options.browserCookies, content,
        [this](BrowserCookies v) {
            m_options.browserCookies = v;
            emit choicesChanged();
        },
        m_manager->platform().desktop.cookieChoices);
    cookies->setMaximumWidth(280);
    labelField(cookiesLabel, QStringLiteral("Coo&kies del navegador"), cookies);
    auto *second = new QHBoxLayout;
    second->setSpacing(20);
    auto *cookiesPair = new QHBoxLayout;
    cookiesPair->setSpacing(8);
    cookiesPair->addWidget(cookiesLabel);
    cookiesPair->addWidget(cookies);
    second->addLayout(cookiesPair);
    second->addWidget(makeCheck(QStringLiteral("sponsorCheck"),
                                QStringLiteral("Quitar segmentos de SponsorBlock"), content,
                                m_options.removeSponsors, [this](bool on) {
                                    m_options.removeSponsors = on;
                                    emit choicesChanged();
                                }));
    second->addStretch(1);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addLayout(checks);
    layout->addLayout(second);
    // refreshKind() ran before this check box existed, so its visibility for the current kind is
    // set here.
    m_subtitlesCheck->setVisible(m_options.kind != DownloadKind::audio);
    return content;
}

QWidget *DownloadForm::buildBottomRow() {
    auto *rowWidget = new QWidget(this);
    auto *notice = new WrappedLabel(rowWidget);
    notice->setText(QStringLiteral("Usá únicamente contenido que tengas permiso para descargar."));
    notice->setObjectName(QStringLiteral("notice"));
    notice->setFont(Theme::captionFont());
    Theme::setTextTone(notice, Theme::tertiaryText);

    // One row, one height: the large download button sets it for both.
    auto *open = new ActionButton(rowWidget);
    setMnemonicText(open, QStringLiteral("A&brir carpeta"));
    open->setObjectName(QStringLiteral("openFolderButton"));
    open->setControlHeight(Theme::largeControlHeight);
    connect(open, &QPushButton::clicked, this, &DownloadForm::openFolderRequested);

    auto *download = new ActionButton(rowWidget);
    m_downloadButton = download;
    download->setObjectName(QStringLiteral("downloadButton"));
    download->setControlHeight(Theme::largeControlHeight);
    download->setMinimumWidth(140);
    download->setFont(Theme::withWeight(download->font(), QFont::DemiBold));
    download->setSymbol(QStringLiteral("arrow.down.circle.fill"));
    // The same two texts that refreshDownloadButton() switches between.
    download->setLabels({QStringLiteral("&Descargar"), QStringLiteral("&Agregar a la cola")});
    // Prominent: filled with the accent colour while enabled; disabled keeps the plain look.
    download->setAccent(true);
    connect(m_downloadButton, &QPushButton::clicked, this, &DownloadForm::downloadRequested);

    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    // The notice takes all the spare width and wraps when there is too little, while the buttons
    // keep their size.
    row->addWidget(notice, 1);
    row->addWidget(open, 0, Qt::AlignVCenter);
    row->addWidget(m_downloadButton, 0, Qt::AlignVCenter);
    return rowWidget;
}

// Not called while the form is being built; the owner decides when the monospaced font is loaded.
void DownloadForm::loadLinkFont() {
    m_editor->setLinkFont(Theme::monospaceFont());
}

void DownloadForm::setUrlText(const QString &text) {
    // setPlainText() resets the cursor and the undo history, so a text that is already there is
    // left alone.
    if (m_editor->toPlainText() != text)
        m_editor->setPlainText(text); // reaches onEditorChanged
}

void DownloadForm::onEditorChanged() {
    const QString text = m_editor->toPlainText();
    // textChanged can also come from a change of formatting alone; without this test that would
    // clear a valid analysis.
    if (text == m_urlText)
        return;
    // Stored first, because refreshDownloadButton() reads m_urlText.
    m_urlText = text;
    m_analyzeButton->setUrlText(m_urlText);
    refreshDownloadButton();
    // The analysis was made for the previous text and must not stand beside the new one.
    m_manager->clearAnalysis();
}

QString DownloadForm::displayPath(const QString &path, const QString &homeFolder) {
    QString home = homeFolder;
    // Without this, a home of "/home/u/" would turn "/home/u/Videos" into "~Videos" instead of
    // "~/Videos". The size test keeps a plain "/" from becoming empty.
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    // A root or unknown home would turn every slash into "~".
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    QString shown = path;
    shown.replace(home, QStringLiteral("~"));
    return shown;
}

// Stores and shows the folder without emitting choicesChanged, unlike the controls.
void DownloadForm::setOutputFolder(const QUrl &folder) {
    m_options.outputFolder = folder;
    // Empty for a URL that is not a local file, which leaves both the line and its tool tip blank.
    const QString path = folder.toLocalFile();
    m_folderPath->setText(displayPath(path, m_homeFolder));
    m_folderPath->setToolTip(path);
}

// refreshKind() uses labels, pickers and the note without testing them, so it must not run before
// the sections are built.
void DownloadForm::changeEvent(QEvent *event) {
    // The note's symbol is tinted from the palette; the download button is the last part built.
    if (event->type() == QEvent::PaletteChange && m_downloadButton)
        refreshKind();
    Card::changeEvent(event);
}

// Video shows the quality picker. Audio shows the format box and the note, with the badge for an
// original format or the bitrate box for a converted one. It reads m_options without changing it
// and emits none of the form's signals, so it can be run again for a palette change.
void DownloadForm::refreshKind() {
    const bool audio = m_options.kind == DownloadKind::audio;
    const bool original = isOriginal(m_options.audioFormat);
    m_qualityLabel->setText(audio ? QStringLiteral("&Formato y calidad")
                                  : QStringLiteral("&Calidad máxima"));
    // The buddy changes with the text, so that the label's mnemonic leads to the box that is
    // visible.
    m_qualityLabel->setBuddy(audio ? m_audioFormatPicker : m_qualityPicker);
    m_qualityPicker->setVisible(!audio);
    m_audioFormatPicker->setVisible(audio);
    m_originalBadge->setVisible(audio && original);
    m_audioQualityPicker->setVisible(audio && !original);
    m_audioNote->setVisible(audio);
    // Null until the advanced section is first opened.
    if (m_subtitlesCheck)
        m_subtitlesCheck->setVisible(!audio);

    // The note shows for audio only; the video start-up need not draw its symbol.
    if (!audio)
        return;
    const int iconSize = m_audioNoteText->fontMetrics().height();
    // The symbol is set again even if the format is unchanged, because its colour comes from the
    // current palette.
    if (original) {
        Theme::setSymbol(m_audioNoteIcon, QStringLiteral("checkmark.seal.fill"), iconSize,
                         Theme::green(palette()));
        m_audioNoteText->setText(QStringLiteral("Original conserva el mejor audio que entrega "
                                                "YouTube, sin perder calidad al convertir."));
    } else {
        Theme::setSymbol(m_audioNoteIcon, QStringLiteral("info.circle.fill"), iconSize,
                         Theme::accent(palette()));
        m_audioNoteText->setText(
            QStringLiteral("El bitrate elegido corresponde al archivo convertido. No puede "
                           "mejorar una fuente de YouTube con menor calidad."));
    }
}

// While downloads run only the text changes and the button stays usable, so more links can be
// queued. A text of nothing but spaces or line breaks counts as no link, as it does for the
// analysis button.
void DownloadForm::refreshDownloadButton() {
    setMnemonicText(m_downloadButton, m_manager->isRunning() ? QStringLiteral("&Agregar a la cola")
                                                             : QStringLiteral("&Descargar"));
    m_downloadButton->setEnabled(!m_urlText.trimmed().isEmpty() && m_manager->hasYtDlp());
}
