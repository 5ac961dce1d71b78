#include "tool/Device/Live/DeviceManager.h"

#include <QPair>
#include <QQmlEngine>
#include <QSet>
#include <QThreadPool>

#include "tool/Temp/TempViewState.h"

namespace {

qsizetype nodeCount(QQmlListProperty<CDeviceNode>* p) {
    return static_cast<QList<CDeviceNode*>*>(p->data)->size();
}
CDeviceNode* nodeAt(QQmlListProperty<CDeviceNode>* p, qsizetype i) {
    auto* list = static_cast<QList<CDeviceNode*>*>(p->data);
    return i >= 0 && i < list->size() ? list->at(i) : nullptr;
}

}  // namespace

CDeviceManager::CDeviceManager(QObject* parent) : CDeviceManager(DeviceSettings::defaults(), parent) {}

CDeviceManager::CDeviceManager(const DeviceSettings& settings, QObject* parent)
    : QObject(parent), m_deviceConfiger(&m_nodeList), m_weijuEditor(settings), m_fixdistEditor(settings), m_device(settings) {
    connect(this, &CDeviceManager::qtc_workEnd, this, &CDeviceManager::qtc_onWorkEnd);
}

CDeviceManager::~CDeviceManager() {
    // The discovery task writes into this object: it ends first, and a result
    // it posted that never arrived is freed here.
    if (m_discovery.valid()) m_discovery.wait();
    Thalox_DiscoverCamerasFree(&m_discovered);
    // Nothing shows the list any more: the nodes go now, not at a later event loop pass.
    qDeleteAll(m_nodeList);
    m_nodeList.clear();
}

// Made by qt_add_qml_module from the QML_ELEMENT types.
void qml_register_types_Thalox_Device();

int CDeviceManager::init() {
    qml_register_types_Thalox_Device();
    m_device.initChart();
    return 0;
}

// Read-only from QML: the list changes through refresh and create only.
QQmlListProperty<CDeviceNode> CDeviceManager::nodeListProperty() {
    return QQmlListProperty<CDeviceNode>(this, &m_nodeList, &nodeCount, &nodeAt);
}

void CDeviceManager::clearNodes() {
    for (CDeviceNode* node : m_nodeList) node->deleteLater();
    m_nodeList.clear();
}

void CDeviceManager::node_refresh() {
    if (m_busy) return;
    m_busy = 1;
    auto done = std::make_shared<std::promise<void>>();
    m_discovery = done->get_future();
    QThreadPool::globalInstance()->start([this, done] {
        m_discovered = Thalox_DiscoverCameras();
        emit qtc_workEnd(1);
        done->set_value();
    });
}

void CDeviceManager::sortNodes(QList<CDeviceNode*>& nodes) {
    for (qsizetype i = nodes.size() - 1; i >= 1; --i)
        for (qsizetype j = 0; j < i; ++j)
            if (QString::compare(nodes[j]->deviceId(), nodes[j + 1]->deviceId(), Qt::CaseSensitive) > 0)
                nodes.swapItemsAt(j, j + 1);
}

void CDeviceManager::qtc_onWorkEnd(int) {
    if (m_busy == 1) {
        clearNodes();
        // Discovery keeps every answer of a phase; a camera that answered
        // several times (same id, same address) is listed once.
        QSet<QPair<QString, QString>> listed;
        for (DiscoverCameraNode* entry = m_discovered; entry; entry = entry->next) {
            auto* node = new CDeviceNode();
            node->fillFromDiscovery(entry->info);
            if (!listed.contains({node->deviceId(), node->deviceIp()})) {
                listed.insert({node->deviceId(), node->deviceIp()});
                m_nodeList.append(node);
            } else {
                delete node;
            }
        }
        sortNodes(m_nodeList);
        Thalox_DiscoverCamerasFree(&m_discovered);
        emit nodeListChanged();
    }
    m_busy = 0;
}

void CDeviceManager::node_create(const QString& ip) {
    if (m_busy) return;
    for (CDeviceNode* node : m_nodeList)
        if (node->deviceIp() == ip) return;
    auto* node = new CDeviceNode();
    node->setDeviceIp(ip);
    m_nodeList.append(node);
    emit nodeListChanged();
}
