// Service utility of DMV cameras: reads the status block (memory block 8), shows
// the detector and housing temperatures and the resolution modes, switches the
// mode and reboots the camera. It holds a camera login of its own. GUI thread
// only; every call blocks while its SDK request runs.
#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Service/UtilLogin.h"
#include "tool/Device/Service/CaliResItem.h"

class CDeviceUtilDMV : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the device manager")
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QString workTemp READ workTemp NOTIFY workTempChanged)
    Q_PROPERTY(int resIndex READ resIndex NOTIFY resIndexChanged)
    Q_PROPERTY(QQmlListProperty<CCaliResItem> resList READ resList NOTIFY resListChanged)

public:
    static constexpr int kPoolSize = 10;

    explicit CDeviceUtilDMV(QObject* parent = nullptr);
    ~CDeviceUtilDMV() override;

    QString deviceId() const { return m_deviceId; }
    QString workTemp() const { return m_workTemp; }
    int resIndex() const { return m_resIndex; }
    QQmlListProperty<CCaliResItem> resList();
    const QList<CCaliResItem*>& modes() const { return m_resList; }

    // Logs in and reads the status block; 0 or more with the login open, else a
    // negative code, no login and every property as it was (a block that is not
    // delivered whole gives -95).
    Q_INVOKABLE int init(QString deviceIp);
    Q_INVOKABLE void free();
    // Switches to mode v (ControlX 20); -7 without a login or for the current
    // mode, -10 for an index outside the listed modes.
    Q_INVOKABLE int applyResIndex(int v);
    // Restarts the camera (control 4); -7 without a login.
    Q_INVOKABLE int applyReboot();

    // The temperature line of a status block.
    static QString workTempText(const DMVStatusStruct& status);

signals:
    void deviceIdChanged();
    void workTempChanged();
    void resIndexChanged();
    void resListChanged();

private:
    void setResIndex(int v);

    QString m_deviceId;
    QString m_workTemp;
    int m_resIndex = 0;
    QList<CCaliResItem*> m_resList;
    CCaliResItem* m_pool[kPoolSize];
    CameraLogin m_login;
    DMVStatusStruct m_status;
};
