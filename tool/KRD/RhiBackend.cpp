/*
 * Draws the vector core's fills, strokes and triangles through Qt's QRhi. createRhiContext hands
 * the core a table of slot functions with a RhiBackend as their user pointer; the drawing slots
 * only record calls, paths, vertices, indices and uniform blocks into arrays. flushFrame uploads
 * those arrays in one batch and finds or builds the bindings and pipelines of the calls, and
 * renderFrame replays the calls in order and empties the lists. A frame therefore goes begin,
 * drawing, flush outside the render pass, then render inside it. Textures, samplers, bindings and
 * pipelines are kept from frame to frame.
 */
#include "RhiBackend.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QVector>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KRD/KrdAlloc.h"

namespace krd {

namespace {

using BlendFactor = QRhiGraphicsPipeline::BlendFactor;

// The byte sum of FragUniforms: two 48-byte matrices, two 16-byte colours, three 8-byte pairs,
// four floats and two ints, 96 + 32 + 24 + 24 = 176. It is also the range bound for a draw.
constexpr int kFragUniformSize = 176;

// Pointer, count and capacity; the one place where the back end's arrays grow.
// New entries are zeroed.
template <typename T>
struct GrowArray {
    T* data = nullptr;
    int count = 0;
    int capacity = 0;

    // need counts entries beyond count, not a total. Growth adds half the old capacity: with 128
    // entries full and one more needed, it asks for max(129, 128) + 64 = 193. Growing may move the
    // block, so pointers into data taken before a reserve must not be used after it.
    bool reserve(int need, int floor)
    {
        if (need < 0)
            return false;
        if (int64_t(count) + need <= capacity)
            return true;
        const int old = capacity;
        if (!krdGrow(data, capacity, int64_t(count) + need,
                     std::max<int64_t>(int64_t(count) + need, floor) + capacity / 2))
            return false;
        // Only the new tail is cleared, which limits T to plain structs that are valid as zero
        // bytes. Entries reused after a rewind still hold old data.
        std::memset(static_cast<void*>(data + old), 0, size_t(capacity - old) * sizeof(T));
        return true;
    }
    void release()
    {
        krdFree(data);
        data = nullptr;
        count = capacity = 0;
    }
};

// Mirrors the shader's std140 block byte for byte: a mat3 takes three 16-byte columns, hence 12
// floats. A field moved or added here needs the same change in the shaders; the asserts below pin
// only the size and four offsets.
struct FragUniforms {
    float scissorMat[12];
    float paintMat[12];
    float innerCol[4];
    float outerCol[4];
    float scissorExt[2];
    float scissorScale[2];
    float extent[2];
    float radius;
    float feather;
    float strokeMult;
    float strokeThr;
    int texType;
    int type;
};
static_assert(sizeof(FragUniforms) == kFragUniformSize, "fragUBuf layout");
static_assert(offsetof(FragUniforms, innerCol) == 96, "fragUBuf layout");
static_assert(offsetof(FragUniforms, scissorExt) == 128, "fragUBuf layout");
static_assert(offsetof(FragUniforms, radius) == 152, "fragUBuf layout");
static_assert(offsetof(FragUniforms, texType) == 168, "fragUBuf layout");

enum CallType { CallFill = 1, CallConvexFill = 2, CallStroke = 3, CallTriangles = 4 };

struct BackendTexture {
    QRhiTexture* texture;
    int id;  // 0 = free slot
    int width;
    int height;
    int type;
    int flags;
};

struct BackendPath {
    int fillOffset;
    int fillCount;
    int strokeOffset;
    int strokeCount;
};

// One recorded draw. Offsets index the frame's arrays rather than pointing into them, because
// those arrays can move while more calls are recorded; uniformOffset is in bytes, the others in
// entries. The bindings and pipes stay null until preparePipelines fills them at flush.
struct BackendCall {
    int type;
    int image;
    int pathOffset;
    int pathCount;
    int indexOffset;
    int indexCount;
    int triangleOffset;
    int triangleCount;
    int uniformOffset;
    BlendFactor blend[4];
    QRhiShaderResourceBindings* bindA;
    QRhiShaderResourceBindings* bindB;
    QRhiGraphicsPipeline* pipes[4];
};

// The pipeline fields that vary between passes; compared and hashed as bytes.
struct PipelineState {
    uint8_t edgeAA;
    uint8_t topology;
    uint8_t cullMode;
    uint8_t depthTest;
    uint8_t depthWrite;
    uint8_t depthOp;
    uint8_t stencilTest;
    uint8_t usesStencilRef;
    uint8_t front[4];  // fail, depth fail, pass, compare
    uint8_t back[4];
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    uint8_t blendEnable;
    uint8_t colorWrite;
    uint8_t scissor;
    uint8_t srcColor, dstColor, colorOp, srcAlpha, dstAlpha, alphaOp;
    // Three padding bytes precede this field, and memcmp and qHashBits read them too, so a state
    // has to start from the memset in baseState or equal states might not match.
    int32_t sampleCount;
};

// The render pass format and the binding layout are compared by their serialized content, not by
// pointer, so a pipeline is found again when a frame comes with a new but compatible descriptor.
struct PipelineKey {
    PipelineState state;
    QVector<quint32> renderPass;
    QVector<quint32> layout;
    bool operator==(const PipelineKey& o) const
    {
        return std::memcmp(&state, &o.state, sizeof(state)) == 0 && renderPass == o.renderPass &&
               layout == o.layout;
    }
};

size_t qHash(const PipelineKey& k, size_t seed = 0)
{
    seed = qHashBits(&k.state, sizeof(k.state), seed);
    seed = qHash(k.renderPass, seed);
    return qHash(k.layout, seed);
}

struct SamplerEntry {
    QRhiSampler::Filter filter;
    QRhiSampler::Filter mip;
    QRhiSampler::AddressMode u;
    QRhiSampler::AddressMode v;
    QRhiSampler* sampler;
};

// The three shader packs and the vertex layout, shared by every back end.
struct ShaderSet {
    QShader vertex;
    QShader fragment;
    QShader fragmentEdgeAA;
    QRhiVertexInputLayout layout;
};

QShader loadShader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QShader();
    return QShader::fromSerialized(f.readAll());
}

// Loaded once per process on first use, with the language's thread-safe static initialisation. The
// resources have to be registered before that: a file that cannot be opened leaves an empty shader
// here for the rest of the process.
const ShaderSet& shaderSet()
{
    static const ShaderSet set = [] {
        ShaderSet s;
        s.vertex = loadShader(QStringLiteral(":/KRD/fill.vert.qsb"));
        s.fragment = loadShader(QStringLiteral(":/KRD/fill.frag.qsb"));
        s.fragmentEdgeAA = loadShader(QStringLiteral(":/KRD/fill_edgeaa.frag.qsb"));
        s.layout.setBindings({QRhiVertexInputBinding(4 * sizeof(float))});
        s.layout.setAttributes({QRhiVertexInputAttribute(0, 0, QRhiVertexInputAttribute::Float2, 0),
                                QRhiVertexInputAttribute(0, 1, QRhiVertexInputAttribute::Float2, 8)});
        return s;
    }();
    return set;
}

// calls, paths, vertices, indices and uniforms hold one frame and are rewound rather than freed.
// Samplers and pipelines live as long as the back end, textures and their bindings until the
// texture is deleted. commandBuffer and renderTarget are borrowed and set again by the begin
// functions.
struct RhiBackend {
    QRhi* rhi = nullptr;
    QRhiCommandBuffer* commandBuffer = nullptr;
    QRhiRenderTarget* renderTarget = nullptr;
    float devicePixelRatio = 1.0f;
    float viewRect[4] = {0, 0, 0, 0};
    int flags = 0;

