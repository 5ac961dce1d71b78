#include "Init/InitSteps.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "Alg/Measure/ExportText.h"
#include "Alg/Filter/PaletteTable.h"
#include "Common/SdkState.h"
#include "Discover/ThaloxDiscover.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"
#include "ThaloxFfmpeg.h"
#include "platform/Net.h"
#include "shared/Log.h"

#define LOG_SRC "Common/PRIThalox"

namespace {

// The logger's file base holds this many characters; a longer path is refused, not cut.
constexpr size_t kLogBaseLimit = 255;

std::atomic<int> g_failures[static_cast<int>(InitStep::Count)];

// The codec layer's and FFmpeg's messages go into the SDK's log.
// A stream can make the decoder warn on every packet: the lines are rate-limited.
LogRate g_codecLogRate;
void CodecLogLine(const char* text) { LOG_MSG_LIMITED(&g_codecLogRate, "Codec/ThaloxFfmpeg", "%s", text); }

int StartLogger() {
    const SdkConfig& config = g_sdk.config;
    Logger* logger = Log_Default();
    if (config.logPathRefused || strlen(config.logPath) > kLogBaseLimit) {
        LOG_MSG(LOG_SRC, "log path too long, refused; logging to the default file");
    } else if (config.logPath[0] != '\0') {
        Log_SetFile(logger, config.logPath);
    } else if (logger) {
        logger->handler = _logDiscard;
    }
    LOG_MSG(LOG_SRC, "encoder: %d, decoder: %d, syncTime: %d, previewEnableInterProcess: %d, previewEnableThread2: %d",
            config.encoderHwType, config.decoderHwType, config.syncTime, config.previewEnableInterProcess,
            config.previewEnableThread2);
    return 0;
}

int StartSockets() { return plat::NetStartup() != 0 ? THALOX_ERR_GENERIC : 0; }
int OpenDiscovery() { return _initDiscover() != 0 ? THALOX_ERR_GENERIC : 0; }

// The codec layer's own result (non-zero = failure) is passed on.
int StartCodec() {
    {
        // Each initialisation starts with a fresh limit.
        std::lock_guard<std::mutex> hold(g_codecLogRate.lock);
        g_codecLogRate.started = false;
        g_codecLogRate.suppressed = 0;
    }
    Codec_SetLog(CodecLogLine);
    return Codec_Init();
}

void StopCodec() {
    Codec_Uninit();
    Codec_SetLog(nullptr);
}

int StartDirect2D() { return Direct2D_Init() != 0 ? THALOX_ERR_GENERIC : 0; }

// The text-export buffer is made on first use; it goes before the logger does.
int NoStart() { return 0; }
void NoStop() {}

constexpr int kNoTestStep = -1;

struct Step {
    uint32_t flag;    // held in g_sdk.flags while acquired
    int testStep;     // the InitStep a test can make fail, or kNoTestStep
    int (*start)();   // 0 or the failure code
    void (*stop)();
    const char* failureNote;  // non-null: a failure is logged with this and start-up goes on
};

const Step kSteps[] = {
    {kSdkLogger, kNoTestStep, StartLogger, Log_Destroy, nullptr},
    {0, kNoTestStep, NoStart, ExportText_Release, nullptr},
    {kSdkSocketLayer, int(InitStep::SocketLayer), StartSockets, plat::NetCleanup, nullptr},
    {kSdkDiscovery, int(InitStep::OpenDiscovery), OpenDiscovery, _freeDiscover, nullptr},
    {kSdkCodec, int(InitStep::Codec), StartCodec, StopCodec, nullptr},
    {kSdkDirect2D, int(InitStep::Direct2D), StartDirect2D, Direct2D_Free, "Direct2D_Init failed, KB2670838 required"},
    {kSdkPalettes, int(InitStep::AllocPalettes), PaletteTable_Build, PaletteTable_Free, nullptr},
    // The global lock is a process-lifetime object; its flag tells whether it counts as created.
    {kSdkGlobalLock, kNoTestStep, NoStart, NoStop, nullptr},
};
constexpr int kStepCount = int(sizeof kSteps / sizeof kSteps[0]);

int Run(const Step& s) {
    if (s.testStep != kNoTestStep)
        if (int code = g_failures[s.testStep].load()) return code;
    return s.start();
}

// Undoes the steps before `end` in reverse order, those whose flag is held
// (a step without a flag always).
void UndoBefore(int end) {
    for (int i = end - 1; i >= 0; --i) {
        const Step& s = kSteps[i];
        if (s.flag == 0 || (g_sdk.flags.load() & s.flag)) s.stop();
        g_sdk.flags &= ~s.flag;
    }
    g_sdk.flags = 0;
}

}  // namespace

int InitSteps_Start() {
    for (int i = 0; i < kStepCount; ++i) {
        const Step& s = kSteps[i];
        const int code = Run(s);
        if (code == 0) {
            g_sdk.flags |= s.flag;
        } else if (s.failureNote) {
            LOG_MSG(LOG_SRC, "%s", s.failureNote);
        } else {
            UndoBefore(i);
            return code;
        }
    }
    return 0;
}

void InitSteps_Stop() { UndoBefore(kStepCount); }

void InitStep_SetFailure(InitStep step, int code) { g_failures[static_cast<int>(step)] = code; }

uint32_t InitStep_HeldMask() {
    uint32_t mask = 0;
    for (const Step& s : kSteps)
        if (s.testStep != kNoTestStep && (g_sdk.flags.load() & s.flag)) mask |= 1u << s.testStep;
    return mask;
}
