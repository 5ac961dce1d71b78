/*
 * Logs in to a camera, reads and writes its settings groups, sends control commands and moves
 * files. startWorkAt opens the session and marks the groups unread; getConfig then reads a group
 * once per session, and setConfig sends only a group that has been read. inLogin wraps one action
 * in its own login and logout, for a single node or, through forTicked, for each ticked one.
 * startTransfer moves files on a separate thread with its own login, is refused while this
 * object's session is open, and posts results back to this object's thread.
 */
#include "tool/Device/Settings/DeviceConfiger.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>

#include <cstring>
#include <ctime>

#include "shared/SysFile.h"

namespace {

constexpr int kGb28181Block = 2;

// The settings types the SDK reads and writes through Thalox_GetInfo / Thalox_SetInfo.
int infoKindOf(int configType) {
    switch (configType) {
    case CDeviceConfiger::DeviceConfigType2_Destrip: return THALOX_INFO_DESTRIP;
    case CDeviceConfiger::DeviceConfigType2_Denoise: return THALOX_INFO_DENOISE;
    default: return -1;
    }
}

// True when no input row below item holds an entry its validator refuses.
bool inputsAcceptable(const QQuickItem* item) {
    // An item without this property yields an invalid QVariant and passes, so plain layout items
    // do not block the page. The search covers the item itself and its whole subtree, and ends at
    // the first refusal.
    const QVariant acceptable = item->property("xacceptable");
    if (acceptable.isValid() && !acceptable.toBool()) return false;
    for (const QQuickItem* child : item->childItems())
        if (!inputsAcceptable(child)) return false;
    return true;
}

QString safePart(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(Sys_SafeNamePart(utf8.constData(), 64));
}

}  // namespace

// dir/<id>-<address><suffix>, the logged-in camera's id when id is empty.
static QString joinDownloadPath(const QString& dir, const QString& deviceId, const CameraBasicInfoStruct& basic,
                                const QString& deviceIp, const QString& suffix) {
    QString id = deviceId;
    if (id.isEmpty()) id = QString::fromUtf8(basic.cameraId, static_cast<qsizetype>(strnlen(basic.cameraId, 32)));
    return dir + "/" + safePart(id) + "-" + safePart(deviceIp) + suffix;
}

// The camera handle and its basic record are parameters, not members, so that the worker thread
// can pass its own login and uploadFile can pass the session's.
static int uploadChecked(int camera, const CameraBasicInfoStruct& basic, int fileType, const QByteArray& path);

// Without a node list the blocking calls for ticked nodes return 0, and startUploadToTicked
// returns Result_Argument.
CDeviceConfiger::CDeviceConfiger(QObject* parent) : CDeviceConfiger(nullptr, parent) {}

CDeviceConfiger::CDeviceConfiger(const QList<CDeviceNode*>* nodes, QObject* parent)
    : QObject(parent),
      m_nodes(nodes),
      m_basicInfo(this),
      m_fixInfo(this),
      m_networkInfo(this),
      m_timeInfo(this),
      m_tvoutInfo(this),
      m_osdInfo(this),
      m_serialPortInfo(this),
      m_gpioInfo(this),
      m_ffcInfo(this),
      m_destripInfo(this),
      m_denoiseInfo(this),
      m_pluginInfo(this),
      m_gb28181Info(this) {
    memset(&m_loginBasic, 0, sizeof m_loginBasic);
    memset(&m_login, 0, sizeof m_login);
    // Called with null, this is just a probe: a non-negative answer sets the flag.
    m_configIpEnable = Thalox_DiscoverConfigIP(nullptr) >= 0;
    // The slots are indexed by DeviceConfigType2 value, so their order must follow that enum. Slot
    // 0 has no group, which is why the range checks refuse type 0 and getConfigAll starts at 1.
    CDeviceConfigBase* groups[DeviceConfigType2_Max] = {nullptr,          &m_basicInfo,  &m_fixInfo,
                                                        &m_networkInfo,   &m_timeInfo,   &m_tvoutInfo,
                                                        &m_osdInfo,       &m_serialPortInfo, &m_gpioInfo,
                                                        &m_ffcInfo,       &m_destripInfo, &m_denoiseInfo,
                                                        &m_pluginInfo,    &m_gb28181Info};
    memcpy(m_groups, groups, sizeof m_groups);
}

