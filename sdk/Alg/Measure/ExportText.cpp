// Text export of one temperature frame: degrees Celsius, tab-separated, one line per row.
#include "Alg/Measure/ExportText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Alloc.h"
#include "shared/SysFile.h"

namespace {

// Process-wide state; the host calls the export from one thread at a time.
struct ExportTextState {
    float table[65536];  // indexed by sample + 32768
    bool tableValid = false;
    uint16_t scale = 0;
    int16_t offset = 0;
    char* buffer = nullptr;
    size_t capacity = 0;  // bytes
    unsigned tableBuilds = 0;
};
ExportTextState g_export;

const char kFormat[] = "%3.2f\t";

void BuildTable(uint16_t scale, int16_t offset) {
    const float fs = static_cast<float>(scale);
    const float fo = static_cast<float>(offset);
    for (int v = -32768; v <= 32767; ++v) {
        g_export.table[v + 32768] = static_cast<float>(v) / fs + fo;
    }
    g_export.scale = scale;
    g_export.offset = offset;
    g_export.tableValid = true;
    ++g_export.tableBuilds;
}

// The longest "%3.2f\t" text of any table value. The table is monotonic in the
// sample, so the longest value text is that of one of its two ends.
size_t LongestCell() {
    char cell[64];
    const int a = std::snprintf(cell, sizeof cell, kFormat, static_cast<double>(g_export.table[0]));
    const int b = std::snprintf(cell, sizeof cell, kFormat, static_cast<double>(g_export.table[65535]));
    return static_cast<size_t>(a > b ? a : b);
}

}  // namespace

int Thalox_ExportText(const FrameHead* head, const int16_t* temps, const char* path) {
    if (head == nullptr || temps == nullptr || path == nullptr) {
        return THALOX_ERR_ARGUMENT;
    }
    const size_t width = head->width;
    const size_t height = head->height;
    const size_t pixels = width * height;
    if (pixels == 0 || head->scale == 0 || head->type != 2) {
        return THALOX_ERR_ARGUMENT;
    }
    if (!g_export.tableValid || g_export.scale != head->scale || g_export.offset != head->offset) {
        BuildTable(head->scale, head->offset);
    }
    // Every cell at its longest, one line end per row and the formatter's terminator.
    const size_t needed = pixels * LongestCell() + height + 1;
    if (needed > g_export.capacity) {
        Sdk_Free(g_export.buffer);
        g_export.buffer = static_cast<char*>(Sdk_Calloc(needed));
        if (g_export.buffer == nullptr) {
            g_export.capacity = 0;
            return THALOX_ERR_NO_MEMORY;
        }
        g_export.capacity = needed;
    }

    FILE* file = Sys_OpenFile(path, "wb");
    if (file == nullptr) {
        return THALOX_ERR_OPEN_FILE;
    }
    char* out = g_export.buffer;
    size_t used = 0;
    for (size_t y = 0; y < height; ++y) {
        const int16_t* row = temps + y * width;
        for (size_t x = 0; x < width; ++x) {
            const float value = g_export.table[row[x] + 32768];
            used += static_cast<size_t>(
                std::snprintf(out + used, g_export.capacity - used, kFormat, static_cast<double>(value)));
        }
        out[used++] = '\n';
    }
    const size_t written = std::fwrite(out, 1, used, file);
    const int closed = std::fclose(file);
    if (written != used || closed != 0) {
        return THALOX_ERR_SHORT_WRITE;
    }
    return THALOX_OK;
}

void ExportText_Release() {
    Sdk_Free(g_export.buffer);
    g_export.buffer = nullptr;
    g_export.capacity = 0;
}

unsigned ExportText_TableBuilds() {
    return g_export.tableBuilds;
}
