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

/* Initialises the SDK from ThaloxSDK.json beside the executable; 0, also when already initialised, else the failing step's code.
 * Threads may call it at once: one initialises, the others wait and get 0. */
THALOX_API int Thalox_InitSDK(void);
/* Stops every running preview (as Thalox_StopPreview), then releases everything Thalox_InitSDK acquired; nothing
 * when not initialised. Not from a preview callback; log cameras out first. Only once no other thread calls into
 * the SDK: a call that runs meanwhile may use what is being released. */
THALOX_API void Thalox_FreeSDK(void);
/* Sets each time-out (ms) that lies in 2000..8000; others stay unchanged. */
THALOX_API void Thalox_SetTimeout(int connectMs, int sendMs, int receiveMs);

/* ===== Camera settings records ========================================== */

/* Texts are UTF-8, zero-terminated inside their field; IPv4 words carry the
 * first octet in the most significant byte; colour words are 0xAARRGGBB;
 * tenths are int16 in 0.1 degrees Celsius. Unnamed bytes pass through unread. */
#pragma pack(push, 1)
/* Identity and data format of a camera (kind 0); also returned by the login. */
typedef struct CameraBasicInfoStruct {
    char cameraId[32];
    char cameraName[32];
    char cameraType[16];
    char fpaId[32];
    char hardwareId[32];
    char softwareId[32];
    uint16_t dataWidth;
    uint16_t dataHeight;
    uint16_t dataFps;
    uint16_t dataRatio;
    uint16_t sendRatio;
    uint8_t dataTransform;
    uint8_t reserved187[3];
    uint8_t desmearLevel;
    uint8_t filterMedian;
    uint8_t reserved192[20];
    uint16_t videoWidth;
    uint16_t videoHeight;
} CameraBasicInfoStruct;

/* The camera's IP settings (kind 1). */
typedef struct CameraNetworkInfoStruct {
    uint8_t useStaticIp;
    uint8_t reserved1[3];
    uint32_t staticIp;
    uint32_t subnetMask;
    uint32_t gateway;
    uint8_t reserved16[4];
    uint8_t macAddr[6];
    uint16_t mtu;
    uint32_t dns;
    uint32_t dns2;
    uint8_t reserved36[16];
} CameraNetworkInfoStruct;

/* The camera's clock sources (kind 6). */
typedef struct CameraTimeInfoStruct {
    char ntpServer[32];
    char ntpServer2[32];
    char timeZone[32];
    uint8_t reserved96[32];
} CameraTimeInfoStruct;

/* Texts the camera draws into its video image (kind 7). */
typedef struct CameraOSDInfoStruct {
    uint16_t loc_enable;
    uint16_t loc_x;
    uint16_t loc_y;
    uint16_t time_enable;
    uint16_t time_x;
    uint16_t time_y;
    char loc_name[128];
    uint32_t color;
    uint8_t reserved144[128];
} CameraOSDInfoStruct;

/* The camera's add-on services and their shared account (kind 10). */
typedef struct CameraPluginInfoStruct {
    int32_t version;
    int32_t onvif_version;
    int32_t gb28181_version;
    int32_t modbus_version;
    char username[16];
    char password[16];
    uint8_t onvif_enable;
    uint8_t gb28181_enable;
    uint8_t modbus_enable;
    uint8_t wqdatavm_enable;
    uint8_t h5_enable;
    uint8_t reserved53[11];
} CameraPluginInfoStruct;

/* Output settings (kind 5); no field is interpreted. */
typedef struct CameraOutputInfoStruct {
    uint8_t data[48];
} CameraOutputInfoStruct;

/* Corrections of measured temperatures (kind 2). */
typedef struct FixInfoStruct {
    float atmosphericTemperature;
    float relativeHumidity;
    float visibility;
    float rainfallIntensity;
    float snowfallIntensity;
    float targetDistance;
    float globalEmissivity;
    float infraredWindowTrans;
    float tempOffset;
    uint8_t enableAtmFix;
    uint8_t reserved37[3];
    float infraredWindowTempOffset;
    uint8_t reserved44[28];
} FixInfoStruct;

/* Analogue output, its colour mapping and the H.264 encoder (kind 4). */
typedef struct TvoutInfoStruct {
    uint8_t enableTvout;
    uint8_t paletteType;
    uint8_t reserved2[3];
    uint8_t zoom;
    uint16_t xuiDisplayFlags;
    float gain;
    int32_t h264_bitrate;
    uint16_t h264_gopSize;
    uint8_t strechType;
    uint8_t ddeLevel;
    int16_t man_temp0;
    int16_t man_temp1;
    uint8_t man_enable;
    uint8_t temp2gray;
    uint8_t reserved26;
    uint8_t ct_type;
    int16_t ct_temp0;
    int16_t ct_temp1;
    uint32_t ct_color0;
    uint32_t ct_color1;
} TvoutInfoStruct;

/* The camera's serial port (kind 9). */
typedef struct SerialPortInfoStruct {
    uint8_t usage;
    uint8_t portAddr;
    uint8_t baudRate;
    uint8_t dataBits;
    uint8_t stopBits;
    uint8_t parity;
    uint8_t reserved6[10];
} SerialPortInfoStruct;

/* Types of the two inputs and two outputs (kind 8). */
typedef struct GpioInfoStruct {
    uint8_t input0;
    uint8_t input1;
    uint8_t output0;
    uint8_t output1;
    uint8_t reserved4[12];
} GpioInfoStruct;

/* Timing of the flat-field correction (kind 3). */
typedef struct FFCInfoStruct {
    uint8_t frames_skipped_after_close;
    uint8_t frames_accumlated_when_closed;
    uint8_t frames_skipped_after_open;
    uint8_t nst_enable;
    uint16_t time_interval;
    uint16_t temp_interval;
    int8_t af_rebound;
    uint8_t fpa_shutter;
    uint8_t reserved10[2];
    uint16_t time_interval_sec;
    uint8_t reserved14[2];
} FFCInfoStruct;

/* Registration with a GB28181 platform (camera memory block 2). */
typedef struct GB28181InfoStruct {
    int32_t headVersion;
    int32_t headEnable;
    char serverId[32];
    char serverIp[32];
    int32_t serverPort;
    char deviceId[32];
    int32_t devicePort;
    int32_t devicePortRtp;
    char streamId[32];
    char username[32];
    char password[32];
    int32_t keepAliveInterval;
    uint8_t reserved216[64];
} GB28181InfoStruct;

/* Destriping settings (kind 11). */
typedef struct DestripInfoStruct {
    uint16_t type;
    uint16_t width;
    uint16_t height;
    uint16_t s0_radius;
    uint16_t s0_regular;
    uint16_t s1_radius;
    uint16_t s1_regular;
    uint8_t sub_y;
    uint8_t sub_t;
    uint8_t reserved16[16];
} DestripInfoStruct;

/* Denoising settings (kind 12). */
typedef struct DenoiseInfoStruct {
    uint16_t type;
    uint16_t width;
    uint16_t height;
    uint16_t gf_radius;
    uint16_t gf_regular;
    uint8_t reserved10[54];
} DenoiseInfoStruct;

/* Detector records; only moved, never interpreted by the SDK. */
typedef struct FPAInfoStruct {
    uint8_t data[12];
} FPAInfoStruct;
typedef struct FPAInfoKQStruct {
    uint8_t data[88];
} FPAInfoKQStruct;
typedef struct FPAInfoZVStruct {
    uint8_t data[88];
} FPAInfoZVStruct;
typedef struct FPAInfoDMVStruct {
    uint8_t data[88];
} FPAInfoDMVStruct;
typedef struct FPAInfoWT160Struct {
    uint8_t data[128];
} FPAInfoWT160Struct;

/* One row of the detector bias table; voltage codes are volts x 4095 / 5. */
typedef struct FPAInfoJXRow {
    int16_t fpa;
    uint16_t gsk;
    uint16_t tint;
    uint16_t gfid;
    uint8_t reserved8[4];
} FPAInfoJXRow;

/* Detector bias record of one camera family (kind 112). */
typedef struct FPAInfoJXStruct {
    uint16_t gsk;
    uint16_t gfid;
    uint16_t vsk;
    uint16_t vbus;
    uint16_t tint;
    uint8_t cint;
    uint8_t reserved11;
    uint16_t check_time_min;
    uint16_t check_vol_min;
    uint16_t check_tint_min;
    int16_t vol_offset;
    uint8_t reserved20[27];
    uint8_t item_count;
    FPAInfoJXRow rows[7];
} FPAInfoJXStruct;
#pragma pack(pop)

THALOX_CHECK_SIZE(CameraBasicInfoStruct, 216);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, cameraId, 0);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, cameraName, 32);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, cameraType, 64);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, fpaId, 80);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, hardwareId, 112);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, softwareId, 144);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, dataWidth, 176);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, dataHeight, 178);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, dataFps, 180);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, dataRatio, 182);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, sendRatio, 184);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, dataTransform, 186);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, desmearLevel, 190);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, filterMedian, 191);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, videoWidth, 212);
THALOX_CHECK_OFFSET(CameraBasicInfoStruct, videoHeight, 214);

THALOX_CHECK_SIZE(CameraNetworkInfoStruct, 52);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, useStaticIp, 0);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, staticIp, 4);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, subnetMask, 8);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, gateway, 12);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, macAddr, 20);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, mtu, 26);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, dns, 28);
THALOX_CHECK_OFFSET(CameraNetworkInfoStruct, dns2, 32);

THALOX_CHECK_SIZE(CameraTimeInfoStruct, 128);
THALOX_CHECK_OFFSET(CameraTimeInfoStruct, ntpServer, 0);
THALOX_CHECK_OFFSET(CameraTimeInfoStruct, ntpServer2, 32);
THALOX_CHECK_OFFSET(CameraTimeInfoStruct, timeZone, 64);

THALOX_CHECK_SIZE(CameraOSDInfoStruct, 272);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, loc_enable, 0);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, loc_x, 2);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, loc_y, 4);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, time_enable, 6);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, time_x, 8);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, time_y, 10);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, loc_name, 12);
THALOX_CHECK_OFFSET(CameraOSDInfoStruct, color, 140);

THALOX_CHECK_SIZE(CameraPluginInfoStruct, 64);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, version, 0);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, onvif_version, 4);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, gb28181_version, 8);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, modbus_version, 12);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, username, 16);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, password, 32);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, onvif_enable, 48);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, gb28181_enable, 49);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, modbus_enable, 50);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, wqdatavm_enable, 51);
THALOX_CHECK_OFFSET(CameraPluginInfoStruct, h5_enable, 52);

THALOX_CHECK_SIZE(CameraOutputInfoStruct, 48);

THALOX_CHECK_SIZE(FixInfoStruct, 72);
THALOX_CHECK_OFFSET(FixInfoStruct, atmosphericTemperature, 0);
THALOX_CHECK_OFFSET(FixInfoStruct, relativeHumidity, 4);
THALOX_CHECK_OFFSET(FixInfoStruct, visibility, 8);
THALOX_CHECK_OFFSET(FixInfoStruct, rainfallIntensity, 12);
THALOX_CHECK_OFFSET(FixInfoStruct, snowfallIntensity, 16);
THALOX_CHECK_OFFSET(FixInfoStruct, targetDistance, 20);
THALOX_CHECK_OFFSET(FixInfoStruct, globalEmissivity, 24);
THALOX_CHECK_OFFSET(FixInfoStruct, infraredWindowTrans, 28);
THALOX_CHECK_OFFSET(FixInfoStruct, tempOffset, 32);
THALOX_CHECK_OFFSET(FixInfoStruct, enableAtmFix, 36);
THALOX_CHECK_OFFSET(FixInfoStruct, infraredWindowTempOffset, 40);

THALOX_CHECK_SIZE(TvoutInfoStruct, 40);
THALOX_CHECK_OFFSET(TvoutInfoStruct, enableTvout, 0);
THALOX_CHECK_OFFSET(TvoutInfoStruct, paletteType, 1);
THALOX_CHECK_OFFSET(TvoutInfoStruct, zoom, 5);
THALOX_CHECK_OFFSET(TvoutInfoStruct, xuiDisplayFlags, 6);
THALOX_CHECK_OFFSET(TvoutInfoStruct, gain, 8);
THALOX_CHECK_OFFSET(TvoutInfoStruct, h264_bitrate, 12);
THALOX_CHECK_OFFSET(TvoutInfoStruct, h264_gopSize, 16);
THALOX_CHECK_OFFSET(TvoutInfoStruct, strechType, 18);
THALOX_CHECK_OFFSET(TvoutInfoStruct, ddeLevel, 19);
THALOX_CHECK_OFFSET(TvoutInfoStruct, man_temp0, 20);
THALOX_CHECK_OFFSET(TvoutInfoStruct, man_temp1, 22);
THALOX_CHECK_OFFSET(TvoutInfoStruct, man_enable, 24);
THALOX_CHECK_OFFSET(TvoutInfoStruct, temp2gray, 25);
THALOX_CHECK_OFFSET(TvoutInfoStruct, ct_type, 27);
THALOX_CHECK_OFFSET(TvoutInfoStruct, ct_temp0, 28);
THALOX_CHECK_OFFSET(TvoutInfoStruct, ct_temp1, 30);
THALOX_CHECK_OFFSET(TvoutInfoStruct, ct_color0, 32);
THALOX_CHECK_OFFSET(TvoutInfoStruct, ct_color1, 36);

