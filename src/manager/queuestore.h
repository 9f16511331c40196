#pragma once

#include "manager/queuejournal.h"
#include "models/downloadoptions.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One row as the database holds it: the item as it was shown and, when it was queued with a
// run to make, that run's options.
struct StoredRow {
    DownloadItem item;
    std::optional<DownloadOptions> options;
    // A list's entry that has no page of its own: its place in the list.
    std::optional<int> playlistItem;

    bool operator==(const StoredRow &) const = default;
};

// The queue kept in one SQLite file: every row in its order, written one short transaction per
// change. Write-ahead logging with normal synchronisation: a killed program loses nothing it
// committed, a cut power at most the last changes, and the file always opens.
class QueueStore final : public QueueJournal {
public:
    // The schema this build writes; a file with a higher one is from a newer program.
    static constexpr int schemaVersion = 1;

    enum class Opening {
        opened,
        // The file is no database, is cut short or has a newer schema: it must go aside.
        damaged,
        // The folder or the file cannot be written: the queue lives in memory.
        unavailable,
    };
    struct Opened {
        Opening opening = Opening::unavailable;
        // Every stored row in its order, when opened.
        QList<StoredRow> rows;
        // What SQLite said, for the log.
        QString detail;
    };

    explicit QueueStore(QString file);
    ~QueueStore() override;
    QueueStore(const QueueStore &) = delete;
    QueueStore &operator=(const QueueStore &) = delete;

    // Opens or creates the file, brings its schema up to date and reads every row.
    Opened open();

    // Called once, with SQLite's words, when a write fails; the store writes nothing more.
    std::function<void(const QString &detail)> writeFailed;

    void added(const QList<QueueEntry> &entries) override;
    void changed(const DownloadItem &item) override;
    void removed(const QList<QUuid> &ids) override;
    void replaced(const QUuid &id, const QList<QueueEntry> &entries) override;

private:
    Opened fail(Opening opening, const QString &detail);
    bool migrate(int from);
    std::optional<QList<StoredRow>> readRows();
    // Ends the write: false, the store closed and writeFailed told, when it failed.
    bool check(bool ok, const QSqlQuery &query);
    bool failWrite(const QString &detail);
    // SQLite's last error on the handle, as describe() words Qt's.
    QString nativeError() const;
    // Gives back the pages a long queue's read or a paste left cached: the writes that follow
    // walk a few pages each, and an idle window keeps no copy of the file.
    void releaseCache();
    // Inserts the entries at `position` and on, inside the caller's transaction.
    bool insertAt(const QList<QueueEntry> &entries, qint64 position);

    QString m_file;
    QString m_connection;
    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    std::optional<QSqlQuery> m_update;
    qint64 m_nextPosition = 0;
    bool m_failed = false;
};
