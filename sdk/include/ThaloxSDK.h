/*
 * ThaloxSDK: the flat C interface of the camera SDK.
 *
 * Every exported function and every record that crosses the interface is
 * declared here. Records are packed, little-endian and fixed in size; each one
 * is followed by static assertions on its size and field offsets.
 *
 * Results: 0 or a non-negative index on success, a negative THALOX_* code on
 * failure (table below).
 */
#ifndef THALOX_SDK_H
#define THALOX_SDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define THALOX_EXTERN extern "C"
#define THALOX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define THALOX_EXTERN extern
#define THALOX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define THALOX_API THALOX_EXTERN __attribute__((visibility("default")))

#define THALOX_CHECK_SIZE(type, size) THALOX_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define THALOX_CHECK_OFFSET(type, field, off) \
    THALOX_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

/* ===== Result codes ===================================================== */

/* X(name, value, meaning): the one table of result codes. */
#define THALOX_RESULT_CODES(X)                                                   \
    X(THALOX_OK, 0, "success")                                                   \
    X(THALOX_ERR_GENERIC, -1, "generic failure")                                 \
    X(THALOX_ERR_UNSUPPORTED, -2, "unsupported value or refused by the camera")  \
    X(THALOX_ERR_NOT_INITIALISED, -4, "SDK not initialised")                     \
    X(THALOX_ERR_NO_MEMORY, -5, "out of memory")                                 \
    X(THALOX_ERR_NO_SLOT, -6, "no free camera or preview slot")                  \
    X(THALOX_ERR_STATE, -7, "wrong state")                                       \
    X(THALOX_ERR_ARGUMENT, -8, "bad argument")                                   \
    X(THALOX_ERR_INDEX, -10, "bad index or slot not in use")                     \
    X(THALOX_ERR_DATA, -11, "bad data")                                          \
    X(THALOX_ERR_NO_RING, -12, "frame ring not set up")                          \
    X(THALOX_ERR_NO_INPUT, -13, "preview input not set up")                      \
    X(THALOX_ERR_NO_VIEW, -14, "window view not set up")                         \
    X(THALOX_STATUS_CONNECTION_LOST, -17, "connection lost")                     \
    X(THALOX_STATUS_CONNECTION_RESTORED, -18, "connection restored")             \
    X(THALOX_ERR_SIZE_MISMATCH, -95, "size mismatch")                            \
    X(THALOX_ERR_SOCKET_OPTION, -96, "socket option, bind or listen failed")     \
    X(THALOX_ERR_RECEIVE, -97, "receive failed, short or wrong reply type")      \
    X(THALOX_ERR_SEND, -98, "send failed")                                       \
    X(THALOX_ERR_CONNECT, -99, "connect failed or timed out")                    \
    X(THALOX_ERR_NO_SOCKET, -100, "no socket")                                   \
    X(THALOX_ERR_SEEK, -193, "seek failed")                                      \
    X(THALOX_ERR_FILE_FORMAT, -194, "bad file format or size")                   \
    X(THALOX_ERR_SAVE_TYPE, -195, "unsupported save type")                       \
    X(THALOX_ERR_SHORT_WRITE, -197, "short write")                               \
    X(THALOX_ERR_SHORT_READ, -198, "short read, empty file or no data left")     \
    X(THALOX_ERR_OPEN_FILE, -200, "file cannot be opened or created")

#define THALOX_RESULT_ENUM_ITEM(name, value, meaning) name = (value),
enum ThaloxResult { THALOX_RESULT_CODES(THALOX_RESULT_ENUM_ITEM) };
#undef THALOX_RESULT_ENUM_ITEM

/* ===== SDK life cycle =================================================== */

/* Sets each time-out (ms) that lies in 2000..8000; others stay unchanged. */
THALOX_API void Thalox_SetTimeout(int connectMs, int sendMs, int receiveMs);

/* ===== Camera settings records ========================================== */

/* ===== Sessions ========================================================= */

/* ===== Settings and controls ============================================ */

/* ===== File and memory-block transfer =================================== */

/* ===== Discovery and IP configuration =================================== */

/* ===== Alarm push ======================================================= */

/* ===== Palettes and text export ========================================= */

/* ===== Stretch ========================================================== */

/* ===== Detail enhancement and isotherms ================================= */

/* ===== Measurement-tool engine ========================================== */

