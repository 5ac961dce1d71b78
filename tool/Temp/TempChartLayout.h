#pragma once
// Chart arithmetic: plot rectangle, ranges, scales, grid. Plain class.

#include <cmath>
#include <cstdint>
#include <vector>

struct TCPoint {
    double x, y;
};

struct TempChartLayout {
    static constexpr int kMaxGridLines = 200;

    double width = 0, height = 0;
    double left = 80, top = 20, right = 0, bottom = 0, plotWidth = 0, plotHeight = 0;
    double xFrom = 0, xTo = 100, yFrom = 0, yTo = 100;
    double xScale = 0, xOffset = 0, yScale = 0, yOffset = 0;
    double xStep = 0, yStep = 0, xFirst = 0, yFirst = 0;
    // False when the plot size or a range is not positive and finite.
    bool usable = false;

    void setSize(double w, double h);
    // Recomputes scales and grid from the current ranges.
    void update();
    double toViewX(double x) const { return x * xScale + xOffset; }
    double toViewY(double y) const { return y * yScale + yOffset; }
    double toDataX(double vx) const { return (vx - xOffset) / xScale; }
    double toDataY(double vy) const { return (vy - yOffset) / yScale; }
    bool insidePlot(double vx, double vy) const { return vx >= left && vx <= right && vy >= top && vy <= bottom; }
    // Grid values of an axis from `first` below `to` in `step`, at most kMaxGridLines.
    static void gridValues(double first, double to, double step, std::vector<double>* out);
    // Zooms [from, to] about `a` by `factor`, keeping the span finite and not degenerate.
    static void zoomRange(double a, double factor, double* from, double* to);

    // Adds a series' path to `sink` (ellipse, moveTo, lineTo): a dot at every
    // point inside the plot and the segment between consecutive inside points.
    // Points that fall on the whole pixel of the point drawn last are skipped
    // (decimation): they would add nothing visible.
    template <class Points, class Sink>
    int seriesPath(const Points& points, Sink& sink) const
    {
        bool prevIn = false;
        float px = 0, py = 0;
        long lastX = 0, lastY = 0;
        int drawn = 0;
        for (const TCPoint& pt : points) {
            const float vx = float(toViewX(pt.x)), vy = float(toViewY(pt.y));
            const bool in = insidePlot(vx, vy);
            if (in) {
                const long rx = std::lround(vx), ry = std::lround(vy);
                if (prevIn && rx == lastX && ry == lastY)
                    continue;
                sink.ellipse(vx, vy, 2, 2);
                if (prevIn) {
                    sink.moveTo(px, py);
                    sink.lineTo(vx, vy);
                }
                lastX = rx;
                lastY = ry;
                ++drawn;
            }
            prevIn = in;
            px = vx;
            py = vy;
        }
        return drawn;
    }
};
