#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// `text` as shown and as read aloud: its mnemonic mark ("&") taken out, "&&" kept as one "&".
QString withoutMnemonic(const QString &text);
// A button's text with its mnemonic, and its accessible name without it.
void setMnemonicText(QAbstractButton *button, const QString &text);
// A field's label with its mnemonic: Alt+letter focuses `field`, which is named by the label.
void labelField(QLabel *label, const QString &text, QWidget *field);
// A field whose title is not drawn: a label beside it, never painted and shown while the field
// is, names it over assistive technology (on Linux a picker is read by its value, and by a label
// only through the label's buddy).
void titleField(QWidget *field, const QString &title);
