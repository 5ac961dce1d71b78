// Paths, flattening and tessellation, checked through the recording back end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "KrdTestUtil.h"

using namespace krd;
using namespace krdtest;

namespace {

// Draws paths through the public commands and inspects the vertices that fill and stroke hand to
// the recording back end. A path is built after beginPath, flattened to points when drawn, and
// then expanded into fill polygons, stroke strips and the antialiasing fringe. Tests that want the
// bare polygon turn edge antialiasing off with Ctx(0); the others must allow for half a fringe on
// each side, where the fringe is one device pixel wide. Stroke width, caps and transforms live in
// the current state, so they are set before drawing. The last test feeds in random shapes and
// checks ranges instead of exact values.
constexpr float kPi = 3.14159265f;

// Starts inverted, with the minimum above the maximum, so the first vertex sets all four sides. An
// empty list leaves it inverted.
struct Box {
    float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
    void add(const FlatVertex& v) {
        minx = std::min(minx, v.x);
        miny = std::min(miny, v.y);
        maxx = std::max(maxx, v.x);
        maxy = std::max(maxy, v.y);
    }
};

Box boxOf(const std::vector<FlatVertex>& vs) {
    Box b;
    for (const FlatVertex& v : vs) b.add(v);
    return b;
}

}  // namespace

TEST(Path, RectIsOneConvexFourPointPath) {
    for (float dpr : {1.0f, 2.0f}) {
        Ctx c(1, dpr);
        beginPath(c.ctx);
        rect(c.ctx, 0, 0, 10, 10);
        fill(c.ctx);
        ASSERT_EQ(c.backend.calls.size(), 1u);
        const RecordedCall& call = c.last();
        EXPECT_EQ(call.kind, RecordedCall::Fill);
        ASSERT_EQ(call.paths.size(), 1u);
        const RecordedPath& p = call.paths[0];
        EXPECT_EQ(p.count, 4);
        EXPECT_EQ(p.convex, 1);
        EXPECT_EQ(p.closed, 1);
        // The fringe is one device pixel: 1 unit at ratio 1, half a unit at ratio 2. The bounds
        // checked next are those of the path itself, without the fringe.
        EXPECT_EQ(call.fringe, 1.0f / dpr);
        EXPECT_EQ(call.bounds[0], 0.0f);
        EXPECT_EQ(call.bounds[1], 0.0f);
        EXPECT_EQ(call.bounds[2], 10.0f);
        EXPECT_EQ(call.bounds[3], 10.0f);

        // Fill corners sit half a fringe inside; the fringe reaches half a fringe outside.
        float h = 0.5f / dpr;
        ASSERT_EQ(p.fill.size(), 4u);
        Box fb = boxOf(p.fill);
        EXPECT_FLOAT_EQ(fb.minx, h);
        EXPECT_FLOAT_EQ(fb.maxx, 10 - h);
        EXPECT_FLOAT_EQ(fb.miny, h);
        EXPECT_FLOAT_EQ(fb.maxy, 10 - h);
        for (const FlatVertex& v : p.fill) {
            EXPECT_EQ(v.u, 0.5f);
            EXPECT_EQ(v.v, 1.0f);
        }
        ASSERT_EQ(p.stroke.size(), 10u);  // 4 corners x 2 + the closing pair
        Box sb = boxOf(p.stroke);
        EXPECT_FLOAT_EQ(sb.minx, -h);
        EXPECT_FLOAT_EQ(sb.maxx, 10 + h);
        // A fill's stroke vertices are its fringe strip. They use two values of u: 0.5, which the
        // interior has too, and 1.
        for (const FlatVertex& v : p.stroke) EXPECT_TRUE(v.u == 0.5f || v.u == 1.0f);
    }
}