THALOX_CHECK_SIZE(SerialPortInfoStruct, 16);
THALOX_CHECK_OFFSET(SerialPortInfoStruct, usage, 0);
THALOX_CHECK_OFFSET(SerialPortInfoStruct, portAddr, 1);
THALOX_CHECK_OFFSET(SerialPortInfoStruct, baudRate, 2);
THALOX_CHECK_OFFSET(SerialPortInfoStruct, dataBits, 3);
THALOX_CHECK_OFFSET(SerialPortInfoStruct, stopBits, 4);
THALOX_CHECK_OFFSET(SerialPortInfoStruct, parity, 5);

THALOX_CHECK_SIZE(GpioInfoStruct, 16);
THALOX_CHECK_OFFSET(GpioInfoStruct, input0, 0);
THALOX_CHECK_OFFSET(GpioInfoStruct, input1, 1);
THALOX_CHECK_OFFSET(GpioInfoStruct, output0, 2);
THALOX_CHECK_OFFSET(GpioInfoStruct, output1, 3);

THALOX_CHECK_SIZE(FFCInfoStruct, 16);
THALOX_CHECK_OFFSET(FFCInfoStruct, frames_skipped_after_close, 0);
THALOX_CHECK_OFFSET(FFCInfoStruct, frames_accumlated_when_closed, 1);
THALOX_CHECK_OFFSET(FFCInfoStruct, frames_skipped_after_open, 2);
THALOX_CHECK_OFFSET(FFCInfoStruct, nst_enable, 3);
THALOX_CHECK_OFFSET(FFCInfoStruct, time_interval, 4);
THALOX_CHECK_OFFSET(FFCInfoStruct, temp_interval, 6);
THALOX_CHECK_OFFSET(FFCInfoStruct, af_rebound, 8);
THALOX_CHECK_OFFSET(FFCInfoStruct, fpa_shutter, 9);
THALOX_CHECK_OFFSET(FFCInfoStruct, time_interval_sec, 12);

THALOX_CHECK_SIZE(GB28181InfoStruct, 280);
THALOX_CHECK_OFFSET(GB28181InfoStruct, headVersion, 0);
THALOX_CHECK_OFFSET(GB28181InfoStruct, headEnable, 4);
THALOX_CHECK_OFFSET(GB28181InfoStruct, serverId, 8);
THALOX_CHECK_OFFSET(GB28181InfoStruct, serverIp, 40);
THALOX_CHECK_OFFSET(GB28181InfoStruct, serverPort, 72);
THALOX_CHECK_OFFSET(GB28181InfoStruct, deviceId, 76);
THALOX_CHECK_OFFSET(GB28181InfoStruct, devicePort, 108);
THALOX_CHECK_OFFSET(GB28181InfoStruct, devicePortRtp, 112);
THALOX_CHECK_OFFSET(GB28181InfoStruct, streamId, 116);
THALOX_CHECK_OFFSET(GB28181InfoStruct, username, 148);
THALOX_CHECK_OFFSET(GB28181InfoStruct, password, 180);
THALOX_CHECK_OFFSET(GB28181InfoStruct, keepAliveInterval, 212);

THALOX_CHECK_SIZE(DestripInfoStruct, 32);
THALOX_CHECK_OFFSET(DestripInfoStruct, type, 0);
THALOX_CHECK_OFFSET(DestripInfoStruct, width, 2);
THALOX_CHECK_OFFSET(DestripInfoStruct, height, 4);
THALOX_CHECK_OFFSET(DestripInfoStruct, s0_radius, 6);
THALOX_CHECK_OFFSET(DestripInfoStruct, s0_regular, 8);
THALOX_CHECK_OFFSET(DestripInfoStruct, s1_radius, 10);
THALOX_CHECK_OFFSET(DestripInfoStruct, s1_regular, 12);
THALOX_CHECK_OFFSET(DestripInfoStruct, sub_y, 14);
THALOX_CHECK_OFFSET(DestripInfoStruct, sub_t, 15);

THALOX_CHECK_SIZE(DenoiseInfoStruct, 64);
THALOX_CHECK_OFFSET(DenoiseInfoStruct, type, 0);
THALOX_CHECK_OFFSET(DenoiseInfoStruct, width, 2);
THALOX_CHECK_OFFSET(DenoiseInfoStruct, height, 4);
THALOX_CHECK_OFFSET(DenoiseInfoStruct, gf_radius, 6);
THALOX_CHECK_OFFSET(DenoiseInfoStruct, gf_regular, 8);

THALOX_CHECK_SIZE(FPAInfoStruct, 12);
THALOX_CHECK_SIZE(FPAInfoKQStruct, 88);
THALOX_CHECK_SIZE(FPAInfoZVStruct, 88);
THALOX_CHECK_SIZE(FPAInfoDMVStruct, 88);
THALOX_CHECK_SIZE(FPAInfoWT160Struct, 128);

THALOX_CHECK_SIZE(FPAInfoJXRow, 12);
THALOX_CHECK_OFFSET(FPAInfoJXRow, fpa, 0);
THALOX_CHECK_OFFSET(FPAInfoJXRow, gsk, 2);
THALOX_CHECK_OFFSET(FPAInfoJXRow, tint, 4);
THALOX_CHECK_OFFSET(FPAInfoJXRow, gfid, 6);
THALOX_CHECK_SIZE(FPAInfoJXStruct, 132);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, gsk, 0);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, gfid, 2);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, vsk, 4);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, vbus, 6);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, tint, 8);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, cint, 10);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, check_time_min, 12);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, check_vol_min, 14);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, check_tint_min, 16);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, vol_offset, 18);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, item_count, 47);
THALOX_CHECK_OFFSET(FPAInfoJXStruct, rows, 48);


/* ===== Sessions ========================================================= */
/*
 * Memory a camera makes the SDK reserve follows the sizes it reports (each side
 * at most 8192; a preview's frames at most 16,777,216 pixels), with wh its width
 * x height:
 *   per login (snapshot buffer): (data wh + 2 x video wh + 8,358) x 2 bytes,
 *     at most 402,669,900 (384 MiB);
 *   per temperature preview: 134 x wh + 265,408 bytes (16 frame slots, the stream
 *     file's head), at most 2,248,412,352 (2.1 GiB), plus the H.264 encoder's own;
 *   per H.264 video or mix preview: 112 x wh + 278,528 bytes, at most
 *     1,879,326,720 (1.75 GiB), plus the decoder's own;
 *   per RTSP preview: 48 x wh + 131,072 bytes, at most 805,437,440 (768 MiB).
 * A frame ring adds up to 4 MiB of alignment to a large block.
 */

#pragma pack(push, 1)
/* What Thalox_Login reads: the camera's dotted IPv4 address. */
typedef struct LoginInfo {
    char ip[128];
    uint8_t reserved128[64];
} LoginInfo;

/* Thalox_LoginV2: the LoginInfo layout plus the ports; 0 selects the default. */
typedef struct LoginInfoV2 {
    LoginInfo info;
    uint16_t commandPort;   /* 0 = 55502 */
    uint16_t tempPort;      /* 0 = 55503 */
    uint16_t snapshotPort;  /* 0 = 55505 */
    uint16_t videoPort;     /* 0 = 55506 */
    uint16_t mixPort;       /* 0 = 55507 */
    uint8_t reserved202[22];
} LoginInfoV2;
#pragma pack(pop)
THALOX_CHECK_SIZE(LoginInfo, 192);
THALOX_CHECK_OFFSET(LoginInfo, ip, 0);
THALOX_CHECK_SIZE(LoginInfoV2, 224);
THALOX_CHECK_OFFSET(LoginInfoV2, info, 0);
THALOX_CHECK_OFFSET(LoginInfoV2, commandPort, 192);
THALOX_CHECK_OFFSET(LoginInfoV2, tempPort, 194);
THALOX_CHECK_OFFSET(LoginInfoV2, snapshotPort, 196);
THALOX_CHECK_OFFSET(LoginInfoV2, videoPort, 198);
THALOX_CHECK_OFFSET(LoginInfoV2, mixPort, 200);

/* Logs in with the default ports; returns the camera handle 0..255, or a negative code. */
THALOX_API int Thalox_Login(const LoginInfo* info, CameraBasicInfoStruct* out);
/* Logs in with the given ports; returns the camera handle 0..255, or a negative code. */
THALOX_API int Thalox_LoginV2(const LoginInfoV2* info, CameraBasicInfoStruct* out);
/* Frees the camera slot; 0 (also for a free slot), THALOX_ERR_NOT_INITIALISED not initialised, THALOX_ERR_INDEX bad index. */
THALOX_API int Thalox_Logout(int camera);

/* ===== Settings and controls ============================================ */

/* Info kinds of Thalox_GetInfo / Thalox_SetInfo. */
enum ThaloxInfoKind {
    THALOX_INFO_BASIC = 0,
    THALOX_INFO_NETWORK = 1,
    THALOX_INFO_FIX = 2,
    THALOX_INFO_FFC = 3,
    THALOX_INFO_TVOUT = 4,
    THALOX_INFO_OUTPUT = 5,
    THALOX_INFO_TIME = 6,
    THALOX_INFO_OSD = 7,
    THALOX_INFO_GPIO = 8,
    THALOX_INFO_SERIAL_PORT = 9,
    THALOX_INFO_PLUGIN = 10,
    THALOX_INFO_DESTRIP = 11,
    THALOX_INFO_DENOISE = 12,
    THALOX_INFO_FPA = 100,       /* banks 0..2: 100..102 */
    THALOX_INFO_FPA_KQ = 103,    /* 103..105 */
    THALOX_INFO_FPA_ZV = 106,    /* 106..108 */
    THALOX_INFO_FPA_DMV = 109,   /* 109..111 */
    THALOX_INFO_FPA_JX = 112,
    THALOX_INFO_FPA_WT160 = 113,
    THALOX_INFO_BLOCK_0 = 1000,  /* 512-byte blocks 1000..1002 */
};

#pragma pack(push, 1)
/* One-shot command (request 6, no reply). */
typedef struct ControlInfo {
    uint16_t code;
    uint8_t value;
    uint8_t reserved3[7];
} ControlInfo;

/* Command answered in place (request 56); the words' meaning depends on the code. */
typedef struct ControlXInfo {
    uint32_t code;
    uint32_t words[16];
} ControlXInfo;
#pragma pack(pop)
THALOX_CHECK_SIZE(ControlInfo, 10);
THALOX_CHECK_OFFSET(ControlInfo, code, 0);
THALOX_CHECK_OFFSET(ControlInfo, value, 2);
THALOX_CHECK_SIZE(ControlXInfo, 68);
THALOX_CHECK_OFFSET(ControlXInfo, code, 0);
THALOX_CHECK_OFFSET(ControlXInfo, words, 4);

/* Reads the record of an info kind into out; 0, THALOX_ERR_ARGUMENT unknown kind or outSize too small, or a request code. */
THALOX_API int Thalox_GetInfo(int camera, int kind, void* out, int outSize);
/* Writes the record of an info kind; 0, THALOX_ERR_ARGUMENT as above, -2 plug-in set not confirmed, or a request code. */
THALOX_API int Thalox_SetInfo(int camera, int kind, const void* in, int inSize);

