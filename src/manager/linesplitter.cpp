#include "manager/linesplitter.h"

// STUB
QStringList LineSplitter::push(QStringView) {
    return {};
}
std::optional<QString> LineSplitter::flush() {
    return std::nullopt;
}