TEST(Path, WithoutAntiAliasTheFillIsThePolygon) {
    Ctx c(0);
    beginPath(c.ctx);
    // With no fringe there is no inset either: x runs from 1 to 1 + 3 and y from 2 to 2 + 4,
    // exactly.
    rect(c.ctx, 1, 2, 3, 4);
    fill(c.ctx);
    const RecordedPath& p = c.last().paths[0];
    ASSERT_EQ(p.fill.size(), 4u);
    EXPECT_TRUE(p.stroke.empty());
    Box b = boxOf(p.fill);
    EXPECT_EQ(b.minx, 1.0f);
    EXPECT_EQ(b.miny, 2.0f);
    EXPECT_EQ(b.maxx, 4.0f);
    EXPECT_EQ(b.maxy, 6.0f);

    // Starts a new path; without this, paths[0] would still be the rectangle.
    beginPath(c.ctx);
    moveTo(c.ctx, 0, 0);
    lineTo(c.ctx, 10, 0);
    stroke(c.ctx);
    for (const FlatVertex& v : c.last().paths[0].stroke) EXPECT_EQ(v.u, 0.5f);
}

// The strip is drawn as connected triangles, so the closing side exists only if the first left and
// right pair comes again at the end, as vertices 8 and 9.
TEST(Stroke, ClosedPathRepeatsItsFirstPair) {
    Ctx c;
    beginPath(c.ctx);
    rect(c.ctx, 0, 0, 10, 10);
    stroke(c.ctx);
    const RecordedPath& p = c.last().paths[0];
    ASSERT_EQ(p.stroke.size(), 10u);  // 4 mitered corners x 2 + the first pair again, no caps
    EXPECT_EQ(p.stroke[8].x, p.stroke[0].x);
    EXPECT_EQ(p.stroke[8].y, p.stroke[0].y);
    EXPECT_EQ(p.stroke[9].x, p.stroke[1].x);
    EXPECT_EQ(p.stroke[9].y, p.stroke[1].y);
}

// Five points go in and four remain. The last one coincides with the first, so it is dropped and
// the path is marked closed without an explicit close command.
TEST(Path, PolygonRepeatingItsFirstPointCloses) {
    Ctx c;
    beginPath(c.ctx);
    moveTo(c.ctx, 0, 0);
    lineTo(c.ctx, 10, 0);
    lineTo(c.ctx, 10, 10);
    lineTo(c.ctx, 0, 10);
    lineTo(c.ctx, 0, 0);
    stroke(c.ctx);
    const RecordedPath& p = c.last().paths[0];
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.closed, 1);
}

TEST(Path, ClosePointsMergeWithinTheDistanceTolerance) {
    struct Row {
        float dpr, d;
        int count;
    };
    // The tolerance is 0.01 divided by the ratio, so at ratio 2 it is 0.005. Each pair of rows
    // lies just on either side of it: a gap of 0.009 merges the second and third points and leaves
    // three, while 0.011 keeps all four.
    const Row rows[] = {{1, 0.009f, 3}, {1, 0.011f, 4}, {2, 0.0049f, 3}, {2, 0.0051f, 4}};
    for (const Row& r : rows) {
        Ctx c(1, r.dpr);
        beginPath(c.ctx);
        moveTo(c.ctx, 0, 0);
        lineTo(c.ctx, 10, 0);
        lineTo(c.ctx, 10 + r.d, 0);
        lineTo(c.ctx, 10, 10);
        stroke(c.ctx);
        EXPECT_EQ(c.last().paths[0].count, r.count) << "dpr " << r.dpr << " d " << r.d;
    }
}

TEST(Path, EllipseFlatteningStaysWithinTolerance) {
    for (float dpr : {1.0f, 2.0f}) {
        for (float r : {2.0f, 10.0f, 50.0f, 200.0f}) {
            // Antialiasing is off so that the fill vertices are the flattened curve points, not
            // points moved inwards by half a fringe.
            Ctx c(0, dpr);
            beginPath(c.ctx);
            ellipse(c.ctx, 300, 300, r, r);
            fill(c.ctx);
            const RecordedPath& p = c.last().paths[0];
            ASSERT_GE(p.fill.size(), 4u);
            float tol = 0.25f / dpr;
            float worst = 0;
            for (size_t i = 0; i < p.fill.size(); i++) {
                const FlatVertex& a = p.fill[i];
                // The index wraps round so that the closing chord is measured too.
                const FlatVertex& b = p.fill[(i + 1) % p.fill.size()];
                // Points on the curve, and chord midpoints, against the circle.
                float da = std::hypot(a.x - 300, a.y - 300) - r;
                float mx = (a.x + b.x) * 0.5f, my = (a.y + b.y) * 0.5f;
                // The middle of a chord is where it strays furthest from the arc, so this is the
                // value that shows too few segments.
                float dm = std::hypot(mx - 300, my - 300) - r;
                worst = std::max({worst, std::fabs(da), std::fabs(dm)});
            }
            EXPECT_LE(worst, tol) << "dpr " << dpr << " r " << r;
            EXPECT_EQ(p.convex, 1);
        }
    }
}

