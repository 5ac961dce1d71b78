/*
 * Turns path commands into vertex lists for the back end's fill and stroke callbacks. Drawing
 * calls append commands already transformed by the current state; fill or stroke then flattens
 * them into points, works out the joins and expands each sub-path into vertices. The flattened
 * points stay in the context's cache until beginPath, so a fill and a stroke of one path share
 * them, while joins and vertices are rebuilt by each call. A new path must therefore start with
 * beginPath, or the commands of the last one are still there.
 */
#include <cmath>
#include <cstring>

#include "KRD/KrdAlloc.h"
#include "KRD/VectorContext.h"
#include "KRD/VectorInternal.h"

namespace krd {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Handle length, relative to the radius, with which a cubic Bezier approximates a quarter circle.
constexpr float kKappa = 0.5522848f;
// Used for fills: corners whose miter would exceed 2.4 times the offset are bevelled. A right
// angle reaches only 1.41 and stays sharp.
constexpr float kFillMiterLimit = 2.4f;

float clampf(float a, float lo, float hi) { return a < lo ? lo : (a > hi ? hi : a); }

// Compares squares to avoid a root. The test is strict, so points exactly tol apart stay separate.
int pointsEqual(float x1, float y1, float x2, float y2, float tol) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    return dx * dx + dy * dy < tol * tol;
}

// Returns the length from before scaling. A vector of 1e-6 or shorter is left as it is, which
// avoids dividing by zero.
float normalize(float* x, float* y) {
    float d = std::sqrt((*x) * (*x) + (*y) * (*y));
    if (d > 1e-6f) {
        float id = 1.0f / d;
        *x *= id;
        *y *= id;
    }
    return d;
}

// Sizes count the code itself: a Bezier is 1 code plus 3 points of 2 floats, 7 in all. The walk in
// appendCommands steps by these sizes, and flattenPaths uses the same numbers, so the two must
// agree.
int commandSize(int code) {
    switch (code) {
    case CMD_MOVETO:
    case CMD_LINETO:
        return 3;
    case CMD_BEZIERTO:
        return 7;
    case CMD_WINDING:
        return 2;
    default:
        return 1;
    }
}

// Appends a run of whole commands; their points are stored in the space the
// current transform maps to.
void appendCommands(VectorContext* ctx, float* vals, int nvals) {
    VectorState* st = currentState(ctx);
    const int64_t need = int64_t(ctx->ncommands) + nvals;
    // On failure the whole run is dropped, so the list does not end in half a command. Asking for
    // half the old capacity on top keeps repeated appends from growing the array each time.
    if (!krdGrow(ctx->commands, ctx->ccommands, need, need + ctx->ccommands / 2)) return;

    for (int i = 0; i < nvals;) {
        int code = int(vals[i]);
        int n = commandSize(code);
        if (code == CMD_MOVETO || code == CMD_LINETO || code == CMD_BEZIERTO) {
            // Must be read before the loop below overwrites vals, because the last command point
            // is kept untransformed.
            ctx->commandx = vals[i + n - 2];
            ctx->commandy = vals[i + n - 1];
            // Works in place: transformPoint takes the source coordinates by value, so writing x
            // first does not disturb y.
            for (int k = i + 1; k < i + n; k += 2) transformPoint(&vals[k], &vals[k + 1], st->xform, vals[k], vals[k + 1]);
        }
        i += n;
    }
    std::memcpy(&ctx->commands[ctx->ncommands], vals, sizeof(float) * size_t(nvals));
    ctx->ncommands += nvals;
}

FlatPath* lastPath(VectorContext* ctx) {
    return ctx->cache->npaths > 0 ? &ctx->cache->paths[ctx->cache->npaths - 1] : nullptr;
}

void addPath(VectorContext* ctx) {
    PathCache* c = ctx->cache;
    if (!krdGrow(c->paths, c->cpaths, int64_t(c->npaths) + 1, int64_t(c->npaths) + 1 + c->cpaths / 2)) return;
    FlatPath* path = &c->paths[c->npaths];
    std::memset(path, 0, sizeof(*path));
    // Points of all sub-paths share one array. A sub-path owns the run from first, so points can
    // be added only to the last one.
    path->first = c->npoints;
    path->winding = WINDING_CCW;
    c->npaths++;
}

