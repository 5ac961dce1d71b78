// The 256 camera slots and the address look-up of the per-camera requests. The
// slots are guarded by the global lock; login and logout (User/Login) fill them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/SdkState.h"

// Largest width or height a camera may report for its data or video image.
constexpr uint32_t kMaxImageSide = 8192;

// Copies the address and command port of a used slot; 0 or -10. Before
// initialisation every slot counts as free and the lock is not touched.
int Slots_GetAddress(int camera, uint32_t* ip, uint16_t* commandPort);
// The first checks of every per-camera request, in their order: -10 for an index
// outside 0..255 or a free slot, then argumentCode when the caller's arguments were
// found wrong (anything but 0), else 0 with the address and command port.
int Slots_CheckedAddress(int camera, int argumentCode, uint32_t* ip, uint16_t* commandPort);
// Copies a used slot (its buffer pointer included, not the buffer); false when free.
bool Slots_Copy(int camera, CameraSlot* out);
// Bytes of the snapshot buffer for the camera's sizes; 0 when a size is above kMaxImageSide.
uint64_t Slots_SnapshotBufferSize(uint32_t dataWidth, uint32_t dataHeight, uint32_t videoWidth,
                                  uint32_t videoHeight);
