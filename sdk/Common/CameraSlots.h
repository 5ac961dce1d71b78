// The 256 camera slots: login, logout and the address look-up of the
// per-camera requests. The slots are guarded by the global lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/SdkState.h"

// Largest width or height a camera may report for its data or video image.
constexpr uint32_t kMaxImageSide = 8192;

// Copies the address and command port of a used slot; 0 or -10. Before
// initialisation every slot counts as free and the lock is not touched.
int Slots_GetAddress(int camera, uint32_t* ip, uint16_t* commandPort);
// Copies a used slot (its buffer pointer included, not the buffer); false when free.
bool Slots_Copy(int camera, CameraSlot* out);
// Bytes of the snapshot buffer for the camera's sizes; 0 when a size is implausible.
uint64_t Slots_SnapshotBufferSize(uint32_t dataWidth, uint32_t dataHeight, uint32_t videoWidth,
                                  uint32_t videoHeight);
