/*
 * Keeps the queue in an SQLite file and follows the model's journal calls, each written in a
 * transaction of its own. open() must succeed first: it checks the version, migrates, reads the
 * rows and prepares the two statements that later writes reuse. Row order lives in the position
 * column, which has to increase but may have gaps, and m_nextPosition is where the next rows go.
 * Inserts use SQLite's own interface on the connection that Qt opened; the rest uses QSqlQuery.
 * The first failed write closes the store for good, and later calls return at once.
 */
#include "manager/queuestore.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>
#include <array>
#include <sqlite3.h>

namespace {

// SQLite's primary result codes that mean the file is not a sound database.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

// The statements that take a file from version i to i + 1, at index i.
const std::array<QStringList, QueueStore::schemaVersion> migrations{
    QStringList{
        QStringLiteral("CREATE TABLE entries ("
                       "id TEXT PRIMARY KEY NOT NULL, position INTEGER NOT NULL, "
                       "url TEXT NOT NULL, title TEXT NOT NULL, state TEXT NOT NULL, "
                       "output_path TEXT, error_message TEXT, "
                       "created_at INTEGER NOT NULL, ended_at INTEGER, options TEXT, "
                       "playlist_item INTEGER)"),
        QStringLiteral("CREATE INDEX entries_order ON entries (position)"),
    },
};

// insertAt binds its values by number, 1 to 11, in this order. A change here needs the same change
// there and in the count of placeholders in open().
const QString columns = QStringLiteral("id, position, url, title, state, output_path, "
                                       "error_message, created_at, ended_at, options, "
                                       "playlist_item");

// The options of a row as one text of stable keys, "kind=audio&quality=720p&…": the rows of a
// paste share theirs, so it is made once per paste and read once per distinct text.
QString optionsText(const DownloadOptions &options) {
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kind"), key(options.kind));
    query.addQueryItem(QStringLiteral("quality"), key(options.quality));
    query.addQueryItem(QStringLiteral("audioFormat"), key(options.audioFormat));
    query.addQueryItem(QStringLiteral("audioQuality"), key(options.audioQuality));
    // The folder is encoded before it enters the query, so that characters with a meaning there
    // survive: /a&b goes in as %2Fa%26b, and its & does not end the item. optionsFrom undoes this.
    query.addQueryItem(QStringLiteral("folder"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                     options.outputFolder.toLocalFile())));
    query.addQueryItem(QStringLiteral("metadata"), flag(options.embedMetadata));
    query.addQueryItem(QStringLiteral("thumbnail"), flag(options.embedThumbnail));
    query.addQueryItem(QStringLiteral("subtitles"), flag(options.downloadSubtitles));
    query.addQueryItem(QStringLiteral("cookies"), key(options.browserCookies));
    query.addQueryItem(QStringLiteral("sponsors"), flag(options.removeSponsors));
    return query.toString(QUrl::FullyEncoded);
}

// A key no case has, or one missing, reads as the default's case.
template <typename E> E caseOf(const QUrlQuery &query, const QString &name, E fallback) {
    return fromKey<E>(query.queryItemValue(name)).value_or(fallback);
}

// Reads what optionsText wrote. It starts from the defaults, so text that lacks an item still
// gives complete options.
DownloadOptions optionsFrom(const QString &text) {
    const QUrlQuery query(text);
    const DownloadOptions defaults;
    const auto flag = [&query](const QString &name, bool fallback) {
        const QString value = query.queryItemValue(name);
        // An absent flag takes the default; one that is present is on only when it reads 1.
        return value.isEmpty() ? fallback : value == u"1";
    };
    DownloadOptions options;
    options.kind = caseOf(query, QStringLiteral("kind"), defaults.kind);
    options.quality = caseOf(query, QStringLiteral("quality"), defaults.quality);
    options.audioFormat = caseOf(query, QStringLiteral("audioFormat"), defaults.audioFormat);
    options.audioQuality = caseOf(query, QStringLiteral("audioQuality"), defaults.audioQuality);
    // Asked for fully encoded, so that the one decoding is done here, on the whole path; a % in a
    // folder's name was written as %25 and comes back as %.
    options.outputFolder = QUrl::fromLocalFile(QUrl::fromPercentEncoding(
        query.queryItemValue(QStringLiteral("folder"), QUrl::FullyEncoded).toLatin1()));
    options.embedMetadata = flag(QStringLiteral("metadata"), defaults.embedMetadata);
    options.embedThumbnail = flag(QStringLiteral("thumbnail"), defaults.embedThumbnail);
    options.downloadSubtitles = flag(QStringLiteral("subtitles"), defaults.downloadSubtitles);
    options.browserCookies = caseOf(query, QStringLiteral("cookies"), defaults.browserCookies);
    options.removeSponsors = flag(QStringLiteral("sponsors"), defaults.removeSponsors);
    return options;
}

