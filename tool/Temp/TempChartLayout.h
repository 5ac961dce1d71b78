#pragma once
// Chart arithmetic: plot rectangle, ranges, scales, grid. Plain class.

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
};