// A stroke narrower than the fringe is drawn as wide as the fringe, and its alpha is multiplied by
// the square of width / fringe. Width 0.25 at ratio 1 gives 0.0625. At ratio 2 the fringe is 0.5,
// so the same width gives 0.25 and a width of 0.5 keeps full alpha. Width 0 is still drawn, with
// alpha 0.
TEST(Stroke, ThinStrokesDrawOneFringeWideAndFainter) {
    struct Row {
        float dpr, width, drawn, alpha;
    };
    const Row rows[] = {
        {1, 0.5f, 1.0f, 0.25f}, {1, 0.25f, 1.0f, 0.0625f}, {1, 1.0f, 1.0f, 1.0f}, {1, 0.0f, 1.0f, 0.0f},
        {2, 0.5f, 0.5f, 1.0f},  {2, 0.25f, 0.5f, 0.25f},   {1, 2.0f, 2.0f, 1.0f},
    };
    for (const Row& r : rows) {
        Ctx c(1, r.dpr);
        strokeColor(c.ctx, RHIPainterColor{1, 0, 0, 1});
        strokeWidth(c.ctx, r.width);
        beginPath(c.ctx);
        moveTo(c.ctx, 0, 0);
        lineTo(c.ctx, 50, 0);
        stroke(c.ctx);
        const RecordedCall& call = c.last();
        EXPECT_FLOAT_EQ(call.strokeWidth, r.drawn) << r.dpr << " " << r.width;
        EXPECT_FLOAT_EQ(call.paint.innerColor.a, r.alpha) << r.dpr << " " << r.width;
        EXPECT_FLOAT_EQ(call.paint.outerColor.a, r.alpha);
        // The strip is the drawn width plus the fringe across.
        Box b = boxOf(call.paths[0].stroke);
        // The line is horizontal, so the height of the box is the width of the strip, with half a
        // fringe added on each side.
        EXPECT_FLOAT_EQ(b.maxy - b.miny, r.drawn + 1.0f / r.dpr);
    }
}

TEST(Stroke, WidthIsScaledAndClampedTo200) {
    struct Row {
        float scale, width, drawn;
    };
    // The limit applies after scaling: 150 at scale 2 would be 300 and is cut to 200, while 300 at
    // scale 0.5 is 150 and passes untouched.
    const Row rows[] = {{1, 300, 200}, {1, 200, 200}, {1, 150, 150}, {2, 150, 200}, {2, 50, 100}, {0.5f, 300, 150}};
    for (const Row& r : rows) {
        Ctx c;
        // Sets the whole transform rather than multiplying into it, which is enough here because
        // the new state holds the identity.
        transformScale(currentState(c.ctx)->xform, r.scale, r.scale);
        strokeWidth(c.ctx, r.width);
        beginPath(c.ctx);
        moveTo(c.ctx, 0, 0);
        lineTo(c.ctx, 500, 0);
        stroke(c.ctx);
        EXPECT_FLOAT_EQ(c.last().strokeWidth, r.drawn) << r.scale << " " << r.width;
        Box b = boxOf(c.last().paths[0].stroke);
        EXPECT_NEAR(b.maxy - b.miny, r.drawn + 1.0f, 1e-3f);
    }
}

