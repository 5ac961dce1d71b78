// Feeds arbitrary bytes as a ".bad" and as a ".com" file to their readers; a
// list that is accepted gets its table computed and applied, and a table that
// is read is applied to a frame of its size. Every index must stay inside.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Common/Alloc.h"
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MemFile file(data, size);
    if (file.fd < 0) return 0;
    const char* path = file.path.c_str();

    BadFileCheck expect{};
    Com_CheckFile(path, &expect);
    BadFileStruct* list = nullptr;
    if (Com_ReadBadFile(path, &list) == THALOX_OK) {
        fuzz::Check(list->count <= kBadMaxPoints);
        // Keep the frames small: the table only needs the points' neighbourhood.
        if (list->width > 0 && list->height > 0 && int64_t(list->width) * list->height <= (1 << 20)) {
            ComRecord* table = nullptr;
            const int n = Com_ProcessX(list, &table);
            fuzz::Check(n <= list->count);
            std::vector<int16_t> frame(size_t(list->width) * list->height, 7);
            Com_Apply(table, n, frame.data(), frame.size());
            std::free(table);
        }
        Sdk_Free(list);
    }

    ComHeader header;
    ComRecord* records = nullptr;
    int count = 0;
    if (Com_ReadComFile(path, &header, &records, &count) == THALOX_OK) {
        const size_t pixels = size_t(header.width) * header.height;
        for (int i = 0; i < count; ++i) {
            fuzz::Check(records[i].n >= 1 && records[i].n <= 8 && records[i].pixel < pixels);
            for (uint32_t k = 0; k < records[i].n; ++k) fuzz::Check(records[i].neighbours[k] < pixels);
        }
        if (pixels <= (1 << 22)) {
            std::vector<int16_t> frame(pixels, 7);
            Com_Apply(records, count, frame.data(), frame.size());
        }
        Sdk_Free(records);
    }
    return 0;
}
