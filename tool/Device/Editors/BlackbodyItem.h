// One blackbody row of a calibration table: the blackbody's temperature and
// the readings taken at it. The WeiJu rows hold four readings, the FixDist
// rows a fifth, which their item adds.
#pragma once

#include <QObject>

#include "tool/Device/Editors/EditorSupport.h"

class CBlackbodyItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(float blackbody READ blackbody WRITE setBlackbody NOTIFY blackbodyChanged)
    Q_PROPERTY(float temp0 READ temp0 WRITE setTemp0 NOTIFY temp0Changed)
    Q_PROPERTY(float temp1 READ temp1 WRITE setTemp1 NOTIFY temp1Changed)
    Q_PROPERTY(float temp2 READ temp2 WRITE setTemp2 NOTIFY temp2Changed)
    Q_PROPERTY(float temp3 READ temp3 WRITE setTemp3 NOTIFY temp3Changed)

public:
    float blackbody() const { return m_blackbody; }
    float temp0() const { return m_temp[0]; }
    float temp1() const { return m_temp[1]; }
    float temp2() const { return m_temp[2]; }
    float temp3() const { return m_temp[3]; }
    float temp(int i) const { return m_temp[i]; }
    void setBlackbody(float v) { EditorAssignTyped(this, m_blackbody, v, &CBlackbodyItem::blackbodyChanged); }
    void setTemp0(float v) { setTemp(0, v); }
    void setTemp1(float v) { setTemp(1, v); }
    void setTemp2(float v) { setTemp(2, v); }
    void setTemp3(float v) { setTemp(3, v); }

    // Values taken from a record, whatever they are.
    void takeBlackbody(float v) { EditorAssign(this, m_blackbody, v, &CBlackbodyItem::blackbodyChanged); }
    void takeTemp(int i, float v) { EditorAssign(this, m_temp[i], v, tempSignal(i)); }

signals:
    void blackbodyChanged();
    void temp0Changed();
    void temp1Changed();
    void temp2Changed();
    void temp3Changed();

protected:
    using Signal = void (CBlackbodyItem::*)();
    static constexpr int kMaxTemps = 5;

    explicit CBlackbodyItem(QObject* parent) : QObject(parent) {}
    // A value typed into the views for reading i.
    void setTemp(int i, float v) { EditorAssignTyped(this, m_temp[i], v, tempSignal(i)); }
    // The change signal of reading i; an item with more readings names its own.
    virtual Signal tempSignal(int i) const;

private:
    float m_blackbody = 0;
    float m_temp[kMaxTemps] = {0, 0, 0, 0, 0};
};
