// The tool's configuration session with one camera at a time: its own login,
// the thirteen settings groups, file transfers, IP configuration through the
// discovery channel, a few controls and the window transmittance. Every call
// runs on the GUI thread and blocks it for the SDK's request time-outs.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

#include <functional>
#include <thread>

#include "ThaloxSDK.h"
#include "tool/Device/Live/DeviceNode.h"
#include "tool/Device/Settings/CameraBasicInfo.h"
#include "tool/Device/Settings/CameraNetworkInfo.h"
#include "tool/Device/Settings/CameraOSDInfo.h"
#include "tool/Device/Settings/CameraPluginInfo.h"
#include "tool/Device/Settings/CameraTimeInfo.h"
#include "tool/Device/Settings/DenoiseInfo.h"
#include "tool/Device/Settings/DestripInfo.h"
#include "tool/Device/Settings/FFCInfo.h"
#include "tool/Device/Settings/FixInfo.h"
#include "tool/Device/Settings/GB28181Info.h"
#include "tool/Device/Settings/GpioInfo.h"
#include "tool/Device/Settings/SerialPortInfo.h"
#include "tool/Device/Settings/TvoutInfo.h"

class CDeviceConfiger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the device manager owns the configurator")
    Q_PROPERTY(bool configIpEnable READ configIpEnable CONSTANT)
    Q_PROPERTY(bool transferBusy READ transferBusy NOTIFY transferChanged)
    Q_PROPERTY(qint64 transferBytes READ transferBytes NOTIFY transferChanged)
    Q_PROPERTY(QString transferPath READ transferPath NOTIFY transferChanged)
    Q_PROPERTY(CCameraBasicInfo* basicInfo READ basicInfo CONSTANT)
    Q_PROPERTY(CFixInfo* fixInfo READ fixInfo CONSTANT)
    Q_PROPERTY(CCameraNetworkInfo* networkInfo READ networkInfo CONSTANT)
    Q_PROPERTY(CCameraTimeInfo* timeInfo READ timeInfo CONSTANT)
    Q_PROPERTY(CTvoutInfo* tvoutInfo READ tvoutInfo CONSTANT)
    Q_PROPERTY(CCameraOSDInfo* osdInfo READ osdInfo CONSTANT)
    Q_PROPERTY(CSerialPortInfo* serialPortInfo READ serialPortInfo CONSTANT)
    Q_PROPERTY(CGpioInfo* gpioInfo READ gpioInfo CONSTANT)
    Q_PROPERTY(CFFCInfo* ffcInfo READ ffcInfo CONSTANT)
    Q_PROPERTY(CDestripInfo* destripInfo READ destripInfo CONSTANT)
    Q_PROPERTY(CDenoiseInfo* denoiseInfo READ denoiseInfo CONSTANT)
    Q_PROPERTY(CCameraPluginInfo* pluginInfo READ pluginInfo CONSTANT)
    Q_PROPERTY(CGB28181Info* gb28181Info READ gb28181Info CONSTANT)

