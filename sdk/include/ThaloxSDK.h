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
THALOX_CHECK_OFFSET(FrameHead, width, 0);
THALOX_CHECK_OFFSET(FrameHead, height, 2);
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

/*
 * One slot of a preview's frame ring, as the frame callback receives it. The
 * buffers belong to the SDK and stay valid until 15 further frames arrived.
 * Temperature rings fill every pointer; H.264 rings only bgra (the decoded
 * picture) and result (the packet area: 1024-byte frame header, then the packet).
 */
typedef struct FrameRecord {
    FrameHead* head;            /* the slot's head, or null */
    int16_t* temps;             /* width x height samples, or null */
    int16_t* scratch;           /* width x height work plane, or null */
    uint8_t* bgra;              /* blue-green-red-alpha colour image */
    void* result;               /* FrameResult (temperature) or packet area (H.264) */
    struct FrameRecord* link;   /* the record before this one in ring order */
} FrameRecord;
THALOX_CHECK_SIZE(FrameRecord, 48);
THALOX_CHECK_OFFSET(FrameRecord, head, 0);
THALOX_CHECK_OFFSET(FrameRecord, temps, 8);
THALOX_CHECK_OFFSET(FrameRecord, scratch, 16);
THALOX_CHECK_OFFSET(FrameRecord, bgra, 24);
THALOX_CHECK_OFFSET(FrameRecord, result, 32);
THALOX_CHECK_OFFSET(FrameRecord, link, 40);

#pragma pack(push, 1)
/* The result area of a temperature slot; the SDK writes only the named fields. */
typedef struct FrameResult {
    uint8_t reserved0[16];
    float maxTemp;              /* whole-frame maximum, degrees */
    float minTemp;              /* whole-frame minimum */
    float avgTemp;              /* whole-frame average */
    uint16_t maxX;
    uint16_t maxY;
    uint16_t minX;
    uint16_t minY;
    uint8_t reserved36[16348];
} FrameResult;
#pragma pack(pop)
THALOX_CHECK_SIZE(FrameResult, 16384);
THALOX_CHECK_OFFSET(FrameResult, maxTemp, 16);
THALOX_CHECK_OFFSET(FrameResult, minTemp, 20);
THALOX_CHECK_OFFSET(FrameResult, avgTemp, 24);
THALOX_CHECK_OFFSET(FrameResult, maxX, 28);
THALOX_CHECK_OFFSET(FrameResult, maxY, 30);
THALOX_CHECK_OFFSET(FrameResult, minX, 32);
THALOX_CHECK_OFFSET(FrameResult, minY, 34);

/* Frame callback: status 0 with a frame; -17 (connection lost) and -18
 * (connection restored) with a null frame. The result is ignored. */
typedef int (*PreviewCallback)(int status, FrameRecord* frame, void* user);

/* Preview modes of PreviewParam.mode. */
enum PreviewMode {
    PREVIEW_MODE_TEMP = 2,
    PREVIEW_MODE_H264 = 3,
    PREVIEW_MODE_RTSP = 4,
    PREVIEW_MODE_MIX = 5
};

#pragma pack(push, 1)
/* The host's preview request, copied into the preview slot. */
typedef struct PreviewParam {
    uint8_t mode;               /* a PreviewMode */
    uint8_t reserved1;          /* not read by the SDK */
    uint8_t reserved2[6];
    void* window;               /* window to draw into, or null */
    PreviewCallback callback;   /* frame callback, or null */
    void* user;                 /* handed to the callback */
    uint16_t outWidth;          /* written back on success */
    uint16_t outHeight;         /* written back on success */
    uint8_t reserved36[4];
} PreviewParam;
#pragma pack(pop)
THALOX_CHECK_SIZE(PreviewParam, 40);
THALOX_CHECK_OFFSET(PreviewParam, mode, 0);
THALOX_CHECK_OFFSET(PreviewParam, reserved1, 1);
THALOX_CHECK_OFFSET(PreviewParam, window, 8);
THALOX_CHECK_OFFSET(PreviewParam, callback, 16);
THALOX_CHECK_OFFSET(PreviewParam, user, 24);
THALOX_CHECK_OFFSET(PreviewParam, outWidth, 32);
THALOX_CHECK_OFFSET(PreviewParam, outHeight, 34);

/* ===== Previews, recording and snapshots ================================ */

/* ===== Temperature files ================================================ */

/* ===== Playback ========================================================= */

/* ===== Window views ===================================================== */

#endif /* THALOX_SDK_H */
