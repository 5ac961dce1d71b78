/*
 * Moves the options between AppConfig.bin, the QML-visible CAppConfig and the DeviceSettings used
 * by the camera side. Loading and saving both pass through CAppConfig's setters, whose change
 * signals keep QML and part of the device settings in step; initConfig derives the rest. The save
 * folder is held twice, as UTF-8 in the record and as a QString, and storeSaveDir updates both
 * together.
 */
#include "tool/App/AppConfig.h"

#include <QDir>
#include <QtQml>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/Log.h"
#include "shared/SysFile.h"
#include "tool/App/Startup.h"

// Clearing every byte matters because whole records are later compared with memcmp.
static void clearRecord(AppConfigRecord& record) {
    memset(&record, 0, sizeof(record));
    record.magic = kAppConfigMagic;
}

void makeDefaultAppConfig(AppConfigRecord& record) {
    AppConfig_Defaults(record, appFolders.dataDir);
}

CAppConfig::CAppConfig(QObject* parent) : QObject(parent) {
    clearRecord(m_record);
}

// Like the other setters, an equal value emits nothing, so QML bindings that write back don't
// loop.
void CAppConfig::setLanguage(int value) {
    if (m_record.language == value) return;
    m_record.language = value;
    emit languageChanged();
}

// A folder too long for the record is refused silently: the old value stays and no signal is sent.
void CAppConfig::setSaveDir(const QString& value) {
    if (value == m_saveDir) return;
    if (storeSaveDir(value)) emit saveDirChanged();
}

bool CAppConfig::storeSaveDir(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // Room for the final zero is kept: 1023 bytes fit, 1024 don't. Bytes count, not characters, so
    // 400 three-byte characters (1200 bytes) are refused.
    if (utf8.size() >= static_cast<qsizetype>(sizeof(m_record.saveDir))) return false;
    // Wipes the tail of a longer earlier path, which would otherwise make equal folders compare as
    // different records.
    memset(m_record.saveDir, 0, sizeof(m_record.saveDir));
    memcpy(m_record.saveDir, utf8.constData(), static_cast<size_t>(utf8.size()));
    m_saveDir = value;
    return true;
}

void CAppConfig::setTransType(int value) {
    if (m_record.transType == value) return;
    m_record.transType = value;
    emit transTypeChanged();
}

void CAppConfig::setChartFifoSize(int value) {
    if (m_record.chartFifoSize == value) return;
    m_record.chartFifoSize = value;
    emit chartFifoSizeChanged();
}

void CAppConfig::setChartUpdateInterval(int value) {
    if (m_record.chartUpdateInterval == value) return;
    m_record.chartUpdateInterval = value;
    emit chartUpdateIntervalChanged();
}

void CAppConfig::setDisplayFpsMax(int value) {
    if (m_record.displayFpsMax == value) return;
    m_record.displayFpsMax = value;
    emit displayFpsMaxChanged();
}

void CAppConfig::cls2cls(CAppConfig* rhs) {
    if (!rhs) return;
    copyRecord(rhs->m_record);
}

void CAppConfig::copyRecord(AppConfigRecord& source) {
    m_record.magic = kAppConfigMagic;
    setLanguage(source.language);
    // fromUtf8 reads up to a zero, so one must exist inside the field before the conversion.
    source.saveDir[sizeof(source.saveDir) - 1] = 0;
    const QString text = QString::fromUtf8(source.saveDir);
    if (text != m_saveDir && storeSaveDir(text)) emit saveDirChanged();
    setTransType(source.transType);
    setChartFifoSize(source.chartFifoSize);
    setChartUpdateInterval(source.chartUpdateInterval);
    setDisplayFpsMax(source.displayFpsMax);
}

CConfigManager::CConfigManager(QObject* parent) : QObject(parent) {
    // initConfig doesn't copy these two values; these connections are what carries them to the
    // device settings.
    connect(&m_config, &CAppConfig::saveDirChanged, this, [this] { m_deviceSettings.saveDir = m_config.saveDir(); });
    connect(&m_config, &CAppConfig::transTypeChanged, this,
            [this] { m_deviceSettings.transType = m_config.transType(); });
}

// Made by qt_add_qml_module from the QML_ELEMENT types.
void qml_register_types_Thalox();

int CConfigManager::init() {
    qml_register_types_Thalox();
    m_deviceSettings.debug = debugSettings;

    auto* record = static_cast<AppConfigRecord*>(malloc(sizeof(AppConfigRecord)));
    if (!record) return -5;
    formatPath(pathBuffer, sizeof(pathBuffer), "%s/AppConfig.bin", appFolders.configDir);
    const int read = Sys_ReadFile(pathBuffer, record, static_cast<int>(sizeof(AppConfigRecord)));
    // A failed read is passed on as null and yields the defaults. Otherwise the buffer is both
    // source and destination.
    AppConfig_FromBytes(*record, read < 0 ? nullptr : record, sizeof(AppConfigRecord), appFolders.dataDir);
    // A fresh m_config is all zero but for its magic, so the defaults, with their chart length of
    // 500, differ and get applied. A nonzero return is therefore normal, not an error.
    const int differs = memcmp(record, &m_config.record(), sizeof(AppConfigRecord));
    if (differs != 0) {
        m_config.copyRecord(*record);
        // A folder that is not UTF-8 can grow beyond the field as text and is refused: the Data folder then.
        if (m_config.saveDir().isEmpty()) m_config.setSaveDir(QString::fromUtf8(appFolders.dataDir));
        initConfig();
    }
    free(record);
    return differs;
}

void CConfigManager::initConfig() {
    const AppConfigRecord& r = m_config.record();
    QDir dir(QString::fromUtf8(r.saveDir));
    if (!dir.exists()) {
        dir.mkpath(QStringLiteral("."));
        LOG_MSG("App/AppConfig", "make saveDir %s", r.saveDir);
    }
    // Seconds become units of 100 ns: 1 gives 10000000. Widening comes before the multiplication,
    // as 32 bits would overflow from 215 seconds on.
    m_deviceSettings.chartPeriod = static_cast<int64_t>(r.chartUpdateInterval) * 10000000;
    m_deviceSettings.chartLength = r.chartFifoSize;
    // 5 becomes 10, 60 stays and 500 becomes 100; the stored record keeps the unclamped value.
    m_deviceSettings.displayFpsCap = r.displayFpsMax < 10 ? 10 : (r.displayFpsMax > 100 ? 100 : r.displayFpsMax);
}

int CConfigManager::save(CAppConfig* cls) {
    if (!cls) return -8;
    // This changes the caller's object too, so that the comparison and the file both see the
    // filled folder.
    if (cls->saveDir().isEmpty()) cls->setSaveDir(QString::fromUtf8(appFolders.dataDir));
    AppConfigRecord& incoming = cls->record();
    if (memcmp(&incoming, &m_config.record(), sizeof(AppConfigRecord)) == 0) return 0;
    // Runs before the write because it also terminates the folder field of incoming, the record
    // that goes to the file. The new settings take effect even if the write then fails.
    m_config.cls2cls(cls);
    formatPath(pathBuffer, sizeof(pathBuffer), "%s/AppConfig.bin", appFolders.configDir);
    const int written = Sys_WriteFile(pathBuffer, &incoming, static_cast<int>(sizeof(AppConfigRecord)));
    initConfig();
    return written;
}