/* Basic information (a sendRatio of 0 reads as 1); 0 or a negative code. */
THALOX_API int Thalox_GetCameraBasicInfo(int camera, CameraBasicInfoStruct* out);
/* Writes the basic information; 0 or a negative code. */
THALOX_API int Thalox_SetCameraBasicInfo(int camera, const CameraBasicInfoStruct* in);
/* Reads the IP settings; 0 or a negative code. */
THALOX_API int Thalox_GetCameraNetworkInfo(int camera, CameraNetworkInfoStruct* out);
/* Writes the IP settings; 0 or a negative code. */
THALOX_API int Thalox_SetCameraNetworkInfo(int camera, const CameraNetworkInfoStruct* in);
/* Reads the temperature corrections; 0 or a negative code. */
THALOX_API int Thalox_GetFixInfo(int camera, FixInfoStruct* out);
/* Writes the temperature corrections; 0 or a negative code. */
THALOX_API int Thalox_SetFixInfo(int camera, const FixInfoStruct* in);
/* Reads the flat-field correction timing; 0 or a negative code. */
THALOX_API int Thalox_GetFFCInfo(int camera, FFCInfoStruct* out);
/* Writes the flat-field correction timing; 0 or a negative code. */
THALOX_API int Thalox_SetFFCInfo(int camera, const FFCInfoStruct* in);
/* Reads the analogue output settings; 0 or a negative code. */
THALOX_API int Thalox_GetTvoutInfo(int camera, TvoutInfoStruct* out);
/* Writes the analogue output settings; 0 or a negative code. */
THALOX_API int Thalox_SetTvoutInfo(int camera, const TvoutInfoStruct* in);
/* Reads the output settings; 0 or a negative code. */
THALOX_API int Thalox_GetCameraOutputInfo(int camera, CameraOutputInfoStruct* out);
/* Writes the output settings; 0 or a negative code. */
THALOX_API int Thalox_SetCameraOutputInfo(int camera, const CameraOutputInfoStruct* in);
/* Reads the clock sources; 0 or a negative code. */
THALOX_API int Thalox_GetCameraTimeInfo(int camera, CameraTimeInfoStruct* out);
/* Writes the clock sources; 0 or a negative code. */
THALOX_API int Thalox_SetCameraTimeInfo(int camera, const CameraTimeInfoStruct* in);
/* Reads the on-screen texts; 0 or a negative code. */
THALOX_API int Thalox_GetCameraOSDInfo(int camera, CameraOSDInfoStruct* out);
/* Writes the on-screen texts; 0 or a negative code. */
THALOX_API int Thalox_SetCameraOSDInfo(int camera, const CameraOSDInfoStruct* in);
/* Reads the GPIO types; 0 or a negative code. */
THALOX_API int Thalox_GetGpioInfo(int camera, GpioInfoStruct* out);
/* Writes the GPIO types; 0 or a negative code. */
THALOX_API int Thalox_SetGpioInfo(int camera, const GpioInfoStruct* in);
/* Reads the serial port settings; 0 or a negative code. */
THALOX_API int Thalox_GetSerialPortInfo(int camera, SerialPortInfoStruct* out);
/* Writes the serial port settings; 0 or a negative code. */
THALOX_API int Thalox_SetSerialPortInfo(int camera, const SerialPortInfoStruct* in);
/* Reads the plug-in settings; 0, -2 when the camera does not confirm, or a negative code. */
THALOX_API int Thalox_GetCameraPluginInfo(int camera, CameraPluginInfoStruct* out);
/* Writes the plug-in settings; 0, -2 when the camera does not confirm, or a negative code. */
THALOX_API int Thalox_SetCameraPluginInfo(int camera, const CameraPluginInfoStruct* in);
/* Reads the detector bias record; 0 or a negative code. */
THALOX_API int Thalox_GetFPAInfoJX(int camera, FPAInfoJXStruct* out);
/* Writes the detector bias record; 0 or a negative code. */
THALOX_API int Thalox_SetFPAInfoJX(int camera, const FPAInfoJXStruct* in);
/* Reads the WT160 detector record; 0 or a negative code. */
THALOX_API int Thalox_GetFPAInfoWT160(int camera, FPAInfoWT160Struct* out);
/* Writes the WT160 detector record; 0 or a negative code. */
THALOX_API int Thalox_SetFPAInfoWT160(int camera, const FPAInfoWT160Struct* in);

/* Reads detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_GetFPAInfo(int camera, FPAInfoStruct* out, int bank);
/* Writes detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_SetFPAInfo(int camera, const FPAInfoStruct* in, int bank);
/* Reads KQ detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_GetFPAInfoKQ(int camera, FPAInfoKQStruct* out, int bank);
/* Writes KQ detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_SetFPAInfoKQ(int camera, const FPAInfoKQStruct* in, int bank);
/* Reads ZV detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_GetFPAInfoZV(int camera, FPAInfoZVStruct* out, int bank);
/* Writes ZV detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_SetFPAInfoZV(int camera, const FPAInfoZVStruct* in, int bank);
/* Reads DMV detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_GetFPAInfoDMV(int camera, FPAInfoDMVStruct* out, int bank);
/* Writes DMV detector record bank 0..2 (else -2); 0 or a negative code. */
THALOX_API int Thalox_SetFPAInfoDMV(int camera, const FPAInfoDMVStruct* in, int bank);

/* Sends a one-shot command without waiting for an answer; 0 once sent, or a negative code. */
THALOX_API int Thalox_SendControl(int camera, const ControlInfo* info);
/* Sends a command and replaces the record by the answer; 0, -1 when the answer's code differs, or a negative code. */
THALOX_API int Thalox_SendControlX(int camera, ControlXInfo* info);
/* Passes 32 bytes to the camera's serial port; 0 once sent, or a negative code. */
THALOX_API int Thalox_WriteSerialPortData(int camera, const void* data32);

/* ===== File and memory-block transfer =================================== */

/* Sends a local file to the camera as file kind `kind`; 0 or a negative code. */
THALOX_API int Thalox_UploadFile(int camera, const char* path, int kind);
/* Fetches file kind `kind` into path (written whole or not at all); 0 or a negative code. */
THALOX_API int Thalox_DownloadFile(int camera, const char* path, int kind);
/* Sends size bytes as camera memory block memType; 0 or a negative code. */
THALOX_API int Thalox_UploadMem(int camera, int memType, const void* data, int size);
/* Fetches memory block memType; *size gives the capacity and receives the bytes delivered; 0 or a negative code. */
THALOX_API int Thalox_DownloadMem(int camera, int memType, void* buffer, int* size);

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
    CameraBasicInfoStruct basicInfo;
    uint32_t ipAddr;        /* the camera's IPv4 address, first octet in the most significant byte */
} DiscoverCameraInfo;

