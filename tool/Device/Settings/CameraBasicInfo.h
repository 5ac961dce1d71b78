// The camera's identity and data format. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// Keeps the data in two forms: the raw record in m_info and one typed member per property. The
// ids, the type and the frame format have getters only, so QML cannot write them; cameraName, the
// two ratios, dataTransform, desmearLevel and filterMedian are MEMBER properties that it can. A
// write from QML changes just the member through the generated setter, and toStruct is the way to
// get such edits into a record.
class CCameraBasicInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cameraId READ cameraId NOTIFY cameraIdChanged)
    Q_PROPERTY(QString cameraName MEMBER m_cameraName NOTIFY cameraNameChanged)
    Q_PROPERTY(QString cameraType READ cameraType NOTIFY cameraTypeChanged)
    Q_PROPERTY(QString fpaId READ fpaId NOTIFY fpaIdChanged)
    Q_PROPERTY(QString hardwareId READ hardwareId NOTIFY hardwareIdChanged)
    Q_PROPERTY(QString softwareId READ softwareId NOTIFY softwareIdChanged)
    Q_PROPERTY(int dataWidth READ dataWidth NOTIFY dataWidthChanged)
    Q_PROPERTY(int dataHeight READ dataHeight NOTIFY dataHeightChanged)
    Q_PROPERTY(int dataFps READ dataFps NOTIFY dataFpsChanged)
    Q_PROPERTY(QString dataWHF READ dataWHF NOTIFY dataWHFChanged)
    Q_PROPERTY(int dataRatio MEMBER m_dataRatio NOTIFY dataRatioChanged)
    Q_PROPERTY(int sendRatio MEMBER m_sendRatio NOTIFY sendRatioChanged)
    Q_PROPERTY(int dataTransform MEMBER m_dataTransform NOTIFY dataTransformChanged)
    Q_PROPERTY(int desmearLevel MEMBER m_desmearLevel NOTIFY desmearLevelChanged)
    Q_PROPERTY(bool filterMedian MEMBER m_filterMedian NOTIFY filterMedianChanged)

public:
    // The object is ready for use afterwards, with a zeroed record and the properties converted
    // from it.
    explicit CCameraBasicInfo(QObject* parent = nullptr);

    // data must be laid out as CameraBasicInfoStruct, because the table finds each field by its
    // offset in that struct.
    int fromStruct(const void* data, unsigned size) override;
    // The table's fields are taken from the members, so edits made in QML are included.
    int toStruct(void* out, unsigned size) override;
    // Drops edits that toStruct has not yet taken out.
    Q_INVOKABLE void reset() override;

    // Gives write access to the raw record. Writing through the reference updates no property and
    // sends no signal; pass the record to fromStruct for that.
    CameraBasicInfoStruct& info() { return m_info; }
    QString cameraId() const { return m_cameraId; }
    QString cameraType() const { return m_cameraType; }
    QString fpaId() const { return m_fpaId; }
    QString hardwareId() const { return m_hardwareId; }
    QString softwareId() const { return m_softwareId; }
    int dataWidth() const { return m_dataWidth; }
    int dataHeight() const { return m_dataHeight; }
    int dataFps() const { return m_dataFps; }
    QString dataWHF() const { return m_dataWHF; }
    static const FieldTable& fields();

signals:
    void cameraIdChanged();
    // The generated setter of a MEMBER property sends its signal only when the value differs.
    void cameraNameChanged();
    void cameraTypeChanged();
    void fpaIdChanged();
    void hardwareIdChanged();
    void softwareIdChanged();
    void dataWidthChanged();
    void dataHeightChanged();
    void dataFpsChanged();
    void dataWHFChanged();
    void dataRatioChanged();
    void sendRatioChanged();
    void dataTransformChanged();
    void desmearLevelChanged();
    void filterMedianChanged();

private:
    // Has no initialiser: the constructor's reset clears it before anything is read from it.
    CameraBasicInfoStruct m_info;
    QString m_cameraId;
    QString m_cameraName;
    QString m_cameraType;
    QString m_fpaId;
    QString m_hardwareId;
    QString m_softwareId;
    int m_dataWidth = 0;
    int m_dataHeight = 0;
    int m_dataFps = 0;
    // Derived from the same bytes as dataWidth and those after it, hence a getter and no setter.
    QString m_dataWHF;
    int m_dataRatio = 0;
    int m_sendRatio = 0;
    int m_dataTransform = 0;
    int m_desmearLevel = 0;
    bool m_filterMedian = false;
};