public:
    enum DeviceConfigType2 {
        DeviceConfigType2_All = 0,
        DeviceConfigType2_Basic = 1,
        DeviceConfigType2_Fix,
        DeviceConfigType2_Network,
        DeviceConfigType2_Time,
        DeviceConfigType2_Tvout,
        DeviceConfigType2_OSD,
        DeviceConfigType2_SerialPort,
        DeviceConfigType2_Gpio,
        DeviceConfigType2_FFC,
        DeviceConfigType2_Destrip,
        DeviceConfigType2_Denoise,
        DeviceConfigType2_Plugin,
        DeviceConfigType2_GB28181,
        DeviceConfigType2_Max,
    };
    Q_ENUM(DeviceConfigType2)

    enum DeviceFileType {
        DeviceFileType_bin = 0,
        DeviceFileType_cali = 1,
        DeviceFileType_com = 2,
        DeviceFileType_log = 3,
        DeviceFileType_cali2 = 4,
        DeviceFileType_cali3 = 5,
        DeviceFileType_bad = 6,
        DeviceFileType_c2m = 7,
        DeviceFileType_c2m2 = 8,
        DeviceFileType_cust = 9,
        DeviceFileType_cust2 = 10,
        DeviceFileType_gaowen = 11,
    };
    Q_ENUM(DeviceFileType)

    enum DeviceGpioOutputFlag {
        DeviceGpioOutputFlag_light = 1,
        DeviceGpioOutputFlag_ledy = 2,
        DeviceGpioOutputFlag_ledb = 4,
        DeviceGpioOutputFlag_alarm = 8,
        DeviceGpioOutputFlag_buzz = 16,
    };
    Q_ENUM(DeviceGpioOutputFlag)

    // The results the views tell apart; every other negative value is the SDK's code.
    enum Result {
        Result_Ok = THALOX_OK,
        Result_State = THALOX_ERR_STATE,        // logged out, already logged in, or a group not read
        Result_Argument = THALOX_ERR_ARGUMENT,  // a bad type, no camera, or a value that does not fit
    };
    Q_ENUM(Result)

    explicit CDeviceConfiger(QObject* parent = nullptr);
    // nodes is the node list whose ticked cameras the *Ticked steps work on; it outlives the configurator.
    explicit CDeviceConfiger(const QList<CDeviceNode*>* nodes, QObject* parent = nullptr);
    ~CDeviceConfiger() override;

    bool configIpEnable() const { return m_configIpEnable; }
    CCameraBasicInfo* basicInfo() { return &m_basicInfo; }
    CFixInfo* fixInfo() { return &m_fixInfo; }
    CCameraNetworkInfo* networkInfo() { return &m_networkInfo; }
    CCameraTimeInfo* timeInfo() { return &m_timeInfo; }
    CTvoutInfo* tvoutInfo() { return &m_tvoutInfo; }
    CCameraOSDInfo* osdInfo() { return &m_osdInfo; }
    CSerialPortInfo* serialPortInfo() { return &m_serialPortInfo; }
    CGpioInfo* gpioInfo() { return &m_gpioInfo; }
    CFFCInfo* ffcInfo() { return &m_ffcInfo; }
    CDestripInfo* destripInfo() { return &m_destripInfo; }
    CDenoiseInfo* denoiseInfo() { return &m_denoiseInfo; }
    CCameraPluginInfo* pluginInfo() { return &m_pluginInfo; }
    CGB28181Info* gb28181Info() { return &m_gb28181Info; }

    Q_INVOKABLE QString ft2suffix(int ft) const;
    // Logs in to the node's deviceIp; -7 when already logged in, -8 without a node.
    Q_INVOKABLE int startWork(CDeviceNode* node);
    // The same with a dotted address.
    int startWorkAt(const QString& ip);
    Q_INVOKABLE void stopWork();
    // Fetches one settings group, at most once per login; -8 bad type, -7 logged out.
    Q_INVOKABLE int getConfig(int configType);
    // Writes one settings group; -7 logged out or the group not read in this
    // login, -8 bad type or a value that does not fit its field.
    Q_INVOKABLE int setConfig(int configType);
    Q_INVOKABLE int getConfigAll();
    // Apply of a settings page: Result_Argument when an editable input row of
    // page (an item with xacceptable false) holds text its validator refuses;
    // otherwise the page's view2model() and setConfig(configType). Pages of no
    // settings group (the Test page) send nothing: Result_Ok.
    Q_INVOKABLE int applyPage(int configType, QQuickItem* page);
    // The notification text of an apply's result; empty when it calls for none.
    Q_INVOKABLE QString resultMessage(int result) const;
    Q_INVOKABLE int uploadFile(int fileType, const QString& fn);
    Q_INVOKABLE int downloadFile(int fileType, const QString& fn);
    // The path a download of fileType goes to: dir, "/", the camera's id (the
    // logged-in camera's when deviceId is empty), "-", its address and the
    // suffix, each outside text reduced to a safe file-name part.
    Q_INVOKABLE QString downloadPath(const QString& dir, const QString& deviceId, const QString& deviceIp,
                                     int fileType) const;
    Q_INVOKABLE int configIp(CCameraNetworkInfo* networkInfo, const QString& cameraId);
    Q_INVOKABLE int control_setGpioOutput(int gpioFlag, int gpioValue);
    Q_INVOKABLE int control_setTime(int mode);
    Q_INVOKABLE QString control_getTime();
    Q_INVOKABLE int control_setShutter(int value);
    Q_INVOKABLE int control_restoreFactory();
    Q_INVOKABLE int control_restartDevice();
    Q_INVOKABLE double calcTrans(double t1, double t2, double envTemp);

    // Whole steps on one camera, each in a login of its own (log in, step, log
    // out), reporting through nodeResult: a failed login's code, else the step's.
    Q_INVOKABLE int uploadFileTo(CDeviceNode* node, int fileType, const QString& fn);
    // The download goes to downloadPath(dir, ...) of the node.
    Q_INVOKABLE int downloadFileFrom(CDeviceNode* node, int fileType, const QString& dir);
    Q_INVOKABLE int setTimeOf(CDeviceNode* node);
    // The same on every ticked camera of the node list, in its order; the number of cameras.
    Q_INVOKABLE int uploadFileToTicked(int fileType, const QString& fn);
    Q_INVOKABLE int setTimeOfTicked();
    // Restores the factory settings or restarts; only a failed login is reported.
    Q_INVOKABLE int controlOf(CDeviceNode* node, bool restore);
    // The camera's clock (control_getTime); empty, and nothing reported, when the login fails.
    Q_INVOKABLE QString getTimeOf(CDeviceNode* node);

    // The same transfers on a thread of their own, each camera in a login of
    // its own, so that the window and the live cameras go on meanwhile; each
    // camera's outcome comes through nodeResult, the end through transferEnded.
    // Result_State while a transfer runs or the configurator is logged in.
    Q_INVOKABLE int startUploadTo(CDeviceNode* node, int fileType, const QString& fn);
    Q_INVOKABLE int startUploadToTicked(int fileType, const QString& fn);
    Q_INVOKABLE int startDownloadFrom(CDeviceNode* node, int fileType, const QString& dir);
    bool transferBusy() const { return m_transferBusy; }
    // A running download's bytes on disk so far (its file beside the target), else 0.
    qint64 transferBytes() const { return m_transferBytes; }
    // The file of the transfer whose outcome nodeResult reports last.
    QString transferPath() const { return m_transferPath; }

    bool loggedIn() const { return m_camera >= 0; }
    bool fetched(int configType) const;

