#pragma once
// A headless QRhi with an offscreen RGBA8 target and a depth-stencil buffer,
// read back after every frame. Needs a QGuiApplication (xcb under Xvfb).

#include "KRD/RHIPainter.h"
#include "KRD/RhiCompat.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QVulkanInstance;

enum class RhiApi { OpenGL, Vulkan };

const char* rhiApiName(RhiApi api);

class RhiFixture {
public:
    // Null when the API is not available on this machine.
    static std::unique_ptr<RhiFixture> create(RhiApi api, int width, int height);
    ~RhiFixture();

    QRhi* rhi() const { return m_rhi.get(); }
    QRhiTextureRenderTarget* target() const { return m_target; }
    RHIPainter* painter() const { return m_painter.get(); }
    // Replaces the painter by one made with `flags` on the same QRhi.
    bool resetPainter(int flags);

    // One frame through the painter in the renderer's order; returns the
    // target's pixels (premultiplied RGBA, row 0 at the top).
    QImage frame(const std::function<void(RHIPainter*)>& paint, float dpr = 1.0f, QColor clear = Qt::transparent,
                 float viewX = 0.0f, float viewY = 0.0f);
    // A frame without painter calls: `record` runs inside begin..end of an
    // offscreen frame and must record its own pass; returns the pixels.
    QImage rawFrame(const std::function<void(QRhiCommandBuffer*)>& record);

private:
    RhiFixture() = default;

    std::unique_ptr<QOffscreenSurface> m_fallback;
    std::unique_ptr<QVulkanInstance> m_vulkan;
    std::unique_ptr<QRhi> m_rhi;
    QRhiTexture* m_color = nullptr;
    QRhiRenderBuffer* m_depthStencil = nullptr;
    QRhiTextureRenderTarget* m_target = nullptr;
    QRhiRenderPassDescriptor* m_renderPass = nullptr;
    std::unique_ptr<RHIPainter> m_painter;
};

// Fails the running test on any Qt warning; installed by the test main.
void installWarningTrap();
// The test programs' main: the warning trap, a private runtime folder, the
// painter's resources and default font as the tool's start-up loads them;
// beforeApp runs just before the application object is made.
int runRhiTests(int argc, char** argv, void (*beforeApp)() = nullptr);
int trappedWarnings();
// How often exactly this message was logged.
int trappedCount(const QString& message);
void saveScreenshot(const QImage& image, const QString& name);
