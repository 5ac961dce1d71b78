/*
 * Holds a name and a number and signals only real changes, so writing back the same value from a
 * binding goes no further.
 */
#include "tool/Device/Live/NameValue.h"

CNameValue::CNameValue(QObject* parent, QString name, int value)
    : QObject(parent), m_name(std::move(name)), m_value(value) {}

void CNameValue::setName(const QString& name) {
    if (m_name == name) return;
    m_name = name;
    emit nameChanged();
}

void CNameValue::setValue(int value) {
    if (m_value == value) return;
    m_value = value;
    emit valueChanged();
}
