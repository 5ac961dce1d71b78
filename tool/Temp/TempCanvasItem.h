#pragma once
// Measurement items of a temperature canvas: one region in data pixels, its
// view points and its last result. GUI thread only; the renderer draws from
// copies taken in its synchronize step.

#include "ThaloxSDK.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QtQml/qqmlregistration.h>

class TempCanvas;

class TempCanvasItemBase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("measurement items are made by their canvas")
    Q_PROPERTY(int meaType READ meaType CONSTANT)
    Q_PROPERTY(QString meaName READ meaName WRITE setMeaName NOTIFY meaNameChanged)
    Q_PROPERTY(QColor meaColor READ meaColor WRITE setMeaColor NOTIFY meaColorChanged)
    Q_PROPERTY(int textPos READ textPos WRITE setTextPos NOTIFY textPosChanged)
    Q_PROPERTY(bool meaFlags_trackHigh READ meaFlags_trackHigh WRITE setMeaFlags_trackHigh NOTIFY meaFlags_trackHighChanged)
    Q_PROPERTY(bool meaFlags_trackLow READ meaFlags_trackLow WRITE setMeaFlags_trackLow NOTIFY meaFlags_trackLowChanged)
    Q_PROPERTY(bool fixEnable READ fixEnable CONSTANT)
    Q_PROPERTY(float fixEmi READ fixEmi CONSTANT)
    Q_PROPERTY(float fixReflectTemp READ fixReflectTemp CONSTANT)
public:
    explicit TempCanvasItemBase(QObject* parent = nullptr);

    int meaType() const { return object.type; }
    QString meaName() const { return m_name; }
    void setMeaName(const QString& name);
    QColor meaColor() const { return m_color; }
    void setMeaColor(const QColor& color);
    int textPos() const { return object.textPos; }
    void setTextPos(int pos);
    bool meaFlags_trackHigh() const { return object.flags & 1; }
    void setMeaFlags_trackHigh(bool on);
    bool meaFlags_trackLow() const { return (object.flags & 2) != 0; }
    void setMeaFlags_trackLow(bool on);
    bool fixEnable() const { return object.fixEnable != 0; }
    float fixEmi() const { return object.fixEmi; }
    float fixReflectTemp() const { return object.fixReflectTemp; }
    Q_INVOKABLE void set_fix(bool enable, float emi, float reflectTemp);

    virtual void attach(TempCanvas* canvas, const MeaObject& obj);
    virtual void screenToData();
    virtual void dataToScreen();
    // Pure: which handle the view point hits (n > 0), 0 the body, -1 a miss.
    virtual int hitTest(const QPoint& p) const;
    virtual void moveHandle(int handle, const QPoint& p);
    virtual int addPoint(const QPoint& p);
    virtual void finish();

    // Measures over the canvas's current frame; a refused object marks the
    // result invalid. Returns whether a frame was there.
    bool measure();
    void setActiveHandle(int h) { activeHandle = h; }
    // A new press starts a new drag: no part of a data pixel carries over.
    void startDrag() { m_moveRestX = m_moveRestY = 0; }
    // View points that are drawn and hit-tested.
    virtual int viewPointCount() const { return object.pointCount; }

    MeaObject object;
    QString m_name;
    QColor m_color;
    TempCanvas* canvas = nullptr;
    QPoint view[32];
    int activeHandle = -1;
    MeaResult result;
    bool resultValid = false;
    bool fixChanged = false;
    // Frame serial and geometry state of the last measurement.
    quint64 measuredSerial = 0;
    bool geometryDirty = true;
    quint64 measureCount = 0;

signals:
    void meaNameChanged();
    void meaColorChanged();
    void textPosChanged();
    void meaFlags_trackHighChanged();
    void meaFlags_trackLowChanged();
    void meaTempDataChanged();

protected:
    void afterEdit(int handle);
    // Moves the first `count` data points by the view delta d at the current
    // scale, rounded to whole data pixels (the part left over carries into the
    // next step of the drag), kept inside the frame; the view follows the data.
    void moveData(const QPoint& d, int count);

    // The view points as last converted in either direction: a coordinate that
    // still has its value there keeps its data coordinate, since the two tables
    // are not inverses of each other.
    QPoint m_synced[32];
    int m_syncedCount = 0;
    double m_moveRestX = 0, m_moveRestY = 0;
};

class TempCanvasItemGlobal : public TempCanvasItemBase {
    Q_OBJECT
public:
    using TempCanvasItemBase::TempCanvasItemBase;
    void attach(TempCanvas* canvas, const MeaObject& obj) override;
    int hitTest(const QPoint&) const override { return -1; }
    void moveHandle(int, const QPoint&) override {}
    int addPoint(const QPoint&) override { return 0; }
    int viewPointCount() const override { return 0; }
};

class TempCanvasItemPoint : public TempCanvasItemBase {
public:
    using TempCanvasItemBase::TempCanvasItemBase;
    void attach(TempCanvas* canvas, const MeaObject& obj) override;
    int hitTest(const QPoint& p) const override;
    void moveHandle(int handle, const QPoint& p) override;
    int addPoint(const QPoint&) override { return 0; }
    int viewPointCount() const override { return 1; }
    int subtype = 2;
};

class TempCanvasItemPolyline : public TempCanvasItemBase {
public:
    using TempCanvasItemBase::TempCanvasItemBase;
    int hitTest(const QPoint& p) const override;
    void moveHandle(int handle, const QPoint& p) override;
    int addPoint(const QPoint& p) override;
    void finish() override;
};

class TempCanvasItemPolygon : public TempCanvasItemPolyline {
public:
    using TempCanvasItemPolyline::TempCanvasItemPolyline;
    int hitTest(const QPoint& p) const override;
    void finish() override;
};

class TempCanvasItemRect : public TempCanvasItemBase {
public:
    using TempCanvasItemBase::TempCanvasItemBase;
    void attach(TempCanvas* canvas, const MeaObject& obj) override;
    void screenToData() override;
    void dataToScreen() override;
    int hitTest(const QPoint& p) const override;
    void moveHandle(int handle, const QPoint& p) override;
    int addPoint(const QPoint& p) override;
    void finish() override;
    int viewPointCount() const override { return 4; }
    int rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
    int subtype = 9;
    bool keepSquare = false;

private:
    void rebuild();
    int m_sx0 = 0, m_sy0 = 0, m_sx1 = 0, m_sy1 = 0;
    bool m_rectSynced = false;
};

// The Select tool's temperature read-out under the pointer.
class TempCanvasItemMouse : public QObject {
    Q_OBJECT
public:
    explicit TempCanvasItemMouse(QObject* parent = nullptr);
    void setCanvas(TempCanvas* canvas);
    void hoverUpdate(const QPoint& p);
    void measure();

    MeaObject object;
    TempCanvas* canvas = nullptr;
    QPoint pos;
    MeaResult result;
    bool resultValid = false;
    bool shown = false;
    quint64 measuredSerial = 0;
    bool positionDirty = true;
};
