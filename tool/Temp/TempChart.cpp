/*
 * Keeps the points and extremes of the series, turns them and the axis modes into visible ranges,
 * and paints the result. initConfig() is the centre: resizes, mode changes, panning, zooming and,
 * for a fitted axis, new data go through it, and it ends in a redraw. The mouse handlers write the
 * layout's ranges themselves and set the axis mode to 0 before calling it, or it would overwrite
 * them. The renderer copies series and layout in onSynchronize(), and paint() draws from those
 * copies.
 */
#include "TempChart.h"

#include "KRD/RHIPainter.h"
#include "TempCanvasPainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

// ---- series -------------------------------------------------------------------
void TCSeriesBase::append(double x, double y)
{
    // Read before the push: the first point has to set the extremes, as comparing it with the
    // initial zeros would stretch the range to 0.
    const bool hadPoints = !points.empty();
    // A limit of 0 or less means no limit.
    if (m_fifoSize <= 0 || points.size() < size_t(m_fifoSize)) {
        points.push_back({x, y});
    } else {
        points.pop_front();
        points.push_back({x, y});
        // The front point holds the smallest x as long as x values arrive in rising order. The y
        // extremes are not recomputed, so they still include points that have been dropped.
        xMin = points.front().x;
    }
    if (hadPoints) {
        if (x < xMin)
            xMin = x;
        else if (x > xMax)
            xMax = x;
        if (y < yMin)
            yMin = y;
        else if (y > yMax)
            yMax = y;
    } else {
        xMin = xMax = x;
        yMin = yMax = y;
    }
}

void TCSeriesBase::clear()
{
    points.clear();
    xMin = xMax = yMin = yMax = 0;
}

// Moves the extremes along with the points, which saves searching them again.
void TCSeriesBase::shiftX(double dx)
{
    for (TCPoint& p : points)
        p.x += dx;
    xMin += dx;
    xMax += dx;
}

// Assigns the fields directly instead of using the setters, so copying emits no signals. The
// renderer calls it during its synchronize step.
void TCSeriesBase::copyFrom(const TCSeriesBase& o)
{
    m_name = o.m_name;
    m_color = o.m_color;
    m_visible = o.m_visible;
    m_fifoSize = o.m_fifoSize;
    xMin = o.xMin;
    xMax = o.xMax;
    yMin = o.yMin;
    yMax = o.yMax;
    points = o.points;
}

