// The hub of the tool's camera side: the list of known cameras, discovery on
// Qt's global thread pool, adding a camera by address, the live device and the
// registration of the device-side QML types. GUI thread, except the discovery task.
#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <future>

#include "ThaloxSDK.h"
#include "tool/Device/Editors/ComEditor.h"
#include "tool/Device/Editors/CustEditor.h"
#include "tool/Device/Live/Device.h"
#include "tool/Device/Settings/DeviceConfiger.h"
#include "tool/Device/Live/DeviceNode.h"
#include "tool/Device/Service/DeviceUtilDMV.h"
#include "tool/Device/Service/DeviceUtilQ512K.h"
#include "tool/Device/Editors/FixDistEditor.h"
#include "tool/Device/Editors/WeiJuEditor.h"

class CDeviceManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlListProperty<CDeviceNode> nodeList READ nodeListProperty NOTIFY nodeListChanged)
    Q_PROPERTY(CDeviceConfiger* deviceConfiger READ deviceConfiger CONSTANT)
    Q_PROPERTY(CCustEditor* custEditor READ custEditor CONSTANT)
    Q_PROPERTY(CWeiJuEditor* weijuEditor READ weijuEditor CONSTANT)
    Q_PROPERTY(CFixDistEditor* fixdistEditor READ fixdistEditor CONSTANT)
    Q_PROPERTY(CComEditor* comEditor READ comEditor CONSTANT)
    Q_PROPERTY(CDeviceUtilQ512K* utilQ512K READ utilQ512K CONSTANT)
    Q_PROPERTY(CDeviceUtilDMV* utilDMV READ utilDMV CONSTANT)
    Q_PROPERTY(CDevice* device READ device CONSTANT)

public:
    explicit CDeviceManager(QObject* parent = nullptr);
    // settings outlives the manager; its objects read it.
    explicit CDeviceManager(const DeviceSettings& settings, QObject* parent = nullptr);
    ~CDeviceManager() override;

    // Registers the device-side QML types and prepares the live device's chart; 0.
    int init();

    QQmlListProperty<CDeviceNode> nodeListProperty();
    const QList<CDeviceNode*>& nodes() const { return m_nodeList; }
    CDeviceConfiger* deviceConfiger() { return &m_deviceConfiger; }
    CCustEditor* custEditor() { return &m_custEditor; }
    CWeiJuEditor* weijuEditor() { return &m_weijuEditor; }
    CFixDistEditor* fixdistEditor() { return &m_fixdistEditor; }
    CComEditor* comEditor() { return &m_comEditor; }
    CDeviceUtilQ512K* utilQ512K() { return &m_utilQ512K; }
    CDeviceUtilDMV* utilDMV() { return &m_utilDMV; }
    CDevice* device() { return &m_device; }
    bool busy() const { return m_busy != 0; }

    Q_INVOKABLE void node_refresh();
    Q_INVOKABLE void node_create(const QString& ip);

    // Sorts nodes by deviceId (case-sensitive, stable).
    static void sortNodes(QList<CDeviceNode*>& nodes);

signals:
    void qtc_workEnd(int flags);
    void nodeListChanged();

public slots:
    void qtc_onWorkEnd(int flags);

private:
    void clearNodes();

    int m_busy = 0;
    QList<CDeviceNode*> m_nodeList;
    DiscoverCameraNode* m_discovered = nullptr;
    std::future<void> m_discovery;  // the last discovery task
    CDeviceConfiger m_deviceConfiger;
    CCustEditor m_custEditor;
    CWeiJuEditor m_weijuEditor;
    CFixDistEditor m_fixdistEditor;
    CComEditor m_comEditor;
    CDeviceUtilQ512K m_utilQ512K;
    CDeviceUtilDMV m_utilDMV;
    CDevice m_device;
};
