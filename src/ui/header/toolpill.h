#pragma once

#include <QWidget>

// A capsule with a green or orange dot and a tool's name; tooltip "Disponible"/"No encontrado",
// or a warning of its own, which also turns the dot orange.
class ToolPill : public QWidget {
    Q_OBJECT
public:
    ToolPill(const QString &name, bool available, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    bool isAvailable() const { return m_available; }
    void setName(const QString &name);
    void setAvailable(bool available);
    // Empty for none.
    void setWarning(const QString &warning);
    QString warning() const { return m_warning; }
    QColor dotColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_name;
    bool m_available;
    QString m_warning;
};
