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

/*
 * Cameras answer a UDP broadcast to port 55501 with their basic information;
 * a camera's network settings are changed through the same channel, addressed
 * by its camera id. Discovery answers and IP configuration carry no
 * authentication (the cameras' protocol): anyone on the segment can answer or
 * reconfigure. The SDK accepts only datagrams of exactly the message's length
 * and type. One discovery or IP configuration at a time: they share two sockets.
 */
#pragma pack(push, 1)
/* Body of a discovery answer. */
typedef struct DiscoverCameraInfo {
    uint8_t basicInfo[216]; /* CameraBasicInfoStruct; the lead swaps in the settings record at merge */
    uint32_t ipAddr;        /* the camera's IPv4 address, first octet in the most significant byte */
} DiscoverCameraInfo;

/* Body of an IP configuration: the target camera and its new network settings. */
typedef struct DiscoverConfigIPInfo {
    char cameraId[32];        /* camera id of the target, text of at most 32 characters */
    uint8_t networkInfo[52];  /* CameraNetworkInfoStruct; the lead swaps in the settings record at merge */
} DiscoverConfigIPInfo;
#pragma pack(pop)
THALOX_CHECK_SIZE(DiscoverCameraInfo, 220);
THALOX_CHECK_OFFSET(DiscoverCameraInfo, basicInfo, 0);
THALOX_CHECK_OFFSET(DiscoverCameraInfo, ipAddr, 216);
THALOX_CHECK_SIZE(DiscoverConfigIPInfo, 84);
THALOX_CHECK_OFFSET(DiscoverConfigIPInfo, cameraId, 0);
THALOX_CHECK_OFFSET(DiscoverConfigIPInfo, networkInfo, 32);

/* One answering camera; the list belongs to the caller until Thalox_DiscoverCamerasFree. */
typedef struct DiscoverCameraNode {
    DiscoverCameraInfo info;
    uint8_t reserved220[4];
    struct DiscoverCameraNode* next; /* null at the end */
} DiscoverCameraNode;
THALOX_CHECK_SIZE(DiscoverCameraNode, 232);
THALOX_CHECK_OFFSET(DiscoverCameraNode, info, 0);
THALOX_CHECK_OFFSET(DiscoverCameraNode, next, 224);

/* Returns the list of answering cameras (about two receive time-outs), or null before initialisation or when none answered. */
THALOX_API DiscoverCameraNode* Thalox_DiscoverCameras(void);
/* Frees every node of *list and sets *list to null; needs no initialisation. */
THALOX_API void Thalox_DiscoverCamerasFree(DiscoverCameraNode** list);
/* Sends info to its camera; 0 when acknowledged, -97 without acknowledgement, -98 not sent, -7 without the receive socket. Null info: 0 when available. */
THALOX_API int Thalox_DiscoverConfigIP(const DiscoverConfigIPInfo* info);

/* ===== Alarm push ======================================================= */

/* ===== Palettes and text export ========================================= */

#define THALOX_PALETTE_COUNT 12

#pragma pack(push, 1)
/* One built-in palette: a zero-padded name, then 256 colours (bytes B, G, R, A) indexed by grey. */
typedef struct PaletteData {
    char name[32];
    uint8_t colors[256][4];
} PaletteData;
#pragma pack(pop)
THALOX_CHECK_SIZE(PaletteData, 1056);
THALOX_CHECK_OFFSET(PaletteData, colors, 32);

struct FrameHead;

/* Returns a heap copy of the 12 palettes (alpha 255) and writes 12 to count; null and 0 when memory is short. */
THALOX_API PaletteData* Thalox_AllocPaletteData(int* count);
/* Frees *block when it is not null and sets *block to null. */
THALOX_API void Thalox_FreePaletteData(PaletteData** block);
/* Writes a temperature frame as tab-separated degrees Celsius to path; 0, -8, -5, -200 or -197. */
THALOX_API int Thalox_ExportText(const struct FrameHead* head, const int16_t* temps, const char* path);

/* ===== Stretch ========================================================== */

/* Values of StrCtl.strechType. */
enum StrechType { StrechType_PHE = 1, StrechType_LINEAR = 2, StrechType_PHE2023 = 3 };
/* Values of StrCtl.ct_type. */
enum ColorTempType {
    ColorTempType_None = 0,
    ColorTempType_High = 1,
    ColorTempType_Low = 2,
    ColorTempType_Mid = 3,
    ColorTempType_ExMid = 4
};

/* Flag bits of StrCtl.flags: which fields a setter applies. */
#define STRCTL_FLAG_STRECH_TYPE 0x1u
#define STRCTL_FLAG_GAIN 0x8u
#define STRCTL_FLAG_TEMP2GRAY 0x10u
#define STRCTL_FLAG_PLATEAU_SMOOTH 0x20u
#define STRCTL_FLAG_DDE_LEVEL 0x40u
#define STRCTL_FLAG_COLOR_TEMP 0x80u
#define STRCTL_FLAG_MAN_ENABLE 0x100u
#define STRCTL_FLAG_MAN_TEMP0 0x200u
#define STRCTL_FLAG_MAN_TEMP1 0x400u

