// The codec layer the SDK delegates H.264 and RTSP work to, over FFmpeg.
// Handles are opaque; 0 is success, negative values are failures. A handle
// serves one caller at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define THALOX_CODEC_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 1)
// Decoder set-up: picture size delivered (output) and size the stream starts with.
struct H264DecConfig {
    int32_t hwType;          // 0 software; 2, 5, 7 FFmpeg hardware device types
    uint16_t outWidth;
    uint16_t outHeight;
    uint16_t streamWidth;
    uint16_t streamHeight;
    uint8_t reserved12[4];
    int32_t extradataSize;   // 0..64
    uint8_t extradata[64];
};

// Encoder set-up: the colour image's size and the camera's frame rate and divider.
struct H264EncConfig {
    int32_t hwType;
    uint16_t width;
    uint16_t height;
    uint16_t dataFps;
    uint16_t divider;        // dataRatio x sendRatio
};

// RTSP set-up; width and height are written back by Rtsp_Open.
struct RtspOpenConfig {
    int32_t option;          // bit 0: transport over UDP instead of TCP
    int32_t hwType;
    uint8_t reserved8[32];
    uint16_t width;
    uint16_t height;
};
#pragma pack(pop)
static_assert(sizeof(H264DecConfig) == 84, "H264DecConfig size");
static_assert(offsetof(H264DecConfig, outWidth) == 4, "H264DecConfig.outWidth offset");
static_assert(offsetof(H264DecConfig, streamWidth) == 8, "H264DecConfig.streamWidth offset");
static_assert(offsetof(H264DecConfig, extradataSize) == 16, "H264DecConfig.extradataSize offset");
static_assert(offsetof(H264DecConfig, extradata) == 20, "H264DecConfig.extradata offset");
static_assert(sizeof(H264EncConfig) == 12, "H264EncConfig size");
static_assert(offsetof(H264EncConfig, width) == 4, "H264EncConfig.width offset");
static_assert(offsetof(H264EncConfig, dataFps) == 8, "H264EncConfig.dataFps offset");
static_assert(offsetof(H264EncConfig, divider) == 10, "H264EncConfig.divider offset");
static_assert(sizeof(RtspOpenConfig) == 44, "RtspOpenConfig size");
static_assert(offsetof(RtspOpenConfig, hwType) == 4, "RtspOpenConfig.hwType offset");
static_assert(offsetof(RtspOpenConfig, width) == 40, "RtspOpenConfig.width offset");
static_assert(offsetof(RtspOpenConfig, height) == 42, "RtspOpenConfig.height offset");

// Codes beyond 0.
enum {
    CODEC_NO_OUTPUT = 1,        // nothing produced yet (encoder delay, decoder waiting)
    CODEC_ERR_GENERIC = -1,
    CODEC_ERR_END = -2,          // the stream ended
    CODEC_ERR_INTERRUPTED = -3,  // Rtsp_Interrupt was called
    CODEC_ERR_NO_MEMORY = -5,
    CODEC_ERR_STATE = -7,
    CODEC_ERR_ARGUMENT = -8,
    CODEC_ERR_PACKET_SIZE = -9,  // a packet larger than the caller's area
    CODEC_ERR_PICTURE_SIZE = -10,  // a picture larger than the decoder was opened for
    CODEC_ERR_SHORT_WRITE = -197,
    CODEC_ERR_OPEN_FILE = -200,
};

typedef void (*CodecLogFn)(const char* text);

// Global set-up and shutdown; 0 on success. Init routes FFmpeg's log to the
// function given with Codec_SetLog.
THALOX_CODEC_API int Codec_Init(void);
THALOX_CODEC_API void Codec_Uninit(void);
// Where the layer's and FFmpeg's log lines go (null: nowhere).
THALOX_CODEC_API void Codec_SetLog(CodecLogFn fn);

struct H264Dec;
// Returns a decoder handle or null; free with H264Dec_Free.
THALOX_CODEC_API H264Dec* H264Dec_Create(void);
// Opens the decoder for the configured sizes; 0 or negative. Pictures larger than the output size (at most
// 8192 x 8192) are refused before they are decoded.
THALOX_CODEC_API int H264Dec_Open(H264Dec* dec, const H264DecConfig* config);
// Decodes one packet; 0 with the picture (output size x 4 bytes) in bgra, 1 no picture yet, -10 a picture larger
// than the output size (nothing decoded), other negatives on error.
THALOX_CODEC_API int H264Dec_Decode(H264Dec* dec, const uint8_t* packet, int size, uint8_t* bgra);
// Recordings (H264Dec_BeginSave, H264Enc_BeginSave, Rtsp_BeginSave) take their form from the name:
// a fragmented MP4 container for ".mp4", Matroska for ".mkv" (either case), raw H.264 for any other
// name; the name is only ever a file name. A recording begins with the first key frame it is given,
// is flushed to its file at least once a second, and its end reports -197 when a write to the file
// failed. A packet whose decode time does not increase is re-stamped, not lost.