CDeviceConfiger::~CDeviceConfiger() {
    // The worker captures this object, and destroying a std::thread that is still joinable ends
    // the program. The join waits for the remaining jobs, so destruction can block for as long as
    // they take.
    if (m_transfer.joinable()) m_transfer.join();
    stopWork();
}

QString CDeviceConfiger::ft2suffix(int ft) const {
    // Indexed by file type: 0 gives ".bin" and 5 gives ".cali3". Types 9 and 10 have an empty
    // suffix, and a value outside the table gives a null string, so both leave the file name
    // without an extension.
    static const char* const suffixes[] = {".bin",  ".cali", ".com", ".log", ".cali2", ".cali3",
                                           ".bad",  ".c2m",  ".c2m2", "",    "",       ".gaowen"};
    if (ft < 0 || ft >= static_cast<int>(sizeof suffixes / sizeof suffixes[0])) return QString();
    return QString::fromLatin1(suffixes[ft]);
}

int CDeviceConfiger::startWork(CDeviceNode* node) {
    if (loggedIn()) return THALOX_ERR_STATE;
    if (node == nullptr) return THALOX_ERR_ARGUMENT;
    return startWorkAt(node->deviceIp());
}

int CDeviceConfiger::startWorkAt(const QString& ip) {
    // An open session is kept; the caller has to call stopWork before logging in elsewhere.
    if (loggedIn()) return THALOX_ERR_STATE;
    memset(&m_login, 0, sizeof m_login);
    const QByteArray utf8 = ip.toUtf8();
    // At most size - 1 bytes are copied into the cleared field, so the address stays
    // zero-terminated even when it is cut.
    memcpy(m_login.ip, utf8.constData(), static_cast<size_t>(qMin<qsizetype>(utf8.size(), sizeof m_login.ip - 1)));
    const int camera = Thalox_Login(&m_login, &m_loginBasic);
    if (camera < 0) return camera;
    m_camera = camera;
    // Values from the previous camera stay in the properties, but clearing both flags marks them
    // as not valid for this one and makes setConfig refuse them until they are read again.
    for (int t = 0; t < DeviceConfigType2_Max; ++t) {
        m_fetched[t] = false;
        if (m_groups[t]) m_groups[t]->setEdit_isvalid(false);
    }
    // The login reply already holds the basic record, so this group counts as read and getConfig
    // does not ask for it again.
    m_fetched[DeviceConfigType2_Basic] = true;
    memcpy(&m_basicInfo.info(), &m_loginBasic, sizeof m_loginBasic);
    m_basicInfo.fromStruct(&m_basicInfo.info(), sizeof m_loginBasic);
    m_basicInfo.setEdit_isvalid(true);
    return 0;
}

void CDeviceConfiger::stopWork() {
    if (!loggedIn()) return;
    // The handle is reset after the logout whatever that call returns, so loggedIn no longer
    // reports this session and a second stopWork does nothing.
    Thalox_Logout(m_camera);
    m_camera = -1;
}

bool CDeviceConfiger::fetched(int configType) const {
    return configType > 0 && configType < DeviceConfigType2_Max && m_fetched[configType];
}

