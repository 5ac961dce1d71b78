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

/* ===== Region measuring ================================================= */
/*
 * A measurement object (point, 3x3 point, line, ellipse, rectangle, polygon or
 * the whole frame) and its result. The object record is stored unchanged in
 * the CONF block of temperature files, so its layout is part of the file format.
 */

#pragma pack(push, 1)
typedef struct MeaPoint {
    uint16_t x; /* column in data pixels */
    uint16_t y; /* row in data pixels */
} MeaPoint;

typedef struct MeaObject {
    char name[64];          /* UTF-8, zero-terminated and zero-padded */
    uint32_t color;         /* 0xAARRGGBB */
    uint8_t type;           /* 0 whole frame, 1 point, 2 3x3 point, 3 cross-hair, 4 line, 5 polyline,
                               6 ellipse, 7 circle, 9 rectangle, 10 square, 11 polygon */
    uint8_t flags;          /* bit 0 trackHigh, bit 1 trackLow */
    uint8_t textPos;        /* where the label is drawn */
    uint8_t reserved71;
    uint32_t fixEnable;     /* non-zero: apply the emissivity correction */
    float fixEmi;           /* emissivity of the measured surface */
    float fixReflectTemp;   /* reflected temperature, degrees Celsius */
    uint16_t noLabel;
    uint16_t pointCount;    /* points used by lines, polylines and polygons */
    MeaPoint points[32];
} MeaObject;

typedef struct MeaResult {
    uint8_t reserved0[4];   /* not written by the measuring routine */
    float maxTemp;          /* degrees Celsius */
    float avgTemp;
    float minTemp;
    uint16_t maxX;
    uint16_t maxY;
    uint16_t minX;
    uint16_t minY;
} MeaResult;

/* A count and that many objects; readers touch only the first count entries. */
typedef struct MeaObjectList {
    int32_t count;
    MeaObject objects[32];
} MeaObjectList;
#pragma pack(pop)
THALOX_CHECK_SIZE(MeaPoint, 4);
THALOX_CHECK_SIZE(MeaObject, 216);
THALOX_CHECK_OFFSET(MeaObject, name, 0);
THALOX_CHECK_OFFSET(MeaObject, color, 64);
THALOX_CHECK_OFFSET(MeaObject, type, 68);
THALOX_CHECK_OFFSET(MeaObject, flags, 69);
THALOX_CHECK_OFFSET(MeaObject, textPos, 70);
THALOX_CHECK_OFFSET(MeaObject, fixEnable, 72);
THALOX_CHECK_OFFSET(MeaObject, fixEmi, 76);
THALOX_CHECK_OFFSET(MeaObject, fixReflectTemp, 80);
THALOX_CHECK_OFFSET(MeaObject, noLabel, 84);
THALOX_CHECK_OFFSET(MeaObject, pointCount, 86);
THALOX_CHECK_OFFSET(MeaObject, points, 88);
THALOX_CHECK_SIZE(MeaResult, 24);
THALOX_CHECK_OFFSET(MeaResult, maxTemp, 4);
THALOX_CHECK_OFFSET(MeaResult, avgTemp, 8);
THALOX_CHECK_OFFSET(MeaResult, minTemp, 12);
THALOX_CHECK_OFFSET(MeaResult, maxX, 16);
THALOX_CHECK_OFFSET(MeaResult, maxY, 18);
THALOX_CHECK_OFFSET(MeaResult, minX, 20);
THALOX_CHECK_OFFSET(MeaResult, minY, 22);
THALOX_CHECK_SIZE(MeaObjectList, 4 + 32 * 216);
THALOX_CHECK_OFFSET(MeaObjectList, objects, 4);

/* ===== Temperature files ================================================ */
/*
 * A single-frame file is [image][CONF block, optional][TEMP block]; a stream
 * file is a 32-bit BMP cover, a TempFileInfo and a run of frames, optionally
 * followed by a CONF block. Each block is [uint32 size][uint32 tag][payload]
 * followed by a 36-byte tail from which readers find it at the end of a file.
 */

