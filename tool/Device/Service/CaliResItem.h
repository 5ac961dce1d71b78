// One resolution mode of a DMV camera as the mode list shows it. Reached from
// QML only through the resolution-mode utility's list; its values are set by C++.
#pragma once

#include <QObject>

#include <cstdint>

class CCaliResItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(int width READ width NOTIFY widthChanged)
    Q_PROPERTY(int height READ height NOTIFY heightChanged)
    Q_PROPERTY(int fpsNum READ fpsNum NOTIFY fpsNumChanged)
    Q_PROPERTY(int fpsDen READ fpsDen NOTIFY fpsDenChanged)
    Q_PROPERTY(int tag READ tag NOTIFY tagChanged)

public:
    explicit CCaliResItem(QObject* parent = nullptr);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int fpsNum() const { return m_fpsNum; }
    int fpsDen() const { return m_fpsDen; }
    int tag() const { return m_tag; }
    void setWidth(uint16_t v);
    void setHeight(uint16_t v);
    void setFpsNum(uint16_t v);
    void setFpsDen(uint16_t v);
    void setTag(uint16_t v);

signals:
    void widthChanged();
    void heightChanged();
    void fpsNumChanged();
    void fpsDenChanged();
    void tagChanged();

private:
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint16_t m_fpsNum = 0;
    uint16_t m_fpsDen = 0;
    uint16_t m_tag = 0;
};