signals:
    // The outcome of a whole step on node, for its status text.
    void nodeResult(CDeviceNode* node, int code);
    void transferChanged();
    void transferEnded();

private:
    struct TransferJob {
        QPointer<CDeviceNode> node;
        QString ip;
        QString path;      // an upload's file, or a download's folder
        QString deviceId;  // a download's: the camera's own from the login when empty
        QString suffix;
    };
    int startTransfer(bool upload, int fileType, const QList<TransferJob>& jobs);
    void pollTransfer();
    void endTransfer();
    // One camera's transfer on the transfer thread: its own login, the step, logout.
    static int transferOne(bool upload, int fileType, const TransferJob& job, QString* path);

    enum Report { ReportLogin = 1, ReportStep = 2 };
    // Logs in to node, runs step and logs out: the login's code when it fails,
    // else the step's; report says which of the two nodeResult carries.
    int inLogin(CDeviceNode* node, int report, const std::function<int()>& step);
    int forTicked(const std::function<int(CDeviceNode*)>& step);

    int readGroup(int configType);
    int sendControl(uint16_t code, uint8_t value);

    const QList<CDeviceNode*>* m_nodes = nullptr;
    std::thread m_transfer;
    bool m_transferBusy = false;
    bool m_transferDownload = false;
    QString m_transferFolder;
    qint64 m_transferBytes = 0;
    QString m_transferPath;
    QTimer m_transferPoll;
    int m_camera = -1;
    CameraBasicInfoStruct m_loginBasic;
    LoginInfo m_login;
    bool m_fetched[DeviceConfigType2_Max] = {};
    CDeviceConfigBase* m_groups[DeviceConfigType2_Max] = {};
    bool m_configIpEnable = false;
    CCameraBasicInfo m_basicInfo;
    CFixInfo m_fixInfo;
    CCameraNetworkInfo m_networkInfo;
    CCameraTimeInfo m_timeInfo;
    CTvoutInfo m_tvoutInfo;
    CCameraOSDInfo m_osdInfo;
    CSerialPortInfo m_serialPortInfo;
    CGpioInfo m_gpioInfo;
    CFFCInfo m_ffcInfo;
    CDestripInfo m_destripInfo;
    CDenoiseInfo m_denoiseInfo;
    CCameraPluginInfo m_pluginInfo;
    CGB28181Info m_gb28181Info;
};

// Registers the configurator (for its enumerations) and the settings groups
// with the QML module uri 1.0.