#pragma pack(push, 1)
/* Heads every TEMP payload and follows the cover of every stream file. */
typedef struct TempFileInfo {
    char cameraId[32];      /* the camera's identifier */
    uint64_t time;          /* 100-ns units since 1601-01-01 UTC */
    uint16_t width;
    uint16_t height;
    uint8_t fixInfo[72];    /* the camera's FixInfoStruct (camera settings records) */
    uint16_t dataFps;       /* the camera's frame rate */
    uint16_t fpsDivider;    /* the camera's dataRatio x sendRatio */
    uint8_t reserved120[4];
    uint8_t reserved124;    /* 5 in stream files; not interpreted */
    uint8_t reserved125;
    uint16_t reserved126;   /* 1 in stream files; not interpreted */
} TempFileInfo;

/* Payload of a CONF block: image settings and measurement objects. Payloads
 * may be longer (up to 2 MiB); the bytes past this record are kept as they are. */
typedef struct TempFileConf {
    uint32_t magic;         /* 20240101; any other value: no CONF block */
    uint8_t reserved4[4];
    uint64_t time;          /* as in TempFileInfo */
    char cameraId[32];
    uint16_t width;
    uint16_t height;
    uint16_t dataFps;       /* 0 for a single frame */
    uint16_t fpsDivider;    /* 0 for a single frame */
    int32_t frameCount;     /* frames of the stream; 0 for a single frame */
    uint8_t fixInfo[72];    /* FixInfoStruct, as in TempFileInfo */
    int32_t paletteIndex;   /* 0..11 */
    uint8_t imageCtl[64];   /* StrCtl image settings */
    MeaObjectList meaList;  /* count 0..32; entries beyond the count are zero */
    uint8_t reserved7116[4];
} TempFileConf;
#pragma pack(pop)
THALOX_CHECK_SIZE(TempFileInfo, 128);
THALOX_CHECK_OFFSET(TempFileInfo, cameraId, 0);
THALOX_CHECK_OFFSET(TempFileInfo, time, 32);
THALOX_CHECK_OFFSET(TempFileInfo, width, 40);
THALOX_CHECK_OFFSET(TempFileInfo, height, 42);
THALOX_CHECK_OFFSET(TempFileInfo, fixInfo, 44);
THALOX_CHECK_OFFSET(TempFileInfo, dataFps, 116);
THALOX_CHECK_OFFSET(TempFileInfo, fpsDivider, 118);
THALOX_CHECK_OFFSET(TempFileInfo, reserved124, 124);
THALOX_CHECK_OFFSET(TempFileInfo, reserved126, 126);
THALOX_CHECK_SIZE(TempFileConf, 7120);
THALOX_CHECK_OFFSET(TempFileConf, magic, 0);
THALOX_CHECK_OFFSET(TempFileConf, time, 8);
THALOX_CHECK_OFFSET(TempFileConf, cameraId, 16);
THALOX_CHECK_OFFSET(TempFileConf, width, 48);
THALOX_CHECK_OFFSET(TempFileConf, height, 50);
THALOX_CHECK_OFFSET(TempFileConf, dataFps, 52);
THALOX_CHECK_OFFSET(TempFileConf, fpsDivider, 54);
THALOX_CHECK_OFFSET(TempFileConf, frameCount, 56);
THALOX_CHECK_OFFSET(TempFileConf, fixInfo, 60);
THALOX_CHECK_OFFSET(TempFileConf, paletteIndex, 132);
THALOX_CHECK_OFFSET(TempFileConf, imageCtl, 136);
THALOX_CHECK_OFFSET(TempFileConf, meaList, 200);
THALOX_CHECK_OFFSET(TempFileConf, reserved7116, 7116);


/* ===== Playback ========================================================= */

/* ===== Window views ===================================================== */

#endif /* THALOX_SDK_H */
