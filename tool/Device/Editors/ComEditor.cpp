/*
 * Keeps a list of pixel positions with a camera id and frame size, and moves them to and from one
 * binary file: a header followed by header.count points. Loading checks the whole buffer first and
 * only then touches the properties. The list owns its points, which have no parent, so a path that
 * drops one must also delete it. Views are told of a removal before the points are deleted through
 * the event loop.
 */
#include "tool/Device/Editors/ComEditor.h"

#include <QByteArray>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "ThaloxSDK.h"
#include "shared/SysFile.h"

namespace {

constexpr size_t kHeaderSize = sizeof(BadFileStruct);
constexpr size_t kMaxFileSize = kHeaderSize + sizeof(ComPointStruct) * CComEditor::kMaxPoints;

}  // namespace

CComEditor::~CComEditor() { qDeleteAll(m_points); }

QQmlListProperty<CComPoint> CComEditor::pointList() { return QQmlListProperty<CComPoint>(this, &m_points); }

// Emits nothing, so load can add thousands of points and announce them once at the end.
void CComEditor::append(int x, int y) {
    auto* point = new CComPoint();
    point->setX(x);
    point->setY(y);
    m_points.append(point);
}

int CComEditor::load(QString fn) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMaxFileSize]());
    if (!buffer) return THALOX_ERR_NO_MEMORY;
    FILE* f = Sys_OpenFile(fn.toUtf8().constData(), "rb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    const size_t got = fread(buffer.get(), 1, kMaxFileSize, f);
    fclose(f);
    if (got < kHeaderSize) return THALOX_ERR_FILE_FORMAT;
    BadFileStruct header;
    memcpy(&header, buffer.get(), kHeaderSize);
    // The count is checked before any size is computed from it.
    if (header.count < 0 || header.count > kMaxPoints) return THALOX_ERR_FILE_FORMAT;
    // With a count of 3 the bytes read must be the header plus three points, so a truncated list
    // is refused before anything changes.
    if (got != kHeaderSize + sizeof(ComPointStruct) * static_cast<size_t>(header.count)) return THALOX_ERR_FILE_FORMAT;

    // An id that fills the whole field has no ending zero, so the search for its end stops at the
    // field's size.
    setDeviceId(QString::fromUtf8(header.cameraId, static_cast<int>(strnlen(header.cameraId, sizeof header.cameraId))));
    setDeviceWidth(header.width);
    setDeviceHeight(header.height);
    point_clear();
    for (int i = 0; i < header.count; ++i) {
        ComPointStruct point;
        memcpy(&point, buffer.get() + kHeaderSize + sizeof point * static_cast<size_t>(i), sizeof point);
        append(point.x, point.y);
    }
    emit pointListChanged();
    return THALOX_OK;
}

int CComEditor::save(QString fn) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMaxFileSize]());
    if (!buffer) return THALOX_ERR_NO_MEMORY;
    BadFileStruct header;
    memset(&header, 0, sizeof header);
    const QByteArray id = m_deviceId.toUtf8();
    // A longer id is cut to the field; after a shorter one the zeroed header supplies the end.
    memcpy(header.cameraId, id.constData(), std::min<size_t>(id.size(), sizeof header.cameraId));
    header.width = m_deviceWidth;
    header.height = m_deviceHeight;
    header.count = static_cast<int32_t>(m_points.size());
    memcpy(buffer.get(), &header, kHeaderSize);
    for (int i = 0; i < m_points.size(); ++i) {
        const ComPointStruct point = {static_cast<uint16_t>(m_points[i]->x()), static_cast<uint16_t>(m_points[i]->y())};
        memcpy(buffer.get() + kHeaderSize + sizeof point * static_cast<size_t>(i), &point, sizeof point);
    }
    const size_t size = kHeaderSize + sizeof(ComPointStruct) * static_cast<size_t>(m_points.size());
    return Sys_WriteFile(fn.toUtf8().constData(), buffer.get(), static_cast<int>(size));
}

int CComEditor::point_create(CComPoint* p) {
    if (!p) return THALOX_ERR_ARGUMENT;
    if (m_points.size() >= kMaxPoints) return THALOX_ERR_STATE;
    // Positions are compared, not pointers, so another object with the same x and y is refused
    // too.
    for (const CComPoint* listed : m_points) {
        if (listed->x() == p->x() && listed->y() == p->y()) return THALOX_ERR_ARGUMENT;
    }
    append(p->x(), p->y());
    emit pointListChanged();
    return THALOX_OK;
}

int CComEditor::point_delete(CComPoint* p) {
    const qsizetype index = m_points.indexOf(p);
    if (p == nullptr || index < 0) return THALOX_ERR_ARGUMENT;
    // Taken out before the signal, so a view that rereads the list no longer meets p.
    m_points.removeAt(index);
    emit pointListChanged();
    p->deleteLater();
    return THALOX_OK;
}

void CComEditor::point_clear() {
    if (m_points.isEmpty()) return;
    // The member list is already empty when the signal goes out; the local copy keeps the pointers
    // for deletion.
    const QList<CComPoint*> taken = std::exchange(m_points, {});
    emit pointListChanged();
    // Views may still hold the points until they have seen the change.
    for (CComPoint* point : taken) point->deleteLater();
}
