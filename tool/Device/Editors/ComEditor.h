// The bad-pixel point editor: a local ".bad" list of up to 4096 pixels with
// the camera id and frame size it is meant for. No camera login.
#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "tool/Device/Editors/EditorSupport.h"

class CComPoint : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int x READ x WRITE setX NOTIFY xChanged)
    Q_PROPERTY(int y READ y WRITE setY NOTIFY yChanged)

public:
    explicit CComPoint(QObject* parent = nullptr) : QObject(parent) {}

    int x() const { return m_x; }
    int y() const { return m_y; }
    void setX(int v) { EditorAssign(this, m_x, v, &CComPoint::xChanged); }
    void setY(int v) { EditorAssign(this, m_y, v, &CComPoint::yChanged); }

signals:
    void xChanged();
    void yChanged();

private:
    int m_x = 0;
    int m_y = 0;
};

class CComEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the device manager")
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(int deviceWidth READ deviceWidth WRITE setDeviceWidth NOTIFY deviceWidthChanged)
    Q_PROPERTY(int deviceHeight READ deviceHeight WRITE setDeviceHeight NOTIFY deviceHeightChanged)
    Q_PROPERTY(QQmlListProperty<CComPoint> pointList READ pointList NOTIFY pointListChanged)

public:
    static constexpr int kMaxPoints = 4096;
    explicit CComEditor(QObject* parent = nullptr) : QObject(parent) {}
    ~CComEditor() override;

    QString deviceId() const { return m_deviceId; }
    int deviceWidth() const { return m_deviceWidth; }
    int deviceHeight() const { return m_deviceHeight; }
    void setDeviceId(const QString& v) { EditorAssign(this, m_deviceId, v, &CComEditor::deviceIdChanged); }
    void setDeviceWidth(int v) { EditorAssign(this, m_deviceWidth, v, &CComEditor::deviceWidthChanged); }
    void setDeviceHeight(int v) { EditorAssign(this, m_deviceHeight, v, &CComEditor::deviceHeightChanged); }
    QQmlListProperty<CComPoint> pointList();
    const QList<CComPoint*>& points() const { return m_points; }

    // Replaces header and points with the ".bad" file fn: 0, -5, -200 or -194 (then nothing changed).
    Q_INVOKABLE int load(QString fn);
    // Writes the ".bad" file fn: 1, -5, -200 or -197.
    Q_INVOKABLE int save(QString fn);
    // Appends a copy of p: 0, -7 when the list is full, -8 for a listed position or no point.
    Q_INVOKABLE int point_create(CComPoint* p);
    // Removes the listed point p: 0, or -8 when it is not listed.
    Q_INVOKABLE int point_delete(CComPoint* p);
    Q_INVOKABLE void point_clear();

signals:
    void deviceIdChanged();
    void deviceWidthChanged();
    void deviceHeightChanged();
    void pointListChanged();

private:
    void append(int x, int y);

    QString m_deviceId;
    int m_deviceWidth = 0;
    int m_deviceHeight = 0;
    QList<CComPoint*> m_points;
};