// ---- chart ----------------------------------------------------------------------
TempChart::TempChart(QQuickItem* parent) : RHIItemBase(parent)
{
    setBackgroundColor(QColor(0, 0, 0));
    setFlag(QQuickItem::ItemIsFocusScope, true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    connect(this, &QQuickItem::widthChanged, this, &TempChart::changeCanvasWH);
    connect(this, &QQuickItem::heightChanged, this, &TempChart::changeCanvasWH);
}

// Disconnects while the chart's members still exist, so a late signal from a series cannot reach a
// half-destroyed chart. The series themselves are not deleted.
TempChart::~TempChart()
{
    for (TCSeriesBase* s : m_series)
        unhook(s);
}

// Gives only a count and an element function, so QML can read the list but not append to it. An
// index out of range gives null.
QQmlListProperty<TCSeriesBase> TempChart::seriesListProperty()
{
    return QQmlListProperty<TCSeriesBase>(
        this, &m_series,
        [](QQmlListProperty<TCSeriesBase>* p) -> qsizetype {
            return qsizetype(static_cast<std::vector<TCSeriesBase*>*>(p->data)->size());
        },
        [](QQmlListProperty<TCSeriesBase>* p, qsizetype i) -> TCSeriesBase* {
            auto* v = static_cast<std::vector<TCSeriesBase*>*>(p->data);
            return i >= 0 && size_t(i) < v->size() ? (*v)[size_t(i)] : nullptr;
        });
}

// For each axis, mode 1 takes the limits from the configuration, mode 2 fits the visible series,
// and any other mode leaves the range as it is, which is how a panned or zoomed view survives.
void TempChart::initConfig()
{
    std::vector<const TCSeriesBase*> vis;
    for (const TCSeriesBase* s : m_series)
        if (s->visible())
            vis.push_back(s);
    auto bounds = [&](bool xAxis, double* lo, double* hi) {
        *lo = *hi = 0;
        for (size_t i = 0; i < vis.size(); ++i) {
            const double a = xAxis ? vis[i]->xMin : vis[i]->yMin, b = xAxis ? vis[i]->xMax : vis[i]->yMax;
            // The first series seeds both limits, so the starting zeros do not count: ranges 20 to
            // 30 and 25 to 40 give 20 to 40, not 0 to 40.
            if (i == 0 || a < *lo)
                *lo = a;
            if (i == 0 || b > *hi)
                *hi = b;
        }
    };
    double lo, hi;
    if (m_config.xmode() == 1) {
        m_layout.xFrom = m_config.xmin();
        m_layout.xTo = m_config.xmax();
    } else if (m_config.xmode() == 2) {
        bounds(true, &lo, &hi);
        // With no visible series, or a single point, low equals high; the previous range is kept,
        // as one without width cannot be scaled.
        if (hi > lo) {
            m_layout.xFrom = lo;
            m_layout.xTo = hi;
        }
    }
    if (m_config.ymode() == 1) {
        m_layout.yFrom = m_config.ymin();
        m_layout.yTo = m_config.ymax();
    } else if (m_config.ymode() == 2) {
        bounds(false, &lo, &hi);
        if (hi > lo) {
            m_layout.yFrom = lo;
            m_layout.yTo = hi;
        }
    }
    // Comes after both ranges are settled, so what the layout works out from them matches what is
    // drawn.
    m_layout.update();
    redraw();
}

void TempChart::changeCanvasWH()
{
    m_layout.setSize(width(), height());
    initConfig();
}

// New data can move a range only if an axis is fitted; otherwise repainting is enough.
void TempChart::refresh()
{
    if (m_config.xmode() == 2 || m_config.ymode() == 2)
        initConfig();
    else
        redraw();
}

void TempChart::setMode(int xmode, int ymode)
{
    // Compared before the setters run, since afterwards the old modes are gone. Both are set
    // before the single recalculation.
    const bool changed = xmode != m_config.xmode() || ymode != m_config.ymode();
    m_config.setXmode(xmode);
    m_config.setYmode(ymode);
    if (changed)
        initConfig();
}

void TempChart::series_create(TCSeriesBase* s)
{
    // A second entry of the same series would double its connections and draw it twice.
    if (!s || std::find(m_series.begin(), m_series.end(), s) != m_series.end())
        return;
    connect(s, &TCSeriesBase::visibleChanged, this, &TempChart::refresh);
    connect(s, &TCSeriesBase::seriesColorChanged, this, &TempChart::refresh);
    connect(s, &TCSeriesBase::dataChanged, this, &TempChart::refresh);
    // The chart's limit replaces the series' own, now and at each later change. With `s` as
    // context the connection ends when the series is destroyed.
    s->setFifoSize(m_config.fifoSize());
    connect(&m_config, &TCConfig::fifoSizeChanged, s, [this, s] { s->setFifoSize(m_config.fifoSize()); });
    m_series.push_back(s);
    emit seriesListChanged();
}

// Undoes both directions made in series_create(): the series' signals to the chart, and the
// configuration's fifoSizeChanged to the series.
void TempChart::unhook(TCSeriesBase* s)
{
    disconnect(s, nullptr, this, nullptr);
    disconnect(&m_config, nullptr, s, nullptr);
}

void TempChart::series_delete(TCSeriesBase* s)
{
    auto it = std::find(m_series.begin(), m_series.end(), s);
    if (it == m_series.end())
        return;
    unhook(s);
    m_series.erase(it);
    emit seriesListChanged();
}

void TempChart::series_deleteAll()
{
    for (TCSeriesBase* s : m_series)
        unhook(s);
    m_series.clear();
    emit seriesListChanged();
}

RHIItemRenderBase* TempChart::createItemRenderer() { return new TempChartRender; }

void TempChart::keyPressEvent(QKeyEvent* e)
{
    // Only the two modifiers are the chart's; every other key (Escape for the
    // dialog around it) goes on to the parents.
    if (e->key() != Qt::Key_Control && e->key() != Qt::Key_Alt) {
        e->ignore();
        return;
    }
    // The first modifier pressed stays in force while a second one is added.
    if (m_restrict != 0)
        return;
    m_restrict = e->key() == Qt::Key_Control ? 2 : 1;
}

void TempChart::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Control || e->key() == Qt::Key_Alt)
        m_restrict = 0;
}

void TempChart::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Without focus the chart would not receive the Control and Alt keys that restrict zooming.
    if (!hasActiveFocus())
        forceActiveFocus(Qt::MouseFocusReason);
    m_last = e->position();
}

// Turns the pixel step into data units and shifts the range against it. With 0 to 100 across 500
// pixels, dragging 50 to the right gives dx = 10 and the range -10 to 90. View y grows downwards,
// hence the minus sign in dy.
void TempChart::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !m_layout.usable)
        return;
    const QPointF p = e->position();
    const double dx = (p.x() - m_last.x()) * (m_layout.xTo - m_layout.xFrom) / m_layout.plotWidth;
    const double dy = -(p.y() - m_last.y()) * (m_layout.yTo - m_layout.yFrom) / m_layout.plotHeight;
    m_layout.xFrom -= dx;
    m_layout.xTo -= dx;
    m_layout.yFrom -= dy;
    m_layout.yTo -= dy;
    m_last = p;
    m_config.setXmode(0);
    m_config.setYmode(0);
    initConfig();
}