    GrowArray<BackendTexture> textures;
    int nextTextureId = 0;
    int uniformStride = 0;

    GrowArray<BackendCall> calls;
    GrowArray<BackendPath> paths;
    GrowArray<FlatVertex> vertices;
    GrowArray<uint32_t> indices;
    GrowArray<unsigned char> uniforms;  // count in bytes, blocks of uniformStride

    int dummyTexture = 0;
    QVector<SamplerEntry> samplers;
    QHash<PipelineKey, QRhiGraphicsPipeline*> pipelines;
    QHash<int, QRhiShaderResourceBindings*> bindingsByImage;

    QRhiBuffer* vertexBuffer = nullptr;
    QRhiBuffer* indexBuffer = nullptr;
    QRhiBuffer* vertexUniformBuffer = nullptr;
    QRhiBuffer* fragmentUniformBuffer = nullptr;
    QRhiResourceUpdateBatch* pendingUpdates = nullptr;

    bool viewportSet = false;
    bool placed = false;  // drawn into a part of the target, see placeRhiFrame
    QRhiViewport viewport;
    QRhiScissor scissor;
    int createdObjects = 0;
    QSet<QString> warned;  // missing-resource warnings already logged
    QVector<QRhiTexture*> retired;  // deleted while an upload of theirs may still wait
};

// A warning about something that keeps missing is logged once per key.
void warnOnce(RhiBackend* b, const QString& key, const char* text)
{
    if (b->warned.contains(key))
        return;
    b->warned.insert(key);
    qWarning("%s", text);
}

// Texture uploads made at any time and the frame's buffer uploads share this one batch, so they
// are submitted together, in order, at the next flush.
QRhiResourceUpdateBatch* pending(RhiBackend* b)
{
    if (!b->pendingUpdates)
        b->pendingUpdates = b->rhi->nextResourceUpdateBatch();
    return b->pendingUpdates;
}

// Free slots carry id 0, so the first test keeps id 0 from matching one. The pointer holds only
// until the textures array next grows.
BackendTexture* findTexture(RhiBackend* b, int id)
{
    if (id <= 0)
        return nullptr;
    for (int i = 0; i < b->textures.count; ++i)
        if (b->textures.data[i].id == id)
            return &b->textures.data[i];
    return nullptr;
}

BlendFactor blendFactor(int factor)
{
    switch (factor) {
    case BLEND_ZERO: return QRhiGraphicsPipeline::Zero;
    case BLEND_ONE: return QRhiGraphicsPipeline::One;
    case BLEND_SRC_COLOR: return QRhiGraphicsPipeline::SrcColor;
    case BLEND_ONE_MINUS_SRC_COLOR: return QRhiGraphicsPipeline::OneMinusSrcColor;
    case BLEND_DST_COLOR: return QRhiGraphicsPipeline::DstColor;
    case BLEND_ONE_MINUS_DST_COLOR: return QRhiGraphicsPipeline::OneMinusDstColor;
    case BLEND_SRC_ALPHA: return QRhiGraphicsPipeline::SrcAlpha;
    case BLEND_ONE_MINUS_SRC_ALPHA: return QRhiGraphicsPipeline::OneMinusSrcAlpha;
    case BLEND_DST_ALPHA: return QRhiGraphicsPipeline::DstAlpha;
    case BLEND_ONE_MINUS_DST_ALPHA: return QRhiGraphicsPipeline::OneMinusDstAlpha;
    case BLEND_SRC_ALPHA_SATURATE: return QRhiGraphicsPipeline::SrcAlphaSaturate;
    default: return QRhiGraphicsPipeline::One;
    }
}

// A 2x3 affine transform as a std140 mat3: three vec4 columns.
void toMat3(float* m, const float* t)
{
    // (a, b, c, d, e, f) becomes the columns (a, b, 0), (c, d, 0), (e, f, 1), each padded by a
    // fourth float that stays zero.
    std::memset(m, 0, 12 * sizeof(float));
    m[0] = t[0];
    m[1] = t[1];
    m[4] = t[2];
    m[5] = t[3];
    m[8] = t[4];
    m[9] = t[5];
    m[10] = 1.0f;
}

void inverseOrIdentity(float* inv, const float* t)
{
    transformInverse(inv, t);  // singular transforms give the identity
}

// Fills one fragUBuf block from a paint; false when its image is unknown.
bool convertPaint(RhiBackend* b, FragUniforms* u, const VectorPaint* paint, const VectorScissor* scissor, float width,
                  float fringe, float strokeThr)
{
    std::memset(u, 0, sizeof(*u));
    const RHIPainterColor& in = paint->innerColor;
    const RHIPainterColor& out = paint->outerColor;
    // Colours go to the shader premultiplied: red at alpha 0.5 becomes (0.5, 0, 0, 0.5).
    u->innerCol[0] = in.r * in.a;
    u->innerCol[1] = in.g * in.a;
    u->innerCol[2] = in.b * in.a;
    u->innerCol[3] = in.a;
    u->outerCol[0] = out.r * out.a;
    u->outerCol[1] = out.g * out.a;
    u->outerCol[2] = out.b * out.a;
    u->outerCol[3] = out.a;

    // An extent below -0.5 stands for no scissor. The matrix then stays all zero and maps each
    // point to the origin, which lies inside the extent of 1.
    if (scissor->extent[0] < -0.5f || scissor->extent[1] < -0.5f) {
        u->scissorExt[0] = u->scissorExt[1] = 1.0f;
        u->scissorScale[0] = u->scissorScale[1] = 1.0f;
    } else {
        float inv[6];
        inverseOrIdentity(inv, scissor->xform);
        toMat3(u->scissorMat, inv);
        const float* t = scissor->xform;
        u->scissorExt[0] = scissor->extent[0];
        u->scissorExt[1] = scissor->extent[1];
        // The scale of the scissor's transform measured in fringes: an axis scale of 2 with fringe
        // 0.5 gives 4. The fringe must not be 0, here and in strokeMult.
        u->scissorScale[0] = std::sqrt(t[0] * t[0] + t[2] * t[2]) / fringe;
        u->scissorScale[1] = std::sqrt(t[1] * t[1] + t[3] * t[3]) / fringe;
    }

    u->extent[0] = paint->extent[0];
    u->extent[1] = paint->extent[1];
    // Half the stroke plus half a fringe, measured in fringes: width 4 and fringe 1 give 2.5.
    // Fills pass the fringe as the width and get 1.
    u->strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
    u->strokeThr = strokeThr;

    float inv[6];
    if (paint->image != 0) {
        const BackendTexture* tex = findTexture(b, paint->image);
        if (!tex) {
            // Drawn through the dummy texture's bindings: zero coverage.
            u->type = 1;
            u->texType = 2;
            float identity[6];
            transformIdentity(identity);
            toMat3(u->paintMat, identity);
            return false;
        }
        float xform[6];
        std::memcpy(xform, paint->xform, sizeof(xform));
        // Mirrors the pattern about the middle of its height by moving the middle to 0, negating y
        // and moving back, all ahead of the paint's own transform: with extent 100, row 10 changes
        // places with row 90.
        if (tex->flags & IMAGE_FLIPY) {
            float m1[6], m2[6];
            transformTranslate(m1, 0.0f, paint->extent[1] * 0.5f);
            transformMultiply(m1, paint->xform);
            transformScale(m2, 1.0f, -1.0f);
            transformMultiply(m2, m1);
            transformTranslate(m1, 0.0f, -paint->extent[1] * 0.5f);
            transformMultiply(m1, m2);
            std::memcpy(xform, m1, sizeof(xform));
        }
        inverseOrIdentity(inv, xform);
        u->type = 1;
        // Colour images (BGRA and decoded RGBA) are sampled as colour; the
        // single-channel atlas as coverage.
        if (tex->type == TEXTURE_BGRA || tex->type == TEXTURE_RGBA)
            u->texType = (tex->flags & IMAGE_PREMULTIPLIED) ? 0 : 1;
        else
            u->texType = 2;
    } else {
        u->type = 0;
        u->radius = paint->radius;
        u->feather = paint->feather;
        inverseOrIdentity(inv, paint->xform);
    }
    toMat3(u->paintMat, inv);
    return true;
}

// ---- textures -------------------------------------------------------------

int createTextureImpl(RhiBackend* b, int type, int w, int h, int flags, const unsigned char* data)
{
    // The result is the new image id, or 0 on failure, which is also the id of a free slot.
    if (w <= 0 || h <= 0)
        return 0;
    const bool mips = (flags & IMAGE_GENERATE_MIPMAPS) != 0;
    QRhiTexture::Format format = QRhiTexture::BGRA8;
    if (type == TEXTURE_ALPHA)
        format = QRhiTexture::R8;
    else if (type == TEXTURE_RGBA)
        format = QRhiTexture::RGBA8;
    QRhiTexture::Flags tf;
    if (mips)
        tf |= QRhiTexture::MipMapped | QRhiTexture::UsedWithGenerateMips;
    QRhiTexture* tex = b->rhi->newTexture(format, QSize(w, h), 1, tf);
    if (!tex->create()) {
        qWarning("create texture of size %dx%d, error", w, h);
        delete tex;
        return 0;
    }
    ++b->createdObjects;

    // Slots of deleted textures are filled first, but ids keep counting up, so an old id still
    // held by a caller does not find the texture that took over the slot.
    BackendTexture* slot = nullptr;
    for (int i = 0; i < b->textures.count; ++i) {
        if (b->textures.data[i].id == 0) {
            slot = &b->textures.data[i];
            break;
        }
    }
    if (!slot) {
        if (!b->textures.reserve(1, 4)) {
            tex->deleteLater();
            return 0;
        }
        slot = &b->textures.data[b->textures.count++];
    }
    slot->texture = tex;
    slot->id = ++b->nextTextureId;
    slot->width = w;
    slot->height = h;
    slot->type = type;
    slot->flags = flags;

    if (!data && !mips)
        return slot->id;
    QRhiResourceUpdateBatch* batch = pending(b);
    if (data) {
        const int64_t bytes = int64_t(w) * h * (type == TEXTURE_ALPHA ? 1 : 4);
        // The description copies the pixels, so the caller's buffer may go away before the batch
        // is submitted.
        batch->uploadTexture(tex, QRhiTextureUploadDescription(QRhiTextureUploadEntry(
                                      0, 0, QRhiTextureSubresourceUploadDescription(data, int(bytes)))));
    }
    if (mips)
        batch->generateMips(tex);
    // Submitted by the next flush: a command buffer outside its frame is stale.
    return slot->id;
}

int deleteTextureImpl(RhiBackend* b, int id)
{
    BackendTexture* t = findTexture(b, id);
    if (!t)
        return 0;
    if (!(t->flags & IMAGE_NODELETE) && t->texture) {
        // A pending batch may still upload into it: release after that batch went out.
        if (b->pendingUpdates)
            b->retired.append(t->texture);
        else
            t->texture->deleteLater();
    }
    if (QRhiShaderResourceBindings* srb = b->bindingsByImage.take(id))
        srb->deleteLater();
    // Sets id to 0, which gives the slot back to createTextureImpl.
    std::memset(t, 0, sizeof(*t));
    return 1;
}

int updateTextureImpl(RhiBackend* b, int id, int x, int y, int w, int h, const unsigned char* data)
{
    BackendTexture* t = findTexture(b, id);
    if (!t)
        return 0;
    // An empty or out-of-range rectangle changes nothing yet counts as success; 0 is kept for an
    // unknown id.
    if (!data || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > t->width || y + h > t->height)
        return 1;
    const int64_t bpp = t->type == TEXTURE_ALPHA ? 1 : 4;
    const int64_t stride = bpp * t->width;
    // data points at the whole image, not at the rectangle. For a 100 x 50 image with 4 bytes per
    // pixel and x 10, y 2, the stride is 400, the offset 40 + 800 = 840 and the length 20000 - 840
    // = 19160. The stride set below makes the upload step over the rest of each row.
    const int64_t offset = bpp * x + y * stride;
    const int64_t length = stride * t->height - offset;
    QRhiTextureSubresourceUploadDescription sub(data + offset, int(length));
    sub.setDataStride(quint32(stride));
    sub.setSourceSize(QSize(w, h));
    sub.setDestinationTopLeft(QPoint(x, y));
    pending(b)->uploadTexture(t->texture, QRhiTextureUploadDescription(QRhiTextureUploadEntry(0, 0, sub)));
    return 1;
}

// ---- recording ------------------------------------------------------------

void cancelFrame(RhiBackend* b)
{
    // Only the counts go back to 0; the memory stays for the next frame, and queued texture
    // uploads are not touched.
    b->calls.count = 0;
    b->paths.count = 0;
    b->vertices.count = 0;
    b->indices.count = 0;
    b->uniforms.count = 0;
}

BackendCall* appendCall(RhiBackend* b)
{
    if (!b->calls.reserve(1, 128))
        return nullptr;
    BackendCall* c = &b->calls.data[b->calls.count++];
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    return c;
}

// Reserves `n` uniform blocks; returns the byte offset of the first or -1.
int allocUniforms(RhiBackend* b, int n)
{
    const int stride = b->uniformStride;
    // Checked in 64 bits first, so that n * stride below cannot overflow an int.
    if (int64_t(b->uniforms.count) + int64_t(n) * stride > INT_MAX / 2)
        return -1;
    if (!b->uniforms.reserve(n * stride, 128 * stride))
        return -1;
    // One reserve covers all n blocks, so they lie side by side and renderFrame can reach the
    // second one as offset + uniformStride.
    const int offset = b->uniforms.count;
    std::memset(b->uniforms.data + offset, 0, size_t(n) * stride);
    b->uniforms.count += n * stride;
    return offset;
}

FragUniforms* uniformAt(RhiBackend* b, int offset)
{
    return reinterpret_cast<FragUniforms*>(b->uniforms.data + offset);
}

void setBlend(BackendCall* c, const CompositeOperation& op)
{
    c->blend[0] = blendFactor(op.srcRGB);
    c->blend[1] = blendFactor(op.dstRGB);
    c->blend[2] = blendFactor(op.srcAlpha);
    c->blend[3] = blendFactor(op.dstAlpha);
}

// Removes the call being recorded after a failed allocation.
void dropCall(RhiBackend* b, int callCount, int pathCount, int vertexCount, int indexCount, int uniformCount)
{
    // The counts were taken before the call was appended, so putting them back removes its paths,
    // vertices, indices and uniforms together and leaves the earlier calls as they were.
    b->calls.count = callCount;
    b->paths.count = pathCount;
    b->vertices.count = vertexCount;
    b->indices.count = indexCount;
    b->uniforms.count = uniformCount;
}

void renderFill(RhiBackend* b, const VectorPaint* paint, CompositeOperation op, const VectorScissor* scissor,
                float fringe, const float bounds[4], const FlatPath* paths, int npaths)
{
    const int c0 = b->calls.count, p0 = b->paths.count, v0 = b->vertices.count, i0 = b->indices.count,
              u0 = b->uniforms.count;
    BackendCall* call = appendCall(b);
    if (!call || npaths < 0)
        return dropCall(b, c0, p0, v0, i0, u0);
    call->type = CallFill;
    call->triangleCount = 4;
    call->image = paint->image;
    setBlend(call, op);
    // A single convex path has no overlaps or holes, so it is filled directly and needs neither
    // the cover quad nor the stencil buffer that the general fill requires from its render target.
    if (npaths == 1 && paths[0].convex) {
        call->type = CallConvexFill;
        call->triangleCount = 0;
    }

    // Sizes are summed in 64 bits and reserved in one go, so the copying below needs no checks and
    // the arrays do not move during it. A fan of n points makes n - 2 triangles: 5 points give 9
    // indices. Paths with fewer than 3 points have no area and add none.
    int64_t needVerts = call->triangleCount, needIdx = 0;
    for (int i = 0; i < npaths; ++i) {
        if (paths[i].nfill >= 3) {
            needVerts += paths[i].nfill;
            needIdx += 3 * int64_t(paths[i].nfill - 2);
        }
        needVerts += std::max(0, paths[i].nstroke);
    }
    if (needVerts > INT_MAX / 32 || needIdx > INT_MAX / 32 || !b->paths.reserve(npaths, 128) ||
        !b->vertices.reserve(int(needVerts), 4096) || !b->indices.reserve(int(needIdx), 4096))
        return dropCall(b, c0, p0, v0, i0, u0);

    call->pathOffset = b->paths.count;
    call->pathCount = npaths;
    call->indexOffset = b->indices.count;
    for (int i = 0; i < npaths; ++i) {
        const FlatPath& src = paths[i];
        BackendPath& dst = b->paths.data[b->paths.count++];
        std::memset(&dst, 0, sizeof(dst));
        if (src.nfill >= 3) {
            const int first = b->vertices.count;
            std::memcpy(b->vertices.data + first, src.fill, size_t(src.nfill) * sizeof(FlatVertex));
            b->vertices.count += src.nfill;
            dst.fillOffset = first;
            dst.fillCount = src.nfill;
            // Writes the outline as a triangle fan in list form: with first = 100 and 5 points the
            // triangles are (100, 101, 102), (100, 102, 103) and (100, 103, 104). The indices are
            // absolute, so all paths of the call go out in one drawIndexed.
            for (int k = first + 2; k < first + src.nfill; ++k) {
                uint32_t* idx = b->indices.data + b->indices.count;
                idx[0] = uint32_t(first);
                idx[1] = uint32_t(k - 1);
                idx[2] = uint32_t(k);
                b->indices.count += 3;
            }
        }
        if (src.nstroke > 0) {
            dst.strokeOffset = b->vertices.count;
            dst.strokeCount = src.nstroke;
            std::memcpy(b->vertices.data + b->vertices.count, src.stroke, size_t(src.nstroke) * sizeof(FlatVertex));
            b->vertices.count += src.nstroke;
        }
    }
    call->indexCount = b->indices.count - call->indexOffset;

    if (call->type == CallFill) {
        call->triangleOffset = b->vertices.count;
        // The bounding box as a four-vertex strip. bounds holds min x, min y, max x, max y, and
        // the quad has to enclose the paths, since the cover pass colours nothing outside it.
        FlatVertex* q = b->vertices.data + b->vertices.count;
        q[0] = {bounds[2], bounds[3], 0.5f, 1.0f};
        q[1] = {bounds[2], bounds[1], 0.5f, 1.0f};
        q[2] = {bounds[0], bounds[3], 0.5f, 1.0f};
        q[3] = {bounds[0], bounds[1], 0.5f, 1.0f};
        b->vertices.count += 4;

        const int off = allocUniforms(b, 2);
        if (off < 0)
            return dropCall(b, c0, p0, v0, i0, u0);
        call->uniformOffset = off;
        FragUniforms* u = uniformAt(b, off);
        // The first block serves the stencil pass, which writes no colour and so needs no paint;
        // the second holds the paint for the edge strips and the cover quad.
        u->strokeThr = -1.0f;
        u->type = 2;
        convertPaint(b, uniformAt(b, off + b->uniformStride), paint, scissor, fringe, fringe, -1.0f);
    } else {
        const int off = allocUniforms(b, 1);
        if (off < 0)
            return dropCall(b, c0, p0, v0, i0, u0);
        call->uniformOffset = off;
        convertPaint(b, uniformAt(b, off), paint, scissor, fringe, fringe, -1.0f);
    }
}

void renderStroke(RhiBackend* b, const VectorPaint* paint, CompositeOperation op, const VectorScissor* scissor,
                  float fringe, float strokeWidth, const FlatPath* paths, int npaths)
{
    const int c0 = b->calls.count, p0 = b->paths.count, v0 = b->vertices.count, i0 = b->indices.count,
              u0 = b->uniforms.count;
    BackendCall* call = appendCall(b);
    if (!call || npaths < 0)
        return dropCall(b, c0, p0, v0, i0, u0);
    call->type = CallStroke;
    call->image = paint->image;
    setBlend(call, op);

    int64_t needVerts = 0;
    for (int i = 0; i < npaths; ++i)
        needVerts += std::max(0, paths[i].nstroke);
    if (needVerts > INT_MAX / 32 || !b->paths.reserve(npaths, 128) || !b->vertices.reserve(int(needVerts), 4096))
        return dropCall(b, c0, p0, v0, i0, u0);

    call->pathOffset = b->paths.count;
    call->pathCount = npaths;
    for (int i = 0; i < npaths; ++i) {
        BackendPath& dst = b->paths.data[b->paths.count++];
        std::memset(&dst, 0, sizeof(dst));
        if (paths[i].nstroke > 0) {
            dst.strokeOffset = b->vertices.count;
            dst.strokeCount = paths[i].nstroke;
            std::memcpy(b->vertices.data + b->vertices.count, paths[i].stroke,
                        size_t(paths[i].nstroke) * sizeof(FlatVertex));
            b->vertices.count += paths[i].nstroke;
        }
    }

    if (b->flags & StencilStrokes) {
        const int off = allocUniforms(b, 2);
        if (off < 0)
            return dropCall(b, c0, p0, v0, i0, u0);
        call->uniformOffset = off;
        convertPaint(b, uniformAt(b, off), paint, scissor, strokeWidth, fringe, -1.0f);
        // This second block has a threshold of 1 - 0.5/255, about 0.998, half an 8-bit step below
        // 1. renderFrame draws with it before the first block, while marking the stencil.
        convertPaint(b, uniformAt(b, off + b->uniformStride), paint, scissor, strokeWidth, fringe,
                     1.0f - 0.5f / 255.0f);
    } else {
        const int off = allocUniforms(b, 1);
        if (off < 0)
            return dropCall(b, c0, p0, v0, i0, u0);
        call->uniformOffset = off;
        convertPaint(b, uniformAt(b, off), paint, scissor, strokeWidth, fringe, -1.0f);
    }
}

void renderTriangles(RhiBackend* b, const VectorPaint* paint, CompositeOperation op, const VectorScissor* scissor,
                     const FlatVertex* verts, int nverts, float fringe)
{
    const int c0 = b->calls.count, p0 = b->paths.count, v0 = b->vertices.count, i0 = b->indices.count,
              u0 = b->uniforms.count;
    BackendCall* call = appendCall(b);
    if (!call || nverts < 0 || !b->vertices.reserve(nverts, 4096))
        return dropCall(b, c0, p0, v0, i0, u0);
    call->type = CallTriangles;
    call->image = paint->image;
    setBlend(call, op);
    call->triangleOffset = b->vertices.count;
    call->triangleCount = nverts;
    if (nverts > 0)
        std::memcpy(b->vertices.data + b->vertices.count, verts, size_t(nverts) * sizeof(FlatVertex));
    b->vertices.count += nverts;

    const int off = allocUniforms(b, 1);
    if (off < 0)
        return dropCall(b, c0, p0, v0, i0, u0);
    call->uniformOffset = off;
    FragUniforms* u = uniformAt(b, off);
    convertPaint(b, u, paint, scissor, 1.0f, fringe, -1.0f);
    // Set after convertPaint, which clears the block and writes its own type.
    u->type = 3;
}

// ---- flush ----------------------------------------------------------------

QRhiSampler* samplerFor(RhiBackend* b, int flags)
{
    const QRhiSampler::Filter filter = (flags & IMAGE_NEAREST) ? QRhiSampler::Nearest : QRhiSampler::Linear;
    const QRhiSampler::Filter mip = (flags & IMAGE_GENERATE_MIPMAPS) ? filter : QRhiSampler::None;
    const QRhiSampler::AddressMode u = (flags & IMAGE_REPEATX) ? QRhiSampler::Repeat : QRhiSampler::ClampToEdge;
    const QRhiSampler::AddressMode v = (flags & IMAGE_REPEATY) ? QRhiSampler::Repeat : QRhiSampler::ClampToEdge;
    for (const SamplerEntry& e : b->samplers)
        if (e.filter == filter && e.mip == mip && e.u == u && e.v == v)
            return e.sampler;
    QRhiSampler* s = b->rhi->newSampler(filter, filter, mip, u, v, QRhiSampler::Repeat);
    if (!s->create()) {
        warnOnce(b, QStringLiteral("sampler %1").arg(flags), "build image sampler, error");
        delete s;
        return nullptr;
    }
    ++b->createdObjects;
    b->samplers.append({filter, mip, u, v, s});
    return s;
}

QRhiShaderResourceBindings* bindingsFor(RhiBackend* b, int image)
{
    auto it = b->bindingsByImage.constFind(image);
    if (it != b->bindingsByImage.constEnd())
        return it.value();
    // An id without a texture, such as 0 for a plain colour, still needs something at binding 2,
    // because the bindings share one layout; the dummy fills it.
    const BackendTexture* t = findTexture(b, image);
    if (!t)
        t = findTexture(b, b->dummyTexture);
    if (!t || !t->texture)
        return nullptr;
    QRhiSampler* sampler = samplerFor(b, t->flags);
    if (!sampler)
        return nullptr;
    QRhiShaderResourceBindings* srb = b->rhi->newShaderResourceBindings();
    // The fragment block is bound with a dynamic offset, so one set of bindings per image serves
    // the calls that use the image, and only the offset changes between draws.
    srb->setBindings({
        QRhiShaderResourceBinding::uniformBuffer(0, QRhiShaderResourceBinding::VertexStage, b->vertexUniformBuffer),
        QRhiShaderResourceBinding::uniformBufferWithDynamicOffset(1, QRhiShaderResourceBinding::FragmentStage,
                                                                  b->fragmentUniformBuffer, kFragUniformSize),
        QRhiShaderResourceBinding::sampledTexture(2, QRhiShaderResourceBinding::FragmentStage, t->texture, sampler),
    });
    if (!srb->create()) {
        warnOnce(b, QStringLiteral("bindings %1").arg(image), "create resource bindings, error");
        delete srb;
        return nullptr;
    }
    ++b->createdObjects;
    b->bindingsByImage.insert(image, srb);
    return srb;
}

PipelineState baseState(RhiBackend* b, const BackendCall* c)
{
    PipelineState s;
    std::memset(&s, 0, sizeof(s));
    s.edgeAA = (b->flags & EdgeAntiAlias) ? 1 : 0;
    s.topology = QRhiGraphicsPipeline::Triangles;
    s.cullMode = QRhiGraphicsPipeline::Back;
    s.depthOp = QRhiGraphicsPipeline::LessOrEqual;
    for (uint8_t* face : {s.front, s.back}) {
        face[0] = face[1] = face[2] = QRhiGraphicsPipeline::Keep;
        face[3] = QRhiGraphicsPipeline::Always;
    }
    s.stencilReadMask = s.stencilWriteMask = 0xFFFFFFFFu;
    s.blendEnable = 1;
    s.colorWrite = 0xF;
    s.srcColor = c->blend[0];
    s.dstColor = c->blend[1];
    s.srcAlpha = c->blend[2];
    s.dstAlpha = c->blend[3];
    s.colorOp = s.alphaOp = QRhiGraphicsPipeline::Add;
    // A pipeline that uses the scissor needs one set before drawing, which bind does only for
    // placed frames, so the flag follows placed.
    s.scissor = b->placed ? 1 : 0;
    s.sampleCount = b->renderTarget ? b->renderTarget->sampleCount() : 1;
    return s;
}

// failOp is used for both a failed stencil test and a failed depth test. No stencil reference is
// set, so the comparison is against 0: Equal means unmarked and NotEqual means marked.
void setStencil(PipelineState& s, int compare, int passFront, int passBack, int failOp)
{
    s.stencilTest = 1;
    s.front[0] = s.front[1] = uint8_t(failOp);
    s.back[0] = s.back[1] = uint8_t(failOp);
    s.front[2] = uint8_t(passFront);
    s.back[2] = uint8_t(passBack);
    s.front[3] = s.back[3] = uint8_t(compare);
    s.stencilReadMask = s.stencilWriteMask = 0xFF;
}

// Looks the state up in the cache and builds a pipeline on a miss. The bindings matter only for
// their layout, so calls with different images can share a pipeline. Null makes renderFrame leave
// out the pass.
QRhiGraphicsPipeline* pipelineFor(RhiBackend* b, const PipelineState& s, QRhiShaderResourceBindings* srb)
{
    if (!srb || !b->renderTarget)
        return nullptr;
    QRhiRenderPassDescriptor* rp = b->renderTarget->renderPassDescriptor();
    if (!rp)
        return nullptr;
    PipelineKey key{s, rp->serializedFormat(), srb->serializedLayoutDescription()};
    auto it = b->pipelines.constFind(key);
    if (it != b->pipelines.constEnd())
        return it.value();

    const ShaderSet& shaders = shaderSet();
    QRhiGraphicsPipeline* p = b->rhi->newGraphicsPipeline();
    p->setShaderStages({{QRhiShaderStage::Vertex, shaders.vertex},
                        {QRhiShaderStage::Fragment, s.edgeAA ? shaders.fragmentEdgeAA : shaders.fragment}});
    p->setVertexInputLayout(shaders.layout);
    p->setShaderResourceBindings(srb);
    p->setRenderPassDescriptor(rp);
    p->setTopology(QRhiGraphicsPipeline::Topology(s.topology));
    p->setCullMode(QRhiGraphicsPipeline::CullMode(s.cullMode));
    p->setFrontFace(QRhiGraphicsPipeline::CCW);
    p->setDepthTest(s.depthTest);
    p->setDepthWrite(s.depthWrite);
    p->setDepthOp(QRhiGraphicsPipeline::CompareOp(s.depthOp));
    p->setStencilTest(s.stencilTest);
    auto face = [](const uint8_t* f) {
        QRhiGraphicsPipeline::StencilOpState st;
        st.failOp = QRhiGraphicsPipeline::StencilOp(f[0]);
        st.depthFailOp = QRhiGraphicsPipeline::StencilOp(f[1]);
        st.passOp = QRhiGraphicsPipeline::StencilOp(f[2]);
        st.compareOp = QRhiGraphicsPipeline::CompareOp(f[3]);
        return st;
    };
    p->setStencilFront(face(s.front));
    p->setStencilBack(face(s.back));
    p->setStencilReadMask(s.stencilReadMask);
    p->setStencilWriteMask(s.stencilWriteMask);
    QRhiGraphicsPipeline::TargetBlend blend;
    blend.enable = s.blendEnable;
    blend.colorWrite = QRhiGraphicsPipeline::ColorMask(s.colorWrite);
    blend.srcColor = BlendFactor(s.srcColor);
    blend.dstColor = BlendFactor(s.dstColor);
    blend.opColor = QRhiGraphicsPipeline::BlendOp(s.colorOp);
    blend.srcAlpha = BlendFactor(s.srcAlpha);
    blend.dstAlpha = BlendFactor(s.dstAlpha);
    blend.opAlpha = QRhiGraphicsPipeline::BlendOp(s.alphaOp);
    p->setTargetBlends({blend});
    p->setSampleCount(s.sampleCount);
    if (s.scissor)
        p->setFlags(QRhiGraphicsPipeline::UsesScissor);
    if (!p->create()) {
        // Not cached: the next frame tries again.
        warnOnce(b, QStringLiteral("pipeline %1").arg(qHash(key)), "build graphics pipeline, error");
        delete p;
        return nullptr;
    }
    ++b->createdObjects;
    b->pipelines.insert(key, p);
    return p;
}

// Runs at flush and fills c->pipes; renderFrame relies on the same slot numbers for each call
// type. A pipeline that cannot be built leaves null in its slot.
void preparePipelines(RhiBackend* b, BackendCall* c)
{
    using P = QRhiGraphicsPipeline;
    QRhiShaderResourceBindings* image = bindingsFor(b, c->image);
    const PipelineState base = baseState(b, c);
    std::fill(c->pipes, c->pipes + 4, nullptr);
    switch (c->type) {
    case CallFill: {
        c->bindA = bindingsFor(b, b->dummyTexture);
        c->bindB = image;
        PipelineState s = base;
        // Pipe 0 counts winding in the stencil without writing colour: front faces add 1 and back
        // faces subtract 1, so both have to be drawn and culling is off. Wrapping lets the count
        // pass below 0: a back face first gives 255, and a front face then brings it back to 0.
        setStencil(s, P::Always, P::IncrementAndWrap, P::DecrementAndWrap, P::Keep);
        s.cullMode = P::None;
        s.colorWrite = 0;
        c->pipes[0] = pipelineFor(b, s, c->bindA);
        s = base;
        // Pipe 1 draws the edge strips only where the count is 0, outside the shape, so they do
        // not blend a second time with the interior.
        setStencil(s, P::Equal, P::Keep, P::Keep, P::Keep);
        s.topology = P::TriangleStrip;
        c->pipes[1] = pipelineFor(b, s, c->bindB);
        s = base;
        // Pipe 2 covers the box where the count is not 0, the nonzero winding rule, and resets it
        // so that the next fill starts from 0.
        setStencil(s, P::NotEqual, P::Zero, P::Zero, P::Zero);
        s.topology = P::TriangleStrip;
        c->pipes[2] = pipelineFor(b, s, c->bindB);
        break;
    }
    case CallConvexFill: {
        c->bindA = image;
        c->pipes[0] = pipelineFor(b, base, c->bindA);
        PipelineState s = base;
        s.topology = P::TriangleStrip;
        c->pipes[1] = pipelineFor(b, s, c->bindA);
        break;
    }
    case CallStroke: {
        c->bindA = image;
        PipelineState s = base;
        s.topology = P::TriangleStrip;
        c->pipes[0] = pipelineFor(b, s, c->bindA);
        if (b->flags & StencilStrokes) {
            PipelineState t = s;
            // Pipe 1 draws where the stencil is 0 and raises it, so overlapping parts of a
            // see-through stroke blend once. Pipe 2 draws the pixels still at 0 without marking
            // them. Pipe 3 goes over the same strips with colour off and sets them back to 0.
            setStencil(t, P::Equal, P::IncrementAndClamp, P::IncrementAndClamp, P::Keep);
            c->pipes[1] = pipelineFor(b, t, c->bindA);
            setStencil(t, P::Equal, P::Keep, P::Keep, P::Keep);
            c->pipes[2] = pipelineFor(b, t, c->bindA);
            setStencil(t, P::Always, P::Zero, P::Zero, P::Zero);
            t.colorWrite = 0;
            c->pipes[3] = pipelineFor(b, t, c->bindA);
        }
        break;
    }
    default:
        c->bindA = image;
        c->pipes[0] = pipelineFor(b, base, c->bindA);
        break;
    }
}

// Grows `buf` to `bytes` when it is smaller; false when recreation failed.
bool ensureSize(RhiBackend* b, QRhiBuffer* buf, quint32 bytes)
{
    // Grows to exactly the size asked and does not shrink. create() drops the old contents, which
    // flushFrame replaces by uploading the whole frame. The QRhiBuffer object stays the same, so
    // cached bindings can still refer to it.
    if (quint32(buf->size()) >= bytes)
        return true;
    buf->setSize(bytes);
    if (!buf->create()) {
        qWarning("recreate buffer with size %u, error", bytes);
        return false;
    }
    ++b->createdObjects;
    return true;
}

void flushFrame(RhiBackend* b)
{
    // With no calls nothing is submitted, so queued texture uploads wait in the pending batch for
    // a later flush that has some.
    if (b->calls.count == 0)
        return;
    const quint32 ubytes = quint32(b->uniforms.count);
    const quint32 vbytes = quint32(b->vertices.count) * sizeof(FlatVertex);
    const quint32 ibytes = quint32(b->indices.count) * sizeof(uint32_t);
    const bool uOk = ensureSize(b, b->fragmentUniformBuffer, ubytes);
    const bool vOk = ensureSize(b, b->vertexBuffer, vbytes);
    const bool iOk = ensureSize(b, b->indexBuffer, ibytes);

    QRhiResourceUpdateBatch* batch = pending(b);
    // The vertex block is the view rectangle followed by a flag that says whether y points down in
    // normalised device coordinates, as on Vulkan.
    const qint32 ndcIsYDown = b->rhi->isYUpInNDC() ? 0 : 1;
    batch->updateDynamicBuffer(b->vertexUniformBuffer, 0, 16, b->viewRect);
    batch->updateDynamicBuffer(b->vertexUniformBuffer, 16, 4, &ndcIsYDown);
    if (uOk)
        batch->updateDynamicBuffer(b->fragmentUniformBuffer, 0, ubytes, b->uniforms.data);
    if (vOk && vbytes)
        batch->uploadStaticBuffer(b->vertexBuffer, 0, vbytes, b->vertices.data);
    if (iOk && ibytes)
        batch->uploadStaticBuffer(b->indexBuffer, 0, ibytes, b->indices.data);
    // resourceUpdate takes the batch over, so the pointer is cleared and the next pending() starts
    // a new one. Only now can the retired textures go. Without a command buffer the batch is kept
    // for a later flush.
    if (b->commandBuffer) {
        b->commandBuffer->resourceUpdate(batch);
        b->pendingUpdates = nullptr;
        for (QRhiTexture* t : std::as_const(b->retired))
            t->deleteLater();
        b->retired.clear();
    }
    if (!uOk || !vOk || !iOk) {
        // Drawing from buffers that do not hold the frame would read past them.
        cancelFrame(b);
        return;
    }

    bindingsFor(b, b->dummyTexture);
    for (int i = 0; i < b->calls.count; ++i)
        preparePipelines(b, &b->calls.data[i]);
}

// ---- render ---------------------------------------------------------------

void bind(RhiBackend* b, QRhiGraphicsPipeline* p, QRhiShaderResourceBindings* srb, int dynOffset, bool indexed)
{
    QRhiCommandBuffer* cb = b->commandBuffer;
    cb->setGraphicsPipeline(p);
    // QRhi takes the viewport only after a pipeline has been set, and it then holds for the pass,
    // so it is sent once, after the first pipeline. The scissor goes out only for placed frames,
    // whose pipelines were built with the scissor flag.
    if (!b->viewportSet) {
        const QSize px = b->renderTarget->pixelSize();
        if (b->placed) {
            cb->setViewport(b->viewport);
            cb->setScissor(b->scissor);
        } else {
            cb->setViewport(QRhiViewport(0, 0, float(px.width()), float(px.height())));
        }
        b->viewportSet = true;
    }
    const QRhiCommandBuffer::DynamicOffset off(1, quint32(dynOffset));
    cb->setShaderResources(srb, 1, &off);
    const QRhiCommandBuffer::VertexInput vin(b->vertexBuffer, 0);
    if (indexed)
        cb->setVertexInput(0, 1, &vin, b->indexBuffer, 0, QRhiCommandBuffer::IndexUInt32);
    else
        cb->setVertexInput(0, 1, &vin);
}

void drawStrips(RhiBackend* b, const BackendCall* c)
{
    // One draw per path, since a single strip would join the end of one path to the start of the
    // next.
    for (int i = 0; i < c->pathCount; ++i) {
        const BackendPath& p = b->paths.data[c->pathOffset + i];
        if (p.strokeCount > 0)
            b->commandBuffer->draw(quint32(p.strokeCount), 1, quint32(p.strokeOffset));
    }
}

// Has to run inside the render pass and after flushFrame, which set the pipelines. Calls go out in
// the order they were recorded, as later ones paint over earlier ones. The lists are emptied at
// the end, so one flush feeds one render.
void renderFrame(RhiBackend* b)
{
    if (!b->commandBuffer || !b->renderTarget) {
        cancelFrame(b);
        return;
    }
    b->viewportSet = false;
    QRhiCommandBuffer* cb = b->commandBuffer;
    for (int i = 0; i < b->calls.count; ++i) {
        const BackendCall* c = &b->calls.data[i];
        const int d0 = c->uniformOffset;
        const int d1 = d0 + b->uniformStride;
        switch (c->type) {
        case CallFill:
            if (c->indexCount > 0 && c->pipes[0] && c->bindA) {
                bind(b, c->pipes[0], c->bindA, d0, true);
                cb->drawIndexed(quint32(c->indexCount), 1, quint32(c->indexOffset));
            }
            // The strips have to come before the cover quad, which resets the stencil they test.
            if ((b->flags & EdgeAntiAlias) && c->pipes[1] && c->bindB) {
                bind(b, c->pipes[1], c->bindB, d1, false);
                drawStrips(b, c);
            }
            if (c->pipes[2] && c->bindB) {
                bind(b, c->pipes[2], c->bindB, d1, false);
                cb->draw(4, 1, quint32(c->triangleOffset));
            }
            break;
        case CallConvexFill:
            if (!c->bindA)
                break;
            if (c->indexCount > 0 && c->pipes[0]) {
                bind(b, c->pipes[0], c->bindA, d0, true);
                cb->drawIndexed(quint32(c->indexCount), 1, quint32(c->indexOffset));
            }
            if (c->pipes[1]) {
                bind(b, c->pipes[1], c->bindA, d0, false);
                drawStrips(b, c);
            }
            break;
        case CallStroke:
            if (!c->bindA)
                break;
            if (b->flags & StencilStrokes) {
                // Marks first with the high-threshold block d1, draws the rest with d0, then
                // clears. The three passes have to keep this order: clearing earlier would let
                // pixels blend twice, and not clearing would leave marks that block the next
                // stroke.
                if (c->pipes[1]) {
                    bind(b, c->pipes[1], c->bindA, d1, false);
                    drawStrips(b, c);
                }
                if (c->pipes[2]) {
                    bind(b, c->pipes[2], c->bindA, d0, false);
                    drawStrips(b, c);
                }
                if (c->pipes[3]) {
                    bind(b, c->pipes[3], c->bindA, d0, false);
                    drawStrips(b, c);
                }
            } else if (c->pipes[0]) {
                bind(b, c->pipes[0], c->bindA, d0, false);
                drawStrips(b, c);
            }
            break;
        case CallTriangles:
            if (c->pipes[0] && c->bindA && c->triangleCount > 0) {
                bind(b, c->pipes[0], c->bindA, d0, false);
                cb->draw(quint32(c->triangleCount), 1, quint32(c->triangleOffset));
            }
            break;
        default:
            break;
        }
    }
    cancelFrame(b);
}

// ---- create and destroy ---------------------------------------------------

void destroyBackend(RhiBackend* b)
{
    // Reached through the core's destroy slot, also after a failed slotCreate; buffers that were
    // not made are null, which delete accepts. The dummy texture is freed with the others in the
    // textures array. Textures marked IMAGE_NODELETE are left alone.
    for (QRhiGraphicsPipeline* p : std::as_const(b->pipelines))
        delete p;
    for (QRhiShaderResourceBindings* s : std::as_const(b->bindingsByImage))
        delete s;
    for (const SamplerEntry& e : std::as_const(b->samplers))
        delete e.sampler;
    for (int i = 0; i < b->textures.count; ++i) {
        BackendTexture& t = b->textures.data[i];
        if (t.id != 0 && !(t.flags & IMAGE_NODELETE))
            delete t.texture;
    }
    if (b->pendingUpdates)
        b->pendingUpdates->release();
    qDeleteAll(b->retired);
    delete b->vertexBuffer;
    delete b->indexBuffer;
    delete b->vertexUniformBuffer;
    delete b->fragmentUniformBuffer;
    b->textures.release();
    b->calls.release();
    b->paths.release();
    b->vertices.release();
    b->indices.release();
    b->uniforms.release();
    delete b;
}

// The out pointer is written only on success, so after a failure the member keeps its null and
// destroyBackend can still run.
bool createBuffer(RhiBackend* b, QRhiBuffer** out, QRhiBuffer::Type type, QRhiBuffer::UsageFlags usage, int size,
                  const char* error)
{
    QRhiBuffer* buf = b->rhi->newBuffer(type, usage, size);
    if (!buf->create()) {
        qWarning("%s", error);
        delete buf;
        return false;
    }
    ++b->createdObjects;
    *out = buf;
    return true;
}

RhiBackend* self(void* user)
{
    return static_cast<RhiBackend*>(user);
}

// Called by the core to set up the back end; 0 reports failure. The first buffers hold 1024
// vertices, 4096 indices and, at a stride of 256, 64 uniform blocks; ensureSize grows them when a
// frame needs more.
int slotCreate(void* user)
{
    RhiBackend* b = self(user);
    if (!createBuffer(b, &b->vertexBuffer, QRhiBuffer::Static, QRhiBuffer::VertexBuffer, 16384,
                      "create vertex buffer, error") ||
        !createBuffer(b, &b->indexBuffer, QRhiBuffer::Static, QRhiBuffer::IndexBuffer, 16384,
                      "create index buffer, error") ||
        !createBuffer(b, &b->vertexUniformBuffer, QRhiBuffer::Dynamic, QRhiBuffer::UniformBuffer, 64,
                      "create vs uniform buffer, error") ||
        !createBuffer(b, &b->fragmentUniformBuffer, QRhiBuffer::Dynamic, QRhiBuffer::UniformBuffer, 16384,
                      "create fs uniform buffer, error"))
        return 0;
    // Rounded up to the device's offset alignment: 176 becomes 256 where that is 256. Recording
    // lays out its blocks by this stride, so it has to be set before the first call.
    b->uniformStride = b->rhi->ubufAligned(kFragUniformSize);
    // Uploaded once with zeros so that sampling it never reads undefined texels.
    static const unsigned char zeros[16 * 16] = {};
    b->dummyTexture = createTextureImpl(b, TEXTURE_ALPHA, 16, 16, 0, zeros);
    return 1;
}

int slotCreateTexture(void* user, int type, int w, int h, int flags, const unsigned char* data)
{
    return createTextureImpl(self(user), type, w, h, flags, data);
}

int slotDeleteTexture(void* user, int image)
{
    return deleteTextureImpl(self(user), image);
}

int slotUpdateTexture(void* user, int image, int x, int y, int w, int h, const unsigned char* data)
{
    return updateTextureImpl(self(user), image, x, y, w, h, data);
}

int slotTextureSize(void* user, int image, int* w, int* h)
{
    const BackendTexture* t = findTexture(self(user), image);
    if (!t)
        return 0;
    *w = t->width;
    *h = t->height;
    return 1;
}

void slotViewport(void* user, float x, float y, float w, float h, float /*dpr*/)
{
    RhiBackend* b = self(user);
    b->viewRect[0] = x;
    b->viewRect[1] = y;
    b->viewRect[2] = w;
    b->viewRect[3] = h;
}

void slotCancel(void* user)
{
    cancelFrame(self(user));
}

void slotFlush(void* user)
{
    flushFrame(self(user));
}

void slotFill(void* user, VectorPaint* paint, CompositeOperation op, VectorScissor* scissor, float fringe,
              const float bounds[4], const FlatPath* paths, int npaths)
{
    renderFill(self(user), paint, op, scissor, fringe, bounds, paths, npaths);
}

void slotStroke(void* user, VectorPaint* paint, CompositeOperation op, VectorScissor* scissor, float fringe,
                float strokeWidth, const FlatPath* paths, int npaths)
{
    renderStroke(self(user), paint, op, scissor, fringe, strokeWidth, paths, npaths);
}

void slotTriangles(void* user, VectorPaint* paint, CompositeOperation op, VectorScissor* scissor,
                   const FlatVertex* verts, int nverts, float fringe)
{
    renderTriangles(self(user), paint, op, scissor, verts, nverts, fringe);
}

void slotDestroy(void* user)
{
    destroyBackend(self(user));
}

RhiBackend* backendOf(const VectorContext* ctx)
{
    return ctx ? static_cast<RhiBackend*>(ctx->params.user) : nullptr;
}

}  // namespace