bool isDamage(const QSqlError &error) {
    // The low byte of an extended code is its primary code: 267 is 256 + 11, so it counts as
    // corrupt. An error without a number gives 0 and is not damage.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == sqliteCorrupt || code == sqliteNotADatabase;
}

QString describe(const QSqlError &error) {
    return error.nativeErrorCode() + QStringLiteral(": ") + error.text();
}

QVariant optionalText(const std::optional<QString> &text) {
    // An absent text becomes a null of string type, which is stored as NULL.
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

std::optional<QString> optionalText(const QVariant &value) {
    return value.isNull() ? std::nullopt : std::optional(value.toString());
}

// The connection's own SQLite handle, as Qt's driver shares it.
sqlite3 *handleOf(const QSqlDatabase &db) {
    // The driver hands its handle over in a variant; the type name is checked before the cast
    // because another driver would put another pointer there. The handle belongs to the connection
    // and must not be used once that is closed.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// UTF-8, the file's own encoding, bound in place: SQLite reads it while the statement steps,
// and the caller keeps it until then.
int bindText(sqlite3_stmt *statement, int column, const QByteArray &text) {
    return sqlite3_bind_text(statement, column, text.constData(), int(text.size()), SQLITE_STATIC);
}

} // namespace

// Each store has a connection name of its own, so two stores made one after the other for the same
// file do not share or replace a connection.
QueueStore::QueueStore(QString file)
    : m_file(std::move(file)),
      m_connection(QStringLiteral("queue-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

QueueStore::~QueueStore() {
    // Statements go before the connection: SQLite does not close one that still has a statement
    // open. Finalizing null does nothing, so this also suits a store that failed or was never
    // opened.
    sqlite3_finalize(std::exchange(m_insert, nullptr));
    m_update.reset();
    m_db.close();
    // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member lets
    // go first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// Shuts the store and returns the result for open() to pass on. m_update is empty afterwards, so
// each write has to test m_failed before it touches the statement. Callers build `detail`
// beforehand, as the errors are read from the connection closed here.
QueueStore::Opened QueueStore::fail(Opening opening, const QString &detail) {
    sqlite3_finalize(std::exchange(m_insert, nullptr));
    m_handle = nullptr;
    m_update.reset();
    m_db.close();
    m_failed = true;
    return {opening, {}, detail};
}

QueueStore::Opened QueueStore::open() {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_file);
    if (!m_db.open())
        return fail(Opening::unavailable, describe(m_db.lastError()));
    QSqlQuery query(m_db);
    // SQLite reads the file only when first asked for something, so a file that is no database
    // shows itself here and not in m_db.open(). A new file answers 0.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(isDamage(query.lastError()) ? Opening::damaged : Opening::unavailable,
                    describe(query.lastError()));
    const int version = query.value(0).toInt();
    // A version above the known one is reported as damage too, so restoreQueue moves the file
    // aside instead of writing to it.
    if (version > schemaVersion || version < 0)
        return fail(Opening::damaged, QStringLiteral("schema version %1").arg(version));
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next() ||
        query.value(0).toString() != u"wal" ||
        !query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        return fail(isDamage(query.lastError()) ? Opening::damaged : Opening::unavailable,
                    QStringLiteral("write-ahead log refused: ") + describe(query.lastError()));
    query.finish();
    if (!migrate(version))
        return fail(isDamage(m_db.lastError()) ? Opening::damaged : Opening::unavailable,
                    describe(m_db.lastError()));
    std::optional<QList<StoredRow>> rows = readRows();
    if (!rows)
        return fail(isDamage(m_db.lastError()) ? Opening::damaged : Opening::unavailable,
                    describe(m_db.lastError()));

    // A paste is written through SQLite's own interface: Qt's binding costs about a
    // microsecond a value, and 10,000 links bind 110,000.
    m_handle = handleOf(m_db);
    if (!m_handle)
        return fail(Opening::unavailable, QStringLiteral("no SQLite handle"));
    // Eleven placeholders, one for each name in `columns`.
    const QByteArray insert = QByteArrayLiteral("INSERT INTO entries (") + columns.toUtf8() +
                              QByteArrayLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (sqlite3_prepare_v3(m_handle, insert.constData(), int(insert.size()),
                           SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr) != SQLITE_OK)
        return fail(Opening::unavailable, nativeError());
    m_update.emplace(m_db);
    // ended_at keeps its first value while the item stays finished and is cleared once it is not.
    // An item that ended at 1000 and gets a new title at 2000 still has 1000; queued again, it has
    // NULL.
    if (!m_update->prepare(QStringLiteral(
            "UPDATE entries SET title = ?, state = ?, output_path = ?, error_message = ?, "
            "ended_at = CASE WHEN ? THEN coalesce(ended_at, ?) ELSE NULL END WHERE id = ?")))
        return fail(Opening::unavailable, describe(m_db.lastError()));
    // The pages read for a long queue would otherwise stay in the connection's cache.
    releaseCache();
    return {Opening::opened, *std::move(rows), {}};
}

// Runs the steps from `from` up to the current version, with the new version number in the same
// transaction. If a step fails or the program stops midway, the file keeps its old tables and its
// old number, and the next start begins again from there. A current file runs no step.
bool QueueStore::migrate(int from) {
    // Every start writes the version, so a file that cannot be written shows it here.
    if (!m_db.transaction())
        return false;
    QSqlQuery query(m_db);
    for (int version = from; version < schemaVersion; ++version) {
        for (const QString &statement : migrations.at(std::size_t(version))) {
            if (!query.exec(statement)) {
                m_db.rollback();
                return false;
            }
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion))) {
        m_db.rollback();
        return false;
    }
    query.finish();
    return m_db.commit();
}

std::optional<QList<StoredRow>> QueueStore::readRows() {
    QSqlQuery query(m_db);
    // The rows are walked once, so the query need not keep those already passed.
    query.setForwardOnly(true);
    // Only what the window shows and runs: every column read costs a conversion per row.
    if (!query.exec(QStringLiteral("SELECT max(position) FROM entries")) || !query.next())
        return std::nullopt;
    // The maximum of an empty table is NULL, which reads as 0, so the first row gets position 1.
    // With rows at 1, 2 and 5 the next is 6; gaps are not filled.
    m_nextPosition = query.value(0).toLongLong() + 1;
    if (!query.exec(QStringLiteral("SELECT id, url, title, state, output_path, error_message, "
                                   "options, playlist_item FROM entries ORDER BY position")))
        return std::nullopt;
    QList<StoredRow> rows;
    QHash<QString, DownloadOptions> read;
    while (query.next()) {
        StoredRow row;
        DownloadItem &item = row.item;
        item.id = QUuid::fromString(query.value(0).toString());
        item.url = query.value(1).toString();
        item.title = query.value(2).toString();
        // A state with no known key comes back as failed, so the row is shown but does not run by
        // itself.
        item.state =
            downloadState::fromKey(query.value(3).toString()).value_or(DownloadState::failed);
        item.outputPath = optionalText(query.value(4));
        item.errorMessage = optionalText(query.value(5));
        const QVariant options = query.value(6);
        if (!options.isNull()) {
            const QString text = options.toString();
            // Rows with the same text share one decoded value: 10,000 rows of one paste decode it
            // once.
            auto known = read.constFind(text);
            if (known == read.constEnd())
                known = read.insert(text, optionsFrom(text));
            row.options = *known;
        }
        if (const QVariant place = query.value(7); !place.isNull())
            row.playlistItem = place.toInt();
        rows.append(row);
    }
    // A page cut off or torn shows only as the walk stops with an error.
    if (query.lastError().isValid())
        return std::nullopt;
    return rows;
}

QString QueueStore::nativeError() const {
    return QString::number(sqlite3_extended_errcode(m_handle)) + QStringLiteral(": ") +
           QString::fromUtf8(sqlite3_errmsg(m_handle));
}

// Passes a good result through and turns a bad one into the store's failure. The query's own error
// comes first; starting or committing a transaction leaves its error on the connection instead.
// After false the connection is closed and m_update is gone, so callers return at once.
bool QueueStore::check(bool ok, const QSqlQuery &query) {
    if (ok)
        return true;
    return failWrite(describe(query.lastError().isValid() ? query.lastError() : m_db.lastError()));
}

bool QueueStore::failWrite(const QString &detail) {
    // Rolled back while the connection is still open, so nothing of a half-made write stays.
    m_db.rollback();
    fail(Opening::unavailable, detail);
    // The handler runs last, when the store is already shut and ignores further calls.
    if (writeFailed)
        writeFailed(detail);
    return false;
}

void QueueStore::added(const QList<QueueEntry> &entries) {
    if (m_failed || entries.isEmpty())
        return;
    if (!check(m_db.transaction(), *m_update))
        return;
    // The order matters: if insertAt fails it has emptied m_update, and the && keeps the second
    // half from using it.
    if (insertAt(entries, m_nextPosition) && check(m_db.commit(), *m_update))
        releaseCache();
    m_nextPosition += entries.size();
}

void QueueStore::releaseCache() {
    sqlite3_db_release_memory(m_handle);
}

// Writes the entries at `position` and the places after it, inside a transaction that the caller
// has begun and commits. On false that transaction is already rolled back and the store shut. All
// rows of one call get the same creation time. The options come from `job`, not from lastJob, so a
// row without a waiting job is stored with none.
bool QueueStore::insertAt(const QList<QueueEntry> &entries, qint64 position) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    sqlite3_stmt *const insert = m_insert;
    // The keys are converted once per call, not once per row.
    std::array<QByteArray, downloadStateCount> stateKeys;
    for (std::size_t state = 0; state < stateKeys.size(); ++state)
        stateKeys[state] = downloadState::key(DownloadState(state)).toUtf8();
    std::optional<DownloadOptions> lastOptions;
    QByteArray lastText;
    const auto bindOptional = [insert](int column, const std::optional<QString> &text,
                                       QByteArray &utf8) {
        // The bytes go into the caller's variable because SQLite still reads them after this
        // lambda has returned.
        if (!text)
            return sqlite3_bind_null(insert, column);
        utf8 = text->toUtf8();
        return bindText(insert, column, utf8);
    };
    for (const QueueEntry &entry : entries) {
        const DownloadItem &item = entry.item;
        // Only the latest options are remembered. Rows with options A, A, B, A make the text three
        // times; a paste with one set of options makes it once.
        if (entry.job && (!lastOptions || *lastOptions != entry.job->options)) {
            lastOptions = entry.job->options;
            lastText = optionsText(*lastOptions).toUtf8();
        }
        const QByteArray id = item.id.toByteArray(QUuid::WithoutBraces);
        const QByteArray url = item.url.toUtf8();
        const QByteArray title = item.title.toUtf8();
        QByteArray outputPath;
        QByteArray errorMessage;
        const bool listed = entry.job && entry.job->playlistItem;
        // SQLITE_OK is 0: any refused value shows in the sum.
        const int bound =
            bindText(insert, 1, id) | sqlite3_bind_int64(insert, 2, position++) |
            bindText(insert, 3, url) | bindText(insert, 4, title) |
            bindText(insert, 5, stateKeys.at(std::size_t(item.state))) |
            bindOptional(6, item.outputPath, outputPath) |
            bindOptional(7, item.errorMessage, errorMessage) | sqlite3_bind_int64(insert, 8, now) |
            (isFinished(item.state) ? sqlite3_bind_int64(insert, 9, now)
                                    : sqlite3_bind_null(insert, 9)) |
            (entry.job ? bindText(insert, 10, lastText) : sqlite3_bind_null(insert, 10)) |
            (listed ? sqlite3_bind_int(insert, 11, *entry.job->playlistItem)
                    : sqlite3_bind_null(insert, 11));
        // A row with a refused value is not stepped. Its code is carried on instead and fails the
        // test for SQLITE_DONE below.
        const int stepped = bound == SQLITE_OK ? sqlite3_step(insert) : bound;
        // The statement has to be reset before the next row can be bound to it.
        sqlite3_reset(insert);
        // No binding outlives the texts it points into.
        sqlite3_clear_bindings(insert);
        if (stepped != SQLITE_DONE)
            return failWrite(nativeError());
    }
    return true;
}

