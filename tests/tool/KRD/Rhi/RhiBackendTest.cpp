// Pixels drawn through the painter and the RHI back end, on every available API.
#include "RhiFixture.h"

#include "KRD/RhiBackend.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kSize = 64;

struct Px {
    int r, g, b, a;
};

// Reads the four bytes in memory order, so the image must store R, G, B, A at 4 bytes per pixel.
// The values stay premultiplied, and the expected colours in these tests are written that way.
Px px(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);  // premultiplied format: raw channel values
    const uchar* p = img.constScanLine(y) + 4 * x;
    (void)c;
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult near(const QImage& img, int x, int y, Px want, int tol = 2)
{
    // The tolerance applies to each channel separately and absorbs rounding differences between
    // the APIs.
    const Px got = px(img, x, y);
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol &&
        std::abs(got.a - want.a) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                                         << got.b << ", " << got.a << "), want (" << want.r << ", " << want.g << ", "
                                         << want.b << ", " << want.a << ")";
}

const Px kClear{0, 0, 0, 0};
const Px kRed{255, 0, 0, 255};
const Px kGreen{0, 255, 0, 255};
const Px kBlue{0, 0, 255, 255};
const Px kWhite{255, 255, 255, 255};

// Runs each test once per graphics API with a new fixture, and fails a test that causes Qt
// warnings even when its pixels are right.
class RhiPixels : public ::testing::TestWithParam<RhiApi> {
protected:
    void SetUp() override
    {
        // Taken before the fixture exists, so that warnings from creating it count too.
        m_warnings = trappedWarnings();
        fx = RhiFixture::create(GetParam(), kSize, kSize);
        if (!fx)
            GTEST_SKIP() << rhiApiName(GetParam()) << " is not available here";
    }
    void TearDown() override
    {
        // The fixture must go before the count is compared, because QRhi reports leaked resources
        // only when it is destroyed. After a skip the pointer is null and the reset does nothing.
        fx.reset();
        EXPECT_EQ(trappedWarnings(), m_warnings) << "Qt warnings were logged";
    }
    QString shot(const char* name) const
    {
        // The API name comes first, so the runs of one test do not overwrite each other's picture.
        return QStringLiteral("%1_%2").arg(QLatin1String(rhiApiName(GetParam())), QLatin1String(name));
    }

    std::unique_ptr<RhiFixture> fx;
    int m_warnings = 0;
};

TEST_P(RhiPixels, OriginIsTopLeft)
{
    const QImage img = fx->frame([](RHIPainter* p) {
        p->setFillColor(RHIPainter::colorFromRgba(255, 0, 0, 255));
        p->beginPath();
        p->rect(0, 0, 4, 4);
        p->fill();
    });
    saveScreenshot(img, shot("origin"));
    EXPECT_TRUE(near(img, 0, 0, kRed));
    EXPECT_TRUE(near(img, 3, 3, kRed));
    // A vertically flipped picture would have its red square here, in the bottom left corner.
    EXPECT_TRUE(near(img, 0, kSize - 1, kClear));
    EXPECT_TRUE(near(img, kSize - 1, 0, kClear));
    EXPECT_TRUE(near(img, 5, 5, kClear));
}

TEST_P(RhiPixels, SolidInteriorAndHalfCoveredEdges)
{
    const QImage img = fx->frame([](RHIPainter* p) {
        p->setFillColor(RHIPainter::colorFromRgba(255, 255, 255, 255));
        p->beginPath();
        p->rect(10.5f, 10.5f, 20, 20);
        p->fill();
    });
    saveScreenshot(img, shot("edges"));
    // Interior full, pixels whose centres lie on the edge half covered.
    const struct {
        // The square spans 10.5 to 30.5, so its edges pass through the middle of pixels 10 and 30
        // and cover half of each, about 128. Pixels 11 to 29 are full, 9 and 31 empty. White
        // premultiplied by coverage has the same value in all four channels.
        int x, y, alpha;
    } table[] = {
        {20, 20, 255}, {11, 11, 255}, {29, 29, 255}, {10, 20, 128}, {30, 20, 128},
        {20, 10, 128}, {20, 30, 128}, {9, 20, 0},    {31, 20, 0},   {20, 31, 0},
    };
    for (const auto& t : table)
        EXPECT_TRUE(near(img, t.x, t.y, {t.alpha, t.alpha, t.alpha, t.alpha}, 3));
}