// Reads one group into its record copy; on success the properties follow.
int CDeviceConfiger::readGroup(int configType) {
    CDeviceConfigBase* group = m_groups[configType];
    int result;
    switch (configType) {
    case DeviceConfigType2_Basic: result = Thalox_GetCameraBasicInfo(m_camera, &m_basicInfo.info()); break;
    case DeviceConfigType2_Fix: result = Thalox_GetFixInfo(m_camera, &m_fixInfo.info()); break;
    case DeviceConfigType2_Network: result = Thalox_GetCameraNetworkInfo(m_camera, &m_networkInfo.info()); break;
    case DeviceConfigType2_Time: result = Thalox_GetCameraTimeInfo(m_camera, &m_timeInfo.info()); break;
    case DeviceConfigType2_Tvout: result = Thalox_GetTvoutInfo(m_camera, &m_tvoutInfo.info()); break;
    case DeviceConfigType2_OSD: result = Thalox_GetCameraOSDInfo(m_camera, &m_osdInfo.info()); break;
    case DeviceConfigType2_SerialPort: result = Thalox_GetSerialPortInfo(m_camera, &m_serialPortInfo.info()); break;
    case DeviceConfigType2_Gpio: result = Thalox_GetGpioInfo(m_camera, &m_gpioInfo.info()); break;
    case DeviceConfigType2_FFC: result = Thalox_GetFFCInfo(m_camera, &m_ffcInfo.info()); break;
    case DeviceConfigType2_Destrip:
    case DeviceConfigType2_Denoise:
        // These two types share one generic call, so the kind and the record size have to be
        // passed with the buffer.
        result = Thalox_GetInfo(m_camera, infoKindOf(configType), group->recordData(),
                                static_cast<int>(group->recordSize()));
        break;
    case DeviceConfigType2_Plugin: result = Thalox_GetCameraPluginInfo(m_camera, &m_pluginInfo.info()); break;
    case DeviceConfigType2_GB28181: {
        // A short or over-long block never reaches the group: read into scratch,
        // take it only at the record's exact size.
        GB28181InfoStruct scratch;
        int size = static_cast<int>(sizeof scratch);
        result = Thalox_DownloadMem(m_camera, kGb28181Block, &scratch, &size);
        if (result >= 0 && size != static_cast<int>(sizeof scratch)) result = THALOX_ERR_SIZE_MISMATCH;
        if (result >= 0) m_gb28181Info.info() = scratch;
        break;
    }
    default: return THALOX_ERR_ARGUMENT;
    }
    // Properties are refreshed only after a successful read. On failure they keep their old values
    // and edit_isvalid turns false, while the fetched flag is left as it was; after a failed first
    // read, the next getConfig tries again.
    if (result >= 0) group->fromStruct(group->recordData(), group->recordSize());
    group->setEdit_isvalid(result >= 0);
    if (result >= 0) m_fetched[configType] = true;
    return result;
}

int CDeviceConfiger::getConfig(int configType) {
    if (configType <= 0 || configType >= DeviceConfigType2_Max) return THALOX_ERR_ARGUMENT;
    if (!loggedIn()) return THALOX_ERR_STATE;
    // A group already read is not read again, so edits not yet sent are not overwritten. The flags
    // are cleared by the next login.
    if (m_fetched[configType]) return 0;
    return readGroup(configType);
}

int CDeviceConfiger::getConfigAll() {
    if (!loggedIn()) return THALOX_ERR_STATE;
    // A failed group does not stop the rest, and the result is 0 even then. Each group's
    // edit_isvalid tells whether its read worked.
    for (int t = 1; t < DeviceConfigType2_Max; ++t) {
        if (!m_fetched[t]) readGroup(t);
    }
    return 0;
}

int CDeviceConfiger::setConfig(int configType) {
    if (!loggedIn()) return THALOX_ERR_STATE;
    if (configType <= 0 || configType >= DeviceConfigType2_Max) return THALOX_ERR_ARGUMENT;
    // A group that was never read would send its defaults (MAC 00:..., DHCP on) to the camera.
    if (!m_fetched[configType]) return THALOX_ERR_STATE;
    CDeviceConfigBase* group = m_groups[configType];
    // The properties are laid over the record last read, so bytes without a property go back to
    // the camera as they came. If a value does not fit, nothing is sent.
    const int fitted = group->toStruct(group->recordData(), group->recordSize());
    if (fitted < 0) return fitted;
    switch (configType) {
    case DeviceConfigType2_Basic: return Thalox_SetCameraBasicInfo(m_camera, &m_basicInfo.info());
    case DeviceConfigType2_Fix: return Thalox_SetFixInfo(m_camera, &m_fixInfo.info());
    case DeviceConfigType2_Network: return Thalox_SetCameraNetworkInfo(m_camera, &m_networkInfo.info());
    case DeviceConfigType2_Time: return Thalox_SetCameraTimeInfo(m_camera, &m_timeInfo.info());
    case DeviceConfigType2_Tvout: return Thalox_SetTvoutInfo(m_camera, &m_tvoutInfo.info());
    case DeviceConfigType2_OSD: return Thalox_SetCameraOSDInfo(m_camera, &m_osdInfo.info());
    case DeviceConfigType2_SerialPort: return Thalox_SetSerialPortInfo(m_camera, &m_serialPortInfo.info());
    case DeviceConfigType2_Gpio: return Thalox_SetGpioInfo(m_camera, &m_gpioInfo.info());
    case DeviceConfigType2_FFC: return Thalox_SetFFCInfo(m_camera, &m_ffcInfo.info());
    case DeviceConfigType2_Destrip:
    case DeviceConfigType2_Denoise:
        return Thalox_SetInfo(m_camera, infoKindOf(configType), group->recordData(),
                              static_cast<int>(group->recordSize()));
    case DeviceConfigType2_Plugin: return Thalox_SetCameraPluginInfo(m_camera, &m_pluginInfo.info());
    case DeviceConfigType2_GB28181:
        return Thalox_UploadMem(m_camera, kGb28181Block, &m_gb28181Info.info(), sizeof(GB28181InfoStruct));
    default: return THALOX_ERR_ARGUMENT;
    }
}