TEST(Stroke, StateAlphaMultipliesThePaint) {
    Ctx c;
    // Alpha takes effect when drawing: the fill gets 0.5 * 0.6 = 0.3 and the stroke 0.5 * 0.8 =
    // 0.4. The colour channels are left alone, as the blue of 1 shows.
    currentState(c.ctx)->alpha = 0.5f;
    strokeColor(c.ctx, RHIPainterColor{0, 0, 1, 0.8f});
    fillColor(c.ctx, RHIPainterColor{0, 1, 0, 0.6f});
    beginPath(c.ctx);
    rect(c.ctx, 0, 0, 5, 5);
    fill(c.ctx);
    EXPECT_FLOAT_EQ(c.last().paint.innerColor.a, 0.3f);
    stroke(c.ctx);
    EXPECT_FLOAT_EQ(c.last().paint.innerColor.a, 0.4f);
    EXPECT_EQ(c.last().paint.innerColor.b, 1.0f);
}

// The ratio of miter length to width is 1 / sin(angle / 2), compared with the default limit of 10.
// At 11.6 degrees it is about 9.9 and the miter stays; at 11.4 it is about 10.07 and the join
// becomes a bevel.
TEST(Stroke, MiterTurnsToBevelBelowAboutElevenAndAHalfDegrees) {
    struct Row {
        float angleDeg;
        int bevel;
    };
    const Row rows[] = {{90, 0}, {45, 0}, {20, 0}, {12, 0}, {11.6f, 0}, {11.4f, 1}, {11, 1}, {5, 1}};
    for (const Row& r : rows) {
        Ctx c;
        float a = r.angleDeg * kPi / 180.0f;
        beginPath(c.ctx);
        moveTo(c.ctx, 0, 0);
        lineTo(c.ctx, 100, 0);
        // Runs back from (100, 0) at the given angle to the first segment, so a small angle means
        // a sharp turn. At 90 degrees the end point is (100, 100).
        lineTo(c.ctx, 100 - 100 * std::cos(a), 100 * std::sin(a));
        stroke(c.ctx);
        const RecordedPath& p = c.last().paths[0];
        EXPECT_EQ(p.nbevel, r.bevel) << r.angleDeg;
        // Butt caps (4 + 4) and one middle point: a miter adds 2 vertices, a bevel join 8.
        EXPECT_EQ(p.stroke.size(), r.bevel ? 16u : 10u) << r.angleDeg;
    }
}

TEST(Stroke, RightAngleCornerIsMitered) {
    Ctx c;
    strokeWidth(c.ctx, 10);
    beginPath(c.ctx);
    moveTo(c.ctx, 0, 0);
    lineTo(c.ctx, 100, 0);
    lineTo(c.ctx, 100, 100);
    stroke(c.ctx);
    // The outer miter point of the corner lies at (100 + w, -w), w = 5 + 0.5.
    Box b = boxOf(c.last().paths[0].stroke);
    EXPECT_NEAR(b.maxx, 105.5f, 1e-4f);
    EXPECT_NEAR(b.miny, -5.5f, 1e-4f);
}

TEST(Stroke, Caps) {
    struct Row {
        int cap;
        float minx, maxx;
    };
    // Line (10, 10) -> (50, 10), width 4, fringe 1: half width with fringe 2.5.
    const Row rows[] = {{CAP_BUTT, 9.5f, 50.5f}, {CAP_SQUARE, 7.5f, 52.5f}, {CAP_ROUND, 7.5f, 52.5f}};
    for (const Row& r : rows) {
        Ctx c;
        currentState(c.ctx)->lineCap = r.cap;
        strokeWidth(c.ctx, 4);
        beginPath(c.ctx);
        moveTo(c.ctx, 10, 10);
        lineTo(c.ctx, 50, 10);
        stroke(c.ctx);
        Box b = boxOf(c.last().paths[0].stroke);
        // A round cap's steps need not meet the tip exactly.
        float slack = r.cap == CAP_ROUND ? 0.5f : 1e-4f;
        EXPECT_GE(b.minx, r.minx - 1e-4f) << r.cap;
        // The slack is one-sided: a round cap may stop short of the tip but may not go beyond it.
        EXPECT_LE(b.minx, r.minx + slack) << r.cap;
        EXPECT_LE(b.maxx, r.maxx + 1e-4f) << r.cap;
        EXPECT_GE(b.maxx, r.maxx - slack) << r.cap;
        EXPECT_NEAR(b.miny, 7.5f, 1e-4f) << r.cap;
        EXPECT_NEAR(b.maxy, 12.5f, 1e-4f) << r.cap;
        // Round caps lie on the circle of the half width around the end points.
        if (r.cap == CAP_ROUND) {
            for (const FlatVertex& v : c.last().paths[0].stroke) {
                // Vertices between the two ends belong to the straight part or the base of a cap,
                // so they are left out of the circle check.
                if (v.x < 10) {
                    EXPECT_NEAR(std::hypot(v.x - 10, v.y - 10), 2.5f, 1e-4f);
                } else if (v.x > 50) {
                    EXPECT_NEAR(std::hypot(v.x - 50, v.y - 10), 2.5f, 1e-4f);
                }
            }
        }
    }
}

