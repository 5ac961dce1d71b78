/*
 * Holds the data and settings behind a chart item for QML: axis configuration, series and the item
 * itself. The chart owns its configuration but only points to its series, which are added and
 * removed through the series_ slots. Property changes that affect the picture arrive as signals
 * from the series, while new limits or modes in the configuration take effect at the next
 * initConfig(). On the way to the screen the chart's layout and series are copied into the
 * renderer, so painting does not touch the live objects.
 */
#pragma once
// A chart of (x, y) series on a grid with labelled axes, panned and zoomed
// with the mouse. GUI thread; drawn by TempChartRender from its own copies.

#include "KRD/RHIItemBase.h"
#include "TempChartLayout.h"

#include <QColor>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <memory>
#include <vector>

// Setters emit only on a real change, which keeps QML bindings from looping. The chart listens to
// fifoSizeChanged alone; after writing a mode or limit directly, call initConfig(), or use
// setMode() for the modes.
class TCConfig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int xmode READ xmode WRITE setXmode NOTIFY xmodeChanged)
    Q_PROPERTY(double xmin READ xmin WRITE setXmin NOTIFY xminChanged)
    Q_PROPERTY(double xmax READ xmax WRITE setXmax NOTIFY xmaxChanged)
    Q_PROPERTY(int ymode READ ymode WRITE setYmode NOTIFY ymodeChanged)
    Q_PROPERTY(double ymin READ ymin WRITE setYmin NOTIFY yminChanged)
    Q_PROPERTY(double ymax READ ymax WRITE setYmax NOTIFY ymaxChanged)
    Q_PROPERTY(int fifoSize READ fifoSize WRITE setFifoSize NOTIFY fifoSizeChanged)
public:
    explicit TCConfig(QObject* parent = nullptr) : QObject(parent) {}
    int xmode() const { return m_xmode; }
    double xmin() const { return m_xmin; }
    double xmax() const { return m_xmax; }
    int ymode() const { return m_ymode; }
    double ymin() const { return m_ymin; }
    double ymax() const { return m_ymax; }
    int fifoSize() const { return m_fifoSize; }
    void setXmode(int v) { if (v != m_xmode) { m_xmode = v; emit xmodeChanged(); } }
    void setXmin(double v) { if (v != m_xmin) { m_xmin = v; emit xminChanged(); } }
    void setXmax(double v) { if (v != m_xmax) { m_xmax = v; emit xmaxChanged(); } }
    void setYmode(int v) { if (v != m_ymode) { m_ymode = v; emit ymodeChanged(); } }
    void setYmin(double v) { if (v != m_ymin) { m_ymin = v; emit yminChanged(); } }
    void setYmax(double v) { if (v != m_ymax) { m_ymax = v; emit ymaxChanged(); } }
    void setFifoSize(int v) { if (v != m_fifoSize) { m_fifoSize = v; emit fifoSizeChanged(); } }
signals:
    void xmodeChanged();
    void xminChanged();
    void xmaxChanged();
    void ymodeChanged();
    void yminChanged();
    void ymaxChanged();
    void fifoSizeChanged();

private:
    // 1 uses the fixed limits below, 2 fits the visible series, 0 keeps the range the mouse has
    // left. The limits matter in mode 1 only.
    int m_xmode = 1;
    double m_xmin = 0, m_xmax = 100;
    int m_ymode = 1;
    double m_ymin = 0, m_ymax = 100;
    // Largest number of points in a series; 0 or less means unlimited. Passed on to each series of
    // the chart.
    int m_fifoSize = 0;
};

// Serves both as the live series on the GUI side and as the renderer's private copy of one.
class TCSeriesBase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seriesName READ seriesName WRITE setSeriesName NOTIFY seriesNameChanged)
    Q_PROPERTY(QColor seriesColor READ seriesColor WRITE setSeriesColor NOTIFY seriesColorChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(int fifoSize READ fifoSize WRITE setFifoSize NOTIFY fifoSizeChanged)
public:
    explicit TCSeriesBase(QObject* parent = nullptr) : QObject(parent) {}
    QString seriesName() const { return m_name; }
    void setSeriesName(const QString& v) { if (v != m_name) { m_name = v; emit seriesNameChanged(); } }
    QColor seriesColor() const { return m_color; }
    void setSeriesColor(const QColor& v) { if (v != m_color) { m_color = v; emit seriesColorChanged(); } }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { if (v != m_visible) { m_visible = v; emit visibleChanged(); } }
    int fifoSize() const { return m_fifoSize; }
    void setFifoSize(int v) { if (v != m_fifoSize) { m_fifoSize = v; emit fifoSizeChanged(); } }

    void append(double x, double y);
    void clear();
    void shiftX(double dx);
    void copyFrom(const TCSeriesBase& other);

    // A deque, because a full series drops its oldest point at the front for each one added at the
    // back. Code that changes it directly must also keep the extremes below in step.
    std::deque<TCPoint> points;
    // Kept up to date by append(), so fitting an axis need not go through the points. All zero
    // while the series is new or just cleared.
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;

signals:
    void seriesNameChanged();
    void seriesColorChanged();
    void visibleChanged();
    void fifoSizeChanged();
    // For whoever changes the points to emit: append(), clear() and shiftX() do not.
    void dataChanged();

private:
    QString m_name;
    QColor m_color;
    bool m_visible = true;
    int m_fifoSize = 0;
};

class TempChart : public RHIItemBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TCConfig* config READ config CONSTANT)
    Q_PROPERTY(QQmlListProperty<TCSeriesBase> seriesList READ seriesListProperty NOTIFY seriesListChanged)
public:
    explicit TempChart(QQuickItem* parent = nullptr);
    ~TempChart() override;

    TCConfig* config() { return &m_config; }
    QQmlListProperty<TCSeriesBase> seriesListProperty();
    // The renderer reads this in its synchronize step, while the GUI thread cannot change the
    // list.
    const std::vector<TCSeriesBase*>& seriesList() const { return m_series; }
    const TempChartLayout& layout() const { return m_layout; }
    int restriction() const { return m_restrict; }

    RHIItemRenderBase* createItemRenderer() override;

public slots:
    void initConfig();
    void changeCanvasWH();
    void refresh();
    void setMode(int xmode, int ymode);
    void series_create(TCSeriesBase* item);
    void series_delete(TCSeriesBase* item);
    void series_deleteAll();

signals:
    void seriesListChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void unhook(TCSeriesBase* s);

    TCConfig m_config;
    // Not owned. A series has to leave through series_delete() or series_deleteAll() before it is
    // destroyed, as the pointer is not cleared by itself.
    std::vector<TCSeriesBase*> m_series;
    // Keeps its ranges between calls; with an axis in mode 0 this is the one place where the
    // current view is stored.
    TempChartLayout m_layout;
    // 0 zooms both axes, 1 only x (Alt held), 2 only y (Control held). Panning ignores it.
    int m_restrict = 0;
    // Pointer position at the last press or move, so each move shifts the view by its own step
    // only.
    QPointF m_last;
};

// Takes a full copy of the points at each synchronize, so its cost grows with the length of the
// series; a fifoSize bounds it.
class TempChartRender : public RHIItemRenderBase {
public:
    TempChartRender();
    ~TempChartRender() override;
    void paint(RHIPainter* painter) override;
    void onSynchronize(RHIItemBase* item) override;

    // Owned copies: the chart may drop its series while these are drawn.
    std::vector<std::unique_ptr<TCSeriesBase>> copies;
    // Copied together with the series, so the ranges and the points of one painted frame belong
    // together.
    TempChartLayout layout;
};
