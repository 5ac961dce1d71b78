// The codec layer the SDK delegates H.264 and RTSP work to.
#pragma once

#define THALOX_CODEC_API extern "C" __attribute__((visibility("default")))

// Global initialisation and shutdown; 0 on success.
THALOX_CODEC_API int Codec_Init(void);
THALOX_CODEC_API void Codec_Uninit(void);