// Starts recording received packets to path; 0, -5 or -200.
THALOX_CODEC_API int H264Dec_BeginSave(H264Dec* dec, const char* path);
// Records one Annex B packet when a file is open: decoded at its arrival, shown in its picture's order (a
// packet is held until the stream's reordering places it); 0, -7 none open, -197 a write failed.
THALOX_CODEC_API int H264Dec_WritePacket(H264Dec* dec, const uint8_t* packet, int size);
// Finishes and closes the file (empty when no key frame came); 0, -7 none open, -197 when any write failed.
THALOX_CODEC_API int H264Dec_EndSave(H264Dec* dec);
// Frees the decoder (and an open file) and clears the handle.
THALOX_CODEC_API void H264Dec_Free(H264Dec** dec);

struct H264Enc;
// Returns an encoder handle or null; free with H264Enc_Free.
THALOX_CODEC_API H264Enc* H264Enc_Create(void);
// Stores the set-up, fps and divider raised to at least 1; 0, -8 for a zero side.
THALOX_CODEC_API int H264Enc_SetConfig(H264Enc* enc, const H264EncConfig* config);
// Encodes a width x height BGRA image; 0 with a packet valid until the next call, 1 none yet, -7 no file open.
THALOX_CODEC_API int H264Enc_Encode(H264Enc* enc, const uint8_t* bgra, uint8_t** packet, int* size);
// Opens the encoder and the file; 0, -7, -200 or negative.
THALOX_CODEC_API int H264Enc_BeginSave(H264Enc* enc, const char* path);
// Writes a packet from H264Enc_Encode; 0, -7 none open, negative on a write failure.
THALOX_CODEC_API int H264Enc_WritePacket(H264Enc* enc, const uint8_t* packet, int size);
// Drains the encoder, finishes and closes the file; 0, -7 none open, negative on a write failure.
THALOX_CODEC_API int H264Enc_EndSave(H264Enc* enc);
// Frees the encoder, finishing an open file first, and clears the handle.
THALOX_CODEC_API void H264Enc_Free(H264Enc** enc);

struct RtspStream;
// Opens a stream (any URL FFmpeg reads) and its decoder; writes the size into config; null on failure
// (also for a stream without a picture size). RTSP runs over TCP, or UDP with option bit 0; network
// reads time out after 5 s and opening gives up after 10 s.
THALOX_CODEC_API RtspStream* Rtsp_Open(const char* url, RtspOpenConfig* config);
struct AVFormatContext;
struct AVInputFormat;
struct AVDictionary;
// Rtsp_Open on a context the caller set up (its own I/O, e.g. bytes in memory), with that format
// (null to probe) and FFmpeg options (the probing limits are added); the stream owns the context
// from then on, and a failed open frees it (not its own I/O).
THALOX_CODEC_API RtspStream* Rtsp_OpenContext(AVFormatContext* in, const char* url, const AVInputFormat* format,
                                              AVDictionary** options, RtspOpenConfig* config);
// Blocks for the next picture; 0 with width x height x 4 bytes in bgra and, when packet is given, the
// picture's packet in packet and its size in *packetSize (a packet larger than packetCapacity is refused
// with -9 and its picture is not delivered). Negative at the end (-2), on an interrupt (-3) or error.
THALOX_CODEC_API int Rtsp_Read(RtspStream* stream, uint8_t* bgra, uint8_t* packet, int64_t packetCapacity,
                               int32_t* packetSize);
// Makes a blocked Rtsp_Read (and every later one) return -3 promptly; safe from any thread.
THALOX_CODEC_API void Rtsp_Interrupt(RtspStream* stream);
// Copies the stream's packets into a file from the next key frame; 0, -7 already recording, -8 a raw H.264
// name for a stream of another codec, -200.
THALOX_CODEC_API int Rtsp_BeginSave(RtspStream* stream, const char* path);
// Finishes the recording; 0, -7 when not recording, -197 when any write failed.
THALOX_CODEC_API int Rtsp_EndSave(RtspStream* stream);
// Closes the stream (and a recording) and clears the handle.
THALOX_CODEC_API void Rtsp_Close(RtspStream** stream);