/* Body of an IP configuration: the target camera and its new network settings. */
typedef struct DiscoverConfigIPInfo {
    char cameraId[32];        /* camera id of the target, text of at most 32 characters */
    CameraNetworkInfoStruct networkInfo;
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
/* Sends info to its camera; 0 when acknowledged, THALOX_ERR_RECEIVE without acknowledgement, THALOX_ERR_SEND not sent, THALOX_ERR_STATE without the receive socket. Null info: 0 when available. */
THALOX_API int Thalox_DiscoverConfigIP(const DiscoverConfigIPInfo* info);

/* ===== Alarm push ======================================================= */

/*
 * A client queues alarm frames and sends each over its own TCP connection; a
 * server receives one frame per connection, lists it and hands it to the host.
 * The protocol carries no authentication: the server accepts frames from anyone
 * who can reach its port. It refuses inconsistent headers, caps the frames it
 * keeps listed (256 frames, 256 MiB; a frame beyond the cap is dropped, the
 * listed ones kept) and cuts off a connection that stays idle for timeoutMs or
 * takes longer than eight times timeoutMs in all (timeoutMs 0: no time-out; a
 * stop still wakes it). Connections are served one after the other.
 * Neither side needs Thalox_InitSDK.
 */
#define ALARM_HEADER_SIZE 512
#define ALARM_MAX_TOTAL (16 * 1024 * 1024) /* header and attachments */
#define ALARM_ATTACHMENTS 4

enum AlarmDataType { AlarmDataType_None = 0, AlarmDataType_SmokeFirePerson = 1 };
/* Attachment kinds: "none", "alg", "txt", "jpg", "mp4". */
enum AlarmAttachKind { AlarmAttach_None = 0, AlarmAttach_Alg, AlarmAttach_Txt, AlarmAttach_Jpg, AlarmAttach_Mp4 };

#pragma pack(push, 1)
/* Argument of both starts. */
typedef struct AlarmConfig {
    char ip[16];            /* dotted IPv4 of the server (client only) */
    uint16_t port;          /* no default */
    uint16_t timeoutMs;     /* connect, send and receive time-out; 0: none */
    uint16_t maxQueue;      /* client only: most frames waiting, the one being sent included */
    uint8_t reserved22[18];
} AlarmConfig;

/* Head of an alarm frame: one block of total bytes, the attachments following
 * the header back to back in index order; a zero length ends the list. */
typedef struct AlarmData {
    int32_t total;          /* 512 + the four lengths; 512..16 MiB */
    int32_t type;           /* AlarmDataType */
    char sender[72];        /* zero-terminated */
    uint64_t time;          /* 100 ns since 1601 UTC; the server stamps its receive time */
    int32_t lengths[4];
    uint8_t kinds[4];       /* AlarmAttachKind */
    uint8_t reserved108[404];
} AlarmData;
#pragma pack(pop)
THALOX_CHECK_SIZE(AlarmConfig, 40);
THALOX_CHECK_OFFSET(AlarmConfig, ip, 0);
THALOX_CHECK_OFFSET(AlarmConfig, port, 16);
THALOX_CHECK_OFFSET(AlarmConfig, timeoutMs, 18);
THALOX_CHECK_OFFSET(AlarmConfig, maxQueue, 20);
THALOX_CHECK_OFFSET(AlarmConfig, reserved22, 22);
THALOX_CHECK_SIZE(AlarmData, 512);
THALOX_CHECK_OFFSET(AlarmData, total, 0);
THALOX_CHECK_OFFSET(AlarmData, type, 4);
THALOX_CHECK_OFFSET(AlarmData, sender, 8);
THALOX_CHECK_OFFSET(AlarmData, time, 80);
THALOX_CHECK_OFFSET(AlarmData, lengths, 88);
THALOX_CHECK_OFFSET(AlarmData, kinds, 104);
THALOX_CHECK_OFFSET(AlarmData, reserved108, 108);

/* Client: status of each send attempt (0, THALOX_ERR_NO_SOCKET, THALOX_ERR_CONNECT, THALOX_ERR_SEND); server: 0 and each received frame. Runs on the service's thread. */
typedef void (*AlarmCallback)(int status, AlarmData* frame, void* user);
typedef struct AlarmClient AlarmClient;
typedef struct AlarmServer AlarmServer;

/* Returns a stopped client, or null. */
THALOX_API AlarmClient* AlarmClient_Create(void);
/* 0; THALOX_ERR_ARGUMENT null argument or callback, invalid ip or port 0; THALOX_ERR_STATE already running; THALOX_ERR_NO_MEMORY no resources. */
THALOX_API int AlarmClient_Start(AlarmClient* client, const AlarmConfig* config, AlarmCallback callback, void* user);
/* Queues a copy of frame, sent before those already waiting; 0, THALOX_ERR_STATE not running, queue full or no memory, THALOX_ERR_ARGUMENT null, THALOX_ERR_DATA inconsistent frame. */
THALOX_API int AlarmClient_PostData(AlarmClient* client, const AlarmData* frame);
/* Stops the thread and drops the queue; returns within 200 ms in every state. */
THALOX_API int AlarmClient_Stop(AlarmClient* client);
/* Stops when running, frees *client and sets it to null. */
THALOX_API void AlarmClient_Free(AlarmClient** client);

/* Returns a stopped server, or null. */
THALOX_API AlarmServer* AlarmServer_Create(void);
/* Listens on all local addresses at config->port; 0; THALOX_ERR_ARGUMENT null argument or callback; THALOX_ERR_STATE already running; THALOX_ERR_SOCKET_OPTION socket, bind or listen failed; THALOX_ERR_NO_MEMORY no resources. */
THALOX_API int AlarmServer_Start(AlarmServer* server, const AlarmConfig* config, AlarmCallback callback, void* user);
/* Releases a listed frame; 0 (nothing when it is not listed). May be called from the callback. */
THALOX_API int AlarmServer_FreeData(AlarmServer* server, AlarmData* frame);
/* Stops (within 200 ms in every state) and frees every listed frame. */
THALOX_API int AlarmServer_Stop(AlarmServer* server);
/* Stops when running, frees *server and sets it to null. */
THALOX_API void AlarmServer_Free(AlarmServer** server);

/* New frame (free with free()) of header, the attachments of positive length packed from entry 0; lengths and kinds are
 * rewritten to what was packed. Null on a null argument, a kind above 4 or a total above 16 MiB. */
THALOX_API AlarmData* AlarmData_Create(const void* header, const void* const attachments[4], int lengths[4],
                                       uint8_t kinds[4]);
/* Writes frame under folder as "<type>_<sender>_<YYYYMMDD_HHMMSS>" (".alarm", or one file per attachment with the kind
 * as extension); the name without extension goes to nameOut. 0; THALOX_ERR_DATA inconsistent frame; THALOX_ERR_ARGUMENT null argument,
 * nameCapacity below 128 or a name that does not fit it (nothing written); THALOX_ERR_OPEN_FILE or THALOX_ERR_SHORT_WRITE for the first file that could
 * not be written. */
THALOX_API int AlarmData_Save(const AlarmData* frame, const char* folder, int perAttachment, char* nameOut,
                              int nameCapacity);
/* "None", "SmokeFirePerson", else "unknown". */
THALOX_API const char* AlarmDataType_num2str(int type);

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
THALOX_CHECK_OFFSET(PaletteData, name, 0);
THALOX_CHECK_OFFSET(PaletteData, colors, 32);

struct FrameHead;

/* Returns a heap copy of the 12 palettes (alpha 255) and writes 12 to count; null and 0 when memory is short. */
THALOX_API PaletteData* Thalox_AllocPaletteData(int* count);
/* Frees *block when it is not null and sets *block to null. */
THALOX_API void Thalox_FreePaletteData(PaletteData** block);
/* Writes a temperature frame as tab-separated degrees Celsius to path; 0, THALOX_ERR_ARGUMENT, THALOX_ERR_NO_MEMORY, THALOX_ERR_OPEN_FILE or THALOX_ERR_SHORT_WRITE. */
THALOX_API int Thalox_ExportText(const struct FrameHead* head, const int16_t* temps, const char* path);

/* ===== Stretch, detail enhancement and isotherms ======================== */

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
/* Maps width x height samples to BGRA through palette (256 entries); 0, -1/-2 (detail set-up) or THALOX_ERR_ARGUMENT. */
THALOX_API int strTemp2Bgra(StrObject* obj, const int16_t* temps, const struct FrameHead* head,
                            uint32_t* bgraOut, const uint32_t* palette);
/* Writes the grey index of each pixel; nothing when detail enhancement cannot be set up. */
THALOX_API void strTemp2Gray(StrObject* obj, const int16_t* temps, const struct FrameHead* head, uint8_t* grayOut);
/* Like strTemp2Bgra, bytes 0, 1, 2 of each selected entry go to plane0, plane1, plane2; 0, -1, -2 or THALOX_ERR_ARGUMENT. */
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

/* Values of MtTool.type: not the numbers of MeaType. */
enum MtToolType {
    MtToolType_Point = 0,
    MtToolType_Line = 1,
    MtToolType_Rect = 2,
    MtToolType_Ellipse = 3,
    MtToolType_Polyline = 4,
    MtToolType_Polygon = 5
};
/* Values of MtTool.alarmMode. */
enum MtAlarmMode {
    MtAlarmMode_None = 0,
    MtAlarmMode_Levels = 1,       /* alarm 1..3 by the thresholds T1 <= T2 <= T3 */
    MtAlarmMode_Below = 2,        /* below T1 */
    MtAlarmMode_Inside = 3,       /* inside (T1, T2) */
    MtAlarmMode_Outside = 4,      /* not inside (T1, T2) */
    MtAlarmMode_MaxInside = 5     /* maximum inside (T1, T2) */
};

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
    uint8_t type;        /* MtToolType_* */
    uint8_t pointCount;  /* points used by types 1, 4, 5 (polyline 2..32, polygon 3..32) */
    uint8_t emissivity;  /* percent 50..100, checked only */
    MtPoint points[32];  /* type 0: centre, then points[1].x the radius 0..3; types 1..3: two ends or corners */
    uint8_t alarmMode;   /* MtAlarmMode_* */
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
THALOX_CHECK_OFFSET(MtPoint, x, 0);
THALOX_CHECK_OFFSET(MtPoint, y, 2);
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
/* Takes a new tool set and size; 0, -1 out of memory (engine unchanged), -2 invalid (old set kept; after a size change none), THALOX_ERR_ARGUMENT. */
THALOX_API int mtReload(MtEngine* engine, const MtConfig* config);
/* Measures the whole frame into results[0] and each tool j in force into results[1 + j]; 0, -1 other frame size, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int mtCheck(MtEngine* engine, const struct FrameHead* head, const int16_t* temps, MtResult results[17]);
/* The 3 x 3 mean (a border pixel's own value) at (x, y) taken as uint16, in the last mtCheck's degrees; 0 or THALOX_ERR_ARGUMENT. */
THALOX_API int mtCheckMouse(MtEngine* engine, const struct FrameHead* head, const int16_t* temps, unsigned x, unsigned y,
                            MtMouseResult* out);
/* Measures one tool without an engine; 0, -1 invalid tool, -2 type above 5, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int mtGetResult(const struct FrameHead* head, const int16_t* temps, const MtTool* tool, MtResult* out);
/* Whole-frame maximum, minimum and average without masks into bytes 4..23 of *out (alarm kept); 0, -1 empty frame, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int mtGetResult_GMO(const struct FrameHead* head, const int16_t* temps, MtResult* out);

/* ===== Destriping, denoising, frame filters and NETD ==================== */
/*
 * Per-frame filters on 16-bit frames (row-major, width x height). Objects have
 * no lock: one caller at a time. Each object reallocates its work buffer only
 * when the bytes it needs change; after a failed allocation it holds none.
 */
struct FrameHead;

/* Values of DestripInfoStruct.type. */
enum IRDestripType { IRDestripType_None = 0, IRDestripType_ColV1 = 1, IRDestripType_ColV1opt = 2 };
/* Values of DenoiseInfoStruct.type. */
enum IRDenoiseType { IRDenoiseType_None = 0, IRDenoiseType_GF = 1, IRDenoiseType_GFSub2 = 2, IRDenoiseType_GFSub4 = 3 };

typedef struct IRDestripObject IRDestripObject;
typedef struct IRDenoiseObject IRDenoiseObject;
typedef struct AlgMedianObject AlgMedianObject;
typedef struct AlgMeanObject AlgMeanObject;
typedef struct NETDObject NETDObject;

/* Returns a new destriping filter without configuration, or null. */
THALOX_API IRDestripObject* IRDestrip_Create(void);
/* Frees *obj and its buffer and sets *obj to null; null is ignored. */
THALOX_API void IRDestrip_Free(IRDestripObject** obj);
/* 1 when width >= 80, height >= 60, both radii 1..16, both regularisations non-zero, sub_y and sub_t 1..16; else 0. */
THALOX_API int IRDestrip_IsValid(const DestripInfoStruct* info);
/* Applies info; 0 (also when equal to the applied record), THALOX_ERR_ARGUMENT invalid (previous kept), THALOX_ERR_NO_MEMORY out of memory (none kept). */
THALOX_API int IRDestrip_SetConfig(IRDestripObject* obj, const DestripInfoStruct* info);
/* Removes column stripes in place; temporal non-zero renews the estimate every sub_t-th call. 0, or THALOX_ERR_ARGUMENT other size.
 * Without a configuration (none yet, or after THALOX_ERR_NO_MEMORY) and for type 0 the frame stays unchanged and the result is 0. */
THALOX_API int IRDestrip_Execute(IRDestripObject* obj, int16_t* frame, int width, int height, int temporal);

/* Returns a new denoising filter without configuration, or null. */
THALOX_API IRDenoiseObject* IRDenoise_Create(void);
/* Frees *obj and its buffer and sets *obj to null; null is ignored. */
THALOX_API void IRDenoise_Free(IRDenoiseObject** obj);
/* 1 when width and height >= 32, gf_radius 1..16 and gf_regular 1..40; else 0. */
THALOX_API int IRDenoise_IsValid(const DenoiseInfoStruct* info);
/* Applies info; 0 (also when equal to the applied one), THALOX_ERR_ARGUMENT invalid or type above 3 (previous kept), THALOX_ERR_NO_MEMORY out of memory. */
THALOX_API int IRDenoise_SetConfig(IRDenoiseObject* obj, const DenoiseInfoStruct* info);
/* Guided-filter denoising in place; 0, THALOX_ERR_STATE other size, type 0 or no configuration, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int IRDenoise_Execute(IRDenoiseObject* obj, int16_t* frame, unsigned width, unsigned height);

/* Values of the code of Alg_Transform. */
enum AlgTransformCode {
    AlgTransform_None = 0,
    AlgTransform_Rotate90 = 1,
    AlgTransform_Rotate180 = 2,
    AlgTransform_Rotate270 = 3,
    AlgTransform_MirrorX = 4,
    AlgTransform_MirrorY = 5
};

/* Turns or mirrors head->width x head->height samples in place; quarter turns go through scratch (same size)
 * and swap the head's width and height. Other codes, or a null argument, do nothing. */
THALOX_API void Alg_Transform(struct FrameHead* head, int16_t* frame, int16_t* scratch, int code);
/* Reverses each of rows rows of width values in place. */
THALOX_API void Alg_FlipX(int16_t* frame, int width, int rows);
/* Vertical 1-2-1 smoothing in place with one scratch row; nothing when height < 3. */
THALOX_API void Alg_Row121(int16_t* frame, int width, int height, int16_t* scratchRow);
/* Upscales src (width x height, taken as uint16) by factor 2, 3 or 4 into dst; 0, or -2 for another factor or a side below 2. */
THALOX_API int Alg_ScaleTemp(int factor, unsigned width, unsigned height, const int16_t* src, int16_t* dst);

/* Returns a new 3 x 3 median object, or null. */
THALOX_API AlgMedianObject* Alg_MedianCreate(void);
/* Frees *obj and its buffer and sets *obj to null; null is ignored. */
THALOX_API void Alg_MedianFree(AlgMedianObject** obj);
/* 3 x 3 median in place, borders replicated; nothing when the buffer cannot be had. Always returns null. */
THALOX_API void* Alg_MedianExecute(AlgMedianObject* obj, int width, int height, int16_t* frame);
/* Type 1 horizontal, 2 vertical 3-tap median, 3 separable 3 x 3 median (border kept), in place with scratch
 * (width x height) for a copy. 0; -2 for another type or a side below 3 (nothing done); THALOX_ERR_ARGUMENT null argument. */
THALOX_API int Alg_MedianExecuteX(int width, int height, int16_t* frame, int16_t* scratch, unsigned type);

/* Returns a new box-mean object, or null. */
THALOX_API AlgMeanObject* Alg_MeanCreate(void);
/* Frees *obj and its buffer and sets *obj to null; null is ignored. */
THALOX_API void Alg_MeanFree(AlgMeanObject** obj);
/* Box mean of a size x size window (even sizes act as size - 1), edges mirrored and clamped into the frame;
 * 0, -1 for a side below 32 or size outside 3..130, -2 out of memory, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int Alg_MeanExecute(AlgMeanObject* obj, int size, unsigned width, unsigned height, const int16_t* src,
                               int16_t* dst);

#pragma pack(push, 1)
/* Configuration of the NETD object. */
typedef struct NETDConfig {
    uint16_t width;         /* non-zero */
    uint16_t height;        /* non-zero */
    uint16_t frameCount;    /* frames in the ring, 10..100 */
    uint16_t calcInterval;  /* minimum time between two computations, 1000..10000 ms */
    uint8_t reserved8[8];   /* zero; compared, not used */
} NETDConfig;
#pragma pack(pop)
THALOX_CHECK_SIZE(NETDConfig, 16);
THALOX_CHECK_OFFSET(NETDConfig, width, 0);
THALOX_CHECK_OFFSET(NETDConfig, height, 2);
THALOX_CHECK_OFFSET(NETDConfig, frameCount, 4);
THALOX_CHECK_OFFSET(NETDConfig, calcInterval, 6);
THALOX_CHECK_OFFSET(NETDConfig, reserved8, 8);

/* Returns a new NETD object without configuration, or null. */
THALOX_API NETDObject* NETD_Create(void);
/* Frees *obj and its ring and sets *obj to null; null is ignored. */
THALOX_API void NETD_Free(NETDObject** obj);
/* Applies config and restarts the statistics; 0 (also when equal to the applied one), THALOX_ERR_ARGUMENT invalid, THALOX_ERR_NO_MEMORY out of memory. */
THALOX_API int NETD_SetConfig(NETDObject* obj, const NETDConfig* config);
/* Adds the frame to the ring and, once per interval, computes the temporal NETD and the spatial SSTD (thousandths
 * of a degree for temperature frames, raw counts otherwise); writes the last values to out[0], out[1].
 * 0; THALOX_ERR_STATE other size or no ring; THALOX_ERR_ARGUMENT null argument or a temperature frame of scale 0 (nothing changed). */
THALOX_API int NETD_Execute(NETDObject* obj, const struct FrameHead* head, const int16_t* frame, float out[2]);

/* ===== Image mixing ===================================================== */

typedef struct MixObject MixObject;

/* Returns a new mixing object (mode 4, weight 8, prepared for 640 x 480), or null. */
THALOX_API MixObject* mixCreate(void);
/* The box mean's release: frees *obj and its buffer and sets *obj to null; null is ignored. */
THALOX_API void mixFree(MixObject** obj);
/* Writes mode | weight << 8 to *out and returns it; THALOX_ERR_ARGUMENT null argument. */
THALOX_API int mixGetConfig(MixObject* obj, uint16_t* out);
/* Stores config[0] as the mode when below 6 and config[1] as the weight when 1..15; returns config[1] - 1
 * (no meaning), THALOX_ERR_ARGUMENT null argument. */
THALOX_API int mixSetConfig(MixObject* obj, const uint8_t config[2]);
/* Mixes visible (BGRA) with the palette colours (256 x BGRA) of grey (one index a pixel) into out (BGRA):
 * mode 2 visible edges added to grey, 3 blend by weight / 16 (out's fourth byte untouched), 4 thermal in the
 * middle half; other modes, or a size whose buffer cannot be had, write nothing. Sizes are taken as uint16. */
THALOX_API void mixExecute(MixObject* obj, uint32_t* out, const uint8_t* visible, const uint8_t* grey,
                           const uint8_t* palette, int width, int height);

/* ===== Window transmittance ============================================= */

typedef struct FixTrans FixTrans;
typedef struct FixDist FixDist;

/* Returns a new transmittance object (16 MiB; the 64 MiB radiance tables are built once and shared), or null. */
THALOX_API FixTrans* FixTrans_Create(void);
/* Frees *object and sets it to null; null is ignored. */
THALOX_API void FixTrans_Free(FixTrans** object);
/* Builds the raw tables for degrees = raw / scale + offset; nothing for scale 0 or the last pair. 0, THALOX_ERR_ARGUMENT null. */
THALOX_API int FixTrans_Init(FixTrans* obj, uint16_t scale, int16_t offset);
/* Fills lut (65536 entries, lut points at the entry of raw 0: lut[-32768..32767]) with the correction of a
 * window of transmission trans at ambient milli-degrees. 0; THALOX_ERR_STATE before FixTrans_Init; THALOX_ERR_ARGUMENT null argument or
 * trans not finite or <= 0 (lut unchanged). */
THALOX_API int FixTrans_UpdateLut(const FixTrans* obj, int ambient, double trans, int16_t* lut);
/* Transmittance of a window from a blackbody's true, the measured and the ambient temperature (degrees). */
THALOX_API double FixTrans_CalcTrans(double trueTemp, double measuredTemp, double ambientTemp);

/* ===== Bad pixels and compensation tables ============================== */

#pragma pack(push, 1)
/* One point of a bad-pixel list. */
typedef struct ComPointStruct {
    uint16_t x;
    uint16_t y;
} ComPointStruct;

/* A ".bad" file: this header followed by count points (44 + 4 x count bytes). */
typedef struct BadFileStruct {
    char cameraId[32];  /* zero-padded text */
    int32_t width;
    int32_t height;
    int32_t count;
    ComPointStruct points[];
} BadFileStruct;

/* What Com_CheckFile expects of a ".bad" file. */
typedef struct BadFileCheck {
    char cameraId[32];
    int32_t width;
    int32_t height;
} BadFileCheck;

/* One bad pixel of a compensation table: pixel = the average of n neighbours (pixel indices y x width + x). */
typedef struct ComRecord {
    uint32_t pixel;
    uint32_t n;              /* 1..8 */
    uint32_t neighbours[8];  /* above-left, above, above-right, left, right, below-left, below, below-right,
                                those not used skipped; unused entries 0 */
} ComRecord;
#pragma pack(pop)
THALOX_CHECK_SIZE(ComPointStruct, 4);
THALOX_CHECK_OFFSET(ComPointStruct, y, 2);
THALOX_CHECK_SIZE(BadFileStruct, 44);
THALOX_CHECK_OFFSET(BadFileStruct, width, 32);
THALOX_CHECK_OFFSET(BadFileStruct, height, 36);
THALOX_CHECK_OFFSET(BadFileStruct, count, 40);
THALOX_CHECK_OFFSET(BadFileStruct, points, 44);
THALOX_CHECK_SIZE(BadFileCheck, 40);
THALOX_CHECK_OFFSET(BadFileCheck, width, 32);
THALOX_CHECK_OFFSET(BadFileCheck, height, 36);
THALOX_CHECK_SIZE(ComRecord, 40);
THALOX_CHECK_OFFSET(ComRecord, n, 4);
THALOX_CHECK_OFFSET(ComRecord, neighbours, 8);

/* 0 when the ".bad" file fits the camera; THALOX_ERR_OPEN_FILE not opened, THALOX_ERR_SHORT_READ short, THALOX_ERR_FILE_FORMAT another camera or size, a negative
 * count or more than 500 points, THALOX_ERR_NO_MEMORY no memory, THALOX_ERR_DATA a point outside the frame, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int Com_CheckFile(const char* badPath, const BadFileCheck* expect);
/* Computes the compensation table of list (points outside its frame are ignored); returns the number of records
 * with a new array in *out (free() it), or 0 for an empty list or any failure (*out untouched). */
THALOX_API int Com_ProcessX(const BadFileStruct* list, ComRecord** out);

/* ===== Calibration ====================================================== */

/* A calibration file (".cali") turns raw detector frames into temperature frames. The calibration object holds
 * the file, two per-pixel mapping sets blended for the FPA temperature, and a chain of 65,536-entry tables (the
 * file's global table, window transmission, emissivity and offset, distance, custom points) folded into one.
 * Temperatures passed in are milli-degrees Celsius. Objects are used from one thread. */
typedef struct Cali Cali;
typedef struct Nst Nst;
typedef struct Fpa Fpa;
typedef struct rt rt;
typedef struct GaoWen GaoWen;
typedef struct WeiJu WeiJu;

/* The argument of Cali_CreateX. */
typedef struct CaliCreateXParams {
    const char* caliPath;
    const char* badPath;            /* ".bad" list, may be null */
    const FixInfoStruct* fixInfo;   /* may be null */
    int32_t fpaTemp;                /* initial FPA temperature; 100,000 or more: unknown */
    uint16_t width;                 /* the file's size */
    uint16_t height;
    uint16_t cropWidth;             /* centred window to keep, 1..width */
    uint16_t cropHeight;            /* 1..height */
    uint8_t useShell;               /* non-zero: environment points chosen by housing temperature */
    uint8_t reserved37[3];
} CaliCreateXParams;
THALOX_CHECK_SIZE(CaliCreateXParams, 40);
THALOX_CHECK_OFFSET(CaliCreateXParams, badPath, 8);
THALOX_CHECK_OFFSET(CaliCreateXParams, fixInfo, 16);
THALOX_CHECK_OFFSET(CaliCreateXParams, fpaTemp, 24);
THALOX_CHECK_OFFSET(CaliCreateXParams, width, 28);
THALOX_CHECK_OFFSET(CaliCreateXParams, height, 30);
THALOX_CHECK_OFFSET(CaliCreateXParams, cropWidth, 32);
THALOX_CHECK_OFFSET(CaliCreateXParams, cropHeight, 34);
THALOX_CHECK_OFFSET(CaliCreateXParams, useShell, 36);

/* Loads a ".cali" file with an optional ".com" table (ignored when it does not fit) and fix information (may be
 * null); fpaTemp 100,000 or more starts between the file's first and last points. Null on any failure. */
THALOX_API Cali* Cali_Create(const char* caliPath, const char* comPath, const FixInfoStruct* fix, int fpaTemp);
/* The same with a centred crop and a ".bad" list; null on any failure. */
THALOX_API Cali* Cali_CreateX(const CaliCreateXParams* params);
/* Frees *cali with everything it owns and sets it to null; null is ignored. */
THALOX_API void Cali_Free(Cali** cali);
/* 0 when the file belongs to the camera (identities compared from the sixth character) and is long enough;
 * THALOX_ERR_OPEN_FILE not opened, THALOX_ERR_SHORT_READ short header, THALOX_ERR_DATA another camera, a broken header or too short, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int Cali_CheckFile(const char* caliPath, const char* cameraId);
/* Takes new fix information, effective at the next Cali_InitEnv. 0, or THALOX_ERR_ARGUMENT for a value out of range (nothing
 * changes). */
THALOX_API int Cali_SetFixInfo(Cali* cali, const FixInfoStruct* fix);
/* Bit 0: rebuild at the next Cali_InitEnv; bit 1: the offset frames are refreshed at their next use. */
THALOX_API void Cali_SetHackFlags(Cali* cali, int hackFlags);
/* Follows the temperatures: 0 nothing changed, 2 one step of a blend ran, 1 a blend started or the mapping was
 * rebuilt (the table chain was rebuilt). THALOX_ERR_ARGUMENT null object. */
THALOX_API int Cali_InitEnv(Cali* cali, int fpaTemp, int shellTemp);
/* Rebuilds the mapping and the table chain at once; 1, or THALOX_ERR_ARGUMENT null object. */
THALOX_API int Cali_InitEnvWhole(Cali* cali, int fpaTemp, int shellTemp);
/* Maps the width x height raw values of frame in place to temperature values. */
THALOX_API void Cali_Execute(const Cali* cali, int16_t* frame);
/* Compensates the bad pixels of frame in place; 0 (THALOX_ERR_ARGUMENT null argument). */
THALOX_API int Cali_Com(const Cali* cali, int16_t* frame);
/* Merges a ".bad" list with the calibration's own bad pixels and writes the table as the ".com" file; 0, or the
 * number of the step that failed (not the result-code table): -1 no object or another camera or size, -2 unreadable
 * list, -3 no memory, -5 uncompensated pixel, -7 not written. */
THALOX_API int Com_Process(Cali* cali, const char* badPath, const char* comPath);

/* Offset frames of the file's tail, interpolated for the FPA temperature; null when the file has none. */
THALOX_API Nst* Nst_Create(Cali* cali, const char* caliPath);
/* dst = src - offset frame (refreshed first when due); 0, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int Nst_Execute(Nst* nst, int fpaTemp, int base, const int16_t* src, int16_t* dst);
/* Frees *nst and sets it to null; null is ignored. */
THALOX_API void Nst_Free(Nst** nst);

/* FPA to environment temperature from the environment points of a null-terminated list; null when fewer than
 * two points, not rising, or no memory. */
THALOX_API Fpa* Fpa_Create(Cali** list);
/* Environment temperature (milli-degrees) for an FPA temperature. */
THALOX_API int Fpa_GetEnv(Fpa* fpa, int fpaTemp);
THALOX_API void Fpa_Free(Fpa** fpa);

/* Older executors: each pixel calibrated with both environment points around fpaTemp and the results blended;
 * no table chain, no bad-pixel compensation. The second works in place. */
THALOX_API void Cali_Execute201601(const Cali* cali, int fpaTemp, const int16_t* src, int16_t* dst);
THALOX_API void Cali_Execute201704(const Cali* cali, int fpaTemp, int16_t* frame);

/* Global table from a ".c2m" file for a calibration without one. 0; THALOX_ERR_ARGUMENT no object; THALOX_ERR_STATE it has one; THALOX_ERR_OPEN_FILE not
 * opened; THALOX_ERR_NO_MEMORY no memory; THALOX_ERR_FILE_FORMAT short, another camera or a header out of range; THALOX_ERR_DATA no second table or its points
 * not rising. */
THALOX_API int C2m_Load(Cali* cali, const char* path);
/* 0 when the ".c2m" file belongs to the camera and has its length; THALOX_ERR_OPEN_FILE, THALOX_ERR_SHORT_READ short header, THALOX_ERR_DATA otherwise. */
THALOX_API int C2m_CheckFile(const char* path, const char* cameraId);

/* rt table over all 65,536 readings; null when the file is unreadable, broken or memory is short. */
THALOX_API rt* rtCreate(const char* path);
/* The entry of the low 16 bits of reading. */
THALOX_API int rtGet(const rt* object, int reading);
THALOX_API void rtFree(rt** object);

/* Custom-point record into the calibration's custom table (identity when it is invalid); 0, THALOX_ERR_ARGUMENT null object. */
THALOX_API int Cust_Load(Cali* cali, const char* path);
/* FixDist_Init with the calibration's scale and offset (fixDist null: the calibration's own distance object); the
 * distance table follows at the next Cali_InitEnv. THALOX_ERR_ARGUMENT null calibration. */
THALOX_API int FixDist_Init2(FixDist* fixDist, const char* path, Cali* cali);

/* A second, high-temperature range from a ".gaowen" file wrapped around a calibration (not owned). Null on any
 * failure. */
THALOX_API GaoWen* GaoWen_Create(Cali* cali, const char* path);
/* Frees *gaowen (not its calibration) and sets it to null; null is ignored. */
THALOX_API void GaoWen_Free(GaoWen** gaowen);
/* 0 when the file would load for the camera, else the number of the check that failed (not the result-code table:
 * -7 here is not THALOX_ERR_STATE): -1 not opened, -2 short header, -3 another camera or a header out of range,
 * -4 length not 3,728, -5 no memory, -6 short read, -7 a table out of order. */
THALOX_API int GaoWen_CheckFile(const char* path, const char* cameraId);
/* As Cali_InitEnv with the range's composite table. */
THALOX_API int GaoWen_InitEnv(GaoWen* gaowen, int fpaTemp, int shellTemp);
/* Switches to range 1 (normal) or 2 (high) and rebuilds the composite; 0, THALOX_ERR_ARGUMENT another range or null. */
THALOX_API int GaoWen_ChangeGear(GaoWen* gaowen, int range, int fpaTemp, int shellTemp);
/* Calibrates frame in place and writes the range's scale and offset into head (may be null); returns the offset. */
THALOX_API int GaoWen_Execute(GaoWen* gaowen, int16_t* frame, struct FrameHead* head);
/* Custom points on the high range's scale; an invalid record keeps the last valid table. 0, THALOX_ERR_ARGUMENT null object. */
THALOX_API int Cust_LoadGaoWen(GaoWen* gaowen, const char* path);

/* Two interchangeable lenses (WeiJu) around a calibration (not owned); null when memory is short. */
THALOX_API WeiJu* WeiJu_Create(Cali* cali);
/* Frees *weiju (not its calibration) and sets it to null; null is ignored. */
THALOX_API void WeiJu_Free(WeiJu** weiju);
/* Reads a WeiJuFileStruct, builds the lens tables and settles the mode; 0, the read's code or THALOX_ERR_DATA (mode 1). */
THALOX_API int WeiJu_LoadFile(WeiJu* weiju, const char* path);
/* As Cali_InitEnv with the lens composite table. */
THALOX_API int WeiJu_InitEnv(WeiJu* weiju, int fpaTemp, int shellTemp);
THALOX_API void WeiJu_Execute(WeiJu* weiju, int16_t* frame);
/* Custom records of each lens whose path is not null (identity when invalid); 0, THALOX_ERR_ARGUMENT null object. */
THALOX_API int Cust_LoadWeiJu(WeiJu* weiju, const char* lens1Path, const char* lens2Path);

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
 * buffers belong to the SDK and stay valid until 15 - d further frames arrived,
 * d being the delay in effect (Thalox_PreviewSetDelay, 0..11): at least four.
 * Temperature rings fill every pointer; H.264 rings only bgra (the decoded
 * picture) and result (the packet area: 1024-byte frame header, then the packet).
 * RTSP rings fill bgra and result, a packet area of width x height + 16,384
 * bytes: uint16 stream width at 4 and height at 6; with fetchPackets on, the
 * int32 size of the frame's packet at 0 and the packet itself from 16,384.
 */
typedef struct FrameRecord {
    FrameHead* head;            /* the slot's head, or null */
    int16_t* temps;             /* width x height samples, or null */
    int16_t* scratch;           /* width x height work plane, or null */
    uint8_t* bgra;              /* blue-green-red-alpha colour image */
    void* result;               /* FrameResult (temperature) or packet area (H.264, RTSP) */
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

/* Frame callback: status 0 with a frame; THALOX_STATUS_CONNECTION_LOST (connection lost) and THALOX_STATUS_CONNECTION_RESTORED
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
/*
 * A preview turns one camera stream into frames handed to the host's
 * PreviewCallback on the preview's own threads (and drawn into a window when
 * one is given). Callbacks must not call functions that take the SDK's global
 * lock (previews, sessions, settings, transfers, snapshots); a preview's own
 * Thalox_StopPreview from inside its callback returns THALOX_ERR_STATE.
 */

#pragma pack(push, 1)
/* An RTSP preview request. */
typedef struct PreviewRtspInfo {
    char url[256];              /* zero-terminated */
    uint8_t option;             /* handed to the stream opener */
    uint8_t reserved257;
    uint8_t fetchPackets;       /* non-zero: also fetch each frame's packet */
    uint8_t reserved259[9];
} PreviewRtspInfo;
#pragma pack(pop)
THALOX_CHECK_SIZE(PreviewRtspInfo, 268);
THALOX_CHECK_OFFSET(PreviewRtspInfo, url, 0);
THALOX_CHECK_OFFSET(PreviewRtspInfo, option, 256);
THALOX_CHECK_OFFSET(PreviewRtspInfo, fetchPackets, 258);

/* ----- H.264 video and mix streams (ports 55506, 55507) ----- */
#pragma pack(push, 1)
/* First thing on every video or mix connection. */
typedef struct H264FrameStart {
    int32_t extradataSize;      /* decoder set-up bytes; at most 64 are used */
    uint8_t reserved4[4];
    uint8_t extradata[120];
    uint16_t streamWidth;
    uint16_t streamHeight;
    uint16_t pictureWidth;      /* equals the camera's videoWidth */
    uint16_t pictureHeight;     /* equals the camera's videoHeight */
    uint8_t reserved136[120];
} H264FrameStart;

/* Before each packet; the packet (total - 1024 bytes) follows at once. */
typedef struct H264FrameHeader {
    int32_t total;              /* header plus packet, bytes */
    uint16_t width;             /* only logged */
    uint16_t height;
    uint8_t reserved8[1016];
} H264FrameHeader;
#pragma pack(pop)
THALOX_CHECK_SIZE(H264FrameStart, 256);
THALOX_CHECK_OFFSET(H264FrameStart, extradataSize, 0);
THALOX_CHECK_OFFSET(H264FrameStart, extradata, 8);
THALOX_CHECK_OFFSET(H264FrameStart, streamWidth, 128);
THALOX_CHECK_OFFSET(H264FrameStart, streamHeight, 130);
THALOX_CHECK_OFFSET(H264FrameStart, pictureWidth, 132);
THALOX_CHECK_OFFSET(H264FrameStart, pictureHeight, 134);
THALOX_CHECK_SIZE(H264FrameHeader, 1024);
THALOX_CHECK_OFFSET(H264FrameHeader, total, 0);
THALOX_CHECK_OFFSET(H264FrameHeader, width, 4);
THALOX_CHECK_OFFSET(H264FrameHeader, height, 6);

/* Save types of Thalox_BeginSave / Thalox_EndSave. */
enum ThaloxSaveType { THALOX_SAVE_PNG = 1, THALOX_SAVE_STREAM = 2, THALOX_SAVE_H264 = 3 };

/* Starts a preview of a logged-in camera; returns the preview handle 0..255 (output size written into param), or THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX, THALOX_ERR_NO_SLOT, THALOX_ERR_NO_RING, THALOX_ERR_NO_INPUT, THALOX_ERR_NO_VIEW, -1. */
THALOX_API int Thalox_StartPreview(int camera, PreviewParam* param);
/* Starts a window-less temperature preview whose frames are turned (transform 0..5); handle, or THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX, -2, THALOX_ERR_NO_SLOT, THALOX_ERR_NO_RING, THALOX_ERR_NO_INPUT, THALOX_ERR_NO_VIEW. */
THALOX_API int Thalox_StartPreviewTempTransform(int camera, PreviewParam* param, int transform);
/* Starts an RTSP preview (sets param's mode to 4); handle, or THALOX_ERR_NOT_INITIALISED, THALOX_ERR_NO_SLOT, THALOX_ERR_NO_INPUT. */
THALOX_API int Thalox_StartPreviewRtsp(const PreviewRtspInfo* info, PreviewParam* param);
/* Stops a preview and frees its slot; 0 (also for a free slot or one still starting), THALOX_ERR_NOT_INITIALISED,
 * THALOX_ERR_INDEX, THALOX_ERR_STATE from inside the preview's own callback. It may wait on the preview's own
 * recording file, never holds other previews' calls. */
THALOX_API int Thalox_StopPreview(int preview);
/* pause 1: frames are still received and recorded but not drawn or called back; other values resume. 0, THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX. */
THALOX_API int Thalox_PausePreview(int preview, int pause);
/* Temperature previews: new image settings (ctl may be null) and palette (0..11, others ignored) from the next frame; 0, THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX. */
THALOX_API int Thalox_PreviewSetImage(int preview, const StrCtl* ctl, int paletteIndex);
/* Temperature previews: masking on (the next frame becomes the reference, later frames minus it) or off; 0, THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX. */
THALOX_API int Thalox_PreviewEnableMask(int preview, int enable);
/* Temperature previews: deliver frames delay (0..15) frames late, at most 11 (a larger delay acts as 11, so that a
 * delivered record outlives four further frames); 0, THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX, THALOX_ERR_ARGUMENT. */
THALOX_API int Thalox_PreviewSetDelay(int preview, unsigned delay);
/* Starts a recording (save type 1 PNG, 2 stream file, 3 H.264 file); 0, THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX, -2, THALOX_ERR_STATE, THALOX_ERR_ARGUMENT, THALOX_ERR_SAVE_TYPE, THALOX_ERR_SHORT_WRITE, THALOX_ERR_OPEN_FILE or the codec's code. */
THALOX_API int Thalox_BeginSave(int preview, const char* path, int saveType);
/* Temperature previews: starts a stream file with every interval-th frame (> 0), a frame each -interval seconds (< 0) or all (0); 0 or a code. */
THALOX_API int Thalox_BeginSaveStream(int preview, const char* path, int interval);
/* Ends a recording; 0, THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX, THALOX_ERR_STATE, THALOX_ERR_SAVE_TYPE, THALOX_ERR_SHORT_WRITE when the file lost data to a failed write, or the codec's code. */
THALOX_API int Thalox_EndSave(int preview, int saveType);

/* ----- Snapshots ---------------------------------------------------------- */
/* Pointers into a snapshot (or a playback frame): description area, its
 * settings block, frame head, samples, a null pointer and the image part. */
typedef struct SaveFrameMemInfo {
    void* info;             /* TempFileInfo, 128 bytes */
    void* settings;         /* 16,384-byte settings block */
    FrameHead* head;
    int16_t* temps;
    void* reserved32;       /* null */
    uint8_t* image;
    uint32_t reserved48;    /* 0 */
    int32_t imageSize;      /* bytes of the image part */
} SaveFrameMemInfo;
THALOX_CHECK_SIZE(SaveFrameMemInfo, 56);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, info, 0);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, settings, 8);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, head, 16);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, temps, 24);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, reserved32, 32);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, image, 40);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, reserved48, 48);
THALOX_CHECK_OFFSET(SaveFrameMemInfo, imageSize, 52);