// The context owns the back end through params.user, so deleting the context frees it. The QRhi is
// borrowed and has to outlive the context. A null rhi gives a null context.
VectorContext* createRhiContext(QRhi* rhi, int flags)
{
    if (!rhi)
        return nullptr;
    shaderSet();
    RhiBackend* b = new RhiBackend;
    b->rhi = rhi;
    b->flags = flags;
    RenderParams params;
    std::memset(&params, 0, sizeof(params));
    params.user = b;
    params.edgeAntiAlias = (flags & EdgeAntiAlias) ? 1 : 0;
    params.create = slotCreate;
    params.createTexture = slotCreateTexture;
    params.deleteTexture = slotDeleteTexture;
    params.updateTexture = slotUpdateTexture;
    params.textureSize = slotTextureSize;
    params.viewport = slotViewport;
    params.reserved = nullptr;
    params.cancel = slotCancel;
    params.flush = slotFlush;
    params.fill = slotFill;
    params.stroke = slotStroke;
    params.triangles = slotTriangles;
    params.destroy = slotDestroy;
    // On failure the core calls the destroy slot, which frees the back end.
    return createVectorContext(params);
}

void deleteRhiContext(VectorContext* ctx)
{
    if (ctx)
        deleteVectorContext(ctx);
}

// Takes the size from the target in pixels and hands the core logical units: 1500 pixels at ratio
// 1.5 are 1000. The command buffer and target are kept for this frame's flush and render, so a
// begin call is needed for each frame.
void beginRhiFrame(VectorContext* ctx, QRhiCommandBuffer* cb, QRhiRenderTarget* rt, float x, float y, float dpr)
{
    RhiBackend* b = backendOf(ctx);
    if (!b || !rt)
        return;
    b->commandBuffer = cb;
    b->renderTarget = rt;
    b->placed = false;
    // A ratio of about 0 asks for the target's own. The negated test after it also turns NaN and
    // negative ratios into 1, so the size below is not divided by them.
    if (std::fabs(dpr) <= 1e-5f)
        dpr = rt->devicePixelRatio();
    if (!(dpr > 0.0f))
        dpr = 1.0f;
    b->devicePixelRatio = dpr;
    const QSize px = rt->pixelSize();
    beginFrame(ctx, x, y, float(px.width()) / dpr, float(px.height()) / dpr, dpr);
}

