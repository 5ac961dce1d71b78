// Whole-file reads and writes by UTF-8 name, and small system queries.
// Results: 0 (reads) or 1 (writes) on success, else a negative THALOX_* code.
#pragma once

#include <cstdint>
#include <cstdio>

// UTF-16 copy of a UTF-8 text; the caller frees it with free(). Null when the
// text is not valid UTF-8 or memory is short.
char16_t* Sys_Utf8ToWide(const char* text);
FILE* Sys_OpenFile(const char* name, const char* mode);
int Sys_ReadFile(const char* name, void* buffer, int size);
// On success *data is allocated with malloc; the caller frees it.
int Sys_ReadFileAll(const char* name, void** data, int* size);
int Sys_WriteFile(const char* name, const void* data, int size);
// 100-ns intervals since 1601-01-01 UTC.
uint64_t Sys_NowFileTime();
// Writes the executable's folder into buffer; returns its length (see Sys_CutExeDir).
int Sys_ExeDir(char* buffer, int capacity);
// Cuts a full executable path of the given length (0 when unknown) at its last
// separator ('\\' or '/', not the first character). Returns the folder's
// length; 0 when there is no separator (the path stays whole); length - 1
// when the path is shorter than two characters.
int Sys_CutExeDir(char* path, int length);
