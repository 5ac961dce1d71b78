// The live device's recording, snapshots, controls and gear level.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/Log.h"
#include "shared/ResultCodes.h"
#include "shared/SysFile.h"
#include "tool/Device/Live/Device.h"

namespace {

// Copies bytes instead of assigning through a T pointer, because offsets behind the temperatures
// need not be aligned for T. The caller keeps at + sizeof(T) within the block.
template <typename T>
void put(QByteArray& block, int64_t at, T value) {
    std::memcpy(block.data() + at, &value, sizeof(T));
}

}  // namespace

// Ignores the given name and records into a fresh file in the settings' folder. The path is kept
// in m_recordPath so that endSave can name the file when frames were lost.
int CDevice::beginSave(const QString&, int ft) {
    if (busy() || isRecording()) return -7;
    char path[1024];
    m_recordPath = QString::fromUtf8(makeFreshSavePath(path, m_settings->saveDir.toUtf8().constData(), ".stream"));
    const int r = Thalox_BeginSave(m_previewHandle, m_recordPath.toUtf8().constData(), ft);
    if (r < 0) {
        LOG_MSG("Device/CDevice", "recording %s not started: %s", m_recordPath.toUtf8().constData(), ResultCodeName(r));
        emit saveFailed(r, m_recordPath);
        return r;
    }
    setFlags(m_flags | FlagRecording);
    return 0;
}

int CDevice::endSave(int ft) {
    if (busy() || !isRecording()) return -7;
    const int r = Thalox_EndSave(m_previewHandle, ft);
    // A short write still ends the recording: the file is closed, frames are missing.
    if (r == THALOX_ERR_SHORT_WRITE) {
        setFlags(m_flags & ~FlagRecording);
        LOG_MSG("Device/CDevice", "recording %s lost frames: %s", m_recordPath.toUtf8().constData(), ResultCodeName(r));
        emit saveFailed(r, m_recordPath);
    }
    // Any other failure leaves the recording flag set, so the recording still counts as running
    // and endSave can be called again.
    if (r < 0) return r;
    setFlags(m_flags & ~FlagRecording);
    return r;
}

// func is a row of the table, not a camera code: 1 sends code 2 with value 1. An idle device, a
// running worker or a recording gives -7 before func is checked.
int CDevice::sendControl(int func) {
    if (busy() || isRecording()) return -7;
    static const struct {
        uint16_t code;
        uint8_t value;
    } table[4] = {{2, 0}, {2, 1}, {32, 0}, {4, 0}};
    if (func < 0 || func > 3) return -8;
    ControlInfo info{};
    info.code = table[func].code;
    info.value = table[func].value;
    return Thalox_SendControl(m_loginHandle, &info);
}

// The camera is asked first; the level is stored and signalled only once it accepted, so the
// property does not run ahead of the camera.
void CDevice::setGearLevel(int level) {
    if (!isWorking() || level == m_gearLevel) return;
    ControlXInfo info{};
    info.code = 3;
    info.words[0] = static_cast<uint32_t>(level);
    // On failure the level stays; the selector reads it back.
    if (Thalox_SendControlX(m_loginHandle, &info) < 0) return;
    m_gearLevel = level;
    emit gearLevelChanged();
}

QByteArray CDevice::snapshotBlock(const CameraBasicInfoStruct& basic, const FixInfoStruct& fix, uint64_t fileTime,
                                  const FrameHead& head, const int16_t* temps, int width, int height) {
    // Temperatures take two bytes a pixel, widened to 64 bits before multiplying. For 640 x 480, c
    // is 614400, the block 631084 bytes and its first word 631072, the size less 12.
    const int64_t c = static_cast<int64_t>(width) * height * 2;
    QByteArray block(static_cast<qsizetype>(c + 16684), '\0');
    put<uint32_t>(block, 0, static_cast<uint32_t>(c + 16672));
    put<uint32_t>(block, 4, 0x704D6574u);  // "teMp"
    std::memcpy(block.data() + 8, basic.cameraId, sizeof(basic.cameraId));
    put<uint64_t>(block, 40, fileTime);
    put<uint16_t>(block, 48, static_cast<uint16_t>(width));
    put<uint16_t>(block, 50, static_cast<uint16_t>(height));
    // The offsets are the file format: fix has to fit in the 16468 bytes before 16520 and head in
    // the 128 before 16648, or the next copy overwrites its end.
    std::memcpy(block.data() + 52, &fix, sizeof(fix));
    std::memcpy(block.data() + 16520, &head, sizeof(head));
    std::memcpy(block.data() + 16648, temps, static_cast<size_t>(c));
    // Width and height are repeated 36 and 34 bytes before the end of the block, so a reader can
    // start from the file's end and work out c without parsing the JPEG. The last 28 bytes stay
    // zero.
    put<uint16_t>(block, 16648 + c, static_cast<uint16_t>(width));
    put<uint16_t>(block, 16650 + c, static_cast<uint16_t>(height));
    put<uint32_t>(block, 16652 + c, 20160901u);
    return block;
}

int CDevice::writeSnapshot(const char* path, const QByteArray& jpeg, const QByteArray& block) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return THALOX_ERR_OPEN_FILE;
    bool ok = std::fwrite(jpeg.constData(), 1, static_cast<size_t>(jpeg.size()), file) ==
              static_cast<size_t>(jpeg.size());
    ok = ok && std::fwrite(block.constData(), 1, static_cast<size_t>(block.size()), file) ==
                   static_cast<size_t>(block.size());
    // Buffered bytes may reach the disk only in fclose, so its result counts too. It stands left
    // of && so that the file is closed even after a failed write.
    ok = (std::fclose(file) == 0) && ok;
    return ok ? THALOX_OK : THALOX_ERR_SHORT_WRITE;
}

// Saves the frame shown last, not the next one to arrive, and ignores the given name. Recording
// does not prevent it.
int CDevice::saveImage(const QString&) {
    if (busy() || !m_lastFrame.head) return -7;
    const int w = m_frameWidth, h = m_frameHeight;
    QByteArray block, jpeg;
    try {
        block = snapshotBlock(m_basicInfo, m_fixInfo, Sys_NowFileTime(), *m_lastFrame.head, m_lastFrame.temps, w, h);
        // BGRA bytes are 0xAARRGGBB words on this machine; read as opaque RGB.
        const QImage image(m_lastFrame.image, w, h, static_cast<qsizetype>(w) * 4, QImage::Format_RGB32);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPG");
        if (!writer.write(image)) {
            LOG_MSG("Device/CDevice", "jpg encoding failed: %s", writer.errorString().toUtf8().constData());
            // Drops a partly encoded picture; the file is still written and then holds the
            // temperature block alone.
            jpeg.clear();
        }
    } catch (const std::bad_alloc&) {
        return THALOX_ERR_NO_MEMORY;
    }
    char path[1024];
    // The path is chosen only after both parts are in memory, so running out of memory leaves no
    // file behind.
    makeFreshSavePath(path, m_settings->saveDir.toUtf8().constData(), ".jpg");
    const int r = writeSnapshot(path, jpeg, block);
    if (r != THALOX_OK) {
        LOG_MSG("Device/CDevice", "snapshot %s not written: %s", path, ResultCodeName(r));
        emit saveFailed(r, QString::fromUtf8(path));
    }
    return r;
}
