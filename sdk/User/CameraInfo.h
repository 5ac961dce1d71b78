// Settings kinds: record sizes and request types of Thalox_GetInfo / Thalox_SetInfo.
#pragma once

#include <cstdint>

struct InfoKindEntry {
    int kind;
    uint16_t size;     // record bytes
    uint16_t getType;  // reply is getType + 1 with the record after the head
    uint16_t setType;  // request carries the record; reply is setType + 1, head only
};

constexpr uint16_t kCmdPlugin = 48;
constexpr uint32_t kPluginOpGet = 0;
constexpr uint32_t kPluginOpSet = 2;

// The entry of a kind, or null.
const InfoKindEntry* Info_FindKind(int kind);
const InfoKindEntry* Info_KindTable(int* count);