/* Fetches a snapshot and writes [image][TEMP block] (withTemp 0: the image alone) to path;
 * 0, THALOX_ERR_NOT_INITIALISED, THALOX_ERR_INDEX, THALOX_ERR_SIZE_MISMATCH, THALOX_ERR_RECEIVE, THALOX_ERR_CONNECT,
 * THALOX_ERR_SHORT_WRITE, THALOX_ERR_OPEN_FILE. Other cameras' calls do not wait for it; a second snapshot of the same
 * camera waits for the first, and a logout meanwhile makes it return THALOX_ERR_INDEX. Each receive waits at
 * most the receive time-out, and the fetch gives up (THALOX_ERR_RECEIVE) when it falls below an average of 16 KiB/s
 * after two receive time-outs: a slow but steady link finishes, a camera trickling its bytes does not. */
THALOX_API int Thalox_SaveFrame(int camera, const char* path, int withTemp);
/* Fetches a snapshot and points out into the slot's buffer (valid until its next snapshot or logout). */
THALOX_API int Thalox_SaveFrameToMem(int camera, SaveFrameMemInfo* out);

/* ===== Region measuring ================================================= */
/*
 * A measurement object (point, 3x3 point, line, ellipse, rectangle, polygon or
 * the whole frame) and its result. The object record is stored unchanged in
 * the CONF block of temperature files, so its layout is part of the file format.
 */