// Points closer than the distance tolerance merge, so the second row is left with a single point.
// Two points can be stroked but enclose no area, and a fill needs three.
TEST(Path, DegenerateSubPathsAreSkipped) {
    struct Row {
        const char* name;
        std::vector<std::pair<float, float>> pts;
        bool strokeDrawn, fillDrawn;
    };
    const Row rows[] = {
        {"move only", {{5, 5}}, false, false},
        {"two equal points", {{5, 5}, {5, 5.001f}}, false, false},
        {"two points", {{5, 5}, {9, 5}}, true, false},
        {"three points", {{5, 5}, {9, 5}, {9, 9}}, true, true},
    };
    for (const Row& r : rows) {
        Ctx c;
        beginPath(c.ctx);
        moveTo(c.ctx, r.pts[0].first, r.pts[0].second);
        for (size_t i = 1; i < r.pts.size(); i++) lineTo(c.ctx, r.pts[i].first, r.pts[i].second);
        // A healthy second sub-path keeps being drawn.
        rect(c.ctx, 20, 20, 5, 5);
        fill(c.ctx);
        const RecordedCall& f = c.last();
        // A degenerate sub-path keeps its place in the list with empty vertex arrays, so the
        // rectangle is always at index 1.
        ASSERT_EQ(f.paths.size(), 2u) << r.name;
        EXPECT_EQ(!f.paths[0].fill.empty(), r.fillDrawn) << r.name;
        // In a fill, the stroke array holds the fringe, so it is present or absent together with
        // the fill.
        EXPECT_EQ(!f.paths[0].stroke.empty(), r.fillDrawn) << r.name;
        EXPECT_EQ(f.paths[1].fill.size(), 4u) << r.name;
        stroke(c.ctx);
        const RecordedCall& s = c.last();
        EXPECT_EQ(!s.paths[0].stroke.empty(), r.strokeDrawn) << r.name;
        EXPECT_FALSE(s.paths[1].stroke.empty()) << r.name;
    }
}

TEST(Path, FillAndStrokeShareOneFlattening) {
    Ctx c;
    beginPath(c.ctx);
    ellipse(c.ctx, 50, 50, 20, 10);
    fill(c.ctx);
    // Read between the two draws. If stroke flattened the path again on top of the stored points,
    // npoints would grow.
    int npoints = c.ctx->cache->npoints;
    int count = c.ctx->cache->paths[0].count;
    // A copy, not a reference, because stroke works on the same cache.
    FlatPoint first = c.ctx->cache->points[0];
    stroke(c.ctx);
    EXPECT_EQ(c.ctx->cache->npoints, npoints);
    EXPECT_EQ(c.ctx->cache->points[0].x, first.x);
    EXPECT_EQ(c.last().paths[0].count, count);
}

TEST(Path, CommandsUseTheCurrentTransform) {
    Ctx c(0);
    // Points into the current state, so the calls below change the transform used for drawing. The
    // scale is applied before the offset: (1, 1) becomes (2 + 5, 3 + 7) = (7, 10), and the far
    // corner (3, 3) becomes (11, 16).
    float* t = currentState(c.ctx)->xform;
    transformScale(t, 2, 3);
    float tr[6];
    transformTranslate(tr, 5, 7);
    transformMultiply(t, tr);
    beginPath(c.ctx);
    rect(c.ctx, 1, 1, 2, 2);
    EXPECT_EQ(c.ctx->commandx, 3.0f);  // last point (x + w, y), untransformed
    EXPECT_EQ(c.ctx->commandy, 1.0f);
    fill(c.ctx);
    Box b = boxOf(c.last().paths[0].fill);
    EXPECT_EQ(b.minx, 7.0f);
    EXPECT_EQ(b.maxx, 11.0f);
    EXPECT_EQ(b.miny, 10.0f);
    EXPECT_EQ(b.maxy, 16.0f);
}

