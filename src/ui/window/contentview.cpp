#include "ui/window/contentview.h"

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "platform/appidentity.h"
#include "platform/destinationfolder.h"
#include "ui/controls/boxscrollbar.h"
#include "ui/controls/card.h"
#include "ui/controls/enterpressesbuttons.h"
#include "ui/form/downloadform.h"
#include "ui/header/appbadge.h"
#include "ui/header/header.h"
#include "ui/header/toolpill.h"
#include "ui/log/logpanel.h"
#include "ui/queue/queuecard.h"
#include "ui/queue/rowactions.h"
#include "ui/theme/backdrop.h"
#include "ui/theme/icontheme.h"
#include "ui/theme/theme.h"
#include "ui/window/closeflow.h"
#include "ui/window/incominglinks.h"
#include "ui/window/notifier.h"
#include "ui/window/windowplacement.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Assistive technology sees the window as a frame named by its title, not a nameless filler.
// The scroll area gets a plain widget interface: Qt 6.4's own counts only the scroll bars in
// view and reads its child list without a bounds check, so a scroll bar hidden between a
// reader's two questions made it read past the end and crash the program.
QAccessibleInterface *windowAccessible(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("ContentView"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QScrollArea"))
        return new QAccessibleWidget(widget, QAccessible::Client);
    return nullptr;
}

// Asks for the full column width, so a centred layout gives it all it can up to the limit.
class Column : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override {
        return {ContentView::columnMaxWidth, QWidget::sizeHint().height()};
    }
};
} // namespace

ContentView::ContentView(Platform platform, QWidget *parent)
    : QWidget(parent), m_platform(std::move(platform)),
      m_manager(new DownloadManager(m_platform, this, DownloadManager::EngineStart::deferred)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    installEnterPressesButtons();
    setWindowTitle(AppIdentity::name);
    setAccessibleName(AppIdentity::name);
    // Small enough for a 1366×768 screen at 1× and a 1080-line one at 2×: the page scrolls.
    setMinimumSize(minimumWidth, minimumHeight);
    WindowPlacement::place(
        this, m_platform.settings ? m_platform.settings->windowGeometry() : std::nullopt,
        preferredSize);

    const StartFolder start =
        startFolder(m_platform.settings ? m_platform.settings->outputFolder() : std::nullopt,
                    m_platform.downloadsFolder, m_platform.homeFolder);
    m_outputFolder = QUrl::fromLocalFile(start.path);
    m_storedFolderRejected = start.storedRejected;

    m_header = new Header(m_manager);
    m_header->setObjectName(QStringLiteral("header"));
    m_form = new DownloadForm(m_manager, m_platform.homeFolder,
                              m_platform.settings ? m_platform.settings->formChoices({})
                                                  : DownloadOptions{});
    m_form->setOutputFolder(m_outputFolder);
    m_queueCard = new Card;
    m_queueCard->setObjectName(QStringLiteral("queueCard"));
    m_logPanel = new LogPanel(m_manager);
    m_logPanel->setObjectName(QStringLiteral("logPanel"));

    auto *column = new Column;
    column->setObjectName(QStringLiteral("column"));
    column->setMaximumWidth(columnMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(columnInset, columnInset, columnInset, columnInset);
    columnLayout->setSpacing(regionSpacing);
    columnLayout->addWidget(m_header);
    columnLayout->addWidget(m_form);
    columnLayout->addWidget(m_queueCard);
    columnLayout->addWidget(m_logPanel);
    columnLayout->addStretch(1);

    auto *canvas = new QWidget;
    m_canvas = canvas;
    auto *canvasLayout = new QHBoxLayout(canvas);
    canvasLayout->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page is scrolled by its controls' focus and the wheel; Tab never stops on it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A slim handle over the gradient, like the boxes' own, not a light groove beside it.
    m_scroll->setVerticalScrollBar(new BoxScrollBar(Theme::Radius::small, m_scroll));
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(canvas);
    // Filled after: set on a full canvas, the area would lay it all out once at its unshown size.
    canvasLayout->addWidget(column, 0, Qt::AlignHCenter);
    // Let the window's gradient show through: setWidget() turned the canvas's own fill on.
    // (no palette change: it would reach every control inside and wash out their edges)
    canvas->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    canvas->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // The card stays empty until something is queued: its list and rows cost start-up time.
    auto refreshQueue = [this] {
        const bool any = m_manager->queueModel()->rowCount() > 0;
        if (any && m_queueCard->contentLayout()->count() == 0)
            buildQueue();
        m_queueCard->setVisible(any);
    };
    connect(m_manager, &DownloadManager::itemsChanged, this, refreshQueue);
    refreshQueue();

    connect(m_logPanel, &LogPanel::opened, this, [this] {
        // Opened while a failed row is the current one: its error is what is looked for.
        if (m_queue) {
            const QModelIndex current = m_queue->list()->currentIndex();
            const QueueModel *model = m_manager->queueModel();
            if (current.isValid() && current.row() < model->rowCount() &&
                model->item(current.row()).state == DownloadState::failed) {
                if (const auto position = m_manager->logPosition(model->item(current.row()).id))
                    m_logPanel->showAt(*position);
            }
        }
        revealLog();
    });
    connect(m_form, &DownloadForm::downloadRequested, this, &ContentView::beginDownload);
    connect(m_form, &DownloadForm::choicesChanged, this, &ContentView::saveChoices);
    connect(m_form, &DownloadForm::chooseFolderRequested, this, &ContentView::chooseOutputFolder);
    connect(m_form, &DownloadForm::openFolderRequested, this,
            [this] { m_manager->openFolder(m_outputFolder); });
    connect(m_manager, &DownloadManager::alertMessageChanged, this, &ContentView::showAlert);
    new Notifier(m_manager->queueModel(), this);

    m_closeFlow = new CloseFlow(m_manager, this);
    connect(m_closeFlow, &CloseFlow::stopping, this, [this] { m_scroll->setEnabled(false); });
    connect(m_closeFlow, &CloseFlow::readyToClose, this, &QWidget::close);
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);

    m_incoming = new IncomingLinks(this, m_form->urlEditor(), [this](const QString &text) {
        m_manager->enqueue(text, m_form->options());
    });

    m_folderChooser = [this](const QString &current) { return askForFolder(current); };
    m_form->urlEditor()->setFocus();
    if (m_manager->alertMessage())
        showAlert();
}