/* Values of MeaObject.type (8 is no type). */
enum MeaType {
    MeaType_Frame = 0,
    MeaType_Point = 1,
    MeaType_Point3x3 = 2,
    MeaType_CrossHair = 3,
    MeaType_Line = 4,
    MeaType_Polyline = 5,
    MeaType_Ellipse = 6,
    MeaType_Circle = 7,
    MeaType_Rect = 9,
    MeaType_Square = 10,
    MeaType_Polygon = 11
};

#pragma pack(push, 1)
typedef struct MeaPoint {
    uint16_t x; /* column in data pixels */
    uint16_t y; /* row in data pixels */
} MeaPoint;

typedef struct MeaObject {
    char name[64];          /* UTF-8, zero-terminated and zero-padded */
    uint32_t color;         /* 0xAARRGGBB */
    uint8_t type;           /* MeaType_* */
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
THALOX_CHECK_OFFSET(MeaPoint, x, 0);
THALOX_CHECK_OFFSET(MeaPoint, y, 2);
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
THALOX_CHECK_OFFSET(MeaObjectList, count, 0);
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
    FixInfoStruct fixInfo;  /* the camera's fix information */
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
    FixInfoStruct fixInfo;
    int32_t paletteIndex;   /* 0..11 */
    StrCtl imageCtl;        /* image settings */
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

/* ----- Temperature-file functions (TF_*) --------------------------------- */
/*
 * A TFObject opens one single-frame or stream file, renders its frames through
 * its own stretch and palette, hands out and replaces the raw parts and
 * rewrites a stream's CONF block. Everything is allocated at TF_Create; no
 * lock, one thread at a time; the SDK need not be initialised.
 */
typedef struct TFObject TFObject;

/* Pointers to an image part, a TEMP payload and a CONF payload (each with room
 * for its block head before and its tail after), and their sizes. */
typedef struct TFRawData {
    uint8_t* image;
    uint8_t* temp;
    uint8_t* conf;
    int32_t imageSize;
    int32_t tempSize;
    int32_t confSize;
} TFRawData;
THALOX_CHECK_SIZE(TFRawData, 40);
THALOX_CHECK_OFFSET(TFRawData, image, 0);
THALOX_CHECK_OFFSET(TFRawData, temp, 8);
THALOX_CHECK_OFFSET(TFRawData, conf, 16);
THALOX_CHECK_OFFSET(TFRawData, imageSize, 24);
THALOX_CHECK_OFFSET(TFRawData, tempSize, 28);
THALOX_CHECK_OFFSET(TFRawData, confSize, 32);

/* A frame read by TF_ReadFrame: head, samples and its BGRA rendering. */
typedef struct TFFrame {
    FrameHead* head;
    int16_t* temps;
    uint8_t* bgra;
} TFFrame;
THALOX_CHECK_SIZE(TFFrame, 24);
THALOX_CHECK_OFFSET(TFFrame, head, 0);
THALOX_CHECK_OFFSET(TFFrame, temps, 8);
THALOX_CHECK_OFFSET(TFFrame, bgra, 16);

/* Results of TF_CreateMeaResultData: object j of frame i at results[i * objectCount + j]. */
#pragma pack(push, 1)
typedef struct MeaResultData {
    int32_t frameCount;
    int32_t objectCount;
    MeaResult results[1];   /* frameCount x objectCount entries */
} MeaResultData;
#pragma pack(pop)
THALOX_CHECK_OFFSET(MeaResultData, frameCount, 0);
THALOX_CHECK_OFFSET(MeaResultData, objectCount, 4);
THALOX_CHECK_OFFSET(MeaResultData, results, 8);

/* Returns a new closed object, or null when memory is short (nothing leaked). */
THALOX_API TFObject* TF_Create(void);
/* Closes what is open, frees *object and sets it to null; null is ignored. */
THALOX_API void TF_Free(TFObject** object);
/* Opens path as type 1 (single frame) or 2 (stream); 0, THALOX_ERR_ARGUMENT, THALOX_ERR_SEEK, THALOX_ERR_FILE_FORMAT, THALOX_ERR_SHORT_READ, THALOX_ERR_OPEN_FILE (then closed). */
THALOX_API int TF_Open(TFObject* object, const char* path, int type);
/* Closes the stream or forgets the single frame; 0 (a stream: the result of closing the file). */
THALOX_API int TF_Close(TFObject* object);
/* Sets the palette (kept when index is out of range) and applies ctl (may be null); 0 or THALOX_ERR_STATE. */
THALOX_API int TF_SetImage(TFObject* object, int paletteIndex, const StrCtl* ctl);
/* Reads frame n (ignored for a single frame) and renders it; valid for four further reads. 0, THALOX_ERR_STATE, THALOX_ERR_ARGUMENT, THALOX_ERR_SEEK, THALOX_ERR_FILE_FORMAT, THALOX_ERR_SHORT_READ,
 * or the refusal of strTemp2Bgra (-1, -2: detail enhancement on a frame under 32 rows or columns; no BGRA written). */
THALOX_API int TF_ReadFrame(TFObject* object, int n, TFFrame* out);
/* Reads only frame n's head; samples and BGRA of a stream frame are not filled. Codes as TF_ReadFrame. */
THALOX_API int TF_ReadFrameHead(TFObject* object, int n, TFFrame* out);
/* Copies the read descriptor (the parts loaded at the open); 0 or THALOX_ERR_STATE. */
THALOX_API int TF_ReadRaw(TFObject* object, TFRawData* out);
/* Copies the write descriptor, whose buffers and capacities the caller fills; 0 or THALOX_ERR_STATE. */
THALOX_API int TF_WriteRawBegin(TFObject* object, TFRawData* out);
/* Single frame: writes a new file at path through a temporary file renamed over it, so a failed write leaves
 * an old file whole (1 on success, THALOX_ERR_ARGUMENT, THALOX_ERR_SHORT_WRITE, THALOX_ERR_OPEN_FILE). Stream: rewrites the CONF block behind the frames, cutting
 * the file after it (0, THALOX_ERR_ARGUMENT, THALOX_ERR_SHORT_WRITE, THALOX_ERR_OPEN_FILE for a file opened read-only). The new block is first written past the
 * file's end, so a rewrite needs room for it there; a failed rewrite leaves the file as it was. */
THALOX_API int TF_WriteRawEnd(TFObject* object, const TFRawData* raw, const char* path);
/* 1 when raw's image settings or measurement objects differ from the open file's, else 0; THALOX_ERR_STATE. */
THALOX_API int TF_WriteRawCheckConf(TFObject* object, const TFRawData* raw);
/* Measures every object of list in every frame of the open stream; *out is freed with free(). 0, THALOX_ERR_NO_MEMORY, THALOX_ERR_STATE, THALOX_ERR_ARGUMENT, THALOX_ERR_DATA, THALOX_ERR_SEEK, THALOX_ERR_SHORT_READ. */
THALOX_API int TF_CreateMeaResultData(TFObject* object, const MeaObjectList* list, MeaResultData** out);
/* Writes the single frame's TEMP block alone as a file (replaced whole, as TF_WriteRawEnd); 1 on success,
 * THALOX_ERR_STATE (none, or a stream), THALOX_ERR_SHORT_WRITE, THALOX_ERR_OPEN_FILE. */
THALOX_API int TF_SaveTemp(TFObject* object, const char* path);


/* ===== Playback ========================================================= */
/*
 * A PlaybackObject shows a stream file, a single-frame file or a frame in
 * memory: the cover image, and frames rendered to BGRA with optional
 * destriping and denoising and the SDK's palettes. No lock: one thread at a
 * time. Its frame buffer grows with the largest frame (1,024..8,388,608 pixels).
 */
typedef struct PlaybackObject PlaybackObject;

/* Returns a new empty object; null when the SDK is not initialised or memory is short. */
THALOX_API PlaybackObject* ThaloxPlayback_Create(void);
/* Closes what is open, frees *object and sets it to null; null is ignored. */
THALOX_API void ThaloxPlayback_Free(PlaybackObject** object);
/* Loads path as type 0 (first frame of a stream), 1 or 4 (single frame) or 2 (stream);
 * 0, -2, THALOX_ERR_NO_MEMORY, THALOX_ERR_FILE_FORMAT, THALOX_ERR_SHORT_READ, THALOX_ERR_OPEN_FILE (then nothing is loaded). */
THALOX_API int ThaloxPlayback_OpenFile(PlaybackObject* object, const char* path, int type);
/* Loads a frame from memory as the single frame (palette back to index 5); 0, -2, THALOX_ERR_NO_MEMORY, THALOX_ERR_ARGUMENT. */
THALOX_API int ThaloxPlayback_OpenMem(PlaybackObject* object, const FrameHead* head, const int16_t* temps);
/* Closes the stream (the result of closing the file) or forgets the single frame (0). */
THALOX_API int ThaloxPlayback_CloseFile(PlaybackObject* object);
/* Pointers into what is loaded; 0 or THALOX_ERR_STATE. */
THALOX_API int ThaloxPlayback_ReadCover(PlaybackObject* object, SaveFrameMemInfo* out);
/* Filters and renders the single frame (n ignored) or frame n of the stream into out's slot; 0, THALOX_ERR_STATE, THALOX_ERR_ARGUMENT, THALOX_ERR_FILE_FORMAT, THALOX_ERR_SHORT_READ,
 * or the refusal of strTemp2Bgra (no BGRA written). A stream's frames end where a trailing CONF block starts. */
THALOX_API int ThaloxPlayback_ReadFrame(PlaybackObject* object, int n, FrameRecord* out);
/* Writes [image part][teMp image] of the single frame; info from ReadCover with a new image and size.
 * 0, -2, THALOX_ERR_STATE, THALOX_ERR_ARGUMENT (negative size), THALOX_ERR_SHORT_WRITE, THALOX_ERR_OPEN_FILE. */
THALOX_API int ThaloxPlayback_SaveFile(PlaybackObject* object, const SaveFrameMemInfo* info, const char* path);
/* The stretch's current settings and the palette index; 0. */
THALOX_API int ThaloxPlayback_GetImage(const PlaybackObject* object, StrCtl* out, int* paletteIndex);
/* Applies ctl (every flagged field) and a palette index 0..count-1, each when not null; 0. */
THALOX_API int ThaloxPlayback_SetImage(PlaybackObject* object, const StrCtl* ctl, const int* paletteIndex);
/* set 0: copies the stored destripe configuration out; else stores it for the next frame read (THALOX_ERR_STATE before any open). */
THALOX_API int ThaloxPlayback_ConfigDestrip(PlaybackObject* object, DestripInfoStruct* config, int set);
/* The same for the denoise configuration. */
THALOX_API int ThaloxPlayback_ConfigDenoise(PlaybackObject* object, DenoiseInfoStruct* config, int set);

/* ===== Window views ===================================================== */
/*
 * A PreviewParam.window names a host-owned ThaloxViewTarget. The SDK draws each
 * frame into a back buffer of the view's output size and hands it to present
 * on the preview's thread (rows of 4-byte pixels blue, green, red, then a byte
 * to ignore); a non-zero result is logged and drawing goes on. erase (may be
 * null) is called when the preview stops. The record and whatever user points
 * at must stay valid until Thalox_StopPreview returned.
 */

#define THALOX_VIEW_TARGET_MAGIC 0x54565754u /* "TWVT" */
#define THALOX_VIEW_TARGET_VERSION 1u

typedef int (*ThaloxPresentFn)(void* user, const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride);
typedef void (*ThaloxEraseFn)(void* user);

typedef struct ThaloxViewTarget {
    uint32_t magic;             /* THALOX_VIEW_TARGET_MAGIC */
    uint32_t version;           /* THALOX_VIEW_TARGET_VERSION */
    void* user;                 /* handed to both callbacks */
    ThaloxPresentFn present;    /* required */
    ThaloxEraseFn erase;        /* or null */
} ThaloxViewTarget;
THALOX_CHECK_SIZE(ThaloxViewTarget, 32);
THALOX_CHECK_OFFSET(ThaloxViewTarget, magic, 0);
THALOX_CHECK_OFFSET(ThaloxViewTarget, version, 4);
THALOX_CHECK_OFFSET(ThaloxViewTarget, user, 8);
THALOX_CHECK_OFFSET(ThaloxViewTarget, present, 16);
THALOX_CHECK_OFFSET(ThaloxViewTarget, erase, 24);

/* One row of the layout table: frame size, drawing surface, zoom and the four
 * rectangles (left, top, right, bottom) of the temperature view. */
typedef struct D2DRect {
    float left, top, right, bottom;
} D2DRect;

typedef struct D2DLayout {
    uint16_t frameWidth;
    uint16_t frameHeight;
    uint16_t surfaceWidth;
    uint16_t surfaceHeight;
    uint32_t zoom;
    D2DRect image;
    D2DRect minText;
    D2DRect bar;
    D2DRect maxText;
} D2DLayout;
THALOX_CHECK_SIZE(D2DLayout, 76);
THALOX_CHECK_OFFSET(D2DLayout, frameWidth, 0);
THALOX_CHECK_OFFSET(D2DLayout, frameHeight, 2);
THALOX_CHECK_OFFSET(D2DLayout, surfaceWidth, 4);
THALOX_CHECK_OFFSET(D2DLayout, surfaceHeight, 6);
THALOX_CHECK_OFFSET(D2DLayout, zoom, 8);
THALOX_CHECK_OFFSET(D2DLayout, image, 12);
THALOX_CHECK_OFFSET(D2DLayout, minText, 28);
THALOX_CHECK_OFFSET(D2DLayout, bar, 44);
THALOX_CHECK_OFFSET(D2DLayout, maxText, 60);

#define D2D_LAYOUT_COUNT 8

/* The views' shared objects; the content is valid while flags bit 0 is set. */
typedef struct D2DStatic {
    uint32_t flags;             /* bit 0: set up (the drawing lock exists) */
    uint32_t reserved4;
    void* reserved8[8];         /* where Windows keeps its graphics objects; null here */
    float dpiX;                 /* 96 */
    float dpiY;                 /* 96 */
    void* smallTextFormat;      /* "Times New Roman", 14 */
    void* textFormat;           /* "Times New Roman", 20: the minimum and maximum */
    D2DLayout layouts[D2D_LAYOUT_COUNT];
    void* drawLock;             /* taken around every draw */
} D2DStatic;
THALOX_CHECK_SIZE(D2DStatic, 712);
THALOX_CHECK_OFFSET(D2DStatic, flags, 0);
THALOX_CHECK_OFFSET(D2DStatic, reserved8, 8);
THALOX_CHECK_OFFSET(D2DStatic, dpiX, 72);
THALOX_CHECK_OFFSET(D2DStatic, dpiY, 76);
THALOX_CHECK_OFFSET(D2DStatic, smallTextFormat, 80);
THALOX_CHECK_OFFSET(D2DStatic, textFormat, 88);
THALOX_CHECK_OFFSET(D2DStatic, layouts, 96);
THALOX_CHECK_OFFSET(D2DStatic, drawLock, 704);

/* Returns the views' shared record (never null). */
THALOX_API D2DStatic* D2D_GetStatic(void);

/* A target presenting into an existing X11 window of the host's display
 * (display is a Display*; 24- or 32-bit TrueColor visual); the SDK draws over
 * its own connection with XPutImage. Null when the display cannot be opened
 * again, the visual does not fit or X11 support is not built. The window must
 * live until ThaloxX11_FreeTarget, called after the preview stopped. */
THALOX_API ThaloxViewTarget* ThaloxX11_CreateTarget(void* display, unsigned long window);
/* Frees a target from ThaloxX11_CreateTarget; null is ignored. */
THALOX_API void ThaloxX11_FreeTarget(ThaloxViewTarget* target);

/* ===== Calibration table records and distance correction ================ */

/* User calibration tables as the camera keeps them (memory blocks 3 and 4, 5, 7)
 * and as the tool saves them: one packed record each, no header. */
#pragma pack(push, 1)
typedef struct CustPointStruct {
    float blackbody;          /* reference temperature, degrees Celsius */
    float temp;               /* measured temperature */
    uint8_t reserved8[16];
} CustPointStruct;
THALOX_CHECK_SIZE(CustPointStruct, 24);
THALOX_CHECK_OFFSET(CustPointStruct, blackbody, 0);
THALOX_CHECK_OFFSET(CustPointStruct, temp, 4);
THALOX_CHECK_OFFSET(CustPointStruct, reserved8, 8);

typedef struct CustFileStruct {
    uint64_t timestamp;       /* 100 ns since 1601-01-01 UTC */
    char note[256];           /* UTF-8, byte 255 forced to zero by readers */
    int32_t reserved264;
    int32_t itemCount;        /* used when 1..16 */
    CustPointStruct items[16];
} CustFileStruct;
THALOX_CHECK_SIZE(CustFileStruct, 656);
THALOX_CHECK_OFFSET(CustFileStruct, timestamp, 0);
THALOX_CHECK_OFFSET(CustFileStruct, note, 8);
THALOX_CHECK_OFFSET(CustFileStruct, reserved264, 264);
THALOX_CHECK_OFFSET(CustFileStruct, itemCount, 268);
THALOX_CHECK_OFFSET(CustFileStruct, items, 272);

typedef struct WeiJuPointStruct {
    float blackbody;
    float temp;
    uint8_t reserved8[4];
} WeiJuPointStruct;
THALOX_CHECK_SIZE(WeiJuPointStruct, 12);
THALOX_CHECK_OFFSET(WeiJuPointStruct, blackbody, 0);
THALOX_CHECK_OFFSET(WeiJuPointStruct, temp, 4);
THALOX_CHECK_OFFSET(WeiJuPointStruct, reserved8, 8);

#define WEIJU_FILE_MAGIC 20250224u

typedef struct WeiJuFileStruct {
    uint32_t magic;           /* WEIJU_FILE_MAGIC, not checked by readers */
    uint8_t reserved4[32];
    uint8_t cali_mode;        /* 1 no correction, 2 lens 1, 3 lens 2 */
    uint8_t len1_env_count;   /* 0..4 */
    uint8_t len1_bb_count;    /* 0..16 */
    uint8_t len2_bb_count;    /* 0..16 */
    float len1_shell[4];      /* housing temperature of each lens-1 table */
    uint8_t reserved56[72];
    WeiJuPointStruct len1_table[4][16];
    WeiJuPointStruct len2_table[16];
} WeiJuFileStruct;
THALOX_CHECK_SIZE(WeiJuFileStruct, 1088);
THALOX_CHECK_OFFSET(WeiJuFileStruct, magic, 0);
THALOX_CHECK_OFFSET(WeiJuFileStruct, reserved4, 4);
THALOX_CHECK_OFFSET(WeiJuFileStruct, cali_mode, 36);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len1_env_count, 37);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len1_bb_count, 38);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len2_bb_count, 39);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len1_shell, 40);
THALOX_CHECK_OFFSET(WeiJuFileStruct, reserved56, 56);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len1_table, 128);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len1_table[1], 320);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len1_table[2], 512);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len1_table[3], 704);
THALOX_CHECK_OFFSET(WeiJuFileStruct, len2_table, 896);