TEST_P(RhiPixels, ConcaveShapeKeepsItsNotchEmpty)
{
    const QImage img = fx->frame([](RHIPainter* p) {
        // A U standing upside down: the bar is at y 10 to 20, the legs are at x 10 to 20 and 40 to
        // 50, and the notch between them is open downwards. Filling it as if it were convex would
        // colour the notch.
        const QPoint u[] = {{10, 10}, {50, 10}, {50, 50}, {40, 50}, {40, 20}, {20, 20}, {20, 50}, {10, 50}};
        p->setFillColor(RHIPainter::colorFromRgba(0, 0, 255, 255));
        p->beginPath();
        p->polygon(u, 8);
        p->fill();
    });
    saveScreenshot(img, shot("concave"));
    EXPECT_TRUE(near(img, 15, 40, kBlue));
    EXPECT_TRUE(near(img, 45, 40, kBlue));
    EXPECT_TRUE(near(img, 30, 15, kBlue));
    EXPECT_TRUE(near(img, 30, 40, kClear));
    EXPECT_TRUE(near(img, 25, 30, kClear));
    EXPECT_TRUE(near(img, 55, 30, kClear));
}

TEST_P(RhiPixels, StrokeProfile)
{
    const QImage img = fx->frame([](RHIPainter* p) {
        p->setStrokeColor(RHIPainter::colorFromRgba(255, 255, 255, 255));
        p->setStrokeWidth(3);
        p->beginPath();
        p->moveTo(5, 20.5f);
        p->lineTo(60, 20.5f);
        p->stroke();
    });
    saveScreenshot(img, shot("stroke"));
    // A width of 3 around y = 20.5 reaches from 19 to 22, exactly on pixel borders. Rows 19, 20
    // and 21 are therefore full and their neighbours empty, with no half-covered row. A shift by
    // half a pixel would show at once.
    const int profile[][2] = {{17, 0}, {18, 0}, {19, 255}, {20, 255}, {21, 255}, {22, 0}, {23, 0}};
    for (const auto& row : profile)
        EXPECT_TRUE(near(img, 30, row[0], {row[1], row[1], row[1], row[1]}, 3)) << "row " << row[0];
}

TEST_P(RhiPixels, PremultipliedAlpha)
{
    RHIPainterImage straight(fx->painter(), 1, 1);
    straight.imageFlags = 0;  // straight alpha: the shader premultiplies
    // Byte order is B, G, R, A, so this is red at alpha 128. Both the fill colour and the image
    // must end up as 255 * 128 / 255 = 128 in red, which shows that each is premultiplied exactly
    // once.
    const unsigned char texel[4] = {0, 0, 255, 128};
    std::memcpy(straight.pixels, texel, 4);
    const QImage img = fx->frame([&](RHIPainter* p) {
        p->setFillColor(RHIPainter::colorFromRgba(255, 0, 0, 128));
        p->beginPath();
        p->rect(0, 0, 20, 20);
        p->fill();
        p->drawImage(&straight, QRectF(0, 0, 1, 1), QRectF(30, 0, 20, 20));
    });
    EXPECT_TRUE(near(img, 10, 10, {128, 0, 0, 128}));
    EXPECT_TRUE(near(img, 40, 10, {128, 0, 0, 128}));
}