#pragma pack(push, 1)
/* Control block of the stretch. Temperatures in 0.1 degrees Celsius, colours 0xAARRGGBB. */
typedef struct StrCtl {
    uint32_t flags;        /* STRCTL_FLAG_* bits; 0 from strGetCtl */
    uint8_t strechType;    /* StrechType_*; other values map as StrechType_PHE */
    uint8_t reserved5[2];
    uint8_t plateauSmooth; /* non-zero: smooth plateau and grey span over frames */
    float gain;            /* plateau gain, 0.08..10.02 */
    int16_t man_temp0;     /* manual range, lower bound */
    int16_t man_temp1;     /* manual range, upper bound */
    uint8_t man_enable;
    uint8_t temp2gray;     /* 0 automatic, else 10..50 */
    uint8_t ddeLevel;      /* detail enhancement 0..8 */
    uint8_t ct_type;       /* ColorTempType_* */
    int16_t ct_temp0;
    int16_t ct_temp1;
    uint32_t ct_color0;
    uint32_t ct_color1;
    uint8_t reserved32[32];
} StrCtl;
#pragma pack(pop)
THALOX_CHECK_SIZE(StrCtl, 64);
THALOX_CHECK_OFFSET(StrCtl, flags, 0);
THALOX_CHECK_OFFSET(StrCtl, strechType, 4);
THALOX_CHECK_OFFSET(StrCtl, plateauSmooth, 7);
THALOX_CHECK_OFFSET(StrCtl, gain, 8);
THALOX_CHECK_OFFSET(StrCtl, man_temp0, 12);
THALOX_CHECK_OFFSET(StrCtl, man_temp1, 14);
THALOX_CHECK_OFFSET(StrCtl, man_enable, 16);
THALOX_CHECK_OFFSET(StrCtl, temp2gray, 17);
THALOX_CHECK_OFFSET(StrCtl, ddeLevel, 18);
THALOX_CHECK_OFFSET(StrCtl, ct_type, 19);
THALOX_CHECK_OFFSET(StrCtl, ct_temp0, 20);
THALOX_CHECK_OFFSET(StrCtl, ct_temp1, 22);
THALOX_CHECK_OFFSET(StrCtl, ct_color0, 24);
THALOX_CHECK_OFFSET(StrCtl, ct_color1, 28);

/* The stretch object: opaque, one caller at a time. */
typedef struct StrObject StrObject;

/* Returns a new stretch object with the default controls, or null when memory is short. */
THALOX_API StrObject* strCreate(void);
/* Frees the object (itself, not its address); null is ignored. */
THALOX_API void strFree(StrObject* obj);
/* Maps width x height samples to BGRA through palette (256 entries); 0, -1/-2 (detail set-up) or -8. */
THALOX_API int strTemp2Bgra(StrObject* obj, const int16_t* temps, const struct FrameHead* head,
                            uint32_t* bgraOut, const uint32_t* palette);
/* Writes the grey index of each pixel; nothing when detail enhancement cannot be set up. */
THALOX_API void strTemp2Gray(StrObject* obj, const int16_t* temps, const struct FrameHead* head, uint8_t* grayOut);
/* Like strTemp2Bgra, bytes 0, 1, 2 of each selected entry go to plane0, plane1, plane2; 0, -1, -2 or -8. */
THALOX_API int strTemp2Yuv(StrObject* obj, const int16_t* temps, const struct FrameHead* head,
                           uint8_t* plane0, uint8_t* plane1, uint8_t* plane2, const uint8_t* palette);
/* Copies the current controls (flags 0) to out. */
THALOX_API void strGetCtl(const StrObject* obj, StrCtl* out);
/* Applies the flagged fields except the detail level; returns 0. */
THALOX_API int strSetCtl(StrObject* obj, const StrCtl* ctl);
/* Applies the flagged fields including the detail level (0x40); returns 0. */
THALOX_API int strSetCtlX(StrObject* obj, const StrCtl* ctl);
/* Samples the histogram table of the last mapping into n values from raw value lo to hi. */
THALOX_API void strHist(const StrObject* obj, float* out, int n, int16_t lo, int16_t hi);
/* Draws curve (n == width values) as black bars on a white width x height byte image. */
THALOX_API void strHist2(const float* curve, int n, uint8_t* image, int width, int height);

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

/* ===== Temperature files ================================================ */

/* ===== Playback ========================================================= */

/* ===== Window views ===================================================== */

#endif /* THALOX_SDK_H */