/*
 * Up to 16 tools (point with a square neighbourhood, line, rectangle, ellipse,
 * polyline, polygon) and the whole frame, each giving maximum, minimum and
 * average with the positions of maximum and minimum, plus an alarm state.
 * Up to 8 quadrilateral masks exclude pixels from the whole-frame result.
 * Extremes are the first ones met in scan order; a maximum or minimum off the
 * frame border is replaced by the 3 x 3 mean around it. Degrees are
 * (float) sample / (float) scale + (float) offset of the frame head.
 * An engine has no lock: one caller at a time.
 */
struct FrameHead;
typedef struct MtEngine MtEngine;

#pragma pack(push, 1)
/* A tool point or a mask corner, in pixels. */
typedef struct MtPoint {
    uint16_t x;
    uint16_t y;
} MtPoint;

/* What one tool or the whole frame measured. */
typedef struct MtResult {
    int32_t alarm;  /* 0 = none; 1..3 levels of alarm mode 1 */
    uint16_t maxX;
    uint16_t maxY;
    uint16_t minX;
    uint16_t minY;
    float max;      /* degrees Celsius */
    float min;
    float avg;
} MtResult;

/* A quadrilateral excluded from the whole frame. */
typedef struct MtMask {
    uint8_t reserved0[4];
    MtPoint corners[4];
} MtMask;

/* One measurement tool. */
typedef struct MtTool {
    uint8_t reserved0;
    uint8_t type;        /* 0 point, 1 line, 2 rectangle, 3 ellipse, 4 polyline, 5 polygon */
    uint8_t pointCount;  /* points used by types 1, 4, 5 (polyline 2..32, polygon 3..32) */
    uint8_t emissivity;  /* percent 50..100, checked only */
    MtPoint points[32];  /* type 0: centre, then points[1].x the radius 0..3; types 1..3: two ends or corners */
    uint8_t alarmMode;   /* 0 none, 1 levels, 2 below T1, 3 inside (T1, T2), 4 outside, 5 maximum inside */
    uint8_t reserved133[3];
    float alarmT1;       /* thresholds, degrees Celsius */
    float alarmT2;
    float alarmT3;
    uint8_t reserved148[4];
} MtTool;

/* The tool set of an engine. */
typedef struct MtConfig {
    uint32_t tag;        /* the engine writes 20190701 into its copy; not checked */
    uint16_t width;
    uint16_t height;
    uint32_t maskFlags;  /* bit i: masks[i] in force (bits 0..7) */
    uint32_t toolFlags;  /* bit j: tools[j] in force (bits 0..15) */
    uint8_t reserved16[112];
    MtMask masks[8];
    MtTool global;       /* whole frame: only its type byte and alarm fields are used */
    MtTool tools[16];
} MtConfig;

/* The mean temperature around one pixel. */
typedef struct MtMouseResult {
    uint16_t x;
    uint16_t y;
    float degrees;
} MtMouseResult;
#pragma pack(pop)
THALOX_CHECK_SIZE(MtPoint, 4);
THALOX_CHECK_SIZE(MtResult, 24);
THALOX_CHECK_OFFSET(MtResult, alarm, 0);
THALOX_CHECK_OFFSET(MtResult, maxX, 4);
THALOX_CHECK_OFFSET(MtResult, maxY, 6);
THALOX_CHECK_OFFSET(MtResult, minX, 8);
THALOX_CHECK_OFFSET(MtResult, minY, 10);
THALOX_CHECK_OFFSET(MtResult, max, 12);
THALOX_CHECK_OFFSET(MtResult, min, 16);
THALOX_CHECK_OFFSET(MtResult, avg, 20);
THALOX_CHECK_SIZE(MtMask, 20);
THALOX_CHECK_OFFSET(MtMask, corners, 4);
THALOX_CHECK_SIZE(MtTool, 152);
THALOX_CHECK_OFFSET(MtTool, type, 1);
THALOX_CHECK_OFFSET(MtTool, pointCount, 2);
THALOX_CHECK_OFFSET(MtTool, emissivity, 3);
THALOX_CHECK_OFFSET(MtTool, points, 4);
THALOX_CHECK_OFFSET(MtTool, alarmMode, 132);
THALOX_CHECK_OFFSET(MtTool, alarmT1, 136);
THALOX_CHECK_OFFSET(MtTool, alarmT2, 140);
THALOX_CHECK_OFFSET(MtTool, alarmT3, 144);
THALOX_CHECK_SIZE(MtConfig, 2872);
THALOX_CHECK_OFFSET(MtConfig, tag, 0);
THALOX_CHECK_OFFSET(MtConfig, width, 4);
THALOX_CHECK_OFFSET(MtConfig, height, 6);
THALOX_CHECK_OFFSET(MtConfig, maskFlags, 8);
THALOX_CHECK_OFFSET(MtConfig, toolFlags, 12);
THALOX_CHECK_OFFSET(MtConfig, masks, 128);
THALOX_CHECK_OFFSET(MtConfig, global, 288);
THALOX_CHECK_OFFSET(MtConfig, tools, 440);
THALOX_CHECK_SIZE(MtMouseResult, 8);
THALOX_CHECK_OFFSET(MtMouseResult, x, 0);
THALOX_CHECK_OFFSET(MtMouseResult, y, 2);
THALOX_CHECK_OFFSET(MtMouseResult, degrees, 4);

