// Whole-file reads and writes by UTF-8 name, and small system queries.
// Results: 0 (reads) or 1 (writes) on success, else a negative THALOX_* code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// UTF-16 copy of a UTF-8 text; the caller frees it with free(). Null when the
// text is not valid UTF-8 or memory is short.
char16_t* Sys_Utf8ToWide(const char* text);
// Null for a folder as for any name that cannot be opened.
FILE* Sys_OpenFile(const char* name, const char* mode);
int Sys_ReadFile(const char* name, void* buffer, int size);
// On success *data is allocated with malloc; the caller frees it.
int Sys_ReadFileAll(const char* name, void** data, int* size);
// A negative size is refused (THALOX_ERR_ARGUMENT) before anything is opened.
int Sys_WriteFile(const char* name, const void* data, int size);

// A whole rewrite that never leaves a partial file in place of the old one. A new
// or regular target (links followed to it) is written under a short temporary name
// beside it, flushed to disk and renamed over it by Sys_ReplaceEnd, keeping an
// existing file's mode, and its owner and group where the process may set them; a
// target a plain open could not write (read-only) is refused, and so is every write
// where no temporary file can be made beside it (the old file stays). A hard-linked
// target gets a new file: its other names keep the old content. Only a target that
// is neither (device, FIFO) is written in place. Without followLinks a link at name
// is replaced by the new file and its target left alone. No temporary file outlives
// a failure.
struct Sys_Replacement {
    FILE* file = nullptr;
    std::string temp;    // empty when writing in place
    std::string target;  // the name renamed over
};
// THALOX_OK with r->file open for writing, or THALOX_ERR_OPEN_FILE.
int Sys_ReplaceBegin(const char* name, Sys_Replacement* r, bool followLinks = true);
// Closes the file; with keep, puts it in place (THALOX_OK, THALOX_ERR_SHORT_WRITE
// when the close failed, THALOX_ERR_OPEN_FILE when the rename did); without keep,
// removes the temporary file and returns THALOX_OK.
int Sys_ReplaceEnd(Sys_Replacement* r, bool keep);
// Sys_WriteFile through a replacement: a failed write leaves the old file as it was.
// 1 on success, else THALOX_ERR_ARGUMENT, THALOX_ERR_OPEN_FILE or THALOX_ERR_SHORT_WRITE.
int Sys_ReplaceFile(const char* name, const void* data, int size);
// 100-ns intervals since 1601-01-01 UTC.
uint64_t Sys_NowFileTime();
// Writes the executable's folder into buffer; returns its length (see Sys_CutExeDir).
int Sys_ExeDir(char* buffer, int capacity);
// Cuts a full executable path of the given length (0 when unknown) at its last
// separator ('\\' or '/', not the first character). Returns the folder's
// length; 0 when there is no separator (the path stays whole); length - 1
// when the path is shorter than two characters.
int Sys_CutExeDir(char* path, int length);

// A part of a file name made from outside text (a camera's id or address, a sender):
// at most limit bytes, stopping at a NUL; separators, ":", control characters and
// ".." become "_"; never empty.
std::string Sys_SafeNamePart(const char* text, size_t limit);
