/*
 * Renders into an offscreen colour texture on OpenGL or Vulkan and hands its pixels back as a
 * QImage. RhiFixture::create builds the back end, the attachments, the target and the painter in
 * order of dependence, and gives null as soon as a step fails. frame draws through the painter
 * while rawFrame gives the caller the bare command buffer, and both read back the same colour
 * texture. Beside this, a process-wide message handler records Qt warnings for the tests to query,
 * and runRhiTests sets up handler, painter statics and application before running the tests.
 */
#include "RhiFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QOffscreenSurface>
#include <QVulkanInstance>
#include <QtGui/private/qrhigles2_p.h>
#include <QtGui/private/qrhivulkan_p.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <cstdio>

namespace {

// The count is atomic and can be read without the lock; g_messages is guarded by g_lock, because
// Qt may call the handler from whichever thread logs.
std::atomic<int> g_warnings{0};
std::mutex g_lock;
QStringList g_messages;

// Debug and info messages are dropped; warnings and worse are counted, stored for trappedCount and
// echoed to stderr.
void trapHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    ++g_warnings;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_messages.append(msg);
    }
    std::fprintf(stderr, "Qt warning: %s\n", qPrintable(msg));
}

}  // namespace

void installWarningTrap()
{
    qInstallMessageHandler(trapHandler);
}

int trappedWarnings()
{
    return g_warnings.load();
}

int trappedCount(const QString& message)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return int(g_messages.count(message));
}

// Does nothing unless SCREENSHOT_DIR is set, so ordinary runs write no files.
void saveScreenshot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

const char* rhiApiName(RhiApi api)
{
    return api == RhiApi::OpenGL ? "OpenGL" : "Vulkan";
}

std::unique_ptr<RhiFixture> RhiFixture::create(RhiApi api, int width, int height)
{
    std::unique_ptr<RhiFixture> f(new RhiFixture);
    if (api == RhiApi::OpenGL) {
        // QRhi borrows the fallback surface without owning it, so the fixture keeps it for as long
        // as m_rhi lives.
        f->m_fallback.reset(QRhiGles2InitParams::newFallbackSurface());
        QRhiGles2InitParams params;
        params.fallbackSurface = f->m_fallback.get();
        f->m_rhi.reset(QRhi::create(QRhi::OpenGLES2, &params));
    } else {
        // The Vulkan instance is likewise borrowed and must be created before the QRhi and
        // destroyed after it.
        f->m_vulkan.reset(new QVulkanInstance);
        if (!f->m_vulkan->create())
            return nullptr;
        QRhiVulkanInitParams params;
        params.inst = f->m_vulkan.get();
        f->m_rhi.reset(QRhi::create(QRhi::Vulkan, &params));
    }
    if (!f->m_rhi)
        return nullptr;
    QRhi* rhi = f->m_rhi.get();
    // UsedAsTransferSource is what permits the texture to be read back after the pass.
    f->m_color = rhi->newTexture(QRhiTexture::RGBA8, QSize(width, height), 1,
                                 QRhiTexture::RenderTarget | QRhiTexture::UsedAsTransferSource);
    f->m_depthStencil = rhi->newRenderBuffer(QRhiRenderBuffer::DepthStencil, QSize(width, height), 1);
    if (!f->m_color->create() || !f->m_depthStencil->create())
        return nullptr;
    QRhiTextureRenderTargetDescription desc{QRhiColorAttachment(f->m_color)};
    desc.setDepthStencilBuffer(f->m_depthStencil);
    f->m_target = rhi->newTextureRenderTarget(desc);
    // The descriptor is derived from the target's attachments and must be set on the target before
    // its create().
    f->m_renderPass = f->m_target->newCompatibleRenderPassDescriptor();
    f->m_target->setRenderPassDescriptor(f->m_renderPass);
    if (!f->m_target->create())
        return nullptr;
    if (!f->resetPainter(1))
        return nullptr;
    return f;
}

bool RhiFixture::resetPainter(int flags)
{
    m_painter.reset(new RHIPainter(flags));
    m_painter->createContext(m_rhi.get());
    return m_painter->context() != nullptr;
}

RhiFixture::~RhiFixture()
{
    // Everything made from the QRhi goes before the QRhi itself, the painter first. The surface
    // and the instance follow as members, since they are declared ahead of m_rhi.
    m_painter.reset();
    delete m_target;
    delete m_renderPass;
    delete m_depthStencil;
    delete m_color;
    m_rhi.reset();
}

QImage RhiFixture::frame(const std::function<void(RHIPainter*)>& paint, float dpr, QColor clear, float viewX,
                         float viewY)
{
    QRhiCommandBuffer* cb = nullptr;
    if (m_rhi->beginOffscreenFrame(&cb) != QRhi::FrameOpSuccess)
        return QImage();
    RHIPainter* p = m_painter.get();
    p->setDevicePixelRatio(dpr);
    // The painter collects its draws between beginFrame and endFrame, before the pass is opened;
    // renderFrame then runs inside the pass.
    p->beginFrame(cb, m_target, viewX, viewY, dpr);
    p->applyFont(p->font());
    paint(p);
    p->endFrame();
    cb->beginPass(m_target, clear, QRhiDepthStencilClearValue(1.0f, 0));
    p->renderFrame();
    // The read-back is filled in by endOffscreenFrame, which waits for the GPU, so result must
    // stay alive until then.
    QRhiReadbackResult result;
    QRhiResourceUpdateBatch* batch = m_rhi->nextResourceUpdateBatch();
    batch->readBackTexture(QRhiReadbackDescription(m_color), &result);
    cb->endPass(batch);
    m_rhi->endOffscreenFrame();
    QImage image(reinterpret_cast<const uchar*>(result.data.constData()), result.pixelSize.width(),
                 result.pixelSize.height(), QImage::Format_RGBA8888_Premultiplied);
    // The QImage merely wraps the bytes in result, and the copy gives it pixels of its own before
    // result goes away.
    image = image.copy();
    // With OpenGL the first row read is the bottom one; flipping keeps row 0 at the top on both
    // back ends.
    if (m_rhi->isYUpInFramebuffer())
        image = image.mirrored();
    return image;
}

QImage RhiFixture::rawFrame(const std::function<void(QRhiCommandBuffer*)>& record)
{
    QRhiCommandBuffer* cb = nullptr;
    if (m_rhi->beginOffscreenFrame(&cb) != QRhi::FrameOpSuccess)
        return QImage();
    record(cb);
    QRhiReadbackResult result;
    QRhiResourceUpdateBatch* batch = m_rhi->nextResourceUpdateBatch();
    batch->readBackTexture(QRhiReadbackDescription(m_color), &result);
    cb->resourceUpdate(batch);
    m_rhi->endOffscreenFrame();
    QImage image(reinterpret_cast<const uchar*>(result.data.constData()), result.pixelSize.width(),
                 result.pixelSize.height(), QImage::Format_RGBA8888_Premultiplied);
    image = image.copy();
    if (m_rhi->isYUpInFramebuffer())
        image = image.mirrored();
    return image;
}

int runRhiTests(int argc, char** argv, void (*beforeApp)())
{
    // Installed first, so that warnings from the set-up below are counted too.
    installWarningTrap();
    QTemporaryDir runtime;
    // A runtime folder already given by the environment is kept. The temporary one lives until
    // this function returns, after the application is gone.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    RHIPainter::initStatics();
    if (beforeApp)
        beforeApp();
    // QGuiApplication takes its own options out of argv before GoogleTest parses the rest.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