typedef struct FixDistPointStruct {
    float blackbody;
    float temp;
} FixDistPointStruct;
THALOX_CHECK_SIZE(FixDistPointStruct, 8);
THALOX_CHECK_OFFSET(FixDistPointStruct, blackbody, 0);
THALOX_CHECK_OFFSET(FixDistPointStruct, temp, 4);

typedef struct FixDistFileStruct {
    uint8_t reserved0[264];
    int32_t distCount;        /* 0..5 */
    int32_t bbCount;          /* 2..10 for the correction */
    int32_t dist[5];          /* strictly increasing */
    FixDistPointStruct table[5][10];
    uint8_t reserved692[4];
} FixDistFileStruct;
THALOX_CHECK_SIZE(FixDistFileStruct, 696);
THALOX_CHECK_OFFSET(FixDistFileStruct, reserved0, 0);
THALOX_CHECK_OFFSET(FixDistFileStruct, distCount, 264);
THALOX_CHECK_OFFSET(FixDistFileStruct, bbCount, 268);
THALOX_CHECK_OFFSET(FixDistFileStruct, dist, 272);
THALOX_CHECK_OFFSET(FixDistFileStruct, table, 292);
THALOX_CHECK_OFFSET(FixDistFileStruct, table[1], 372);
THALOX_CHECK_OFFSET(FixDistFileStruct, table[4], 612);
THALOX_CHECK_OFFSET(FixDistFileStruct, reserved692, 692);
#pragma pack(pop)