TEST_P(RhiPixels, BgraImagesDrawnTwiceKeepTheirColours)
{
    RHIPainterImage image(fx->painter(), 2, 2);
    // B, G, R, A: red, green / blue, white.
    const unsigned char bgra[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    std::memcpy(image.pixels, bgra, sizeof(bgra));
    auto paint = [&](RHIPainter* p) {
        EXPECT_GT(p->drawImage(&image, QRectF(0, 0, 2, 2), QRectF(0, 0, 20, 20)), 0);
        EXPECT_GT(p->drawImage(&image, QRectF(0, 0, 2, 2), QRectF(30, 30, 20, 20)), 0);
    };
    // The first frame uploads the texture and the second draws from the one already there, so a
    // channel swap applied on only one of these ways would be caught.
    for (int frame = 0; frame < 2; ++frame) {
        const QImage img = fx->frame(paint);
        if (frame == 0)
            saveScreenshot(img, shot("images"));
        // Each texel covers 10 pixels, with texel centres at 5 and 15 from the corner. The samples
        // at 4 and 15 have their pixel centres at 4.5 and 15.5, outside the span between the two,
        // so filtering cannot mix neighbouring colours into them.
        for (int off : {0, 30}) {
            EXPECT_TRUE(near(img, off + 4, off + 4, kRed)) << "frame " << frame;
            EXPECT_TRUE(near(img, off + 15, off + 4, kGreen)) << "frame " << frame;
            EXPECT_TRUE(near(img, off + 4, off + 15, kBlue)) << "frame " << frame;
            EXPECT_TRUE(near(img, off + 15, off + 15, kWhite)) << "frame " << frame;
        }
        EXPECT_TRUE(near(img, 25, 25, kClear));
    }
}

TEST_P(RhiPixels, TextCoverageInsideItsBounds)
{
    QRectF bounds;
    const QImage img = fx->frame([&](RHIPainter* p) {
        p->font()->size = 32;
        // The size was changed on the font object, so it is applied again before the text is drawn
        // and measured.
        p->applyFont(p->font());
        p->setFillColor(RHIPainter::colorFromRgba(255, 255, 255, 255));
        p->text(QStringLiteral("H"), 8, 40, -1);
        bounds = p->textBounds(QStringLiteral("H"), 8, 40, -1);
    });
    saveScreenshot(img, shot("text"));
    ASSERT_GT(bounds.width(), 10);
    ASSERT_GT(bounds.height(), 20);
    long inside = 0, outside = 0;
    int strongest = 0;
    // One pixel of margin on each side leaves room for antialiased edges that spill over the
    // measured box.
    const QRect box = bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const int a = px(img, x, y).a;
            (box.contains(x, y) ? inside : outside) += a;
            strongest = std::max(strongest, a);
        }
    }
    EXPECT_EQ(outside, 0);
    // At least as much ink as 40 fully covered pixels, so a faint trace of the glyph is not
    // enough.
    EXPECT_GT(inside, 255 * 40);
    EXPECT_GE(strongest, 250);
    // The glyph sits on the baseline: nothing below y = 40, ink just above it.
    long belowBaseline = 0, justAbove = 0;
    for (int x = 0; x < kSize; ++x) {
        belowBaseline += px(img, x, 41).a;
        justAbove += px(img, x, 38).a;
    }
    EXPECT_EQ(belowBaseline, 0);
    EXPECT_GT(justAbove, 0);
}

TEST_P(RhiPixels, ViewOffsetMovesEverything)
{
    const QImage img = fx->frame(
        [](RHIPainter* p) {
            p->setFillColor(RHIPainter::colorFromRgba(255, 0, 0, 255));
            p->beginPath();
            p->rect(0, 0, 4, 4);
            p->fill();
        },
        1.0f, Qt::transparent, 10.0f, 5.0f);
    // The last two arguments of frame() shift the view by 10 and 5, so the square from 0 to 4
    // lands on x 10 to 13 and y 5 to 8. The pixels just left of and above it, and the old origin,
    // must stay clear.
    EXPECT_TRUE(near(img, 10, 5, kRed));
    EXPECT_TRUE(near(img, 13, 8, kRed));
    EXPECT_TRUE(near(img, 9, 5, kClear));
    EXPECT_TRUE(near(img, 10, 4, kClear));
    EXPECT_TRUE(near(img, 0, 0, kClear));
}

TEST_P(RhiPixels, DevicePixelRatioTwoScalesLogicalPixels)
{
    const QImage img = fx->frame(
        [](RHIPainter* p) {
            p->setFillColor(RHIPainter::colorFromRgba(0, 255, 0, 255));
            p->beginPath();
            p->rect(2, 2, 4, 4);
            p->fill();
        },
        2.0f);
    // Logical 2 to 6 becomes 4 to 12 in device pixels, so 4 and 11 are the first and last covered
    // and 3 and 12 are outside.
    EXPECT_TRUE(near(img, 4, 4, kGreen));
    EXPECT_TRUE(near(img, 11, 11, kGreen));
    EXPECT_TRUE(near(img, 3, 4, kClear));
    EXPECT_TRUE(near(img, 12, 11, kClear));
}

TEST_P(RhiPixels, ClearColourShowsWithoutCalls)
{
    // The callback issues no drawing at all; the frame must still clear the target up to its far
    // corner.
    const QImage img = fx->frame([](RHIPainter*) {}, 1.0f, QColor(0, 0, 255));
    EXPECT_TRUE(near(img, 0, 0, kBlue));
    EXPECT_TRUE(near(img, kSize - 1, kSize - 1, kBlue));
}

