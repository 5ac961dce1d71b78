// One camera of the tool's device list: what discovery reported, or only an
// address the user typed. The device manager owns the nodes. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"

class CDeviceNode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool edit_select READ edit_select WRITE setEdit_select NOTIFY edit_selectChanged)
    Q_PROPERTY(QString edit_info READ edit_info WRITE setEdit_info NOTIFY edit_infoChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QString deviceIp READ deviceIp WRITE setDeviceIp NOTIFY deviceIpChanged)
    Q_PROPERTY(QString softwareId READ softwareId WRITE setSoftwareId NOTIFY softwareIdChanged)
    Q_PROPERTY(QString fpaId READ fpaId WRITE setFpaId NOTIFY fpaIdChanged)

public:
    explicit CDeviceNode(QObject* parent = nullptr);

    bool edit_select() const { return m_edit_select; }
    QString edit_info() const { return m_edit_info; }
    QString deviceId() const { return m_deviceId; }
    QString deviceIp() const { return m_deviceIp; }
    QString softwareId() const { return m_softwareId; }
    QString fpaId() const { return m_fpaId; }

    void setEdit_select(bool v);
    void setEdit_info(const QString& v);
    void setDeviceId(const QString& v);
    void setDeviceIp(const QString& v);
    void setSoftwareId(const QString& v);
    void setFpaId(const QString& v);

    // Takes identity and address from one discovery answer, without change signals:
    // the manager announces the whole new list afterwards.
    void fillFromDiscovery(const DiscoverCameraInfo& info);

signals:
    void edit_selectChanged();
    void edit_infoChanged();
    void deviceIdChanged();
    void deviceIpChanged();
    void softwareIdChanged();
    void fpaIdChanged();

private:
    bool m_edit_select = false;
    QString m_edit_info;
    QString m_deviceId;
    QString m_deviceIp;
    QString m_softwareId;
    QString m_fpaId;
};
