// The painter's own rules: colours, snapping, text rounding, images, statics.
#include "RhiFixture.h"

#include <QColor>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RHIPainterColor, Constructors)
{
    // The bytes run alpha, red, green, blue from the top: 0x80 is 128, 0xFF is 255, 0x40 is 64 and
    // 0x00 is 0.
    const RHIPainterColor a = RHIPainter::colorFromArgb(0x80FF4000u);
    EXPECT_FLOAT_EQ(a.r, 1.0f);
    EXPECT_FLOAT_EQ(a.g, 64 / 255.0f);
    EXPECT_FLOAT_EQ(a.b, 0.0f);
    EXPECT_FLOAT_EQ(a.a, 128 / 255.0f);
    // Channels outside 0 to 255 wrap to their low eight bits instead of being clamped: 266 becomes
    // 10 and -1 becomes 255, hence the full blue.
    const RHIPainterColor b = RHIPainter::colorFromRgba(256 + 10, 20, -1, 255);
    EXPECT_FLOAT_EQ(b.r, 10 / 255.0f);
    EXPECT_FLOAT_EQ(b.g, 20 / 255.0f);
    EXPECT_FLOAT_EQ(b.b, 1.0f);
    EXPECT_FLOAT_EQ(b.a, 1.0f);
    const RHIPainterColor c = RHIPainter::colorFromQColor(QColor(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(c.r, 1 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 4 / 255.0f);
}

TEST(RHIPainterSnap, Table)
{
    // Expected values follow device pixels. In mode 1, 10.3 at ratio 2 is 20.6: the coordinate
    // drops the fraction and adds a half, 20.5 / 2 = 10.25, while the length rounds, 21 / 2 =
    // 10.5. Mode 2 omits the half, giving 20 / 2 = 10. The fraction is cut towards zero, so -0.2
    // gives 0.5 and not -0.5. Mode 0 passes values through, and the unlisted mode 7 acts like 2.
    const struct {
        int mode;
        float dpr;
        float v;
        float coord;
        float length;
    } table[] = {
        {0, 2.0f, 10.3f, 10.3f, 10.3f},  {1, 2.0f, 10.3f, 10.25f, 10.5f}, {2, 2.0f, 10.3f, 10.0f, 10.5f},
        {1, 1.0f, 3.7f, 3.5f, 4.0f},     {1, 1.0f, -0.2f, 0.5f, 0.0f},    {2, 1.0f, 3.7f, 3.0f, 4.0f},
        {7, 1.0f, 3.7f, 3.0f, 4.0f},     {1, 1.5f, 1.0f, 1.0f, 2.0f / 1.5f},     {0, 1.0f, -5.5f, -5.5f, -5.5f},
    };
    RHIPainter p(1);
    for (const auto& t : table) {
        p.setSnapMode(t.mode);
        p.setDevicePixelRatio(t.dpr);
        EXPECT_FLOAT_EQ(p.snapCoord(t.v), t.coord) << t.mode << " " << t.dpr << " " << t.v;
        EXPECT_FLOAT_EQ(p.snapLength(t.v), t.length) << t.mode << " " << t.dpr << " " << t.v;
    }
}

TEST(RHIPainterSnap, TextRoundingIsIndependentOfSnapMode)
{
    RHIPainter p(1);
    p.setDevicePixelRatio(2.0f);
    EXPECT_FLOAT_EQ(p.roundText(10.3f), 10.3f);
    p.setTextSnap(1);  // no context: only stored
    // 10.3 * 2 = 20.6 rounds to 21, which is 10.5 in logical units; 10.2 * 2 = 20.4 rounds to 20,
    // which is 10. The snap mode is not set in this test.
    EXPECT_FLOAT_EQ(p.roundText(10.3f), 10.5f);
    EXPECT_FLOAT_EQ(p.roundText(10.2f), 10.0f);
}

TEST(RHIPainterDefaults, FontAndFlags)
{
    RHIPainter p(1);
    EXPECT_EQ(p.flags(), 1);
    EXPECT_EQ(p.context(), nullptr);
    ASSERT_NE(p.font(), nullptr);
    EXPECT_EQ(p.font()->path, RHIPainter::defaultFontPath());
    EXPECT_FLOAT_EQ(p.font()->lineHeight, 1.1f);
    EXPECT_FLOAT_EQ(p.font()->size, 16.0f);
    EXPECT_EQ(p.font()->faceId, -1);
    EXPECT_TRUE(p.font()->lookupPending);
    // Cleared by hand to tell the two cases apart: setting the same path must leave the flag down,
    // and a different path must raise it again so that the face is looked up anew.
    p.font()->lookupPending = false;
    p.font()->setPath(p.font()->path);
    EXPECT_FALSE(p.font()->lookupPending);
    p.font()->setPath(QStringLiteral("/elsewhere.ttf"));
    EXPECT_TRUE(p.font()->lookupPending);
}

TEST(RHIPainterStatics, SecondStartUpChangesNothing)
{
    const QString before = RHIPainter::defaultFontPath();
    EXPECT_EQ(RHIPainter::initStatics(), 0);
    EXPECT_EQ(RHIPainter::defaultFontPath(), before);
    // Qt lets this variable override the graphics API, so the default can only be checked when it
    // is unset.
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        EXPECT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
    }
    // No simkai.ttf on the build machines: the built-in face.
    EXPECT_EQ(before, QStringLiteral(":/KRD/Roboto-Regular.ttf"));
    QByteArray* font = RHIPainter::fontFileData(before);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->size(), 100000);
    // Compares pointers, not contents: a repeated request must return the same array and not load
    // the file a second time.
    EXPECT_EQ(RHIPainter::fontFileData(before), font);
}