// Draws into a part of the target: the logical size comes from the caller, and placeRhiFrame gives
// the rectangle in pixels. placed has to be set before the flush, because it decides whether the
// pipelines use the scissor. A ratio that is not positive begins no frame.
void beginRhiFramePlaced(VectorContext* ctx, QRhiCommandBuffer* cb, QRhiRenderTarget* rt, float width, float height,
                         float dpr)
{
    RhiBackend* b = backendOf(ctx);
    if (!b || !rt || !(dpr > 0.0f))
        return;
    b->commandBuffer = cb;
    b->renderTarget = rt;
    b->placed = true;
    b->devicePixelRatio = dpr;
    beginFrame(ctx, 0.0f, 0.0f, width, height, dpr);
}

// bind reads these at the first draw, so the call may come as late as just before renderRhiFrame.
// Both rectangles are in target pixels from the bottom left, as QRhi counts them; negative sizes
// become 0.
void placeRhiFrame(VectorContext* ctx, int x, int y, int w, int h)
{
    if (RhiBackend* b = backendOf(ctx)) {
        b->viewport = QRhiViewport(float(x), float(y), float(std::max(0, w)), float(std::max(0, h)));
        b->scissor = QRhiScissor(x, y, std::max(0, w), std::max(0, h));
    }
}

void flushRhiFrame(VectorContext* ctx)
{
    if (ctx && ctx->params.flush)
        ctx->params.flush(ctx->params.user);
}

void renderRhiFrame(VectorContext* ctx)
{
    if (RhiBackend* b = backendOf(ctx))
        renderFrame(b);
}

// Counts successful creations of textures, samplers, bindings, pipelines and buffers, regrown
// buffers included, and does not go down on deletion. In a steady scene the number should stay the
// same from frame to frame.
int rhiBackendCreatedObjects(const VectorContext* ctx)
{
    const RhiBackend* b = backendOf(ctx);
    return b ? b->createdObjects : 0;
}

}  // namespace krd