int CDeviceConfiger::applyPage(int configType, QQuickItem* page) {
    // A page with no settings group behind it, such as type 0, counts as applied. This test comes
    // before the page check, so such a page may even be null.
    if (configType <= 0 || configType >= DeviceConfigType2_Max) return Result_Ok;
    if (page == nullptr || !inputsAcceptable(page)) return Result_Argument;
    // view2model is optional, so it is looked up before the call. It runs after the input check
    // and before setConfig, which sends whatever the properties hold by then.
    if (page->metaObject()->indexOfMethod("view2model()") >= 0) QMetaObject::invokeMethod(page, "view2model");
    return setConfig(configType);
}

QString CDeviceConfiger::resultMessage(int result) const {
    switch (result) {
    case Result_State: return qtTrId("ConfigNotRead");
    case Result_Argument: return qtTrId("InvalidValue");
    default: return QString();
    }
}

int CDeviceConfiger::uploadFile(int fileType, const QString& fn) {
    if (!loggedIn()) return THALOX_ERR_STATE;
    // The path is turned into the local 8-bit encoding because the checks and the SDK work on
    // plain char strings.
    return uploadChecked(m_camera, m_loginBasic, fileType, fn.toLocal8Bit());
}

// The file's checks against the logged-in camera, then the upload.
static int uploadChecked(int camera, const CameraBasicInfoStruct& basic, int fileType, const QByteArray& path) {
    if (fileType == CDeviceConfiger::DeviceFileType_bin) {
        // The name checked is what follows the last separator at or before the
        // ninth character from the end; a shorter path has no such name.
        const qsizetype length = path.size();
        // For the 16-character path "/fw/DEDUZ123.bin" the search starts at index 7 and stops at
        // the slash at index 3, so the name is "DEDUZ123.bin". Starting nine from the end leaves
        // at least eight characters in the name, enough for the five-byte comparisons below. A
        // six-character path starts at -3 and is refused.
        qsizetype at = length - 9;
        while (at >= 0 && path[at] != '/' && path[at] != '\\') --at;
        if (at < 0) return THALOX_ERR_ARGUMENT;
        const char* name = path.constData() + at + 1;
        const char* softwareId = basic.softwareId;
        // Either the fixed prefix or the first five bytes of the camera's own softwareId is
        // accepted; the rest of the name is not compared.
        if (memcmp(name, "DEDUZ", 5) != 0 && memcmp(name, softwareId, 5) != 0) return THALOX_ERR_ARGUMENT;
    } else if (fileType == CDeviceConfiger::DeviceFileType_bad) {
        BadFileCheck check;
        memset(&check, 0, sizeof check);
        // Com_CheckFile gets the logged-in camera's id and image size to check the file against. A
        // negative answer is returned unchanged and nothing is uploaded.
        memcpy(check.cameraId, basic.cameraId, sizeof check.cameraId);
        check.width = basic.dataWidth;
        check.height = basic.dataHeight;
        const int checked = Com_CheckFile(path.constData(), &check);
        if (checked < 0) return checked;
    } else if (fileType == CDeviceConfiger::DeviceFileType_cust || fileType == CDeviceConfiger::DeviceFileType_cust2) {
        return THALOX_ERR_UNSUPPORTED;
    } else {
        return THALOX_ERR_ARGUMENT;
    }
    return Thalox_UploadFile(camera, path.constData(), fileType);
}

int CDeviceConfiger::downloadFile(int fileType, const QString& fn) {
    if (!loggedIn()) return THALOX_ERR_STATE;
    return Thalox_DownloadFile(m_camera, fn.toLocal8Bit().constData(), fileType);
}