// A full frame of every kind of call; the same frame again creates nothing.
TEST_P(RhiPixels, SecondIdenticalFrameCreatesNoGpuResource)
{
    // Lives outside the paint callback so that all three frames use the same image object; a new
    // one in each frame would need a texture each time.
    RHIPainterImage image(fx->painter(), 2, 2);
    std::memset(image.pixels, 0xFF, 16);
    auto paint = [&](RHIPainter* p) {
        const QPoint u[] = {{10, 10}, {50, 10}, {50, 50}, {40, 50}, {40, 20}, {20, 20}, {20, 50}, {10, 50}};
        p->setFillColor(RHIPainter::colorFromRgba(0, 0, 255, 255));
        p->beginPath();
        p->polygon(u, 8);
        p->fill();
        // Strokes the path that was just filled, as fill() does not discard it.
        p->stroke();
        p->beginPath();
        p->ellipse(30, 30, 5, 5);
        p->fill();
        p->text(QStringLiteral("Frame 12.5"), 2, 60, -1);
        p->drawImage(&image, QRectF(0, 0, 2, 2), QRectF(0, 0, 8, 8));
    };
    fx->frame(paint);
    // The first frame may create whatever it needs, so the count is taken after it. The two later
    // frames must leave the number unchanged, which means that buffers, pipelines and textures are
    // reused.
    const int first = krd::rhiBackendCreatedObjects(fx->painter()->context());
    EXPECT_GT(first, 0);
    fx->frame(paint);
    fx->frame(paint);
    EXPECT_EQ(krd::rhiBackendCreatedObjects(fx->painter()->context()), first);
}

// A pattern of an image id that no texture has samples the zeroed dummy texture.
TEST_P(RhiPixels, UnknownImageDrawsNothing)
{
    const QImage img = fx->frame([](RHIPainter* p) {
        krd::VectorContext* ctx = p->context();
        // The pattern is accepted although nothing has the id 9999. Drawing with it must neither
        // show anything nor log a Qt warning, as TearDown compares the warning count.
        krd::fillPaint(ctx, krd::imagePattern(ctx, 0, 0, 32, 32, 0, 9999, 1.0f));
        krd::beginPath(ctx);
        krd::rect(ctx, 0, 0, 32, 32);
        krd::fill(ctx);
    });
    EXPECT_TRUE(near(img, 16, 16, kClear));
}

// Uploads made outside a frame wait for the next frame's flush.
TEST_P(RhiPixels, UploadsOutsideAFrameArriveWithTheNextFrame)
{
    RHIPainterImage image(fx->painter(), 1, 1);
    // Both texels are in B, G, R, A order, hence the 255 in the third byte for red.
    const unsigned char red[4] = {0, 0, 255, 255};
    const unsigned char green[4] = {0, 255, 0, 255};
    std::memcpy(image.pixels, red, 4);
    ASSERT_GT(image.create(), 0);  // before any frame has begun
    auto paint = [&](RHIPainter* p) { p->drawImage(&image, QRectF(0, 0, 1, 1), QRectF(0, 0, 8, 8)); };
    EXPECT_TRUE(near(fx->frame(paint), 4, 4, kRed));
    // Changes the existing texture with no frame open. The next frame must already show green, so
    // the pending upload has to be carried out before the draw that samples it.
    image.update(green);  // between frames
    EXPECT_TRUE(near(fx->frame(paint), 4, 4, kGreen));
}

// Decoded file images keep their colours (stored as RGBA8, sampled as colour).
TEST_P(RhiPixels, DecodedFileImageShowsItsColours)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage file(2, 1, QImage::Format_RGBA8888);
    file.setPixelColor(0, 0, QColor(255, 0, 0));
    file.setPixelColor(1, 0, QColor(0, 0, 255));
    const QString path = dir.filePath(QStringLiteral("two.png"));
    ASSERT_TRUE(file.save(path));
    // The size is given as 0 by 0 because it comes from the file: the first draw decodes it and
    // fills in width and height, which are checked after the frame.
    RHIPainterImage image(fx->painter(), 0, 0);
    image.filePath = path;
    const QImage img = fx->frame(
        [&](RHIPainter* p) { EXPECT_GT(p->drawImage(&image, QRectF(0, 0, 2, 1), QRectF(0, 0, 20, 10)), 0); });
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    // Columns 2 and 17 lie outside the span between the texel centres at 5 and 15, so they show
    // unmixed colours.
    EXPECT_TRUE(near(img, 2, 5, kRed));
    EXPECT_TRUE(near(img, 17, 5, kBlue));
}

