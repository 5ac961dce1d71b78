/*
 * Defines the five setters through one macro; each stores and signals only when the value differs,
 * so refilling a reused item does not disturb bindings to unchanged values.
 */
#include "tool/Device/Service/CaliResItem.h"

CCaliResItem::CCaliResItem(QObject* parent) : QObject(parent) {}

#define CALI_RES_SETTER(Name, member, signal) \
    void CCaliResItem::Name(uint16_t v) {     \
        if (member == v) return;              \
        member = v;                           \
        emit signal();                        \
    }

CALI_RES_SETTER(setWidth, m_width, widthChanged)
CALI_RES_SETTER(setHeight, m_height, heightChanged)
CALI_RES_SETTER(setFpsNum, m_fpsNum, fpsNumChanged)
CALI_RES_SETTER(setFpsDen, m_fpsDen, fpsDenChanged)
CALI_RES_SETTER(setTag, m_tag, tagChanged)