ContentView::~ContentView() = default;

void ContentView::buildQueue() {
    m_queue = new QueueCard(m_manager, m_queueCard);
    m_queueCard->contentLayout()->addWidget(m_queue);
    connect(m_queue->rowActions(), &RowActions::showLogRequested, this, &ContentView::showRunLog);
    // Made last, the queue would follow the log in the keyboard order: the form's last control
    // leads to the queue's buttons and rows, and those to the log.
    auto *cancel = m_queue->findChild<QWidget *>(QStringLiteral("cancelCurrentButton"));
    auto *clear = m_queue->findChild<QWidget *>(QStringLiteral("clearFinishedButton"));
    auto *toggle = m_logPanel->findChild<QWidget *>(QStringLiteral("logToggle"));
    if (cancel && clear && toggle) {
        QWidget::setTabOrder(m_form->downloadButton(), cancel);
        QWidget::setTabOrder(cancel, clear);
        QWidget::setTabOrder(clear, m_queue->list());
        QWidget::setTabOrder(m_queue->list(), toggle);
        // The log's text is made when it first opens; its section puts it after the title.
        if (QWidget *text = m_logPanel->textView())
            QWidget::setTabOrder(toggle, text);
    }
    connect(m_queue->list(), &QueueList::rowToShow, this, [this](const QRect &rect) {
        m_rowToShow = rect;
        QTimer::singleShot(0, this, &ContentView::showQueueRow);
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_queue->list(),
            &QueueList::visibleAreaChanged);
}

void ContentView::setIcon() {
    // The header's badge, drawn: no icon theme to search, no SVG to read.
    setWindowIcon(AppBadge::icon(palette()));
}

void ContentView::showQueueRow() {
    if (m_rowToShow.isNull() || !m_queue)
        return;
    QWidget *rows = m_queue->list()->viewport();
    const QRect rect(rows->mapTo(m_canvas, m_rowToShow.topLeft()), m_rowToShow.size());
    // The canvas grows to hold a new row once the layouts have run; its resize comes back here.
    if (rect.bottom() >= m_canvas->height())
        return;
    m_rowToShow = QRect();
    m_scroll->ensureVisible(rect.center().x(), rect.center().y(), 0,
                            rect.height() / 2 + columnInset);
}

void ContentView::showRunLog(const QUuid &id) {
    const std::optional<qsizetype> position = m_manager->logPosition(id);
    if (position)
        m_logPanel->showAt(*position);
    else
        m_logPanel->setOpen(true);
}

void ContentView::revealLog() {
    // The section grows once the layouts have run; it is brought into view when the canvas has
    // taken its new size, or now if the canvas keeps its size.
    m_revealLog = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_revealLog)
            return;
        m_scroll->ensureWidgetVisible(m_logPanel, 0, columnInset);
        // A canvas that will not grow sends no resize to wait for.
        if (m_canvas->height() >= m_canvas->sizeHint().height())
            m_revealLog = false;
    });
}