FlatPoint* lastPoint(VectorContext* ctx) {
    return ctx->cache->npoints > 0 ? &ctx->cache->points[ctx->cache->npoints - 1] : nullptr;
}

void addPoint(VectorContext* ctx, float x, float y, int flags) {
    FlatPath* path = lastPath(ctx);
    if (!path) return;
    PathCache* c = ctx->cache;

    // A point within distTol of the previous one is merged, since a segment of almost no length
    // has no usable direction. Its flags are kept, so a corner is not lost. The count test stops a
    // new sub-path from merging with the end of the one before.
    if (path->count > 0 && c->npoints > 0) {
        FlatPoint* pt = lastPoint(ctx);
        if (pointsEqual(pt->x, pt->y, x, y, ctx->distTol)) {
            pt->flags |= flags;
            return;
        }
    }

    if (!krdGrow(c->points, c->cpoints, int64_t(c->npoints) + 1, int64_t(c->npoints) + 1 + c->cpoints / 2)) return;
    FlatPoint* pt = &c->points[c->npoints];
    std::memset(pt, 0, sizeof(*pt));
    pt->x = x;
    pt->y = y;
    pt->flags = static_cast<unsigned char>(flags);
    c->npoints++;
    path->count++;
}

// Splits the curve in half until each piece is flat enough to be drawn as a line to its end point.
// The start point must already be in the path.
void tessellateBezier(VectorContext* ctx, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, int level, int flags) {
    // Bounds the recursion: with levels 0 to 10 a curve yields at most 1024 points.
    if (level > 10) return;
    float dx = x4 - x1;
    float dy = y4 - y1;
    float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    // d2 and d3 are the control points' distances from the chord times the chord length, so the
    // length cancels out: with tessTol 0.25 the two distances together must be under 0.5. If both
    // ends coincide, the strict test fails (0 < 0) and the curve is split further.
    if ((d2 + d3) * (d2 + d3) < ctx->tessTol * (dx * dx + dy * dy)) {
        addPoint(ctx, x4, y4, flags);
        return;
    }
    float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    // Points created by splitting get no corner flag, so joins inside a smooth curve are not
    // bevelled by the miter limit. Only the curve's own end receives the flags passed in.
    tessellateBezier(ctx, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    tessellateBezier(ctx, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags);
}

// Signed area from a fan of triangles around the first point. The order used by rect, (0,0),
// (0,h), (w,h), (w,0), gives +w*h, the sign that flattenPaths expects of WINDING_CCW.
float polyArea(const FlatPoint* pts, int npts) {
    float area = 0;
    for (int i = 2; i < npts; i++) {
        const FlatPoint* a = &pts[0];
        const FlatPoint* b = &pts[i - 1];
        const FlatPoint* c = &pts[i];
        area += (c->x - a->x) * (b->y - a->y) - (b->x - a->x) * (c->y - a->y);
    }
    return area * 0.5f;
}

void polyReverse(FlatPoint* pts, int npts) {
    for (int i = 0, j = npts - 1; i < j; i++, j--) {
        FlatPoint tmp = pts[i];
        pts[i] = pts[j];
        pts[j] = tmp;
    }
}

void flattenPaths(VectorContext* ctx) {
    PathCache* cache = ctx->cache;
    // Already flattened since beginPath, so the cached points are reused, for instance when a
    // stroke follows a fill.
    if (cache->npaths > 0) return;

    int i = 0;
    while (i < ctx->ncommands) {
        const float* cmd = &ctx->commands[i];
        switch (int(cmd[0])) {
        case CMD_MOVETO:
            addPath(ctx);
            addPoint(ctx, cmd[1], cmd[2], PT_CORNER);
            i += 3;
            break;
        case CMD_LINETO:
            addPoint(ctx, cmd[1], cmd[2], PT_CORNER);
            i += 3;
            break;
        case CMD_BEZIERTO: {
            FlatPoint* last = lastPoint(ctx);
            if (last && lastPath(ctx) && lastPath(ctx)->count > 0) {
                // The coordinates are passed by value, which matters because adding points may
                // move the array that last points into.
                tessellateBezier(ctx, last->x, last->y, cmd[1], cmd[2], cmd[3], cmd[4], cmd[5], cmd[6], 0,
                                 PT_CORNER);
            }
            i += 7;
            break;
        }
        case CMD_CLOSE:
            if (FlatPath* path = lastPath(ctx)) path->closed = 1;
            i += 1;
            break;
        case CMD_WINDING:
            if (FlatPath* path = lastPath(ctx)) path->winding = int(cmd[1]);
            i += 2;
            break;
        default:
            i += 1;
            break;
        }
    }

    // Start values turned inside out, so the first point replaces them. They stay as they are when
    // there are no points.
    cache->bounds[0] = cache->bounds[1] = 1e6f;
    cache->bounds[2] = cache->bounds[3] = -1e6f;

    for (int j = 0; j < cache->npaths; j++) {
        FlatPath* path = &cache->paths[j];
        FlatPoint* pts = &cache->points[path->first];
        if (path->count < 1) continue;

        FlatPoint* p0 = &pts[path->count - 1];
        FlatPoint* p1 = &pts[0];
        // An end point that returns to the start is dropped and the sub-path marked closed; the
        // wrap from last to first then supplies that edge without one of zero length.
        if (path->count > 1 && pointsEqual(p0->x, p0->y, p1->x, p1->y, ctx->distTol)) {
            path->count--;
            p0 = &pts[path->count - 1];
            path->closed = 1;
        }

        if (path->count > 2) {
            float area = polyArea(pts, path->count);
            // Gives solids a positive and holes a negative area, whichever way the caller drew
            // them. This must come before the directions below are computed, since reversing
            // changes which point is next.
            if ((path->winding == WINDING_CCW && area < 0.0f) || (path->winding == WINDING_CW && area > 0.0f)) {
                polyReverse(pts, path->count);
            }
        }

        // Walks the ring with p0 one point behind p1, starting at the last point, so the closing
        // edge is included. Open sub-paths get that edge too, but their caps work out their own
        // direction.
        for (int k = 0; k < path->count; k++) {
            p0->dx = p1->x - p0->x;
            p0->dy = p1->y - p0->y;
            p0->len = normalize(&p0->dx, &p0->dy);
            cache->bounds[0] = minf(cache->bounds[0], p0->x);
            cache->bounds[1] = minf(cache->bounds[1], p0->y);
            cache->bounds[2] = maxf(cache->bounds[2], p0->x);
            cache->bounds[3] = maxf(cache->bounds[3], p0->y);
            p0 = p1++;
        }
    }
}

// Number of steps for an arc so that its chords stay close to the curve within tol. For r = 10,
// tol = 0.25 and half a circle, each step spans about 0.443 radians, giving 8. The minimum of 2
// also protects the round caps, which divide by ncap - 1.
int curveDivs(float r, float arc, float tol) {
    float da = std::acos(r / (r + tol)) * 2.0f;
    int divs = int(std::ceil(arc / da));
    return divs < 2 ? 2 : divs;
}

// Computes for each point the offset direction and whether its corner needs extra vertices. It
// must run before the vertices are counted, because the count depends on nbevel.
void calculateJoins(VectorContext* ctx, float w, int lineJoin, float miterLimit) {
    PathCache* cache = ctx->cache;
    float iw = w > 0.0f ? 1.0f / w : 0.0f;

    for (int i = 0; i < cache->npaths; i++) {
        FlatPath* path = &cache->paths[i];
        path->nbevel = 0;
        path->convex = 0;
        // A sub-path that merged down to fewer than two points has no edges.
        if (path->count < 2) continue;
        FlatPoint* pts = &cache->points[path->first];
        FlatPoint* p0 = &pts[path->count - 1];
        FlatPoint* p1 = &pts[0];
        int nleft = 0;

        for (int j = 0; j < path->count; j++) {
            // The normal of a direction (dx, dy) is (dy, -dx); this side is called left
            // throughout.
            float dlx0 = p0->dy, dly0 = -p0->dx;
            float dlx1 = p1->dy, dly1 = -p1->dx;
            p1->dmx = (dlx0 + dlx1) * 0.5f;
            p1->dmy = (dly0 + dly1) * 0.5f;
            float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
            if (dmr2 > 0.000001f) {
                // The average of two unit normals gets shorter as the turn sharpens. Dividing by
                // its squared length makes an offset by w land where both shifted edges meet: a
                // right angle has 0.5, so the scale is 2 and the result is 1.41 long. The cap of
                // 600 limits near reversals.
                float scale = 1.0f / dmr2;
                if (scale > 600.0f) scale = 600.0f;
                p1->dmx *= scale;
                p1->dmy *= scale;
            }

            // Clears the join flags of an earlier fill or stroke, as the points are shared and
            // width and limits may differ.
            p1->flags = (p1->flags & PT_CORNER) ? PT_CORNER : 0;

            float cross = p1->dx * p0->dy - p0->dx * p1->dy;
            if (cross > 0.0f) {
                nleft++;
                p1->flags |= PT_LEFT;
            }

            // The inner corner is bevelled when its miter would reach past the shorter
            // neighbouring segment. At a right angle with half width 1, segments of length 1 give
            // 0.5 * 1.01 * 1.01 = 0.51, below 1, so it is bevelled; segments of length 10 give 50,
            // so it is not.
            float limit = maxf(1.01f, minf(p0->len, p1->len) * iw);
            if (dmr2 * limit * limit < 1.0f) p1->flags |= PT_INNERBEVEL;

            if (p1->flags & PT_CORNER) {
                // True when the miter length, 1 / sqrt(dmr2), exceeds the limit. Round joins take
                // the bevel path as well.
                if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == JOIN_BEVEL || lineJoin == JOIN_ROUND) {
                    p1->flags |= PT_BEVEL;
                }
            }

            if (p1->flags & (PT_BEVEL | PT_INNERBEVEL)) path->nbevel++;
            p0 = p1++;
        }
        // Convex means a left turn at each point. A point on a straight edge has a cross product
        // of 0 and so makes the path count as not convex.
        path->convex = nleft == path->count ? 1 : 0;
    }
}

