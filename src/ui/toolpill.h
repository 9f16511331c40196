#pragma once

#include <QWidget>

// A capsule with a green or orange dot and a tool's name; tooltip "Disponible"/"No encontrado".
class ToolPill : public QWidget {
    Q_OBJECT
public:
    ToolPill(const QString &name, bool available, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    bool isAvailable() const { return m_available; }
    void setName(const QString &name);
    void setAvailable(bool available);
    QColor dotColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_name;
    bool m_available;
};