TEST(Path, CommandBufferGrows) {
    Ctx c(0);
    beginPath(c.ctx);
    moveTo(c.ctx, 0, 0);
    // The height alternates between 0 and 10, so no neighbouring points merge and all 2000 must
    // survive.
    for (int i = 1; i < 2000; i++) lineTo(c.ctx, float(i), float(i % 2) * 10);
    stroke(c.ctx);
    EXPECT_EQ(c.last().paths[0].count, 2000);
    // ncommands counts stored floats, not commands: a move or a line takes three, one for its kind
    // and two for the point.
    EXPECT_EQ(c.ctx->ncommands, 3 * 2000);
}

TEST(Path, RandomPolygonsGiveFiniteInRangeGeometry) {
    // A fixed seed makes a failing iteration repeatable, and the checks below print its number.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> coord(-100, 100);
    std::uniform_int_distribution<int> count(1, 14);
    std::uniform_int_distribution<int> kind(0, 5);
    const float dprs[] = {1.0f, 1.25f, 2.0f, 3.0f};
    // One context serves all iterations, so its buffers are reused with leftovers from larger and
    // smaller shapes.
    Ctx c;
    for (int iter = 0; iter < 400; iter++) {
        // Comes before the width and cap, because beginFrame resets the state to its defaults.
        beginFrame(c.ctx, 0, 0, 200, 200, dprs[iter % 4]);
        strokeWidth(c.ctx, float(iter % 7) * 1.5f);
        currentState(c.ctx)->lineCap = iter % 3;
        beginPath(c.ctx);
        int nsub = 1 + iter % 3;
        for (int s = 0; s < nsub; s++) {
            int n = count(rng);
            float px = coord(rng), py = coord(rng);
            moveTo(c.ctx, px, py);
            for (int i = 1; i < n; i++) {
                switch (kind(rng)) {
                case 0: break;                                   // repeat the point
                case 1: px += 0.001f; break;                     // nearly the same
                case 2: px = -px; break;                         // collinear back and forth
                default: px = coord(rng); py = coord(rng); break;  // anywhere (self-intersecting)
                }
                lineTo(c.ctx, px, py);
            }
            // Every odd iteration ends each sub-path with a repeated point.
            if (iter % 2) lineTo(c.ctx, px, py);
        }
        // Drops the calls of earlier iterations, so the loops below examine this fill and this
        // stroke.
        c.backend.calls.clear();
        fill(c.ctx);
        stroke(c.ctx);
        // Read after stroke, so the vertex ranges are those of the stroke. Points must lie within
        // the points in use and strips within the allocated vertex array; a size estimate that is
        // too small would break the upper limit.
        const PathCache* cache = c.ctx->cache;
        for (int i = 0; i < cache->npaths; i++) {
            const FlatPath& p = cache->paths[i];
            ASSERT_GE(p.first, 0);
            ASSERT_LE(p.first + p.count, cache->npoints);
            ASSERT_GE(p.stroke, cache->verts);
            ASSERT_LE(p.stroke + p.nstroke, cache->verts + cache->cverts);
        }
        for (const RecordedCall& call : c.backend.calls) {
            for (const RecordedPath& p : call.paths) {
                for (const FlatVertex& v : p.fill) ASSERT_TRUE(finite(v)) << iter;
                for (const FlatVertex& v : p.stroke) {
                    ASSERT_TRUE(finite(v)) << iter;
                    // Both texture coordinates must stay between 0 and 1 for strokes and fringes
                    // alike, however the polygon folds over itself.
                    ASSERT_GE(v.u, 0.0f);
                    ASSERT_LE(v.u, 1.0f);
                    ASSERT_GE(v.v, 0.0f);
                    ASSERT_LE(v.v, 1.0f);
                }
            }
        }
    }
}