/* Returns a new distance object without distances (its tables zero), or null. */
THALOX_API FixDist* FixDist_Create(void);
/* Frees *fixDist and sets it to null; null is ignored. */
THALOX_API void FixDist_Free(FixDist** fixDist);
/* Reads a FixDistFileStruct (UTF-8 path) and builds one table per distance for the
 * raw scale scale x T - offset x scale. 0; the read's code or THALOX_ERR_DATA keeping the previous
 * record and tables when the record is refused; THALOX_ERR_DATA with no distances (the identity)
 * when a table cannot be built; THALOX_ERR_ARGUMENT for a null object or scale 0. */
THALOX_API int FixDist_Init(FixDist* fixDist, const char* path, uint16_t scale, int16_t offset);
/* Fills lut (65,536 entries indexed by the signed raw value: lut points at the entry
 * of raw 0, lut[-32768]..lut[32767]) for a target distance in the unit of dist:
 * identity without distances, else the tables interpolated (and extrapolated). */
THALOX_API void FixDist_UpdateLut(const FixDist* fixDist, int distance, int16_t* lut);

/* ===== Video calibration ================================================ */

/* A video calibration file with its working state: offset frames per FPA temperature, one gain and offset per
 * pixel, bad-pixel compensation and the FPA-to-environment mapping. One caller at a time. */
typedef struct CaliVideo CaliVideo;

/* Loads the file at path (exactly 128 + align64(2G) + align64(8G) + 2P x (G + 2) + 40 x badCount bytes, G >= 2,
 * FPA temperatures rising, pixelShift below 32, valid bad-pixel records) and the ".com" file at comPath when it
 * belongs to it (comPath may be null); null otherwise or when memory is short. Free with CaliVideo_Free. */
THALOX_API CaliVideo* CaliVideo_Create(const char* path, const char* comPath);
/* Frees *cali and everything it holds and sets it to null; null is ignored. */
THALOX_API void CaliVideo_Free(CaliVideo** cali);
/* 0 when the file belongs to cameraId (compared as text, at most 32 characters) and has its exact length;
 * THALOX_ERR_OPEN_FILE not opened, THALOX_ERR_SHORT_READ short header, THALOX_ERR_DATA another camera, length or an empty size, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int CaliVideo_CheckFile(const char* path, const char* cameraId);
/* Environment temperature (milli-degrees) at an FPA temperature (milli-degrees); 0 when the file's environment
 * temperatures do not rise by at least one degree per point, or for a null object. */
THALOX_API int CaliVideo_GetEnv(CaliVideo* cali, int fpaTemp);
/* dst = src - the offset frame interpolated for fpaTemp (refreshed when due); src and dst may be the same
 * frame. 0, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int CaliVideo_Nst(CaliVideo* cali, int fpaTemp, const int16_t* src, int16_t* dst);
/* Applies the per-pixel gain and offset in place when the file enables them. 0, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int CaliVideo_Fix(const CaliVideo* cali, int16_t* frame);
/* Compensates the bad pixels of frame in place (the loaded ".com" table, else the file's records). 0, THALOX_ERR_ARGUMENT null. */
THALOX_API int CaliVideo_Com(const CaliVideo* cali, int16_t* frame);
/* Merges the ".bad" list at badPath with the calibration's own bad pixels and writes the table as the ".com"
 * file at comPath. 0, or the number of the step that failed (not the result-code table): -1 no object or a list
 * of another camera or size, -2 unreadable or invalid list, -3 no memory, -5 a pixel left uncompensated, -7 the
 * ".com" file not written (then none is). */
THALOX_API int Com_ProcessVideo(CaliVideo* cali, const char* badPath, const char* comPath);

/* ===== Batch calibration ================================================ */

#ifdef __cplusplus
/* Calibrates every raw one-frame recording of srcDir that belongs to the ".cali" file's camera and size into a
 * temperature recording of the same name in dstDir (files of other cameras, sizes or types are skipped). Returns
 * the number of files written in full; 0 also when the file has a global table (nothing is touched); THALOX_ERR_OPEN_FILE the
 * calibration cannot be loaded; THALOX_ERR_ARGUMENT a null argument or dstDir the same folder as srcDir. The one export with C++
 * linkage: its symbol carries its parameter types. */
__attribute__((visibility("default"))) int Cali_vd2temp(const char* caliPath, const char* srcDir, const char* dstDir);
#endif

/* ===== Hardware table, BMP writers and raw helpers ====================== */

#pragma pack(push, 1)
/* One row of the built-in hardware table. */
typedef struct HWStaticConfig {
    uint32_t hardwareId;       /* family (500..509) << 16 | variant (100..1301) */
    int32_t frameRate;
    int32_t one;               /* always 1 */
    uint32_t sensorSize;       /* width | height << 16 of the detector */
    uint32_t outputSize;       /* width | height << 16 of the frames sent */
    uint32_t videoSize;        /* width | height << 16 of the video stream */
    int32_t bitDepth;
    int32_t detectorType;      /* the type code of Cali_HistVol's voltage conversion */
    uint32_t readoutModes[2][8];
    uint8_t reserved96[416];
} HWStaticConfig;
#pragma pack(pop)
THALOX_CHECK_SIZE(HWStaticConfig, 512);
THALOX_CHECK_OFFSET(HWStaticConfig, frameRate, 4);
THALOX_CHECK_OFFSET(HWStaticConfig, one, 8);
THALOX_CHECK_OFFSET(HWStaticConfig, sensorSize, 12);
THALOX_CHECK_OFFSET(HWStaticConfig, outputSize, 16);
THALOX_CHECK_OFFSET(HWStaticConfig, videoSize, 20);
THALOX_CHECK_OFFSET(HWStaticConfig, bitDepth, 24);
THALOX_CHECK_OFFSET(HWStaticConfig, detectorType, 28);
THALOX_CHECK_OFFSET(HWStaticConfig, readoutModes, 32);
THALOX_CHECK_OFFSET(HWStaticConfig, readoutModes[1], 64);
THALOX_CHECK_OFFSET(HWStaticConfig, reserved96, 96);

#define THALOX_HW_ROWS 25

/* Returns a new copy of the 25-row hardware table (free with HW_Free) and writes 25 to *count (when count is
 * not null); null when memory is short (*count not written). */
THALOX_API HWStaticConfig* HW_GetStaticConfigArray(int* count);
/* Writes a 32-bit BMP of width x height BGRA pixels (a negative height: rows top-down). 0; THALOX_ERR_OPEN_FILE not created,
 * THALOX_ERR_SHORT_WRITE a failed write, THALOX_ERR_ARGUMENT null argument, width not positive, height 0 or a size beyond 4 GiB. */
THALOX_API int Util_SaveBGRA(const void* bgra, int width, int height, const char* path);
/* Writes an 8-bit BMP of width x height grey levels (rows padded to 4 bytes in the file) with the 256-entry
 * B, G, R, 0 colour table colours, or a grey ramp when colours is null. Codes as Util_SaveBGRA. */
THALOX_API int Util_SaveGRAY(const void* gray, int width, int height, const char* path, const void* colours);
/* Histogram of a raw frame (type 0) with its levels as detector voltages: params[0] the detector type code,
 * params[1] the tail count. out[0] high, out[1] low, out[2] mean (volts), out[3 + j] the percentage of the
 * values 32 j..32 j + 31 (j < 1024). 0; -1 another frame type; THALOX_ERR_ARGUMENT null argument or an empty frame. */
THALOX_API int Cali_HistVol(const struct FrameHead* head, const int16_t* samples, const int16_t* params,
                            float* out);
/* Writes the frame (the head followed in memory by its samples) as a lone "teMp" block. 0; the writer's own
 * numbers (not the result-code table) -1 no pixels, -2 no memory, -3 the file cannot be created; THALOX_ERR_SHORT_WRITE a failed
 * write, THALOX_ERR_ARGUMENT null argument. */
THALOX_API int Cali_SaveJpg(const char* path, const struct FrameHead* head);

/* Frees the table (one block) and sets *object to null; null is ignored. */
THALOX_API void HW_Free(HWStaticConfig** object);

/* ===== Status block of DMV cameras ====================================== */

/* Memory block 8 of a DMV camera, read whole with Thalox_DownloadMem; the SDK
 * only moves it. Reserved bytes are read by nobody. */
#pragma pack(push, 1)
typedef struct CaliResItemStruct {
    uint16_t width;           /* frame width, pixels */
    uint16_t height;          /* frame height, pixels */
    uint16_t fpsNum;          /* frame rate fpsNum / fpsDen */
    uint16_t fpsDen;
    uint16_t tag;             /* the camera's tag of the mode */
    uint8_t reserved10[14];
} CaliResItemStruct;
THALOX_CHECK_SIZE(CaliResItemStruct, 24);
THALOX_CHECK_OFFSET(CaliResItemStruct, width, 0);
THALOX_CHECK_OFFSET(CaliResItemStruct, height, 2);
THALOX_CHECK_OFFSET(CaliResItemStruct, fpsNum, 4);
THALOX_CHECK_OFFSET(CaliResItemStruct, fpsDen, 6);
THALOX_CHECK_OFFSET(CaliResItemStruct, tag, 8);
THALOX_CHECK_OFFSET(CaliResItemStruct, reserved10, 10);

typedef struct DMVStatusStruct {
    uint8_t reserved0[1404];
    uint32_t modeCount;       /* valid modes; readers use at most 10 */
    CaliResItemStruct modes[10];
    int32_t fpaTemp;          /* detector temperature, milli-degrees Celsius */
    uint8_t reserved1652[4];
    int32_t shellTempHW;      /* housing temperature (hardware sensor), milli-degrees */
    uint8_t reserved1660;
    uint8_t resIndex;         /* current mode within modes */
    uint8_t reserved1662[386];
} DMVStatusStruct;
THALOX_CHECK_SIZE(DMVStatusStruct, 2048);
THALOX_CHECK_OFFSET(DMVStatusStruct, modeCount, 1404);
THALOX_CHECK_OFFSET(DMVStatusStruct, modes, 1408);
THALOX_CHECK_OFFSET(DMVStatusStruct, modes[9], 1624);
THALOX_CHECK_OFFSET(DMVStatusStruct, fpaTemp, 1648);
THALOX_CHECK_OFFSET(DMVStatusStruct, reserved1652, 1652);
THALOX_CHECK_OFFSET(DMVStatusStruct, shellTempHW, 1656);
THALOX_CHECK_OFFSET(DMVStatusStruct, reserved1660, 1660);
THALOX_CHECK_OFFSET(DMVStatusStruct, resIndex, 1661);
THALOX_CHECK_OFFSET(DMVStatusStruct, reserved1662, 1662);
#pragma pack(pop)

#endif /* THALOX_SDK_H */