/* Returns a new engine for frames of width x height (1..1280 x 1..1024) with nothing in force, or null; free with mtFree. */
THALOX_API MtEngine* mtCreate(int width, int height);
/* Frees *engine and sets it to null; null is ignored. */
THALOX_API void mtFree(MtEngine** engine);
/* Takes a new tool set and size; 0, -1 out of memory (engine unchanged), -2 invalid (old set kept; after a size change none), -8. */
THALOX_API int mtReload(MtEngine* engine, const MtConfig* config);
/* Measures the whole frame into results[0] and each tool j in force into results[1 + j]; 0, -1 other frame size, -8 null argument. */
THALOX_API int mtCheck(MtEngine* engine, const struct FrameHead* head, const int16_t* temps, MtResult results[17]);
/* The 3 x 3 mean (a border pixel's own value) at (x, y) taken as uint16, in the last mtCheck's degrees; 0 or -8. */
THALOX_API int mtCheckMouse(MtEngine* engine, const struct FrameHead* head, const int16_t* temps, unsigned x, unsigned y,
                            MtMouseResult* out);
/* Measures one tool without an engine; 0, -1 invalid tool, -2 type above 5, -8 null argument. */
THALOX_API int mtGetResult(const struct FrameHead* head, const int16_t* temps, const MtTool* tool, MtResult* out);
/* Whole-frame maximum, minimum and average without masks into bytes 4..23 of *out (alarm kept); 0, -1 empty frame, -8 null argument. */
THALOX_API int mtGetResult_GMO(const struct FrameHead* head, const int16_t* temps, MtResult* out);

/* ===== Calibration ====================================================== */

/* ===== Frame records ==================================================== */

#pragma pack(push, 1)
/* Sent by the camera before each temperature frame. Bytes not named are carried unchanged. */
typedef struct FrameHead {
    uint16_t width;
    uint16_t height;
    int32_t packedSize;   /* bytes of delta-packed data; 0 = width x height plain samples */
    uint8_t type;         /* 2 temperature counts, 1 raw detector counts */
    uint8_t reserved9[3];
    uint16_t scale;       /* degrees Celsius = sample / scale + offset */
    int16_t offset;
    int32_t fpaTemp;      /* detector temperature, milli-degrees */
    int32_t shellTemp;    /* housing temperature, milli-degrees */
    uint8_t reserved24;
    uint8_t gpioInput;
    uint8_t reserved26[6];
    uint64_t timestamp;   /* 100-ns units; only differences are used */
    int32_t shellTempHW;  /* second housing temperature, milli-degrees */
    uint8_t reserved44[4];
    float netd;
    float sstd;
    uint8_t reserved56[72];
} FrameHead;
#pragma pack(pop)
THALOX_CHECK_SIZE(FrameHead, 128);
THALOX_CHECK_OFFSET(FrameHead, packedSize, 4);
THALOX_CHECK_OFFSET(FrameHead, type, 8);
THALOX_CHECK_OFFSET(FrameHead, scale, 12);
THALOX_CHECK_OFFSET(FrameHead, offset, 14);
THALOX_CHECK_OFFSET(FrameHead, fpaTemp, 16);
THALOX_CHECK_OFFSET(FrameHead, shellTemp, 20);
THALOX_CHECK_OFFSET(FrameHead, gpioInput, 25);
THALOX_CHECK_OFFSET(FrameHead, timestamp, 32);
THALOX_CHECK_OFFSET(FrameHead, shellTempHW, 40);
THALOX_CHECK_OFFSET(FrameHead, netd, 48);
THALOX_CHECK_OFFSET(FrameHead, sstd, 52);

/* ===== Previews, recording and snapshots ================================ */

/* ===== Temperature files ================================================ */

/* ===== Playback ========================================================= */

/* ===== Window views ===================================================== */

#endif /* THALOX_SDK_H */
