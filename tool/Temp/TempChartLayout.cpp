/*
 * Turns a chart size and two data ranges into linear scales and grid steps. setSize only stores
 * the size, so update must run after it, and after a range changes, before the scales are used.
 */
#include "TempChartLayout.h"

#include <algorithm>
#include <cmath>

void TempChartLayout::setSize(double w, double h)
{
    width = w;
    height = h;
}

void TempChartLayout::update()
{
    left = 80;
    top = 20;
    right = width - 20;
    bottom = height - 60;
    plotWidth = right - 80;
    plotHeight = bottom - 20;
    const double xs = xTo - xFrom, ys = yTo - yFrom;
    usable = std::isfinite(plotWidth) && std::isfinite(plotHeight) && plotWidth > 0 && plotHeight > 0 &&
             std::isfinite(xs) && std::isfinite(ys) && xs > 0 && ys > 0;
    if (!usable) {
        // Zero steps make gridValues return nothing. The scales keep their old values, so check
        // usable before converting.
        xStep = yStep = 0;
        return;
    }
    xScale = plotWidth / xs;
    xOffset = left - xScale * xFrom;
    // Negative because view y grows downward: yFrom maps to bottom, yTo to top.
    yScale = -plotHeight / ys;
    yOffset = bottom - yScale * yFrom;
    xStep = 50.0 * xs / plotWidth;
    yStep = 50.0 * ys / plotWidth;
    // Width 600 gives plotWidth 500; a range of 3 to 103 then gives xStep 10 and xFirst 10.
    xFirst = std::ceil(xFrom / xStep) * xStep;
    yFirst = std::ceil(yFrom / yStep) * yStep;
}

void TempChartLayout::gridValues(double first, double to, double step, std::vector<double>* out)
{
    out->clear();
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(first) || !std::isfinite(to))
        return;
    for (int i = 0; i < kMaxGridLines; ++i) {
        // Multiplying instead of summing keeps rounding errors from building up.
        const double v = first + i * step;
        if (!(v < to))
            break;
        out->push_back(v);
    }
}

void TempChartLayout::zoomRange(double a, double factor, double* from, double* to)
{
    // Factor 0.5 about 20 turns 0..100 into 10..60.
    const double f = a - (a - *from) * factor;
    const double t = a + (*to - a) * factor;
    const double span = t - f;
    // Keep the range usable: neither collapsed below what doubles resolve
    // around it nor beyond a finite span.
    const double minSpan = std::max(1e-9, std::fabs(a) * 1e-12);
    if (!std::isfinite(f) || !std::isfinite(t) || !(span >= minSpan) || span > 1e15)
        return;
    *from = f;
    *to = t;
}
