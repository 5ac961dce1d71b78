// Bad-pixel lists (".bad") and compensation tables (".com"): reading, writing,
// computing a table from a list and applying it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Alg/Cali/CaliFileFormat.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

constexpr int kComHeaderBytes = sizeof(ComFileHeader);
constexpr int kComMaxRecords = 65535;  // the header's 16-bit count
constexpr int kBadMaxPoints = 1024;    // a list the table computation takes from a file

// A ".com" file's identity and size.
struct ComHeader {
    char cameraId[32];
    uint16_t width, height;
};

// Reads a whole ".bad" file: its size must be 44 + 4 x count, count at most
// kBadMaxPoints and every point inside the frame (no point checks for count 0).
// THALOX_OK with a new list in *out (Sdk_Free() it), else THALOX_ERR_UNSUPPORTED.
int Com_ReadBadFile(const char* path, BadFileStruct** out);
// Writes list (header and count points) through a temporary file; THALOX_OK,
// THALOX_ERR_ARGUMENT for a negative count, or the file's error code.
int Com_WriteBadFile(const char* path, const BadFileStruct* list);

// Reads a ".com" file: THALOX_OK with the header and a new array of records in
// *records (Sdk_Free() it; null for none) and their number in *count (0 for a valid
// empty table). THALOX_ERR_OPEN_FILE, THALOX_ERR_SHORT_READ for less than a
// header, THALOX_ERR_FILE_FORMAT for a size other than 128 + 40 x count, n outside
// 1..8 or an index outside the frame, THALOX_ERR_NO_MEMORY.
int Com_ReadComFile(const char* path, ComHeader* header, ComRecord** records, int* count);
// Loads the ".com" file at path for a calibration of this identity (compared
// over 32 characters), width and height: THALOX_OK with its records (Sdk_Free()
// them; null for an empty table) and their count. THALOX_ERR_UNSUPPORTED for a
// file of another camera or size, else the reader's code (THALOX_ERR_NO_MEMORY
// among them).
int Com_LoadFor(const char* path, const char* cameraId, int width, int height, ComRecord** records, int* count);
// A calibration's loading of its ".com" file: on success the records, their
// count, *loaded set and the file's name in *loadedPath; nothing changes when
// the file is missing or does not fit. False only when memory is short.
bool Com_LoadTable(const char* path, const char* cameraId, int width, int height, SdkString* loadedPath,
                   ComRecord** records, int* count, bool* loaded);
// Writes a ".com" file through a temporary name renamed on success, so a failed
// write leaves the old file (or none). THALOX_ERR_FILE_FORMAT for a count outside
// 0..kComMaxRecords, else THALOX_OK or the file's error code.
int Com_WriteComFile(const char* path, const ComHeader& header, const ComRecord* records, int count);

// When a list brings no new bad pixel, the calibration drops its loaded ".com"
// table: removes comPath only when it names the file that table was loaded from
// (same file, however named), never another file at that path. True when removed.
bool Com_RemoveLoaded(const char* loadedPath, const char* comPath);

// Computes the table of count points over a w x h frame (points outside are
// ignored). Returns the number of records with a new array in *out (Sdk_Free() it),
// 0 for no bad pixel, THALOX_ERR_ARGUMENT for a bad size, THALOX_ERR_NO_MEMORY, or
// THALOX_ERR_STATE when a pixel stays uncompensated (which the rounds rule out).
int Com_BuildTable(const ComPointStruct* points, int64_t count, int w, int h, ComRecord** out);

// The last steps of Com_Process and Com_ProcessVideo: computes the table of the
// merged list over header's frame and writes it to comPath. 0, or the steps'
// codes: -3 no memory, -5 a pixel left uncompensated (also a pixel with no good
// neighbour, whose record no reader would take), -7 the file not written.
int Com_WriteMergedTable(const char* comPath, const ComHeader& header, const ComPointStruct* points, int64_t count);

// Compensates frame (pixels values) in place, record by record in table order;
// records with n = 0 or an index outside the frame are skipped.
void Com_Apply(const ComRecord* records, int count, int16_t* frame, size_t pixels);