QString CDeviceConfiger::downloadPath(const QString& dir, const QString& deviceId, const QString& deviceIp,
                                      int fileType) const {
    return joinDownloadPath(dir, deviceId, m_loginBasic, deviceIp, ft2suffix(fileType));
}

int CDeviceConfiger::configIp(CCameraNetworkInfo* networkInfo, const QString& cameraId) {
    if (networkInfo == nullptr) return THALOX_ERR_ARGUMENT;
    // The edits are moved into the record first, because the copy below is taken from info() and
    // would otherwise send the values from before the edit. This call needs no login.
    const int fitted = networkInfo->toStruct(&networkInfo->info(), sizeof(CameraNetworkInfoStruct));
    if (fitted < 0) return fitted;
    DiscoverConfigIPInfo info;
    memset(&info, 0, sizeof info);
    const QByteArray id = cameraId.toUtf8();
    // The id may use the whole field; one that fills it is stored without a terminating zero.
    memcpy(info.cameraId, id.constData(), static_cast<size_t>(qMin<qsizetype>(id.size(), sizeof info.cameraId)));
    memcpy(&info.networkInfo, &networkInfo->info(), sizeof info.networkInfo);
    return Thalox_DiscoverConfigIP(&info);
}

int CDeviceConfiger::sendControl(uint16_t code, uint8_t value) {
    if (!loggedIn()) return THALOX_ERR_STATE;
    ControlInfo info;
    memset(&info, 0, sizeof info);
    info.code = code;
    info.value = value;
    return Thalox_SendControl(m_camera, &info);
}

int CDeviceConfiger::control_setShutter(int value) {
    // Only the low eight bits are sent, so 256 goes out as 0.
    return sendControl(2, static_cast<uint8_t>(value));
}

int CDeviceConfiger::control_restartDevice() {
    return sendControl(4, 0);
}

int CDeviceConfiger::control_restoreFactory() {
    return sendControl(33, 0);
}

int CDeviceConfiger::control_setGpioOutput(int gpioFlag, int gpioValue) {
    if (!loggedIn()) return THALOX_ERR_STATE;
    ControlXInfo info;
    memset(&info, 0, sizeof info);
    info.code = 128;
    // sendControl has room for a single byte, so this command uses the extended form, with the
    // flag in the first 32-bit word and the value in the second.
    info.words[0] = static_cast<uint32_t>(gpioFlag);
    info.words[1] = static_cast<uint32_t>(gpioValue);
    return Thalox_SendControlX(m_camera, &info);
}

int CDeviceConfiger::control_setTime(int mode) {
    if (!loggedIn()) return THALOX_ERR_STATE;
    ControlXInfo info;
    memset(&info, 0, sizeof info);
    if (mode == 0) {
        const time_t now = time(nullptr);
        tm utc{};
        gmtime_r(&now, &utc);
        info.code = 1;
        // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is sent as
        // 2024 and 1. The time is this computer's clock in UTC, which matches the Z that
        // control_getTime appends.
        info.words[0] = static_cast<uint32_t>(utc.tm_year + 1900);
        info.words[1] = static_cast<uint32_t>(utc.tm_mon + 1);
        info.words[2] = static_cast<uint32_t>(utc.tm_mday);
        info.words[3] = static_cast<uint32_t>(utc.tm_hour);
        info.words[4] = static_cast<uint32_t>(utc.tm_min);
        info.words[5] = static_cast<uint32_t>(utc.tm_sec);
    } else {
        // In the other modes only the code is sent and the words stay zero.
        info.code = 13;
    }
    return Thalox_SendControlX(m_camera, &info);
}

QString CDeviceConfiger::control_getTime() {
    if (!loggedIn()) return QString();
    ControlXInfo info;
    memset(&info, 0, sizeof info);
    info.code = 0;
    // The reply arrives in the same struct, with the words in the order control_setTime uses.
    // Words 2024, 1, 5, 7, 8, 9 give "2024-01-05T07:08:09Z". A null string means no login or a
    // failed call.
    if (Thalox_SendControlX(m_camera, &info) < 0) return QString();
    const uint32_t* w = info.words;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(w[0]), static_cast<int>(w[1]),
                             static_cast<int>(w[2]), static_cast<int>(w[3]), static_cast<int>(w[4]),
                             static_cast<int>(w[5]));
}

double CDeviceConfiger::calcTrans(double t1, double t2, double envTemp) {
    return FixTrans_CalcTrans(t1, t2, envTemp);
}

