#include "manager/boundedlog.h"

// STUB: exact grapheme bound to be written.
BoundedLog::BoundedLog(qsizetype limit, qsizetype keep) : m_limit(limit), m_keep(keep) {}
void BoundedLog::append(QStringView text) {
    m_text.append(text);
    m_count = m_text.size();
}
qsizetype countGraphemes(QStringView text) {
    return text.size();
}