// A texture whose slot array cannot grow is released, not leaked (the leak
// check of QRhi warns at tear-down otherwise).
TEST_P(RhiPixels, TextureIsReleasedWhenItsSlotCannotBeMade)
{
    krd::VectorContext* ctx = fx->painter()->context();
    const unsigned char px4[4] = {0, 0, 0, 255};
    std::vector<int> ids;
    int id = 0;
    for (int i = 0; i < 64; ++i) {
        // A budget of 0 refuses allocations during this one call, and -1 lifts the limit again.
        // Creation keeps working while the slot array has spare room; the first call that has to
        // grow it returns 0 and ends the loop. The bound of 64 only stops the loop if growth is
        // never needed.
        krd::setAllocBudget(0);
        id = krd::createImageBgra(ctx, 1, 1, 0, px4);
        krd::setAllocBudget(-1);
        if (id == 0)
            break;
        ids.push_back(id);
    }
    EXPECT_EQ(id, 0) << "the slot array never had to grow";
    // With room again the next texture works.
    EXPECT_GT(krd::createImageBgra(ctx, 1, 1, 0, px4), 0);
}

TEST_P(RhiPixels, DeletedTextureFreesItsSlotButNotItsId)
{
    krd::VectorContext* ctx = fx->painter()->context();
    const unsigned char px4[4] = {0, 0, 0, 255};
    const int a = krd::createImageBgra(ctx, 1, 1, 0, px4);
    ASSERT_GT(a, 0);
    krd::deleteImage(ctx, a);
    int w = -1, h = -1;
    // Asks for the size of an id that has just been deleted. The call has to cope with that; its
    // output is not checked.
    krd::imageSize(ctx, a, &w, &h);
    const int b = krd::createImageBgra(ctx, 1, 1, 0, px4);
    // The new id must be greater even though a slot has become free, so an old id kept by a caller
    // cannot come to mean another texture.
    EXPECT_GT(b, a);
    // Runs one empty frame after the deletion, so that warnings from drawing or flushing in this
    // state reach the check in TearDown.
    fx->frame([](RHIPainter*) {});
}

// With stencil strokes the overlapping parts of one translucent stroke are
// covered once; without, twice.
TEST_P(RhiPixels, StencilStrokesCoverOverlapsOnce)
{
    auto paint = [](RHIPainter* p) {
        p->setStrokeColor(RHIPainter::colorFromRgba(255, 255, 255, 128));
        p->setStrokeWidth(6);
        p->beginPath();
        p->moveTo(5, 20);
        p->lineTo(50, 20);
        p->lineTo(50, 40);
        p->lineTo(30, 40);
        // The last segment runs up x = 30 and crosses the first one at (30, 20), which is where
        // the stroke overlaps itself. The point (40, 20) lies on the first segment alone.
        p->lineTo(30, 5);
        p->stroke();
    };
    const QImage twice = fx->frame(paint);
    // Builds the painter anew with stencil strokes on; the picture before it was drawn with the
    // fixture's default flags.
    ASSERT_TRUE(fx->resetPainter(krd::EdgeAntiAlias | krd::StencilStrokes));
    const QImage once = fx->frame(paint);
    saveScreenshot(once, shot("stencil_stroke"));
    EXPECT_TRUE(near(once, 30, 20, {128, 128, 128, 128}, 3));
    EXPECT_TRUE(near(once, 40, 20, {128, 128, 128, 128}, 3));
    // Painted twice, 128 over 128 gives 128 + 128 * (1 - 128 / 255), about 192. With the stencil
    // the crossing stays at 128, like the rest of the line.
    EXPECT_TRUE(near(twice, 30, 20, {192, 192, 192, 192}, 3));
    EXPECT_TRUE(near(twice, 40, 20, {128, 128, 128, 128}, 3));
}

INSTANTIATE_TEST_SUITE_P(Apis, RhiPixels, ::testing::Values(RhiApi::OpenGL, RhiApi::Vulkan),
                         [](const ::testing::TestParamInfo<RhiApi>& info) {
                             // The API name replaces the default index in the test name.
                             // GoogleTest accepts only letters, digits and underscores there, so
                             // rhiApiName must keep to those.
                             return std::string(rhiApiName(info.param));
                         });

}  // namespace
