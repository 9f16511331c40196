#pragma once

#include <QString>
#include <QStringView>
#include <deque>

// The technical log: plain text bounded by user-perceived characters. After an append that
// leaves more than `limit` characters, only the last `keep` remain. An append costs in
// proportion to the appended text, not to the whole log: characters are counted as
// QTextBoundaryFinder counts the whole text, without running it over the whole text.
class BoundedLog {
public:
    static constexpr qsizetype defaultLimit = 50000;
    static constexpr qsizetype defaultKeep = 40000;

    explicit BoundedLog(qsizetype limit = defaultLimit, qsizetype keep = defaultKeep);

    void append(QStringView text);
    const QString &text() const { return m_text; }
    // Grapheme clusters in text().
    qsizetype characterCount() const { return m_count; }
    // Times the log was cut to its tail.
    quint64 cutCount() const { return m_cuts; }
    // Code units cut from the front so far: a place in the text plus this stays the same place
    // across cuts.
    qsizetype droppedLength() const { return m_dropped; }

private:
    // A run of the text that begins and ends on character boundaries, with its character
    // count, about one per append, so a cut only has to scan the piece it falls in.
    struct Piece {
        qsizetype length;
        qsizetype count;
    };

    void cutToTail();

    qsizetype m_limit;
    qsizetype m_keep;
    QString m_text;
    qsizetype m_count = 0;
    quint64 m_cuts = 0;
    qsizetype m_dropped = 0;
    // Where the last character of m_text begins: the only one an append can continue.
    qsizetype m_lastStart = 0;
    std::deque<Piece> m_pieces;
};

// Grapheme clusters of a text, counted with QTextBoundaryFinder.
qsizetype countGraphemes(QStringView text);
