/*
 * Builds what a simulated camera hands out: settings records, memory blocks and download files.
 * FillPlausibleRecords rewrites a map whose records the caller has already sized, while
 * PlausibleMemoryBlock and PlausibleFile pick a builder by number and return a fresh vector, empty
 * for an unknown number. The calibration tables draw on one shared list of points, and the bad
 * pixel file takes its coordinates from SimulatedBadPixels, so the two agree. No state is kept
 * here between calls.
 */
#include "Plausible.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "DiscoveryResponder.h"
#include "Wire.h"

namespace camsim {

namespace {

// Top byte of a 32-bit colour, or-ed onto the lower 24 bits: with 0xFF0000 it gives 0xFFFF0000.
constexpr uint32_t kOpaque = 0xFF000000u;

// Clears a record but keeps its size. The record must already exist at full length: for a missing
// type, operator[] inserts an empty vector, and the Fill functions would then write through its
// data() without any room behind it.
std::vector<uint8_t>& Zeroed(std::map<uint16_t, std::vector<uint8_t>>* records, uint16_t getType) {
    std::vector<uint8_t>& r = (*records)[getType];
    std::fill(r.begin(), r.end(), 0);
    return r;
}

// Stores tenths of a degree as a signed 16-bit value, so 120.0 becomes 1200. The cast through
// int16_t keeps the two's complement bits of negative temperatures, and the range ends near 3276
// degrees either way.
void PutTenths(uint8_t* p, float degrees) { Put16(p, static_cast<uint16_t>(static_cast<int16_t>(degrees * 10))); }

void FillFixInfo(uint8_t* f) {
    PutFloat(f + 0, 25.0f);   // air temperature
    PutFloat(f + 4, 60.0f);   // relative humidity
    PutFloat(f + 8, 10.0f);   // visibility, km
    PutFloat(f + 12, 0.0f);   // rainfall
    PutFloat(f + 16, 0.0f);   // snowfall
    PutFloat(f + 20, 5.0f);   // target distance, m
    PutFloat(f + 24, 0.95f);  // emissivity
    PutFloat(f + 28, 1.0f);   // window transmission
    PutFloat(f + 32, 0.0f);   // temperature offset
    f[36] = 0;                // atmospheric correction off
    PutFloat(f + 40, 0.0f);   // window temperature offset
}

void FillTvout(uint8_t* t) {
    t[0] = 1;   // analogue output on
    t[1] = 5;   // IronBow
    t[5] = 1;   // zoom
    PutFloat(t + 8, 1.0f);
    Put32(t + 12, 4000000);  // bit rate
    Put16(t + 16, 50);       // GOP
    t[18] = 1;               // PHE
    t[19] = 2;               // detail level
    PutTenths(t + 20, 20.0f);
    PutTenths(t + 22, 120.0f);
    t[24] = 0;
    t[25] = 25;  // grey mapping
    t[27] = 0;   // no highlighted band
    PutTenths(t + 28, 60.0f);
    PutTenths(t + 30, 100.0f);
    Put32(t + 32, kOpaque | 0xFF0000u);
    Put32(t + 36, kOpaque | 0x0000FFu);
}

// The text field runs from byte 12 to 139, directly up to the colour at 140, so its length of 128
// cannot grow without moving the colour.
void FillOsd(uint8_t* o, const CameraConfig& config) {
    Put16(o + 0, 1);
    Put16(o + 2, 16);
    Put16(o + 4, 16);
    Put16(o + 6, 1);
    Put16(o + 8, 16);
    Put16(o + 10, 48);
    PutText(o + 12, 128, config.cameraName + " " + config.cameraId);
    Put32(o + 140, kOpaque | 0xFFFFFFu);
}

void FillPlugin(uint8_t* p) {
    Put32(p + 0, 3);   // record version
    Put32(p + 4, 2);   // ONVIF
    Put32(p + 8, 1);   // GB28181
    Put32(p + 12, 1);  // Modbus
    PutText(p + 16, 16, "admin");
    PutText(p + 32, 16, "camsim");
    p[48] = 1;  // ONVIF on
    p[49] = 0;  // GB28181 off
    p[50] = 1;  // Modbus TCP
    p[51] = 0;
    p[52] = 1;  // web service on
}

void FillFfc(uint8_t* f) {
    f[0] = 2;
    f[1] = 4;
    f[2] = 2;
    f[3] = 1;
    Put16(f + 4, 300);  // in the camera's unit
    Put16(f + 6, 500);  // mK
    f[8] = 0;
    f[9] = 0;
    Put16(f + 12, 300);  // seconds
}

void FillSerialPort(uint8_t* s) {
    s[0] = 1;  // Pelcod
    s[1] = 1;  // bus address
    s[2] = 2;  // 9600 baud
    s[3] = 8;  // data bits
    s[4] = 0;  // one stop bit
    s[5] = 0;  // no parity
}

void FillTime(uint8_t* t) {
    PutText(t + 0, 32, "127.0.0.1");
    PutText(t + 32, 32, "");
    PutText(t + 64, 32, "Asia/Shanghai");
}

// Type, size, row filter 2/100, column mean 2/100, every row, every frame.
void FillDestripe(uint8_t* d, const CameraConfig& config) {
    // A type of zero or below is stored as 0, which keeps a negative setting from turning into a
    // large unsigned number. FillDenoise does the same.
    Put16(d + 0, static_cast<uint16_t>(config.destripType > 0 ? config.destripType : 0));
    Put16(d + 2, config.dataWidth);
    Put16(d + 4, config.dataHeight);
    Put16(d + 6, 2);
    Put16(d + 8, 100);
    Put16(d + 10, 2);
    Put16(d + 12, 100);
    d[14] = 1;
    d[15] = 1;
}

void FillDenoise(uint8_t* d, const CameraConfig& config) {
    Put16(d + 0, static_cast<uint16_t>(config.denoiseType > 0 ? config.denoiseType : 0));
    Put16(d + 2, config.dataWidth);
    Put16(d + 4, config.dataHeight);
    Put16(d + 6, 2);
    Put16(d + 8, 20);
}

// Blackbody and measured temperatures of a table, both increasing.
struct Point {
    float blackbody, measured;
};
// Shared by the custom, WeiJu and FixDist tables. The last two read the first four entries by a
// fixed count, so the list must not shrink below four.
const Point kPoints[] = {{20.0f, 19.6f}, {40.0f, 39.7f}, {60.0f, 60.4f}, {80.0f, 80.9f}, {100.0f, 101.2f}};
constexpr size_t kPointCount = sizeof kPoints / sizeof kPoints[0];

// Writes the first `points` entries of kPoints, so the count must not exceed kPointCount. The 656
// bytes leave room for 16 entries of 24 bytes from byte 272; entry 2 puts 60.0 at byte 320 and
// 60.4 at byte 324.
std::vector<uint8_t> CustomTable(const char* note, size_t points) {
    std::vector<uint8_t> b(656, 0);
    Put64(&b[0], 133800000000000000ull);  // 2025-01-01
    PutText(&b[8], 256, note);
    Put32(&b[268], static_cast<uint32_t>(points));
    for (size_t i = 0; i < points; ++i) {
        PutFloat(&b[272 + 24 * i], kPoints[i].blackbody);
        PutFloat(&b[272 + 24 * i + 4], kPoints[i].measured);
    }
    return b;
}

// Five tables of 192 bytes follow the 128-byte head and end exactly at 1088. Each has room for 16
// points of 12 bytes, of which four are filled.
std::vector<uint8_t> WeiJuTable() {
    std::vector<uint8_t> b(1088, 0);
    Put32(&b[0], 20250224);
    b[36] = 1;  // no correction until the user chooses a mode
    b[37] = 2;  // lens-1 housing temperatures
    b[38] = 4;  // lens-1 points
    b[39] = 4;  // lens-2 points
    PutFloat(&b[40], 20.0f);
    PutFloat(&b[44], 40.0f);
    for (size_t table = 0; table < 5; ++table) {
        // Lowers the measured values of tables 1 and 4 so that they differ from the others: the
        // first point reads 19.6 in table 0, 18.8 in table 1 and 18.1 in table 4.
        const float drift = table == 4 ? 1.5f : (table == 1 ? 0.8f : 0.0f);
        for (size_t i = 0; i < 4; ++i) {
            uint8_t* p = &b[128 + 192 * table + 12 * i];
            PutFloat(p, kPoints[i].blackbody);
            PutFloat(p + 4, kPoints[i].measured - drift);
        }
    }
    return b;
}

// The counts at 264 and 268 must match the two loops below: three distances with four points each.
// The tables lie 80 bytes apart from byte 292, and the points in them 8 bytes apart.
std::vector<uint8_t> FixDistTable() {
    std::vector<uint8_t> b(696, 0);
    const int32_t distances[] = {5, 10, 20};
    Put32(&b[264], 3);
    Put32(&b[268], 4);
    for (size_t d = 0; d < 3; ++d) {
        Put32(&b[272 + 4 * d], static_cast<uint32_t>(distances[d]));
        for (size_t i = 0; i < 4; ++i) {
            uint8_t* p = &b[292 + 80 * d + 8 * i];
            PutFloat(p, kPoints[i].blackbody);
            // Farther targets read colder.
            PutFloat(p + 4, kPoints[i].measured - 0.4f * static_cast<float>(d) * (1.0f + static_cast<float>(i)));
        }
    }
    return b;
}

std::vector<uint8_t> Gb28181Record() {
    std::vector<uint8_t> b(280, 0);
    Put32(&b[0], 20230222);
    Put32(&b[4], 0);
    PutText(&b[8], 32, "34020000002000000001");
    PutText(&b[40], 32, "127.0.0.1");
    Put32(&b[72], 5060);
    PutText(&b[76], 32, "34020000001320000001");
    Put32(&b[108], 5060);
    Put32(&b[112], 30000);
    PutText(&b[116], 32, "34020000001320000001");
    PutText(&b[148], 32, "34020000001320000001");
    PutText(&b[180], 32, "camsim");
    Put32(&b[212], 60);
    return b;
}

std::vector<uint8_t> GaoWenFile(const CameraConfig& config) {
    // Fixed-point shift of the table factors. It is stored in the file and also used to form the
    // factor below, so 1024 with a shift of 10 means 1.0; changing just one of the two would end
    // the identity.
    constexpr uint32_t kShift = 10;
    std::vector<uint8_t> b(3728, 0);
    PutText(&b[4], 32, config.cameraId);
    Put32(&b[36], kShift);
    Put32(&b[40], 650);  // upper and lower range bounds
    Put32(&b[44], 150);
    Put32(&b[48], 1);
    Put32(&b[52], 2);  // points of the normal-range table
    Put32(&b[56], 2);  // high-range tables
    Put32(&b[60], 2);  // points of each
    // Identity tables; the high-range tables at detector temperatures 20 and 40 degrees.
    for (size_t table = 0; table < 3; ++table) {
        // Table 0 is the normal-range one at 128; tables 1 and 2 start at 528 and 928. Only those
        // two get a detector temperature, in thousandths of a degree: 20000 and 40000.
        uint8_t* t = &b[table == 0 ? 128 : 528 + 400 * (table - 1)];
        if (table > 0) Put32(t, static_cast<uint32_t>(20000 * table));
        Put32(t + 16, 0);
        Put32(t + 20, 32767);
        Put32(t + 144, 1u << kShift);
        Put32(t + 148, 0);
    }
    return b;
}

// A 44-byte head, then 4 bytes per pixel, x before y. Six pixels make 68 bytes; a frame too small
// for bad pixels yields the head alone with a count of 0.
std::vector<uint8_t> BadFile(const CameraConfig& config) {
    const auto points = SimulatedBadPixels(config);
    std::vector<uint8_t> b(44 + 4 * points.size(), 0);
    PutText(&b[0], 32, config.cameraId);
    Put32(&b[32], config.dataWidth);
    Put32(&b[36], config.dataHeight);
    Put32(&b[40], static_cast<uint32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        Put16(&b[44 + 4 * i], points[i].first);
        Put16(&b[46 + 4 * i], points[i].second);
    }
    return b;
}

std::vector<uint8_t> LogFile(const CameraConfig& config) {
    std::string text;
    char line[160];
    const char* const events[] = {"system start",        "sensor ready",      "network up, static address",
                                  "shutter correction",  "stream client on",  "shutter correction"};
    int second = 0;
    for (const char* event : events) {
        // snprintf cuts a line at 159 characters, so long ids cannot overrun the buffer. The six
        // events are 7 seconds apart and end at second 35, within the two-digit field.
        snprintf(line, sizeof line, "2025-01-01 08:00:%02d %s %s: %s\n", second, config.cameraId.c_str(),
                 config.softwareId.c_str(), event);
        text += line;
        second += 7;
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

void FillPlausibleRecords(const CameraConfig& config, std::map<uint16_t, std::vector<uint8_t>>* records) {
    // Clears every record first, so types without a filler below read as zeros instead of their
    // previous bytes.
    for (auto& entry : *records) {
        if (entry.first != 7) std::fill(entry.second.begin(), entry.second.end(), 0);
    }
    // Record 7 keeps its contents except bytes 187 to 189 and 192 to 211; bytes 190 and 191
    // between them stay. It must hold at least 212 bytes.
    std::vector<uint8_t>& basicRecord = (*records)[7];
    std::fill(basicRecord.begin() + 187, basicRecord.begin() + 190, 0);
    std::fill(basicRecord.begin() + 192, basicRecord.begin() + 212, 0);

    // Takes the network settings from the same builder as the discovery side, given this camera's
    // id and address. Record 11 must have room for all 52 bytes.
    const DiscoveryCamera identity = MakeDiscoveryCamera(config.cameraId, config.address);
    std::vector<uint8_t>& network = Zeroed(records, 11);
    std::copy(identity.network.begin(), identity.network.end(), network.begin());
    FillFixInfo(Zeroed(records, 23).data());
    FillFfc(Zeroed(records, 15).data());
    FillTvout(Zeroed(records, 31).data());
    FillTime(Zeroed(records, 52).data());
    FillOsd(Zeroed(records, 66).data(), config);
    FillSerialPort(Zeroed(records, 37).data());
    FillPlugin(Zeroed(records, 48).data());
    FillDestripe(Zeroed(records, 124).data(), config);
    FillDenoise(Zeroed(records, 128).data(), config);
}

std::vector<uint8_t> PlausibleMemoryBlock(int32_t block, const CameraConfig&) {
    switch (block) {
        case 2: return Gb28181Record();
        // Block 3 carries all five points, block 4 the first three of the same list.
        case 3: return CustomTable("factory points", kPointCount);
        case 4: return CustomTable("second range", 3);
        case 5: return WeiJuTable();
        case 7: return FixDistTable();
        default: return {};
    }
}

std::vector<uint8_t> PlausibleFile(int32_t kind, const CameraConfig& config) {
    switch (kind) {
        case 3: return LogFile(config);
        case 6: return BadFile(config);
        case 11: return GaoWenFile(config);
        default: return {};
    }
}

std::vector<std::pair<uint16_t, uint16_t>> SimulatedBadPixels(const CameraConfig& config) {
    // A few isolated pixels and one pair, placed by the camera id so cameras differ.
    uint32_t seed = 2166136261u;
    // FNV-1a hash of the id. The cast to uint8_t keeps the result the same whether plain char is
    // signed or not.
    for (char c : config.cameraId) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    std::vector<std::pair<uint16_t, uint16_t>> points;
    const uint16_t w = config.dataWidth, h = config.dataHeight;
    // Guards the modulo below: a side of 4 would divide by zero and a smaller one would wrap
    // around.
    if (w < 8 || h < 8) return points;
    for (uint32_t i = 0; i < 5; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The shifts skip the generator's lowest bits, which repeat quickly. Coordinates stay two
        // pixels off each edge: a width of 640 gives x from 2 to 637.
        const uint16_t x = static_cast<uint16_t>(2 + (seed >> 8) % (w - 4u));
        const uint16_t y = static_cast<uint16_t>(2 + (seed >> 20) % (h - 4u));
        if (std::find(points.begin(), points.end(), std::make_pair(x, y)) == points.end()) points.emplace_back(x, y);
    }
    // The first draw is always accepted, so back() is valid here. The right-hand neighbour of the
    // last point forms the pair and stays inside the frame, as x is at most w - 3 before the step.
    // Duplicates are dropped, so the result has at most six points.
    const std::pair<uint16_t, uint16_t> neighbour(static_cast<uint16_t>(points.back().first + 1), points.back().second);
    if (std::find(points.begin(), points.end(), neighbour) == points.end()) points.push_back(neighbour);
    return points;
}

}  // namespace camsim