// ----- Whole steps on cameras -------------------------------------------------

int CDeviceConfiger::inLogin(CDeviceNode* node, int report, const std::function<int()>& step) {
    // A session that is already open makes this login fail, so inLogin neither borrows nor closes
    // one that belongs to someone else. On failure the step does not run, and a null node gets no
    // signal.
    const int login = startWork(node);
    if (login < 0) {
        if (node && (report & ReportLogin)) emit nodeResult(node, login);
        return login;
    }
    const int result = step();
    // Logging out before the signal lets a nodeResult handler start a login of its own.
    stopWork();
    if (report & ReportStep) emit nodeResult(node, result);
    return result;
}

int CDeviceConfiger::forTicked(const std::function<int(CDeviceNode*)>& step) {
    if (!m_nodes) return 0;
    // A copy: a nodeResult handler may refresh the list.
    const QList<CDeviceNode*> nodes = *m_nodes;
    int count = 0;
    for (CDeviceNode* node : nodes) {
        if (!node->edit_select()) continue;
        // The step's result is ignored here, so the count returned is the number of nodes tried
        // and not the number that succeeded.
        step(node);
        ++count;
    }
    return count;
}

int CDeviceConfiger::uploadFileTo(CDeviceNode* node, int fileType, const QString& fn) {
    return inLogin(node, ReportLogin | ReportStep, [&] { return uploadFile(fileType, fn); });
}

int CDeviceConfiger::downloadFileFrom(CDeviceNode* node, int fileType, const QString& dir) {
    // The path is built inside the step because downloadPath may need the camera id that the login
    // has just stored. A null node fails at the login, so the lambda does not dereference it.
    return inLogin(node, ReportLogin | ReportStep, [&] {
        // The camera's id when the node has none; outside texts made safe for a file name.
        return downloadFile(fileType, downloadPath(dir, node->deviceId(), node->deviceIp(), fileType));
    });
}

int CDeviceConfiger::setTimeOf(CDeviceNode* node) {
    return inLogin(node, ReportLogin | ReportStep, [&] { return control_setTime(0); });
}

int CDeviceConfiger::uploadFileToTicked(int fileType, const QString& fn) {
    return forTicked([&](CDeviceNode* node) { return uploadFileTo(node, fileType, fn); });
}

int CDeviceConfiger::setTimeOfTicked() {
    return forTicked([&](CDeviceNode* node) { return setTimeOf(node); });
}

int CDeviceConfiger::controlOf(CDeviceNode* node, bool restore) {
    // Only a failed login is signalled; the command's own result reaches the caller just as the
    // return value.
    return inLogin(node, ReportLogin, [&] { return restore ? control_restoreFactory() : control_restartDevice(); });
}

QString CDeviceConfiger::getTimeOf(CDeviceNode* node) {
    QString time;
    // With report 0 no signal is emitted, so a failed login shows only as a null string.
    inLogin(node, 0, [&] {
        time = control_getTime();
        return 0;
    });
    return time;
}

// ----- Transfers off the GUI thread -------------------------------------------

int CDeviceConfiger::transferOne(bool upload, int fileType, const TransferJob& job, QString* path) {
    *path = upload ? job.path : QString();
    // Login data is kept in locals because this runs on the worker thread, while m_login and
    // m_loginBasic belong to the session on the object's own thread.
    LoginInfo login;
    CameraBasicInfoStruct basic;
    memset(&login, 0, sizeof login);
    memset(&basic, 0, sizeof basic);
    const QByteArray ip = job.ip.toUtf8();
    memcpy(login.ip, ip.constData(), static_cast<size_t>(qMin<qsizetype>(ip.size(), sizeof login.ip - 1)));
    const int camera = Thalox_Login(&login, &basic);
    if (camera < 0) return camera;
    // The file name can depend on the id in the login reply, so it is built only now. If the login
    // fails, a download reports an empty path.
    if (!upload) *path = joinDownloadPath(job.path, job.deviceId, basic, job.ip, job.suffix);
    const QByteArray local = path->toLocal8Bit();
    const int result = upload ? uploadChecked(camera, basic, fileType, local)
                              : Thalox_DownloadFile(camera, local.constData(), fileType);
    // Reached whether the transfer worked or not, so each successful login is paired with a
    // logout.
    Thalox_Logout(camera);
    return result;
}

