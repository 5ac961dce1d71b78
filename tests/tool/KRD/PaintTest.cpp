// Paints, image patterns and images through the back end's texture slots.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KrdTestUtil.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

using namespace krd;
using namespace krdtest;

namespace {

// Covers image patterns, the fill paint and the life of image textures, from the public calls down
// to what the recording back end stored. Pattern tests check the geometry by mapping points
// through the paint's transform or its inverse, so they depend on the transform helpers. Image
// tests create, update and delete textures by id and then compare the recorded bytes. This helper
// supplies the decoder test with a PNG built in memory, appending each chunk the writer delivers,
// so no image file is needed.
std::vector<unsigned char> encodePng(int w, int h, const std::vector<unsigned char>& rgba) {
    std::vector<unsigned char> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<unsigned char>*>(ctx);
            o->insert(o->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

}  // namespace

// The pattern only records the image id; no image 7 is created here. Opacity goes into the alpha
// of both colours and leaves the red at 1.
TEST(Paint, ImagePatternMapsTheImageOntoItsRectangle) {
    Ctx c;
    VectorPaint p = imagePattern(c.ctx, 10, 20, 100, 50, 0, 7, 0.5f);
    EXPECT_EQ(p.image, 7);
    EXPECT_EQ(p.extent[0], 100.0f);
    EXPECT_EQ(p.extent[1], 50.0f);
    EXPECT_EQ(p.radius, 0.0f);
    EXPECT_EQ(p.feather, 0.0f);
    EXPECT_EQ(p.innerColor.r, 1.0f);
    EXPECT_EQ(p.innerColor.a, 0.5f);
    EXPECT_EQ(p.outerColor.a, 0.5f);

    // The back end maps positions through the inverse transform and divides by the extent.
    float inv[6];
    ASSERT_EQ(transformInverse(inv, p.xform), 1);
    struct Row {
        float x, y, s, t;
    };
    // Subtract the origin, then divide by the extent: (60, 45) becomes (50, 25) and then (0.5,
    // 0.5). Half a unit inside the corner gives 0.5 / 100 and 0.5 / 50, which shows that the axes
    // are scaled separately.
    const Row rows[] = {{10, 20, 0, 0}, {110, 70, 1, 1}, {60, 45, 0.5f, 0.5f}, {10.5f, 20.5f, 0.005f, 0.01f}};
    for (const Row& r : rows) {
        float ix, iy;
        transformPoint(&ix, &iy, inv, r.x, r.y);
        EXPECT_NEAR(ix / p.extent[0], r.s, 1e-5f);
        EXPECT_NEAR(iy / p.extent[1], r.t, 1e-5f);
    }

    // A quarter turn about the origin point.
    VectorPaint q = imagePattern(c.ctx, 10, 20, 100, 50, 3.14159265f / 2, 7, 1);
    float x, y;
    // The far end of the pattern's x axis, (100, 0), turns to (0, 100) and then moves by the
    // origin (10, 20) to (10, 120). The rotation is therefore applied before the offset.
    transformPoint(&x, &y, q.xform, 100, 0);
    EXPECT_NEAR(x, 10, 1e-4f);
    EXPECT_NEAR(y, 120, 1e-4f);
}

TEST(Paint, FillPaintFollowsTheStateTransform) {
    Ctx c;
    VectorPaint p = imagePattern(c.ctx, 10, 20, 100, 50, 0, 3, 1);
    // The state's transform is still the identity, so the stored paint must equal the one passed
    // in.
    fillPaint(c.ctx, p);
    const VectorPaint& f = currentState(c.ctx)->fill;
    for (int i = 0; i < 6; i++) EXPECT_EQ(f.xform[i], p.xform[i]) << i;  // by value: -0 equals 0
    EXPECT_EQ(f.extent[0], p.extent[0]);
    EXPECT_EQ(f.extent[1], p.extent[1]);
    EXPECT_EQ(f.image, p.image);
    EXPECT_EQ(f.innerColor.a, p.innerColor.a);

    // Replaces the state's transform with a scale of 2. Setting the same paint again must combine
    // its own transform with the new one, taking the offset from (10, 20) to (20, 40).
    transformScale(currentState(c.ctx)->xform, 2, 2);
    fillPaint(c.ctx, p);
    const float* t = currentState(c.ctx)->fill.xform;
    EXPECT_EQ(t[0], 2.0f);
    EXPECT_EQ(t[3], 2.0f);
    EXPECT_EQ(t[4], 20.0f);
    EXPECT_EQ(t[5], 40.0f);

    // The paint reaches the fill slot with the image.
    beginPath(c.ctx);
    rect(c.ctx, 10, 20, 100, 50);
    fill(c.ctx);
    EXPECT_EQ(c.last().paint.image, 3);
}

TEST(Image, BgraImagesAreTextureType4WithTheirFlags) {
    Ctx c;
    // Sixteen different byte values, so a swapped channel or row would show in the comparison. The
    // bytes are expected unchanged, in BGRA order.
    const unsigned char px[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int id = createImageBgra(c.ctx, 2, 2, IMAGE_PREMULTIPLIED, px);
    ASSERT_GT(id, 0);
    const RecordedTexture& t = c.backend.textures.at(id);
    EXPECT_EQ(t.type, TEXTURE_BGRA);
    EXPECT_EQ(t.flags, IMAGE_PREMULTIPLIED);
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(std::memcmp(t.data.data(), px, sizeof(px)), 0);

    int w = 0, h = 0;
    imageSize(c.ctx, id, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);

    unsigned char next[sizeof(px)];
    for (size_t i = 0; i < sizeof(next); i++) next[i] = static_cast<unsigned char>(200 + i);
    updateImage(c.ctx, id, next);
    // Looks the texture up again by id to read its contents after the update.
    EXPECT_EQ(std::memcmp(c.backend.textures.at(id).data.data(), next, sizeof(next)), 0);

    deleteImage(c.ctx, id);
    EXPECT_EQ(c.backend.textures.count(id), 0u);
    // Unknown ids do nothing.
    int updates = c.backend.updates;
    updateImage(c.ctx, id, next);
    deleteImage(c.ctx, 999);
    EXPECT_EQ(c.backend.updates, updates);

    // Set only now, because the context needed its font texture first. From here the next texture
    // fails, and creation reports that with id 0.
    c.backend.failTextureAfter = 0;
    EXPECT_EQ(createImageBgra(c.ctx, 2, 2, 0, px), 0);
}

TEST(Image, DecodedImagesAreTextureType2) {
    Ctx c;
    std::vector<unsigned char> rgba(3 * 2 * 4);
    // The largest value is 23 * 9 = 207, so the 24 bytes stay distinct without wrapping.
    for (size_t i = 0; i < rgba.size(); i++) rgba[i] = static_cast<unsigned char>(i * 9);
    std::vector<unsigned char> png = encodePng(3, 2, rgba);
    ASSERT_FALSE(png.empty());

    int id = createImageFromMemory(c.ctx, 0, png.data(), int(png.size()));
    ASSERT_GT(id, 0);
    const RecordedTexture& t = c.backend.textures.at(id);
    EXPECT_EQ(t.type, TEXTURE_RGBA);
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    // PNG is lossless, so the decoded pixels must match the source exactly, including those with
    // low alpha.
    EXPECT_EQ(t.data, rgba);

    // Counts the font atlas and the image above. None of the failed decodes below may add to it.
    size_t before = c.backend.textures.size();
    // The rows pass the start of the valid PNG with a shorter length: nothing, the 8-byte
    // signature alone, and half of the data. Each must return 0.
    const struct {
        const char* name;
        size_t size;
    } bad[] = {{"empty", 0}, {"header only", 8}, {"cut", png.size() / 2}};
    for (const auto& b : bad) {
        EXPECT_EQ(createImageFromMemory(c.ctx, 0, png.data(), int(b.size)), 0) << b.name;
    }
    const unsigned char junk[] = "not an image at all";
    EXPECT_EQ(createImageFromMemory(c.ctx, 0, junk, int(sizeof(junk))), 0);
    EXPECT_EQ(createImageFromMemory(c.ctx, 0, nullptr, 10), 0);
    EXPECT_EQ(c.backend.textures.size(), before);
}