// Emits one corner as left and right pairs, 8 vertices with an outer bevel and 10 without. In a
// left turn the left side is the inner one, otherwise the right; the two branches mirror each
// other. The callers reserve 12 vertices per such corner, so adding more here means changing their
// counts.
FlatVertex* bevelJoin(FlatVertex* dst, const FlatPoint* p0, const FlatPoint* p1, float lw, float rw, float lu,
                      float ru) {
    float nax = p0->dy, nay = -p0->dx;
    float nbx = p1->dy, nby = -p1->dx;

    if (p1->flags & PT_LEFT) {
        float lx0, ly0, lx1, ly1;
        // When the inner miter would overshoot a short segment, each edge keeps its own offset
        // point instead of sharing one.
        if (p1->flags & PT_INNERBEVEL) {
            lx0 = p1->x + nax * lw;
            ly0 = p1->y + nay * lw;
            lx1 = p1->x + nbx * lw;
            ly1 = p1->y + nby * lw;
        } else {
            lx0 = lx1 = p1->x + p1->dmx * lw;
            ly0 = ly1 = p1->y + p1->dmy * lw;
        }
        dst = vset(dst, lx0, ly0, lu, 1);
        dst = vset(dst, p1->x - nax * rw, p1->y - nay * rw, ru, 1);
        if (p1->flags & PT_BEVEL) {
            dst = vset(dst, lx0, ly0, lu, 1);
            dst = vset(dst, p1->x - nax * rw, p1->y - nay * rw, ru, 1);
            dst = vset(dst, lx1, ly1, lu, 1);
            dst = vset(dst, p1->x - nbx * rw, p1->y - nby * rw, ru, 1);
        } else {
            float rx0 = p1->x - p1->dmx * rw;
            float ry0 = p1->y - p1->dmy * rw;
            // Only the inner side is bevelled here, so the outer side still runs to its miter tip.
            // The centre point, with u halfway between the edges, joins the pieces.
            dst = vset(dst, p1->x, p1->y, 0.5f, 1);
            dst = vset(dst, p1->x - nax * rw, p1->y - nay * rw, ru, 1);
            dst = vset(dst, rx0, ry0, ru, 1);
            dst = vset(dst, rx0, ry0, ru, 1);
            dst = vset(dst, p1->x, p1->y, 0.5f, 1);
            dst = vset(dst, p1->x - nbx * rw, p1->y - nby * rw, ru, 1);
        }
        dst = vset(dst, lx1, ly1, lu, 1);
        dst = vset(dst, p1->x - nbx * rw, p1->y - nby * rw, ru, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        if (p1->flags & PT_INNERBEVEL) {
            rx0 = p1->x - nax * rw;
            ry0 = p1->y - nay * rw;
            rx1 = p1->x - nbx * rw;
            ry1 = p1->y - nby * rw;
        } else {
            rx0 = rx1 = p1->x - p1->dmx * rw;
            ry0 = ry1 = p1->y - p1->dmy * rw;
        }
        dst = vset(dst, p1->x + nax * lw, p1->y + nay * lw, lu, 1);
        dst = vset(dst, rx0, ry0, ru, 1);
        if (p1->flags & PT_BEVEL) {
            dst = vset(dst, p1->x + nax * lw, p1->y + nay * lw, lu, 1);
            dst = vset(dst, rx0, ry0, ru, 1);
            dst = vset(dst, p1->x + nbx * lw, p1->y + nby * lw, lu, 1);
            dst = vset(dst, rx1, ry1, ru, 1);
        } else {
            float lx0 = p1->x + p1->dmx * lw;
            float ly0 = p1->y + p1->dmy * lw;
            dst = vset(dst, p1->x + nax * lw, p1->y + nay * lw, lu, 1);
            dst = vset(dst, p1->x, p1->y, 0.5f, 1);
            dst = vset(dst, lx0, ly0, lu, 1);
            dst = vset(dst, lx0, ly0, lu, 1);
            dst = vset(dst, p1->x + nbx * lw, p1->y + nby * lw, lu, 1);
            dst = vset(dst, p1->x, p1->y, 0.5f, 1);
        }
        dst = vset(dst, p1->x + nbx * lw, p1->y + nby * lw, lu, 1);
        dst = vset(dst, rx1, ry1, ru, 1);
    }
    return dst;
}

// Start and end caps. d moves the cap along the direction: -aa/2 for butt,
// w - aa for square.
FlatVertex* capStart(FlatVertex* dst, const FlatPoint* p, float dx, float dy, float w, float d, float aa, float u0,
                     float u1) {
    float nx = dy, ny = -dx;
    // For a butt cap with aa = 1, d is -0.5: the v = 1 edge lies half a unit inside the end point
    // and the v = 0 edge half a unit outside, so the fringe straddles the end.
    float cx = p->x - dx * d, cy = p->y - dy * d;
    dst = vset(dst, cx + nx * w - dx * aa, cy + ny * w - dy * aa, u0, 0);
    dst = vset(dst, cx - nx * w - dx * aa, cy - ny * w - dy * aa, u1, 0);
    dst = vset(dst, cx + nx * w, cy + ny * w, u0, 1);
    dst = vset(dst, cx - nx * w, cy - ny * w, u1, 1);
    return dst;
}

FlatVertex* capEnd(FlatVertex* dst, const FlatPoint* p, float dx, float dy, float w, float d, float aa, float u0,
                   float u1) {
    float nx = dy, ny = -dx;
    float cx = p->x + dx * d, cy = p->y + dy * d;
    dst = vset(dst, cx + nx * w, cy + ny * w, u0, 1);
    dst = vset(dst, cx - nx * w, cy - ny * w, u1, 1);
    dst = vset(dst, cx + nx * w + dx * aa, cy + ny * w + dy * aa, u0, 0);
    dst = vset(dst, cx - nx * w + dx * aa, cy - ny * w + dy * aa, u1, 0);
    return dst;
}

// Half circle of ncap steps around p, behind it (start) or ahead of it (end).
FlatVertex* roundCapStart(FlatVertex* dst, const FlatPoint* p, float dx, float dy, float w, int ncap, float u0,
                          float u1) {
    float nx = dy, ny = -dx;
    // The angle runs from 0 to pi, taking the rim from the right side round behind p to the left.
    // Each rim vertex is followed by the centre, and the pair after the loop connects to the body
    // of the line.
    for (int i = 0; i < ncap; i++) {
        float a = float(i) / float(ncap - 1) * kPi;
        float ax = std::cos(a) * w, ay = std::sin(a) * w;
        dst = vset(dst, p->x - nx * ax - dx * ay, p->y - ny * ax - dy * ay, u0, 1);
        dst = vset(dst, p->x, p->y, 0.5f, 1);
    }
    dst = vset(dst, p->x + nx * w, p->y + ny * w, u0, 1);
    dst = vset(dst, p->x - nx * w, p->y - ny * w, u1, 1);
    return dst;
}

FlatVertex* roundCapEnd(FlatVertex* dst, const FlatPoint* p, float dx, float dy, float w, int ncap, float u0,
                        float u1) {
    float nx = dy, ny = -dx;
    dst = vset(dst, p->x + nx * w, p->y + ny * w, u0, 1);
    dst = vset(dst, p->x - nx * w, p->y - ny * w, u1, 1);
    for (int i = 0; i < ncap; i++) {
        float a = float(i) / float(ncap - 1) * kPi;
        float ax = std::cos(a) * w, ay = std::sin(a) * w;
        dst = vset(dst, p->x, p->y, 0.5f, 1);
        dst = vset(dst, p->x - nx * ax + dx * ay, p->y - ny * ax + dy * ay, u0, 1);
    }
    return dst;
}

// Sub-paths too small to draw are still handed to the back end, so they get zero counts here;
// otherwise they would keep pointers from an earlier call into an array that may since have moved.
void emptyPath(FlatPath* path, FlatVertex* at) {
    path->fill = at;
    path->nfill = 0;
    path->stroke = at;
    path->nstroke = 0;
}

// Here w is half the line width. Returns 0 if the vertices cannot be allocated, and the caller
// then draws nothing.
int expandStroke(VectorContext* ctx, float w, float fringe, int lineCap, int lineJoin, float miterLimit) {
    PathCache* cache = ctx->cache;
    float aa = fringe;
    float u0 = 0.0f, u1 = 1.0f;
    int ncap = curveDivs(w, kPi, ctx->tessTol);

    // Widens each side by half the fringe, so that the fringe is centred on the true edge.
    w += aa * 0.5f;
    // Without a fringe both sides get the same middle u, so u no longer changes across the line.
    if (aa == 0.0f) {
        u0 = 0.5f;
        u1 = 0.5f;
    }

    calculateJoins(ctx, w, lineJoin, miterLimit);

    int cverts = 0;
    for (int i = 0; i < cache->npaths; i++) {
        FlatPath* path = &cache->paths[i];
        if (path->count < 2) continue;
        // An upper bound: one pair per point, five more per bevelled corner and one to close the
        // loop. Round caps take 2 * ncap + 2 vertices each; the other caps use 4 of the 6
        // reserved.
        cverts += (path->count + path->nbevel * 5 + 1) * 2;
        if (!path->closed) cverts += lineCap == CAP_ROUND ? (ncap * 2 + 2) * 2 : (3 + 3) * 2;
    }

    // All vertices are reserved at once, because the paths keep pointers into the array and
    // growing it halfway could move it.
    FlatVertex* verts = allocTempVerts(ctx, cverts);
    if (!verts) return 0;

    for (int i = 0; i < cache->npaths; i++) {
        FlatPath* path = &cache->paths[i];
        emptyPath(path, verts);
        if (path->count < 2) continue;
        FlatPoint* pts = &cache->points[path->first];
        int loop = path->closed;
        FlatVertex* dst = verts;
        FlatPoint *p0, *p1;
        int s, e;

        if (loop) {
            p0 = &pts[path->count - 1];
            p1 = &pts[0];
            s = 0;
            e = path->count;
        } else {
            // An open line has joins only at its inner points. With two points the loop below does
            // not run, and p0 and p1 already form the last segment for the end cap.
            p0 = &pts[0];
            p1 = &pts[1];
            s = 1;
            e = path->count - 1;
        }

        if (!loop) {
            float dx = p1->x - p0->x, dy = p1->y - p0->y;
            normalize(&dx, &dy);
            if (lineCap == CAP_ROUND) dst = roundCapStart(dst, p0, dx, dy, w, ncap, u0, u1);
            else if (lineCap == CAP_SQUARE) dst = capStart(dst, p0, dx, dy, w, w - aa, aa, u0, u1);
            else dst = capStart(dst, p0, dx, dy, w, -aa * 0.5f, aa, u0, u1);
        }

        for (int j = s; j < e; j++) {
            if (p1->flags & (PT_BEVEL | PT_INNERBEVEL)) {
                dst = bevelJoin(dst, p0, p1, w, w, u0, u1);
            } else {
                dst = vset(dst, p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
                dst = vset(dst, p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
            }
            p0 = p1++;
        }

        if (loop) {
            // Repeats the first pair to close the ring.
            dst = vset(dst, verts[0].x, verts[0].y, u0, 1);
            dst = vset(dst, verts[1].x, verts[1].y, u1, 1);
        } else {
            float dx = p1->x - p0->x, dy = p1->y - p0->y;
            normalize(&dx, &dy);
            if (lineCap == CAP_ROUND) dst = roundCapEnd(dst, p1, dx, dy, w, ncap, u0, u1);
            else if (lineCap == CAP_SQUARE) dst = capEnd(dst, p1, dx, dy, w, w - aa, aa, u0, u1);
            else dst = capEnd(dst, p1, dx, dy, w, -aa * 0.5f, aa, u0, u1);
        }

        path->stroke = verts;
        path->nstroke = int(dst - verts);
        verts = dst;
    }
    return 1;
}

// Here w is the fringe width, or 0 for no anti-aliasing. Each sub-path gets its interior outline
// and, with a fringe, a band along its edge stored as its stroke.
int expandFill(VectorContext* ctx, float w, int lineJoin, float miterLimit) {
    PathCache* cache = ctx->cache;
    int fringe = w > 0.0f;

    calculateJoins(ctx, w, lineJoin, miterLimit);

    int cverts = 0;
    for (int i = 0; i < cache->npaths; i++) {
        FlatPath* path = &cache->paths[i];
        // Fewer than three points enclose nothing.
        if (path->count < 3) continue;
        cverts += path->count + path->nbevel + 1;
        if (fringe) cverts += (path->count + path->nbevel * 5 + 1) * 2;
    }

    FlatVertex* verts = allocTempVerts(ctx, cverts);
    if (!verts) return 0;

    // Only a single sub-path counts as convex, since further ones may be holes or overlap it.
    int convex = cache->npaths == 1 && cache->paths[0].convex;

    for (int i = 0; i < cache->npaths; i++) {
        FlatPath* path = &cache->paths[i];
        emptyPath(path, verts);
        if (path->count < 3) continue;
        FlatPoint* pts = &cache->points[path->first];
        float woff = 0.5f * w;

        FlatVertex* dst = verts;
        if (fringe) {
            FlatPoint* p0 = &pts[path->count - 1];
            FlatPoint* p1 = &pts[0];
            for (int j = 0; j < path->count; j++) {
                // The interior is pulled in by half a fringe. In a left turn the pulled-in side is
                // the inside of the corner, so one point is enough; in other bevelled corners it
                // is the outside and needs one point per edge, which the nbevel term in the count
                // covers.
                if (p1->flags & PT_BEVEL) {
                    if (p1->flags & PT_LEFT) {
                        dst = vset(dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                    } else {
                        dst = vset(dst, p1->x + p0->dy * woff, p1->y - p0->dx * woff, 0.5f, 1);
                        dst = vset(dst, p1->x + p1->dy * woff, p1->y - p1->dx * woff, 0.5f, 1);
                    }
                } else {
                    dst = vset(dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                }
                p0 = p1++;
            }
        } else {
            for (int j = 0; j < path->count; j++) dst = vset(dst, pts[j].x, pts[j].y, 0.5f, 1);
        }
        path->fill = verts;
        path->nfill = int(dst - verts);
        verts = dst;

        if (fringe) {
            // The band is centred on the pulled-in outline: with w = 1 it reaches 1.5 inwards and
            // 0.5 outwards, so u = 0.5 falls 0.5 inside the path, where the interior ends.
            float lw = w + woff, rw = w - woff;
            float lu = 0.0f, ru = 1.0f;
            // A convex shape needs only the outer half of the band, starting at the interior's
            // edge with u = 0.5.
            if (convex) {
                lw = woff;
                lu = 0.5f;
            }
            dst = verts;
            FlatPoint* p0 = &pts[path->count - 1];
            FlatPoint* p1 = &pts[0];
            for (int j = 0; j < path->count; j++) {
                if (p1->flags & (PT_BEVEL | PT_INNERBEVEL)) {
                    dst = bevelJoin(dst, p0, p1, lw, rw, lu, ru);
                } else {
                    dst = vset(dst, p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
                    dst = vset(dst, p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
                }
                p0 = p1++;
            }
            dst = vset(dst, verts[0].x, verts[0].y, lu, 1);
            dst = vset(dst, verts[1].x, verts[1].y, ru, 1);
            path->stroke = verts;
            path->nstroke = int(dst - verts);
            verts = dst;
        }
    }
    return 1;
}

}  // namespace

// Each call hands out the array from its start, so vertices of the previous fill or stroke are
// overwritten. A request for 300 asks for room for 512.
FlatVertex* allocTempVerts(VectorContext* ctx, int n) {
    PathCache* c = ctx->cache;
    if (!krdGrow(c->verts, c->cverts, n, (int64_t(n) + 0xff) & ~int64_t(0xff))) return nullptr;
    return c->verts;
}

// Only the counts are reset; the arrays keep their capacity for the next path.
void beginPath(VectorContext* ctx) {
    ctx->ncommands = 0;
    ctx->cache->npoints = 0;
    ctx->cache->npaths = 0;
}

void moveTo(VectorContext* ctx, float x, float y) {
    float vals[] = {float(CMD_MOVETO), x, y};
    appendCommands(ctx, vals, 3);
}

void lineTo(VectorContext* ctx, float x, float y) {
    float vals[] = {float(CMD_LINETO), x, y};
    appendCommands(ctx, vals, 3);
}

// The five commands go in as one run, so a failed allocation leaves out the whole rectangle rather
// than a part.
void rect(VectorContext* ctx, float x, float y, float w, float h) {
    float vals[] = {
        float(CMD_MOVETO), x,     y,
        float(CMD_LINETO), x,     y + h,
        float(CMD_LINETO), x + w, y + h,
        float(CMD_LINETO), x + w, y,
        float(CMD_CLOSE),
    };
    appendCommands(ctx, vals, int(sizeof(vals) / sizeof(vals[0])));
}

// Four quarter curves, starting and ending at the leftmost point. The last one returns to the
// start, where flattenPaths merges the duplicate.
void ellipse(VectorContext* ctx, float cx, float cy, float rx, float ry) {
    const float kx = rx * kKappa, ky = ry * kKappa;
    float vals[] = {
        float(CMD_MOVETO),   cx - rx, cy,
        float(CMD_BEZIERTO), cx - rx, cy + ky, cx - kx, cy + ry, cx,      cy + ry,
        float(CMD_BEZIERTO), cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy,
        float(CMD_BEZIERTO), cx + rx, cy - ky, cx + kx, cy - ry, cx,      cy - ry,
        float(CMD_BEZIERTO), cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy,
        float(CMD_CLOSE),
    };
    appendCommands(ctx, vals, int(sizeof(vals) / sizeof(vals[0])));
}

void fill(VectorContext* ctx) {
    VectorState* st = currentState(ctx);
    // A copy, so the state's alpha is not multiplied into its paint again with each fill.
    VectorPaint paint = st->fill;

    flattenPaths(ctx);
    int aa = ctx->params.edgeAntiAlias && st->shapeAntiAlias;
    if (!expandFill(ctx, aa ? ctx->fringeWidth : 0.0f, JOIN_MITER, kFillMiterLimit)) return;

    multiplyPaintAlpha(&paint, st->alpha);
    if (ctx->params.fill) {
        ctx->params.fill(ctx->params.user, &paint, st->compositeOperation, &st->scissor, ctx->fringeWidth,
                         ctx->cache->bounds, ctx->cache->paths, ctx->cache->npaths);
    }
}

void stroke(VectorContext* ctx) {
    VectorState* st = currentState(ctx);
    float scale = transformAverageScale(st->xform);
    // The width follows the transform's average scale, as the points are already transformed, and
    // is limited to 200.
    float width = clampf(st->strokeWidth * scale, 0.0f, 200.0f);
    VectorPaint paint = st->stroke;

    if (width < ctx->fringeWidth) {
        // Thinner than a pixel: draw one fringe wide, fainter by the area lost.
        float alpha = clampf(width / ctx->fringeWidth, 0.0f, 1.0f);
        // The factor is squared: a width of 0.5 with a fringe of 1 keeps 0.25 of the alpha.
        multiplyPaintAlpha(&paint, alpha * alpha);
        width = ctx->fringeWidth;
    }
    multiplyPaintAlpha(&paint, st->alpha);

    flattenPaths(ctx);
    int aa = ctx->params.edgeAntiAlias && st->shapeAntiAlias;
    if (!expandStroke(ctx, width * 0.5f, aa ? ctx->fringeWidth : 0.0f, st->lineCap, st->lineJoin, st->miterLimit)) {
        return;
    }

    if (ctx->params.stroke) {
        ctx->params.stroke(ctx->params.user, &paint, st->compositeOperation, &st->scissor, ctx->fringeWidth, width,
                           ctx->cache->paths, ctx->cache->npaths);
    }
}

}  // namespace krd