void QueueStore::replaced(const QUuid &id, const QList<QueueEntry> &entries) {
    if (m_failed)
        return;
    QSqlQuery query(m_db);
    if (!check(m_db.transaction(), query))
        return;
    const QString key = id.toString(QUuid::WithoutBraces);
    query.prepare(QStringLiteral("SELECT position FROM entries WHERE id = ?"));
    query.bindValue(0, key);
    if (!check(query.exec(), query))
        return;
    if (!query.next()) {
        // Not stored: the entries go at the end, as a paste does.
        query.finish();
        // Ends this transaction first, because added() begins its own.
        m_db.rollback();
        added(entries);
        return;
    }
    const qint64 position = query.value(0).toLongLong();
    query.finish();
    // The rows after it make room, so the entries keep the list's place at the next start.
    const qint64 room = qint64(entries.size()) - 1;
    // For a list at position 5 with three entries, `room` is 2: the row at 6 moves to 8 and the
    // entries take 5, 6 and 7. With no entries it is -1, and the rows after the list close the
    // gap.
    QSqlQuery shift(m_db);
    shift.prepare(QStringLiteral("UPDATE entries SET position = position + ? WHERE position > ?"));
    shift.bindValue(0, room);
    shift.bindValue(1, position);
    QSqlQuery remove(m_db);
    remove.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?"));
    remove.bindValue(0, key);
    // The old row goes first, so an entry may carry the same id without breaking the primary key.
    // The shift comes before the insert, or it would move the new rows as well.
    if (!check(remove.exec(), remove) || !check(shift.exec(), shift) ||
        !insertAt(entries, position))
        return;
    // The last position moved by `room` like the others, so the next free one does too.
    if (check(m_db.commit(), query))
        m_nextPosition += room;
}