int CDeviceConfiger::startTransfer(bool upload, int fileType, const QList<TransferJob>& jobs) {
    // One transfer at a time, and none during an open session. Both cases return before any state
    // changes.
    if (m_transferBusy || loggedIn()) return Result_State;
    if (jobs.isEmpty()) return Result_Argument;
    // Assigning to a std::thread that is still joinable would end the program.
    if (m_transfer.joinable()) m_transfer.join();
    m_transferBusy = true;
    m_transferDownload = !upload;
    // For a download the job's path is the target folder, and the poll timer watches the folder of
    // the first job.
    m_transferFolder = upload ? QString() : jobs.first().path;
    m_transferBytes = 0;
    emit transferChanged();
    if (!upload) {
        m_transferPoll.setInterval(200);
        // The timer is reused for later downloads; UniqueConnection keeps repeated starts from
        // adding further calls per tick.
        connect(&m_transferPoll, &QTimer::timeout, this, &CDeviceConfiger::pollTransfer, Qt::UniqueConnection);
        m_transferPoll.start();
    }
    // The jobs are captured by value, so the worker does not depend on the caller's list. Jobs run
    // one after another, and a failed one does not stop the next.
    m_transfer = std::thread([this, upload, fileType, jobs] {
        for (const TransferJob& job : jobs) {
            QString path;
            const int result = transferOne(upload, fileType, job, &path);
            QPointer<CDeviceNode> node = job.node;
            // Queued to this object's thread, so m_transferPath and the signal are not touched by
            // the worker. The QPointer is null if the node has been deleted by then, and its
            // result is dropped.
            QMetaObject::invokeMethod(this, [this, node, result, path] {
                m_transferPath = path;
                if (node) emit nodeResult(node, result);
            }, Qt::QueuedConnection);
        }
        // Posted last, so the results of all jobs are delivered before transferEnded.
        QMetaObject::invokeMethod(this, [this] { endTransfer(); }, Qt::QueuedConnection);
    });
    return Result_Ok;
}

// The download is written beside its target under a temporary name until it
// is whole: the largest such file in the folder is its size so far.
void CDeviceConfiger::pollTransfer() {
    qint64 bytes = 0;
    // The Hidden filter is needed because names that start with a dot are otherwise left out on
    // Unix systems. With no match the size is 0, and an unchanged size emits nothing.
    const QFileInfoList temps = QDir(m_transferFolder).entryInfoList({QStringLiteral(".thx-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : temps) bytes = qMax(bytes, f.size());
    if (bytes != m_transferBytes) {
        m_transferBytes = bytes;
        emit transferChanged();
    }
}

void CDeviceConfiger::endTransfer() {
    // The worker posts this call as its final act, so the join waits only for its lambda to
    // return.
    if (m_transfer.joinable()) m_transfer.join();
    m_transferPoll.stop();
    // Cleared before the signals, so a transferEnded handler can start the next transfer at once.
    m_transferBusy = false;
    m_transferBytes = 0;
    emit transferChanged();
    emit transferEnded();
}

int CDeviceConfiger::startUploadTo(CDeviceNode* node, int fileType, const QString& fn) {
    if (!node) return Result_Argument;
    // The address is read here, on the calling thread, so the worker has no need to call into the
    // node. For an upload the path is the file itself, and the id and suffix stay empty.
    return startTransfer(true, fileType, {TransferJob{node, node->deviceIp(), fn, QString(), QString()}});
}

int CDeviceConfiger::startUploadToTicked(int fileType, const QString& fn) {
    // The ticked nodes are collected before the worker starts, so ticking or refreshing the list
    // later does not change a running transfer. If none is ticked, startTransfer returns
    // Result_Argument.
    QList<TransferJob> jobs;
    if (m_nodes)
        for (CDeviceNode* node : *m_nodes)
            if (node->edit_select()) jobs.append(TransferJob{node, node->deviceIp(), fn, QString(), QString()});
    return startTransfer(true, fileType, jobs);
}

int CDeviceConfiger::startDownloadFrom(CDeviceNode* node, int fileType, const QString& dir) {
    if (!node) return Result_Argument;
    // Here the job's path is the folder; transferOne adds the id, address and suffix after login,
    // using the camera's own id if the node has none.
    return startTransfer(false, fileType,
                         {TransferJob{node, node->deviceIp(), dir, node->deviceId(), ft2suffix(fileType)}});
}
