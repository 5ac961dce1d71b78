/*
 * Turns a result code into its name through a switch expanded from the THALOX_RESULT_CODES table,
 * formatting unlisted codes into a per-thread buffer.
 */
#include "shared/ResultCodes.h"

#include <cstdio>

#include "ThaloxSDK.h"

const char* ResultCodeName(int code) {
    switch (code) {
#define THALOX_RESULT_NAME_CASE(name, value, meaning) \
    case value: return #name;
        THALOX_RESULT_CODES(THALOX_RESULT_NAME_CASE)
#undef THALOX_RESULT_NAME_CASE
    default: break;
    }
    thread_local char text[48];
    snprintf(text, sizeof text, "%s(%d)", code > 0 ? "THALOX_OK" : "THALOX_ERR_UNKNOWN", code);
    return text;
}
