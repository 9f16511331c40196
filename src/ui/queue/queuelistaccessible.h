#pragma once

// The queue list over assistive technology: a list whose rows are list items that carry their
// progress as a value (0 to 100, the percentage the row paints) and claim the focus only while
// the list has it. Qt's own list items have no value and stay focused after the focus left.

class QAccessibleInterface;
class QObject;
class QString;

// The accessible factory for QueueList; the list installs it once.
QAccessibleInterface *queueListAccessible(const QString &className, QObject *object);