// Writes the fields that change while an item is in the queue; url, options and position stay as
// inserted. An id that is not stored matches no row, which is no error.
void QueueStore::changed(const DownloadItem &item) {
    if (m_failed)
        return;
    QSqlQuery &update = *m_update;
    update.bindValue(0, item.title);
    update.bindValue(1, downloadState::key(item.state));
    update.bindValue(2, optionalText(item.outputPath));
    update.bindValue(3, optionalText(item.errorMessage));
    // Chooses the branch for ended_at; the time bound next is used only when the item is finished
    // and has no end time yet.
    update.bindValue(4, isFinished(item.state));
    update.bindValue(5, QDateTime::currentMSecsSinceEpoch());
    update.bindValue(6, item.id.toString(QUuid::WithoutBraces));
    // One statement is one transaction of its own.
    check(update.exec(), update);
}

// All ids go in one transaction, so either every row leaves the file or none does. The positions
// of the rest are not closed up, as reading needs only their order.
void QueueStore::removed(const QList<QUuid> &ids) {
    if (m_failed || ids.isEmpty())
        return;
    QSqlQuery remove(m_db);
    if (!check(m_db.transaction(), remove) ||
        !check(remove.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?")), remove))
        return;
    for (const QUuid &id : ids) {
        remove.bindValue(0, id.toString(QUuid::WithoutBraces));
        if (!check(remove.exec(), remove))
            return;
    }
    check(m_db.commit(), remove);
}
