/*
 * Builds the window's top row and keeps it in step with the download manager. The constructor
 * creates the widgets, wires the manager's change signals to refresh() and calls it once for the
 * starting state. refresh() keeps no state of its own: it reads the manager each time and sets
 * every pill and the button again, so it can run at any moment and in any signal order. Clicking
 * the button goes straight to the manager, whose signals then bring the change back to the row.
 */
#include "ui/header/header.h"

#include "manager/downloadmanager.h"
#include "manager/jsruntime.h"
#include "platform/appidentity.h"
#include "ui/controls/actionbutton.h"
#include "ui/controls/mnemonic.h"
#include "ui/controls/spinner.h"
#include "ui/controls/wrappedlabel.h"
#include "ui/header/appbadge.h"
#include "ui/header/toolpill.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The pills begin as not available, under the names used when nothing is found, until refresh()
// fills them in.
Header::Header(DownloadManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager),
      m_enginePill(new ToolPill(QStringLiteral("yt-dlp"), false, this)),
      m_ffmpegPill(new ToolPill(QStringLiteral("ffmpeg"), false, this)),
      m_jsRuntimePill(new ToolPill(missingJsRuntimeName(), false, this)),
      m_updateButton(new ActionButton(this)) {
    auto *badge = new AppBadge(this);
    badge->setObjectName(QStringLiteral("appBadge"));

    auto *title = new QLabel(AppIdentity::name, this);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setFont(Theme::titleFont());
    // Three pills leave the tagline less room in the narrowest window: it takes two lines there.
    auto *tagline = new WrappedLabel(this);
    tagline->setText(QStringLiteral("Descargas simples, con la potencia de yt-dlp"));
    tagline->setObjectName(QStringLiteral("appTagline"));
    Theme::setTextTone(tagline, Theme::secondaryText);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    titleBlock->addWidget(title);
    titleBlock->addWidget(tagline);

    m_enginePill->setObjectName(QStringLiteral("enginePill"));
    m_ffmpegPill->setObjectName(QStringLiteral("ffmpegPill"));
    m_jsRuntimePill->setObjectName(QStringLiteral("jsRuntimePill"));
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setToolTip(
        QStringLiteral("Buscar e instalar la última versión recomendada de yt-dlp"));
    m_updateButton->spinner()->setObjectName(QStringLiteral("updateSpinner"));
    m_updateButton->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    // The & makes the following u the button's keyboard mnemonic, the same letter in both labels.
    m_updateButton->setLabels({QStringLiteral("Act&ualizar"), QStringLiteral("Act&ualizando…")});

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    row->addLayout(titleBlock);
    row->addStretch(1);
    row->addWidget(m_enginePill, 0, Qt::AlignVCenter);
    row->addWidget(m_ffmpegPill, 0, Qt::AlignVCenter);
    row->addWidget(m_jsRuntimePill, 0, Qt::AlignVCenter);
    row->addWidget(m_updateButton, 0, Qt::AlignVCenter);

    connect(m_updateButton, &ActionButton::clicked, m_manager, &DownloadManager::updateEngine);
    // The braced list compiles because these signals share one member pointer type. A new value
    // read in refresh() needs its change signal added here, or the row would go stale.
    for (auto signal :
         {&DownloadManager::usesBundledYtDlpChanged, &DownloadManager::engineVersionChanged,
          &DownloadManager::ytDlpPathChanged, &DownloadManager::ffmpegPathChanged,
          &DownloadManager::jsRuntimeChanged, &DownloadManager::isUpdatingEngineChanged,
          &DownloadManager::isRunningChanged, &DownloadManager::isAnalyzingChanged})
        connect(m_manager, signal, this, &Header::refresh);
    refresh();
}

void Header::refresh() {
    m_enginePill->setName(m_manager->usesBundledYtDlp() ? m_manager->engineDisplayName()
                                                        : QStringLiteral("yt-dlp"));
    m_enginePill->setAvailable(m_manager->hasYtDlp());
    // A stale engine still counts as available and only gains a warning. Without an engine, or
    // without advice, the empty string clears any earlier warning.
    m_enginePill->setWarning(
        m_manager->hasYtDlp() ? m_manager->staleEngineAdvice().value_or(QString()) : QString());
    m_ffmpegPill->setAvailable(m_manager->hasFFmpeg());

    // Hidden while the search runs, so the start never flashes a missing runtime.
    const std::optional<QString> runtime = m_manager->jsRuntimeName();
    // An empty optional means no runtime was found: the pill then takes the fallback name, is
    // marked not available and carries the advice as its warning. Once a runtime appears, the same
    // three calls reverse all of that.
    m_jsRuntimePill->setName(runtime.value_or(missingJsRuntimeName()));
    m_jsRuntimePill->setAvailable(runtime.has_value());
    m_jsRuntimePill->setWarning(runtime ? QString() : missingJsRuntimeAdvice());
    m_jsRuntimePill->setVisible(m_manager->hasSearchedJsRuntime());

    const bool updating = m_manager->isUpdatingEngine();
    // The label is set anew on each refresh and must keep its &, or the mnemonic would be lost
    // after the first update.
    setMnemonicText(m_updateButton,
                    updating ? QStringLiteral("Act&ualizando…") : QStringLiteral("Act&ualizar"));
    m_updateButton->setBusy(updating);
    // Running downloads and analyses block the update as well as an update in progress, and
    // without an engine the button stays disabled.
    m_updateButton->setEnabled(!updating && !m_manager->isRunning() && !m_manager->isAnalyzing() &&
                               m_manager->hasYtDlp());
}