bool ContentView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_scroll->viewport()) {
            if (m_queue)
                m_queue->list()->visibleAreaChanged();
        } else if (watched == m_canvas && !m_rowToShow.isNull()) {
            QTimer::singleShot(0, this, &ContentView::showQueueRow);
        }
        if (watched == m_canvas && m_revealLog) {
            QTimer::singleShot(0, this, [this] {
                m_scroll->ensureWidgetVisible(m_logPanel, 0, columnInset);
                m_revealLog = false;
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::beginDownload() {
    const int before = m_manager->queueModel()->rowCount();
    m_manager->enqueue(m_form->urlText(), m_form->options());
    // Text with no link stays for the user to mend; only what was queued leaves the field.
    if (m_manager->queueModel()->rowCount() > before)
        m_form->setUrlText(QString());
}

void ContentView::saveChoices() {
    if (!m_platform.settings || m_platform.settings->setFormChoices(m_form->options()))
        return;
    if (!std::exchange(m_choicesUnsaved, true))
        presentAlert(QStringLiteral("No se pudieron guardar las opciones elegidas. Se usarán "
                                    "solo hasta cerrar Pelorin."));
}

void ContentView::receiveCommandLine(const QStringList &arguments) {
    m_incoming->receive(arguments.join(u'\n'), IncomingLinks::Source::commandLine);
}

void ContentView::present() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void ContentView::chooseOutputFolder() {
    const std::optional<QString> chosen =
        m_folderChooser ? m_folderChooser(m_outputFolder.toLocalFile()) : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return;
    m_outputFolder = QUrl::fromLocalFile(*chosen);
    m_form->setOutputFolder(m_outputFolder);
    if (m_platform.settings && !m_platform.settings->setOutputFolder(*chosen))
        presentAlert(QStringLiteral("No se pudo guardar la carpeta elegida. Se usará solo "
                                    "hasta cerrar Pelorin."));
}

std::optional<QString> ContentView::askForFolder(const QString &current) {
    QFileDialog dialog(this, QStringLiteral("Elegí la carpeta de destino"), current);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Elegir"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

QMessageBox *ContentView::alert() const {
    return m_alert && m_alert->isVisible() ? m_alert.data() : nullptr;
}

void ContentView::closeEvent(QCloseEvent *event) {
    if (m_closeFlow->requestClose()) {
        if (m_platform.settings)
            m_platform.settings->setWindowGeometry(saveGeometry());
        event->accept();
    } else
        event->ignore();
}

void ContentView::showAlert() {
    // What the stopped engines report on their way out is not news any more.
    if (m_closeFlow && m_closeFlow->isQuitting())
        return;
    const std::optional<QString> message = m_manager->alertMessage();
    if (!message) {
        if (m_alert && m_alert->isVisible())
            m_alert->done(0);
        return;
    }
    presentAlert(*message);
}

void ContentView::presentAlert(const QString &message) {
    if (!m_alert) {
        m_alert = new QMessageBox(this);
        m_alert->setObjectName(QStringLiteral("alert"));
        m_alert->setWindowTitle(AppIdentity::name);
        m_alert->setIcon(QMessageBox::NoIcon);
        m_alert->setWindowModality(Qt::WindowModal);
        QPushButton *ok = m_alert->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
        ok->setObjectName(QStringLiteral("alertButton"));
        m_alert->setDefaultButton(ok);
        m_alert->setEscapeButton(ok);
        // However it closes, the message is gone.
        connect(m_alert, &QDialog::finished, this, [this] {
            if (m_manager->alertMessage())
                m_manager->setAlertMessage(std::nullopt);
        });
    }
    m_alert->setText(message);
    if (!m_alert->isVisible())
        m_alert->open();
}

ToolPill *ContentView::toolPill(const QString &name, bool available, QWidget *parent) {
    return new ToolPill(name, available, parent);
}

namespace {

// Work queued straight from a paint runs before the event loop hands the painted frame to the
// display server, so it would hold the frame back: it runs when the loop is next about to wait,
// or after a moment where something keeps the loop from waiting.
void whenTheLoopWaits(QObject *context, std::function<void()> work) {
    struct Pending {
        std::function<void()> work;
        QMetaObject::Connection waiting;
    };
    auto pending = std::make_shared<Pending>();
    pending->work = std::move(work);
    auto runOnce = [pending] {
        QObject::disconnect(pending->waiting);
        if (auto work = std::exchange(pending->work, nullptr))
            work();
    };
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        pending->waiting =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context, runOnce);
    QTimer::singleShot(std::chrono::milliseconds(20), context, runOnce);
}

} // namespace

void ContentView::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    Backdrop::paint(p, event->rect(), size(), palette());
    // The engine is made ready, and the window given its icon, once the first frame is out:
    // when the event loop is next about to wait, after the platform has sent the frame on.
    if (!std::exchange(m_engineQueued, true))
        whenTheLoopWaits(this, [this] { afterFirstFrame(); });
}

void ContentView::afterFirstFrame() {
    QTimer::singleShot(0, m_form, &DownloadForm::loadLinkFont);
    QTimer::singleShot(0, this, &ContentView::setIcon);
    // Only Qt's own dialogs take icons from the theme; the window draws its symbols.
    QTimer::singleShot(0, this, [] { Theme::installIconTheme(); });
    QTimer::singleShot(0, m_manager, &DownloadManager::prepareEngine);
    QTimer::singleShot(0, m_incoming, &IncomingLinks::open);
    if (m_storedFolderRejected)
        QTimer::singleShot(0, this, [this] {
            presentAlert(QStringLiteral("La carpeta de destino guardada no es válida; se "
                                        "usará Descargas."));
        });
}
