#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Turns decoded output chunks into lines: carriage returns count as line feeds, empty pieces
// are skipped, pieces are not trimmed, and the trailing partial line waits for more.
class LineSplitter {
public:
    // The complete non-empty lines that this chunk ends, in order.
    QStringList push(QStringView chunk);
    // The trailing partial line, if any; the buffer is empty afterwards.
    std::optional<QString> flush();
    void reset() { m_buffer.clear(); }
    const QString &buffer() const { return m_buffer; }

private:
    QString m_buffer;
};
