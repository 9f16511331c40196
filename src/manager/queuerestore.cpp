/*
 * Turns the stored rows back into queue entries at start and connects the store to the model.
 * restoreQueue opens the file, moves a damaged one aside and tries once more with a new one, then
 * passes each stored row through entry() and appends the results. Only after that does the store
 * become the model's journal. When no store can be opened the queue works in memory and an alert
 * says so.
 */
#include "manager/queuerestore.h"

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "platform/filemove.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace queuerestore {

QString storePath(const QString &dataFolder) {
    // Without this test an empty folder would give a path at the root of the file system.
    if (dataFolder.isEmpty())
        return {};
    return QDir::cleanPath(dataFolder + QStringLiteral("/Pelorin/queue.sqlite"));
}

// Progress is not stored, so it is set from the state: 0 for a row that waits, 1 for a completed
// one. A waiting row with options gets the same run as both job and lastJob; a finished one gets
// only lastJob.
QueueEntry entry(const StoredRow &row, bool fileExists) {
    QueueEntry entry{row.item, std::nullopt, std::nullopt};
    // A finished row keeps what it ran, so a retry queues the same options again.
    if (row.options)
        entry.lastJob =
            DownloadJob{row.item.id, row.item.url, *row.options, false, row.playlistItem};
    DownloadItem &item = entry.item;
    switch (item.state) {
    case DownloadState::downloading:
    case DownloadState::processing:
    // A list cut off while it was read is read again.
    case DownloadState::reading:
        item.state = DownloadState::waiting;
        item.errorMessage.reset();
        [[fallthrough]];
    case DownloadState::waiting:
        item.progress = 0;
        if (row.options)
            entry.job = DownloadJob{item.id, item.url, *row.options, false, row.playlistItem};
        break;
    case DownloadState::completed:
        item.progress = 1;
        // A completed row that names no file is left without a message.
        if (item.outputPath && !fileExists) {
            item.outputPath.reset();
            item.errorMessage = missingFileText();
        }
        break;
    case DownloadState::failed:
    case DownloadState::cancelled:
        break;
    }
    return entry;
}

QString missingFileText() {
    return QStringLiteral("Archivo no encontrado");
}

QString damagedAlert(const QString &asidePath) {
    return QStringLiteral("No se pudo leer la lista de descargas guardada; Pelorin empezó con la "
                          "lista vacía. El archivo anterior quedó en ") +
           asidePath + u'.';
}

QString inMemoryAlert(const QString &folder) {
    return QStringLiteral("No se puede guardar la lista de descargas en ") + folder +
           QStringLiteral("; se conservará solo mientras Pelorin esté abierto.");
}

} // namespace queuerestore

// Applied by the manager.

namespace {
// Which of many files are there: one listing per folder instead of one look-up per file, as the
// finished rows of a long queue mostly share a few folders.
class FileCheck {
public:
    // Each folder is listed once, at the first question about it, and answers from that listing
    // afterwards. 1,000 rows in one folder cost one listing and 1,000 set look-ups. Files that
    // appear later are not seen, so an object should serve one pass only.
    bool exists(const QString &path) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0)
            return QFileInfo::exists(path);
        const QString folder = path.first(slash);
        auto names = m_names.find(folder);
        if (names == m_names.end()) {
            QSet<QString> listed;
            // Hidden and system entries are included, or a finished file of that kind would count
            // as gone.
            QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System |
                                             QDir::NoDotAndDotDot);
            while (entries.hasNext()) {
                entries.next();
                listed.insert(entries.fileName());
            }
            // A folder that cannot be listed is kept as an empty set, so it is not tried again for
            // its other files.
            names = m_names.insert(folder, listed);
        }
        return names->contains(path.sliced(slash + 1));
    }

private:
    QHash<QString, QSet<QString>> m_names;
};
} // namespace

void DownloadManager::restoreQueue() {
    const QString file = queuerestore::storePath(m_platform.dataFolder);
    if (file.isEmpty())
        return;
    const QString folder = QFileInfo(file).path();
    QueueStore::Opened opened;
    std::unique_ptr<QueueStore> store;
    std::optional<QString> asidePath;
    if (QDir().mkpath(folder)) {
        store = std::make_unique<QueueStore>(file);
        opened = store->open();
        if (opened.opening == QueueStore::Opening::damaged) {
            appendLog(QStringLiteral("La lista guardada ") + file +
                      QStringLiteral(" no se pudo leer: ") + opened.detail + u'\n');
            // The store is destroyed first, which closes its connection, so the file is no longer
            // held open when it is moved.
            store.reset();
            asidePath = moveAside(file, QDateTime::currentDateTime());
            if (asidePath) {
                store = std::make_unique<QueueStore>(file);
                opened = store->open();
            } else {
                opened = {QueueStore::Opening::unavailable, {}, QStringLiteral("not moved aside")};
            }
        }
    } else {
        // `store` is null on this path, so the test below must find `opened` in some state other
        // than opened.
        opened.detail = QStringLiteral("no folder");
    }
    if (opened.opening != QueueStore::Opening::opened) {
        appendLog(QStringLiteral("La lista de descargas queda en memoria: ") + opened.detail +
                  u'\n');
        setAlertMessage(queuerestore::inMemoryAlert(folder));
        return;
    }

    QList<QueueEntry> entries;
    entries.reserve(opened.rows.size());
    FileCheck files;
    for (const StoredRow &row : std::as_const(opened.rows)) {
        // Other rows never reach the file check, so their folders are not listed.
        const bool asksFile = row.item.state == DownloadState::completed && row.item.outputPath;
        entries.append(queuerestore::entry(row, asksFile && files.exists(*row.item.outputPath)));
    }
    // Gone before the model makes its copy: a long queue's rows are held twice at most.
    opened.rows = {};
    // Appended before the journal is set, or every restored row would be written to the file again
    // as a new one.
    m_queue->append(entries);
    // Called from inside the store's own write, so it only detaches the store and must not destroy
    // it: m_store stays until later.
    store->writeFailed = [this, folder](const QString &detail) {
        // The rows stay on screen; from here on they are kept in memory only.
        m_queue->setJournal(nullptr);
        appendLog(QStringLiteral("La lista de descargas queda en memoria: ") + detail + u'\n');
        setAlertMessage(queuerestore::inMemoryAlert(folder));
    };
    m_store = std::move(store);
    m_queue->setJournal(m_store.get());
    if (!entries.isEmpty())
        emit itemsChanged();
    // Set last, once the queue is in use. If the second file could not be opened either, the
    // in-memory alert was given instead.
    if (asidePath)
        setAlertMessage(queuerestore::damagedAlert(*asidePath));
}
