// A name and value pair: an entry of the option lists the views offer.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class CNameValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit CNameValue(QObject* parent = nullptr) : QObject(parent) {}
    CNameValue(QObject* parent, QString name, int value);

    QString name() const { return m_name; }
    int value() const { return m_value; }
    void setName(const QString& name);
    void setValue(int value);

signals:
    void nameChanged();
    void valueChanged();

private:
    QString m_name;
    int m_value = 0;
};
