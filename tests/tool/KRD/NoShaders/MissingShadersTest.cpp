// Without its shader packs every pipeline fails; the back end says so once
// per pipeline, not once per frame, and draws nothing.
#include "RhiFixture.h"


#include <gtest/gtest.h>

namespace {

TEST(MissingShaders, PipelineFailuresAreLoggedOncePerKey)
{
    auto fx = RhiFixture::create(RhiApi::OpenGL, 32, 32);
    ASSERT_TRUE(fx);
    const QString ours = QStringLiteral("build graphics pipeline, error");
    auto paint = [](RHIPainter* p) {
        p->setFillColor(RHIPainter::colorFromRgba(255, 0, 0, 255));
        p->beginPath();
        p->rect(2, 2, 20, 20);
        p->fill();
        p->stroke();
    };
    QImage img = fx->frame(paint);
    const int first = trappedCount(ours);
    EXPECT_GE(first, 2);  // the fill's and the stroke's pipelines
    for (int i = 0; i < 3; ++i)
        img = fx->frame(paint);
    EXPECT_EQ(trappedCount(ours), first);
    EXPECT_EQ(qAlpha(img.pixel(10, 10)), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Take the shader packs away before the first context loads them.
    return runRhiTests(argc, argv, [] {
        Q_CLEANUP_RESOURCE(krd_shaders);
        Q_CLEANUP_RESOURCE(krd_shaders_edgeaa);
    });
}