void TempChart::mouseDoubleClickEvent(QMouseEvent*)
{
    m_config.setXmode(2);
    m_config.setYmode(2);
    initConfig();
}

void TempChart::wheelEvent(QWheelEvent* e)
{
    const QPointF p = e->position();
    if (!m_layout.usable || !m_layout.insidePlot(p.x(), p.y()))
        return;
    const QPoint d = e->angleDelta();
    // A horizontal delta wins if there is one, as holding Alt makes the wheel horizontal on some
    // platforms. Zero counts as positive and gives 0.8.
    const int judged = d.x() != 0 ? d.x() : d.y();
    const double factor = judged >= 0 ? 0.8 : 1.2;
    // Both values under the pointer are read before either range changes, so they belong to the
    // view the user sees.
    const double a = m_layout.toDataX(p.x()), b = m_layout.toDataY(p.y());
    // Restriction 1 (Alt) zooms x alone, 2 (Control) y alone. Only a zoomed axis leaves its mode;
    // the other may go on fitting its data.
    if (m_restrict == 0 || m_restrict == 1) {
        TempChartLayout::zoomRange(a, factor, &m_layout.xFrom, &m_layout.xTo);
        m_config.setXmode(0);
    }
    if (m_restrict == 0 || m_restrict == 2) {
        TempChartLayout::zoomRange(b, factor, &m_layout.yFrom, &m_layout.yTo);
        m_config.setYmode(0);
    }
    initConfig();
}

// ---- renderer ---------------------------------------------------------------------
TempChartRender::TempChartRender() { clearColor = QColor(0, 0, 0); }
TempChartRender::~TempChartRender() = default;

void TempChartRender::onSynchronize(RHIItemBase* item)
{
    auto* chart = static_cast<TempChart*>(item);
    const auto& list = chart->seriesList();
    copies.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // Existing copies are reused; growing the list adds null entries, filled here, and
        // shrinking it destroys the surplus ones.
        if (!copies[i])
            copies[i].reset(new TCSeriesBase);
        copies[i]->copyFrom(*list[i]);
    }
    layout = chart->layout();
}

// Works from back to front: plot area, grid, zero lines, labels, series. If the layout is not
// usable, only the plot area is drawn.
void TempChartRender::paint(RHIPainter* p)
{
    const TempChartLayout& L = layout;
    p->setFillColor(TempCanvasPainter::painterColor(1));
    p->beginPath();
    p->rect(float(L.left), float(L.top), float(L.plotWidth), float(L.plotHeight));
    p->fill();
    if (!L.usable)
        return;
    std::vector<double> xs, ys;
    TempChartLayout::gridValues(L.xFirst, L.xTo, L.xStep, &xs);
    TempChartLayout::gridValues(L.yFirst, L.yTo, L.yStep, &ys);
    p->setStrokeColor(TempCanvasPainter::painterColor(9));
    p->setStrokeWidth(1);
    p->beginPath();
    for (double x : xs) {
        p->moveTo(float(L.toViewX(x)), float(L.top));
        p->lineTo(float(L.toViewX(x)), float(L.bottom));
    }
    for (double y : ys) {
        p->moveTo(float(L.left), float(L.toViewY(y)));
        p->lineTo(float(L.right), float(L.toViewY(y)));
    }
    p->stroke();
    const double ox = L.toViewX(0), oy = L.toViewY(0);
    // Both zero lines depend on the point (0, 0) being inside the plot. With x from -50 to 50 and
    // y from 20 to 80 neither is drawn.
    if (L.insidePlot(ox, oy)) {
        p->setStrokeColor(TempCanvasPainter::painterColor(2));
        p->setStrokeWidth(2);
        p->beginPath();
        p->moveTo(float(ox), float(L.top));
        p->lineTo(float(ox), float(L.bottom));
        p->moveTo(float(L.left), float(oy));
        p->lineTo(float(L.right), float(oy));
        p->stroke();
    }
    p->setFillColor(TempCanvasPainter::painterColor(1));
    // x labels are whole numbers, y labels have one decimal: 5 becomes "  5" below the plot and
    // "5.0" to the left of it.
    for (double x : xs)
        p->text(QString::asprintf("%3.0f", x), float(L.toViewX(x) - 10), float(L.bottom + 20), 1000);
    for (double y : ys)
        p->text(QString::asprintf("%3.1f", y), float(L.left - 60), float(L.toViewY(y) + 5), 1000);
    for (const auto& s : copies) {
        if (!s->visible() || s->points.empty())
            continue;
        const RHIPainterColor c = RHIPainter::colorFromQColor(s->seriesColor());
        p->setStrokeColor(c);
        p->setFillColor(c);
        p->setStrokeWidth(2);
        p->beginPath();
        L.seriesPath(s->points, *p);
        p->stroke();
    }
}