TEST(RHIPainterStatics, MissingFontFileIsNotTriedAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("late.ttf"));
    // The first request fails because the file does not exist yet. That miss is remembered by
    // path, so creating the file afterwards does not change the answer.
    EXPECT_EQ(RHIPainter::fontFileData(path), nullptr);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("now it exists");
    f.close();
    EXPECT_EQ(RHIPainter::fontFileData(path), nullptr);
}

TEST(RHIPainterImage, WithoutContextIsRetriedLater)
{
    // Declared before the painter and the image, so it is destroyed after them and its QRhi
    // outlives the context made on it below.
    auto fx = RhiFixture::create(RhiApi::OpenGL, 16, 16);
    ASSERT_TRUE(fx);
    RHIPainter p(1);
    RHIPainterImage image(&p, 2, 2);
    EXPECT_EQ(image.imageFlags, 16);
    // Failure without a context must not stick to the image: the same object has to succeed once
    // createContext has run, and a further create() then returns the existing id.
    EXPECT_EQ(image.create(), -1);
    EXPECT_EQ(p.drawImage(&image, QRectF(0, 0, 2, 2), QRectF(0, 0, 4, 4)), -1);
    image.update(image.pixels);  // no image yet: nothing
    p.createContext(fx->rhi());
    ASSERT_NE(p.context(), nullptr);
    const int id = image.create();
    EXPECT_GT(id, 0);
    EXPECT_EQ(image.create(), id);
}

TEST(RHIPainterImage, EmptyRectanglesDrawNothing)
{
    auto fx = RhiFixture::create(RhiApi::OpenGL, 32, 32);
    ASSERT_TRUE(fx);
    RHIPainterImage image(fx->painter(), 2, 2);
    // Opaque white in all 2 * 2 * 4 bytes, so any pixel drawn by mistake shows up in the alpha
    // sum.
    std::memset(image.pixels, 0xFF, 16);
    // Pairs of source and target rectangle. One of the two has a zero, negative or NaN side, and
    // NaN matters because it fails every ordered comparison.
    const QRectF cases[][2] = {
        {QRectF(0, 0, 0, 2), QRectF(0, 0, 8, 8)},  {QRectF(0, 0, 2, 0), QRectF(0, 0, 8, 8)},
        {QRectF(0, 0, -2, 2), QRectF(0, 0, 8, 8)}, {QRectF(0, 0, 2, 2), QRectF(0, 0, 0, 8)},
        {QRectF(0, 0, 2, 2), QRectF(0, 0, 8, -1)}, {QRectF(0, 0, std::nanf(""), 2), QRectF(0, 0, 8, 8)},
    };
    for (const auto& c : cases) {
        // Skipping an empty rectangle is not an error, so the result must not be the -1 that a
        // missing context gives.
        const QImage img = fx->frame([&](RHIPainter* p) { EXPECT_GE(p->drawImage(&image, c[0], c[1]), 0); });
        long sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += qAlpha(img.pixel(x, y));
        EXPECT_EQ(sum, 0);
    }
}

TEST(RHIPainterPaths, TooFewPointsLeaveThePathAlone)
{
    auto fx = RhiFixture::create(RhiApi::OpenGL, 16, 16);
    ASSERT_TRUE(fx);
    RHIPainter* p = fx->painter();
    krd::VectorContext* ctx = p->context();
    const QPoint pts[] = {{1, 1}, {5, 5}, {9, 1}};
    p->beginPath();
    p->polygon(pts, 2);
    p->polyline(pts, 1);
    // A polygon needs three points and a polyline two; with fewer, not even a move may be added to
    // the path.
    EXPECT_EQ(ctx->ncommands, 0);
    p->polyline(pts, 2);
    EXPECT_EQ(ctx->ncommands, 6);  // move and line: 3 floats each
    p->beginPath();
    p->polygon(pts, 3);
    // The third line leads back to the first point, so 4 commands of 3 floats make 12. The path
    // was restarted before, otherwise the 6 floats of the polyline would still be counted.
    EXPECT_EQ(ctx->ncommands, 12);  // a move and three lines
}

TEST(RHIPainterText, EmptyStringBounds)
{
    auto fx = RhiFixture::create(RhiApi::OpenGL, 16, 16);
    ASSERT_TRUE(fx);
    fx->frame([](RHIPainter* p) {
        // With -1 as width the text is measured as a single run, which keeps the height of a line
        // even when empty. With a real width it is laid out as a box, and no text means no lines,
        // so the box collapses to its origin.
        const QRectF run = p->textBounds(QString(), 5, 20, -1);
        EXPECT_EQ(run.width(), 0);
        EXPECT_GT(run.height(), 10);
        const QRectF box = p->textBounds(QString(), 5, 20, 100);
        EXPECT_EQ(box, QRectF(5, 20, 0, 0));
    });
}

}  // namespace
