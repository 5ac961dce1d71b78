// Texts the camera draws into its video image. One property per field the tool interprets; the
// field table in the source file converts in both directions. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ThaloxSDK.h"
#include "tool/Device/Settings/DeviceConfigBase.h"

// The property names carry the struct's own spelling, underscores included, and match the names in
// the field table. QML can write all of them; a write stays in the member until toStruct puts it
// into a record.
class CCameraOSDInfo : public CDeviceConfigBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loc_enable MEMBER m_loc_enable NOTIFY loc_enableChanged)
    Q_PROPERTY(int loc_x MEMBER m_loc_x NOTIFY loc_xChanged)
    Q_PROPERTY(int loc_y MEMBER m_loc_y NOTIFY loc_yChanged)
    Q_PROPERTY(bool time_enable MEMBER m_time_enable NOTIFY time_enableChanged)
    Q_PROPERTY(int time_x MEMBER m_time_x NOTIFY time_xChanged)
    Q_PROPERTY(int time_y MEMBER m_time_y NOTIFY time_yChanged)
    Q_PROPERTY(QString loc_name MEMBER m_loc_name NOTIFY loc_nameChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorChanged)

public:
    explicit CCameraOSDInfo(QObject* parent = nullptr);

    int fromStruct(const void* data, unsigned size) override;
    int toStruct(void* out, unsigned size) override;
    Q_INVOKABLE void reset() override;

    // The reference is valid as long as this object. A change made through it does not reach the
    // properties by itself.
    CameraOSDInfoStruct& info() { return m_info; }
    static const FieldTable& fields();

signals:
    void loc_enableChanged();
    void loc_xChanged();
    void loc_yChanged();
    void time_enableChanged();
    void time_xChanged();
    void time_yChanged();
    void loc_nameChanged();
    void colorChanged();

private:
    // The base class keeps working on this record after setRecord, so it has to stay a member of
    // the object.
    CameraOSDInfoStruct m_info;
    bool m_loc_enable = false;
    int m_loc_x = 0;
    int m_loc_y = 0;
    bool m_time_enable = false;
    int m_time_x = 0;
    int m_time_y = 0;
    QString m_loc_name;
    // A default QColor is invalid; the constructor's reset replaces it with the converted default
    // colour.
    QColor m_color;
};
