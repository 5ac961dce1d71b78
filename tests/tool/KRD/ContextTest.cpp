// Context creation, frames, the state stack and transforms.

#include <gtest/gtest.h>

#include <cstring>

#include "KrdTestUtil.h"

using namespace krd;
using namespace krdtest;

namespace {

// Exercises a vector context from creation to deletion, together with the six-float transform
// helpers. Tests that only need a working context build a Ctx, whose constructor also begins an
// 800 by 600 frame, so the first state they read has already been through beginFrame. Tests about
// teardown or failed creation drive a bare RecordingBackend, because its counters must be read
// after the context is gone or was never made. Two helpers carry the comparisons: one checks as
// many floats as the expected list holds, the other checks a whole default state and is shared by
// the creation and new-frame tests.
void expectXform(const float* got, std::initializer_list<float> want, float tol = 1e-5f) {
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, tol) << "element " << i;
        i++;
    }
}

// Compares exactly, since a default is stored rather than computed. The depth check comes first
// and is fatal: with more than one state on the stack, currentState would be looking at a saved
// copy. A fatal failure here leaves only this helper, not the test that called it.
void expectDefaults(VectorContext* ctx) {
    ASSERT_EQ(ctx->nstates, 1);
    const VectorState* st = currentState(ctx);
    EXPECT_EQ(st->fill.innerColor.r, 1.0f);
    EXPECT_EQ(st->fill.innerColor.a, 1.0f);
    EXPECT_EQ(st->stroke.innerColor.r, 0.0f);
    EXPECT_EQ(st->stroke.outerColor.a, 1.0f);
    EXPECT_EQ(st->fill.feather, 1.0f);
    EXPECT_EQ(st->fill.image, 0);
    EXPECT_EQ(st->compositeOperation.srcRGB, BLEND_ONE);
    EXPECT_EQ(st->compositeOperation.dstRGB, BLEND_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(st->compositeOperation.srcAlpha, BLEND_ONE);
    EXPECT_EQ(st->compositeOperation.dstAlpha, BLEND_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(st->shapeAntiAlias, 1);
    EXPECT_EQ(st->strokeWidth, 1.0f);
    EXPECT_EQ(st->miterLimit, 10.0f);
    EXPECT_EQ(st->lineJoin, JOIN_MITER);
    EXPECT_EQ(st->lineCap, CAP_BUTT);
    EXPECT_EQ(st->alpha, 1.0f);
    expectXform(st->xform, {1, 0, 0, 1, 0, 0}, 0);
    expectXform(st->scissor.xform, {0, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(st->scissor.extent[0], -1.0f);
    EXPECT_EQ(st->scissor.extent[1], -1.0f);
    EXPECT_EQ(st->fontSize, 16.0f);
    EXPECT_EQ(st->letterSpacing, 0.0f);
    EXPECT_EQ(st->lineHeight, 1.0f);
    EXPECT_EQ(st->fontBlur, 0.0f);
    EXPECT_EQ(st->textAlign, 65);
    EXPECT_EQ(st->fontId, 0);
}

}  // namespace

// The single texture is the font atlas: slot 0 of fontImages must hold the id under which the back
// end recorded it.
TEST(VectorContext, CreateMakesOneFontTextureAndDefaults) {
    Ctx c;
    ASSERT_NE(c.ctx, nullptr);
    EXPECT_EQ(c.backend.created, 1);
    ASSERT_EQ(c.backend.textures.size(), 1u);
    const RecordedTexture& t = c.backend.textures.begin()->second;
    EXPECT_EQ(t.type, TEXTURE_ALPHA);
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.height, 512);
    EXPECT_EQ(c.ctx->fontImageIdx, 0);
    EXPECT_EQ(c.ctx->fontImages[0], c.backend.textures.begin()->first);
    expectDefaults(c.ctx);
}

// Uses no Ctx, because the texture map and the destroyed counter have to be read after the context
// is deleted while the back end is still alive.
TEST(VectorContext, DeleteReleasesTexturesAndBackEnd) {
    RecordingBackend b;
    VectorContext* ctx = createVectorContext(b.params());
    ASSERT_NE(ctx, nullptr);
    deleteVectorContext(ctx);
    EXPECT_TRUE(b.textures.empty());
    EXPECT_EQ(b.destroyed, 1);
}

// Each tolerance is a base value divided by the ratio: 0.25, 0.01 and 1. At 1.25 that gives 0.2,
// 0.008 and 0.8. One context runs through all rows, so a value scaled from the previous frame
// instead of from the base would show up from the third row on.
TEST(VectorContext, BeginFrameTolerancesFollowDevicePixelRatio) {
    struct Row {
        float dpr, tess, dist, fringe;
    };
    const Row rows[] = {{1.0f, 0.25f, 0.01f, 1.0f}, {2.0f, 0.125f, 0.005f, 0.5f}, {1.25f, 0.2f, 0.008f, 0.8f},
                        {3.0f, 0.25f / 3, 0.01f / 3, 1.0f / 3}};
    Ctx c;
    for (const Row& r : rows) {
        beginFrame(c.ctx, 0, 0, 100, 100, r.dpr);
        EXPECT_FLOAT_EQ(c.ctx->tessTol, r.tess) << r.dpr;
        EXPECT_FLOAT_EQ(c.ctx->distTol, r.dist) << r.dpr;
        EXPECT_FLOAT_EQ(c.ctx->fringeWidth, r.fringe) << r.dpr;
        EXPECT_FLOAT_EQ(c.ctx->devicePxRatio, r.dpr);
    }
}

TEST(VectorContext, ViewportKeepsTheExactLogicalSize) {
    // 1001 x 333 device pixels at ratio 1.5: the logical size is not rounded.
    Ctx c;
    // 1001 / 1.5 is about 667.33, so rounding to whole units anywhere on the way to the back end
    // would break the exact comparisons below.
    beginFrame(c.ctx, 3, 4, 1001.0f / 1.5f, 333.0f / 1.5f, 1.5f);
    EXPECT_EQ(c.backend.viewport[0], 3.0f);
    EXPECT_EQ(c.backend.viewport[1], 4.0f);
    EXPECT_EQ(c.backend.viewport[2], 1001.0f / 1.5f);
    EXPECT_EQ(c.backend.viewport[3], 333.0f / 1.5f);
    EXPECT_EQ(c.backend.viewport[4], 1.5f);
}

TEST(VectorContext, BeginFrameAlwaysLeavesOneDefaultState) {
    Ctx c;
    // Five saves on top of the initial state leave a depth of six, and the setters then change
    // only the top one. beginFrame has to drop the whole stack as well as reset what remains.
    for (int i = 0; i < 5; i++) save(c.ctx);
    strokeWidth(c.ctx, 7);
    fillColor(c.ctx, RHIPainterColor{0.1f, 0.2f, 0.3f, 0.4f});
    fontSize(c.ctx, 30);
    fontFaceId(c.ctx, -1);
    currentState(c.ctx)->xform[4] = 9;
    beginFrame(c.ctx, 0, 0, 10, 10, 2);
    expectDefaults(c.ctx);
}

TEST(VectorContext, SaveAndRestoreAreBounded) {
    Ctx c;
    // The stack starts at depth 1, so 31 saves fill it to 32 and the last two are ignored. Of the
    // 40 restores, 31 pop a state and the other nine do nothing, which keeps the base state in
    // place.
    for (int i = 0; i < 33; i++) save(c.ctx);
    EXPECT_EQ(c.ctx->nstates, 32);
    for (int i = 0; i < 40; i++) restore(c.ctx);
    EXPECT_EQ(c.ctx->nstates, 1);

    strokeWidth(c.ctx, 3);
    // save duplicates the top state, so the width is still 3 afterwards. Setting 5 touches the
    // duplicate, and restore brings back the 3 underneath.
    save(c.ctx);
    EXPECT_EQ(currentState(c.ctx)->strokeWidth, 3.0f);
    strokeWidth(c.ctx, 5);
    restore(c.ctx);
    EXPECT_EQ(currentState(c.ctx)->strokeWidth, 3.0f);
}

// A plain colour fills both the inner and the outer colour of the paint, so one component is read
// from each side. The feather of 1 comes with the colour too.
TEST(VectorContext, SettersStoreIntoTheCurrentState) {
    Ctx c;
    strokeColor(c.ctx, RHIPainterColor{0.5f, 0.25f, 0.125f, 0.75f});
    fontSize(c.ctx, 20);
    fontBlur(c.ctx, 2);
    textLetterSpacing(c.ctx, 1.5f);
    textLineHeight(c.ctx, 1.1f);
    fontFaceId(c.ctx, 3);
    const VectorState* st = currentState(c.ctx);
    EXPECT_EQ(st->stroke.innerColor.g, 0.25f);
    EXPECT_EQ(st->stroke.outerColor.b, 0.125f);
    EXPECT_EQ(st->stroke.outerColor.a, 0.75f);
    EXPECT_EQ(st->stroke.feather, 1.0f);
    EXPECT_EQ(st->fontSize, 20.0f);
    EXPECT_EQ(st->fontBlur, 2.0f);
    EXPECT_EQ(st->letterSpacing, 1.5f);
    EXPECT_EQ(st->lineHeight, 1.1f);
    EXPECT_EQ(st->fontId, 3);
}

// transformMultiply(t, s) leaves in t the transform that applies t first and s second. Order
// matters for the offset: translating by (10, 20) and then scaling by (2, 3) gives (20, 60), while
// the reverse keeps (10, 20). In the rotation row, (5, 6) becomes (-6, 5).
TEST(KrdTransform, Compositions) {
    struct Row {
        const char* name;
        float t[6];
        float s[6];
        float want[6];
    };
    const Row rows[] = {
        {"identity * identity", {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}},
        {"translate then scale", {1, 0, 0, 1, 10, 20}, {2, 0, 0, 3, 0, 0}, {2, 0, 0, 3, 20, 60}},
        {"scale then translate", {2, 0, 0, 3, 0, 0}, {1, 0, 0, 1, 10, 20}, {2, 0, 0, 3, 10, 20}},
        {"rotate 90 then translate", {0, 1, -1, 0, 0, 0}, {1, 0, 0, 1, 5, 6}, {0, 1, -1, 0, 5, 6}},
        {"translate then rotate 90", {1, 0, 0, 1, 5, 6}, {0, 1, -1, 0, 0, 0}, {0, 1, -1, 0, -6, 5}},
        {"shear then scale", {1, 0, 0.5f, 1, 0, 0}, {2, 0, 0, 2, 1, 1}, {2, 0, 1, 2, 1, 1}},
    };
    for (const Row& r : rows) {
        float t[6];
        // The product overwrites its first operand, so the row is copied and r.t stays available
        // for the point check below.
        std::memcpy(t, r.t, sizeof(t));
        transformMultiply(t, r.s);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(t[i], r.want[i], 1e-6f) << r.name << " element " << i;
        // Applying the product equals applying t then s.
        float x1, y1, x2, y2, x3, y3;
        transformPoint(&x1, &y1, r.t, 3.5f, -2.0f);
        transformPoint(&x2, &y2, r.s, x1, y1);
        transformPoint(&x3, &y3, t, 3.5f, -2.0f);
        EXPECT_NEAR(x2, x3, 1e-5f) << r.name;
        EXPECT_NEAR(y2, y3, 1e-5f) << r.name;
    }
}

TEST(KrdTransform, ConstructorsAndInverse) {
    float t[6];
    transformTranslate(t, 3, 4);
    expectXform(t, {1, 0, 0, 1, 3, 4}, 0);
    // t still holds the translation here. The expected zeros in the last two elements show that
    // transformScale replaces the whole transform instead of multiplying into it.
    transformScale(t, 2, 5);
    expectXform(t, {2, 0, 0, 5, 0, 0}, 0);

    // The determinants are 10, 1 and 3.21, well away from zero. A transform times its inverse must
    // give the identity within rounding.
    const float cases[][6] = {{2, 0, 0, 5, 3, 4}, {0, 1, -1, 0, 7, -2}, {1.5f, 0.3f, -0.7f, 2.0f, 10, 20}};
    for (const auto& m : cases) {
        float inv[6];
        ASSERT_EQ(transformInverse(inv, m), 1);
        float prod[6];
        std::memcpy(prod, m, sizeof(prod));
        transformMultiply(prod, inv);
        expectXform(prod, {1, 0, 0, 1, 0, 0}, 1e-5f);
    }

    const float singular[6] = {0, 0, 0, 0, 5, 5};
    // Filled with nines so that the identity seen afterwards must have been written by the failing
    // call. A caller that ignores the 0 result therefore still gets a usable transform.
    float inv[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(transformInverse(inv, singular), 0);
    expectXform(inv, {1, 0, 0, 1, 0, 0}, 0);
    const float tiny[6] = {1e-4f, 0, 0, 1e-3f, 0, 0};  // determinant 1e-7
    // The determinant is not zero, yet the call reports failure: values this small count as
    // singular.
    EXPECT_EQ(transformInverse(inv, tiny), 0);
}

// The average scale is the mean length of the two axes, so (2, 3) gives 2.5 and a quarter turn
// with factor 2 still gives 2. The font scale rounds that to hundredths, 1.236 to 1.24, and stops
// at 4, as the row with 10 shows.
TEST(KrdTransform, AverageAndFontScale) {
    struct Row {
        float t[6];
        float avg, font;
    };
    const Row rows[] = {
        {{1, 0, 0, 1, 0, 0}, 1.0f, 1.0f},
        {{2, 0, 0, 3, 0, 0}, 2.5f, 2.5f},
        {{1.234f, 0, 0, 1.234f, 0, 0}, 1.234f, 1.23f},
        {{1.236f, 0, 0, 1.236f, 0, 0}, 1.236f, 1.24f},
        {{10, 0, 0, 10, 0, 0}, 10.0f, 4.0f},
        {{0, 2, -2, 0, 0, 0}, 2.0f, 2.0f},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(transformAverageScale(r.t), r.avg, 1e-5f);
        EXPECT_NEAR(transformFontScale(r.t), r.font, 1e-5f);
    }
}

// Creation can fail in the back end's own setup or at the font texture. Both ways return null and
// destroy the back end exactly once, so the caller has nothing left to delete.
TEST(VectorContext, CreateFailsWhenTheBackEndFails) {
    {
        RecordingBackend b;
        b.failCreate = true;
        EXPECT_EQ(createVectorContext(b.params()), nullptr);
        EXPECT_EQ(b.destroyed, 1);
        EXPECT_TRUE(b.textures.empty());
    }
    {
        RecordingBackend b;
        b.failTextureAfter = 0;
        EXPECT_EQ(createVectorContext(b.params()), nullptr);
        EXPECT_EQ(b.destroyed, 1);
        EXPECT_TRUE(b.textures.empty());
    }
}

TEST(VectorContext, EveryAllocationFailureUnwinds) {
    // Raise the budget until creation succeeds; LSan checks that every
    // failed attempt released what it took.
    long budget = 0;
    for (;; ++budget) {
        RecordingBackend b;
        setAllocBudget(budget);
        VectorContext* ctx = createVectorContext(b.params());
        // Lifts the limit straight after creation, so the checks and the deletion run without it.
        setAllocBudget(-1);
        // A successful context still owns its back end at this point, hence 0. A failed attempt
        // must already have destroyed it.
        EXPECT_EQ(b.destroyed, ctx ? 0 : 1) << budget;
        if (ctx) {
            // A face added under a budget fails cleanly too.
            deleteVectorContext(ctx);
            break;
        }
        EXPECT_TRUE(b.textures.empty()) << budget;
        // Ends the loop if creation never succeeds, whatever the budget.
        ASSERT_LT(budget, 100);
    }
    // Success at budget 5 or later means at least five attempts, 0 to 4, went through a failure
    // path.
    EXPECT_GE(budget, 5);

    for (long fb = 0;; ++fb) {
        // A new context for each budget, built before the limit is set, so the limit covers
        // nothing but adding the font. A negative id means failure, and the font count must then
        // still be 0.
        Ctx c;
        ASSERT_NE(c.ctx, nullptr);
        setAllocBudget(fb);
        int id = c.addFont();
        setAllocBudget(-1);
        if (id >= 0) break;
        EXPECT_EQ(c.ctx->fs->nfonts, 0);
        ASSERT_LT(fb, 100);
    }
}
