/*
 * Shows the manager's log inside a collapsible section whose contents are built on demand. While
 * the section is open, each log change runs sync, which appends the new tail to the text view or
 * replaces the whole text. While it is closed, changes are skipped and the next opening catches
 * up. sync decides by the length and cut count remembered from its last run. It uses m_text, which
 * is null until buildContent has run, so the section must be open first.
 */
#include "ui/log/logpanel.h"

#include "manager/downloadmanager.h"
#include "ui/controls/actionbutton.h"
#include "ui/controls/boxscrollbar.h"
#include "ui/controls/disclosure.h"
#include "ui/controls/focusbox.h"
#include "ui/controls/mnemonic.h"
#include "ui/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

LogPanel::LogPanel(DownloadManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager) {
    // The section starts closed: its box, its text and the monospace font are made when
    // someone first looks.
    m_section = new Disclosure(
        QStringLiteral("Detalle técn&ico"), [this] { return buildContent(); }, 8, this);
    m_section->setObjectName(QStringLiteral("logSection"));
    m_section->toggle()->setObjectName(QStringLiteral("logToggle"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_section);

    connect(m_manager, &DownloadManager::logTextChanged, this, [this] {
        if (isOpen())
            sync();
    });
    connect(m_section, &Disclosure::expandedChanged, this, [this](bool open) {
        if (!open)
            return;
        // The text is filled in before opened goes out, so a receiver that scrolls to the panel
        // finds it complete.
        sync();
        emit opened();
    });
}

QWidget *LogPanel::buildContent() {
    auto *box = new FocusBox(Theme::Tone::logBox, Theme::Radius::logBox);
    box->setFixedHeight(160);
    m_text = new QPlainTextEdit(box);
    m_text->setObjectName(QStringLiteral("logText"));
    m_text->setAccessibleName(QStringLiteral("Detalle técnico"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setVerticalScrollBar(new BoxScrollBar(Theme::Radius::logBox, m_text));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = m_text->palette();
    // Together with the viewport that fills no background, this lets the box behind the text show
    // through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor(255, 255, 255, qRound(0.86 * 255)));
    m_text->setPalette(pal);
    m_text->setFont(Theme::monospaceFont(11));
    m_text->document()->setDocumentMargin(8);
    auto *boxLayout = new QVBoxLayout(box);
    // The ring of the focus lies around the text, not under it.
    boxLayout->setContentsMargins(2, 2, 2, 2);
    boxLayout->addWidget(m_text);
    box->watch(m_text);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    contentLayout->addWidget(box);
    auto *copy = new ActionButton(content);
    copy->setObjectName(QStringLiteral("copyLogButton"));
    setMnemonicText(copy, QStringLiteral("Copiar re&gistro"));
    auto *copyRow = new QHBoxLayout();
    copyRow->addStretch(1);
    copyRow->addWidget(copy);
    contentLayout->addLayout(copyRow);
    connect(copy, &QPushButton::clicked, this, &LogPanel::copyLog);
    return content;
}

bool LogPanel::isOpen() const {
    return m_section->isExpanded();
}

void LogPanel::setOpen(bool open) {
    m_section->setExpanded(open);
}

void LogPanel::showAt(qsizetype position) {
    setOpen(true);
    // If the section was already open, opening it may change nothing, so the text is brought up to
    // date here in any case. A second run with nothing new returns early.
    sync();
    // An empty log leaves only the placeholder on view, and there is no line to go to.
    if (m_shownLength <= 0)
        return;
    QTextCursor at(m_text->document());
    // characterCount includes the final paragraph separator, so the last valid cursor position is
    // one less: 5 characters give a count of 6, and the position is held to 0 to 5.
    at.setPosition(
        int(qBound(qsizetype(0), position, qsizetype(m_text->document()->characterCount() - 1))));
    // From the end, so the line lands at the top of the box rather than at its bottom.
    QTextCursor end(m_text->document());
    end.movePosition(QTextCursor::End);
    m_text->setTextCursor(end);
    m_text->ensureCursorVisible();
    m_text->setTextCursor(at);
    m_text->ensureCursorVisible();
}

void LogPanel::copyLog() {
    QGuiApplication::clipboard()->setText(m_manager->logText());
}

void LogPanel::sync() {
    const QString &log = m_manager->logText();
    const quint64 cuts = m_manager->logCutCount();
    if (log.isEmpty()) {
        // m_shownLength starts at -1, so the first run on an empty log writes the placeholder; at
        // 0 the placeholder is already there.
        if (m_shownLength != 0)
            m_text->setPlainText(placeholder());
        m_shownLength = 0;
        m_shownCuts = cuts;
        return;
    }
    QScrollBar *bar = m_text->verticalScrollBar();
    // Read before the text changes, because setPlainText moves the view.
    const int position = bar->value();
    // Appending is right only while the shown text is still the beginning of the log: real text is
    // shown and not the placeholder, no cut has been counted since, and the log is no shorter. A
    // log grown from 100 to 130 characters then gets just its last 30.
    if (m_shownLength > 0 && cuts == m_shownCuts && log.size() >= m_shownLength) {
        if (log.size() == m_shownLength)
            return;
        // Appending through a cursor of our own leaves the view where the user left it.
        QTextCursor end(m_text->document());
        end.movePosition(QTextCursor::End);
        end.insertText(log.mid(m_shownLength));
    } else {
        m_text->setPlainText(log);
    }
    // After a cut the text can be shorter than before, so the old position is limited to the new
    // maximum.
    bar->setValue(qMin(position, bar->maximum()));
    m_shownLength = log.size();
    m_shownCuts = cuts;
}
