/*
 * Answers camera requests from settings records held in memory. BuildRecords fills a record for
 * each entry of the kind table and keeps a second copy as the initial state; Answer then looks up
 * the request type, changes or reads the records or control state, and builds the reply. Faults
 * are only stored here, and the journal is filled by callers, not by Answer. One non-recursive
 * mutex guards all of this state, so the public methods lock it while the private helpers
 * BuildRecords and ControlXAnswer must not.
 */
#include "Camera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "Plausible.h"
#include "Wire.h"

namespace camsim {

namespace {

// Every settings record, from the request table: get type, set type, record bytes.
const std::vector<RecordKind> kKinds = {
    {7, 9, 216},      {11, 13, 52},     {23, 25, 72},     {15, 17, 16},     {31, 33, 40},
    {70, 72, 48},     {52, 54, 128},    {66, 68, 272},    {42, 44, 16},     {37, 39, 16},
    {48, 48, 64},     {124, 126, 32},   {128, 130, 64},   {19, 21, 12},     {58, 60, 12},
    {62, 64, 12},     {84, 86, 88},     {88, 90, 88},     {92, 94, 88},     {96, 98, 88},
    {100, 102, 88},   {104, 106, 88},   {108, 110, 88},   {112, 114, 88},   {116, 118, 88},
    {120, 122, 132},  {74, 76, 128},    {1000, 1002, 512}, {1004, 1006, 512}, {1008, 1010, 512},
};

// Request types no SDK function sends, answered with their fixed lengths.
struct Fixed {
    uint16_t type;
    // Length of the whole reply including its head, unlike RecordKind's size, which counts the
    // record alone.
    size_t length;
};
// Type 4 gets 4 bytes, which the reply's type and length words fill completely.
const Fixed kOtherReplies[] = {{2, 24}, {4, 4}, {46, 8}};

}  // namespace

const std::vector<RecordKind>& RecordKinds() { return kKinds; }

const RecordKind* FindRecordByGet(uint16_t type) {
    for (const RecordKind& k : kKinds) {
        if (k.getType == type) return &k;
    }
    return nullptr;
}

// Type 48 is both the get and the set type of its entry, so both lookups find it.
const RecordKind* FindRecordBySet(uint16_t type) {
    for (const RecordKind& k : kKinds) {
        if (k.setType == type) return &k;
    }
    return nullptr;
}

Camera::Camera(const CameraConfig& config) : config_(config) { BuildRecords(); }

// Runs in the constructor or with mutex_ held by Configure. Each table record is overwritten in
// full, so anything stored by earlier set requests is lost.
void Camera::BuildRecords() {
    for (const RecordKind& k : kKinds) {
        std::vector<uint8_t> bytes(k.size);
        // The bytes depend on the get type and the offset, so they can be predicted for each
        // record.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = PatternByte(k.getType, i);
        records_[k.getType] = bytes;
    }
    // References into a std::map stay valid when other keys are added, so b can be held while
    // further records are touched.
    std::vector<uint8_t>& b = records_[7];
    PutText(&b[basic::kCameraId], 32, config_.cameraId);
    PutText(&b[basic::kCameraName], 32, config_.cameraName);
    PutText(&b[basic::kCameraType], 16, config_.cameraType);
    PutText(&b[basic::kFpaId], 32, "SIMFPA");
    PutText(&b[basic::kHardwareId], 32, "SIMHW");
    PutText(&b[basic::kSoftwareId], 32, config_.softwareId);
    Put16(&b[basic::kDataWidth], config_.dataWidth);
    Put16(&b[basic::kDataHeight], config_.dataHeight);
    Put16(&b[basic::kDataFps], config_.dataFps);
    Put16(&b[basic::kDataRatio], config_.dataRatio);
    Put16(&b[basic::kSendRatio], config_.sendRatio);
    b[basic::kDataTransform] = 0;
    b[basic::kDesmearLevel] = 0;
    b[basic::kFilterMedian] = 0;
    Put16(&b[basic::kVideoWidth], config_.videoWidth);
    Put16(&b[basic::kVideoHeight], config_.videoHeight);
    // Type 0 is a real setting, hence the test for negative instead of zero.
    if (config_.destripType >= 0) {
        // type, width, height, s0 radius and regular, s1 radius and regular, sub_y, sub_t
        std::vector<uint8_t>& d = records_[124];
        std::fill(d.begin(), d.end(), 0);
        const uint16_t words[] = {static_cast<uint16_t>(config_.destripType), config_.dataWidth, config_.dataHeight,
                                  2, 100, 2, 100};
        // Seven 16-bit words fill bytes 0 to 13; the two single-byte fields follow at 14 and 15,
        // and the rest of the 32 bytes stays zero.
        for (size_t i = 0; i < 7; ++i) Put16(&d[2 * i], words[i]);
        d[14] = 1;
        d[15] = 1;
    }
    if (config_.denoiseType >= 0) {
        // type, width, height, gf radius and regular
        std::vector<uint8_t>& d = records_[128];
        std::fill(d.begin(), d.end(), 0);
        const uint16_t words[] = {static_cast<uint16_t>(config_.denoiseType), config_.dataWidth, config_.dataHeight,
                                  2, 20};
        for (size_t i = 0; i < 5; ++i) Put16(&d[2 * i], words[i]);
    }
    // Comes after the pattern and configured values so that it can replace them.
    if (config_.plausibleRecords) FillPlausibleRecords(config_, &records_);
    // Taken last, so InitialRecord returns the finished content, and a later set request changes
    // only records_.
    initial_ = records_;
}

// Resets the records only: faults, gear level, clock, GPIO output and journal carry over.
void Camera::Configure(const CameraConfig& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
    BuildRecords();
}

CameraConfig Camera::Config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

std::vector<uint8_t> Camera::Record(uint16_t getType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(getType);
    return it == records_.end() ? std::vector<uint8_t>() : it->second;
}

std::vector<uint8_t> Camera::InitialRecord(uint16_t getType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = initial_.find(getType);
    return it == initial_.end() ? std::vector<uint8_t>() : it->second;
}

void Camera::SetRecord(uint16_t getType, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(getType);
    // An unknown type or a wrong size is ignored without notice, so a record keeps the length that
    // ReplyLength announces for it.
    if (it != records_.end() && it->second.size() == bytes.size()) it->second = bytes;
}

size_t Camera::ReplyLength(uint16_t type) {
    if (type == kTypeControl || type == kTypeSerialData) return 0;
    if (type == kTypePlugin) return kHeadSize + 4 + kPluginRecordSize;
    if (type == kTypeControlX) return kHeadSize + kControlXBodySize;
    if (const RecordKind* k = FindRecordByGet(type)) return kHeadSize + k->size;
    // A set request is acknowledged with the head alone.
    if (FindRecordBySet(type)) return kHeadSize;
    for (const Fixed& f : kOtherReplies) {
        if (f.type == type) return f.length;
    }
    return 0;
}

// Called by Answer with mutex_ held. The body is a 32-bit code followed by sixteen 32-bit words.
std::vector<uint8_t> Camera::ControlXAnswer(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> answer(kControlXBodySize, 0);
    // A short body is padded with zeros by the fill above, and a long one is cut off.
    memcpy(answer.data(), body.data(), body.size() < answer.size() ? body.size() : answer.size());
    uint32_t code = Get32(answer.data());
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = Get32(&answer[4 + 4 * i]);
    // Filed under the request's code before the switch, so clock, gear and GPIO requests are
    // recorded too, each replacing the previous one of its code.
    lastControlX_[code] = std::vector<uint32_t>(words, words + 16);
    switch (code) {
    case 0: {  // read the clock
        uint32_t clock[6];
        // A clock that was set is returned as stored and does not advance; until then the host's
        // UTC time is used.
        if (clockSet_) {
            memcpy(clock, clock_, sizeof clock);
        } else {
            time_t now = time(nullptr);
            tm utc{};
            gmtime_r(&now, &utc);
            // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
            uint32_t c[6] = {static_cast<uint32_t>(utc.tm_year + 1900), static_cast<uint32_t>(utc.tm_mon + 1),
                             static_cast<uint32_t>(utc.tm_mday), static_cast<uint32_t>(utc.tm_hour),
                             static_cast<uint32_t>(utc.tm_min), static_cast<uint32_t>(utc.tm_sec)};
            memcpy(clock, c, sizeof clock);
        }
        for (int i = 0; i < 6; ++i) Put32(&answer[4 + 4 * i], clock[i]);
        break;
    }
    case 1:  // set the clock
        // Copies the first six of the sixteen words: year, month, day, hour, minute and second, in
        // the order the read returns them.
        memcpy(clock_, words, sizeof clock_);
        clockSet_ = true;
        break;
    case 2:  // gear probe
        Put32(&answer[4], gearLevel_);
        break;
    case 3:  // set gear
        gearLevel_ = words[0];
        break;
    case 128:  // GPIO output
        gpio_ = GpioOutput{words[0], words[1]};
        break;
    default:  // 13, 16, 20 and the rest: echoed, kept in lastControlX_
        break;
    }
    // Changes only the code in the answer; the request has already taken effect under its own
    // code.
    if (controlXAnswerCode_ >= 0) Put32(answer.data(), static_cast<uint32_t>(controlXAnswerCode_));
    return answer;
}

bool Camera::Answer(uint16_t type, const std::vector<uint8_t>& body, std::vector<uint8_t>* reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t length = ReplyLength(type);
    // Leaves *reply untouched, so callers must check the result before sending.
    if (length == 0) return false;
    reply->assign(length, 0);
    // A reply's type is the request's plus one: get 7 is answered with 8, set 9 with 10.
    Put16(reply->data(), static_cast<uint16_t>(type + 1));
    Put16(reply->data() + 2, static_cast<uint16_t>(length));
    uint8_t* out = reply->data() + kHeadSize;

    if (type == kTypePlugin) {
        std::vector<uint8_t>& record = records_[kTypePlugin];
        uint32_t op = body.size() >= 4 ? Get32(body.data()) : 0;
        // Op 2 stores the record that follows the op word. If the body is too short, nothing is
        // stored and the reply carries the old record.
        if (op == 2 && body.size() >= 4 + kPluginRecordSize) {
            record.assign(body.begin() + 4, body.begin() + 4 + kPluginRecordSize);
        }
        Put32(out, pluginReplyOp_ >= 0 ? static_cast<uint32_t>(pluginReplyOp_) : op);
        // Copied after a possible store, so a write is answered with the new content.
        memcpy(out + 4, record.data(), kPluginRecordSize);
        return true;
    }
    if (type == kTypeControlX) {
        std::vector<uint8_t> answer = ControlXAnswer(body);
        memcpy(out, answer.data(), answer.size());
        return true;
    }
    if (FindRecordByGet(type)) {
        const std::vector<uint8_t>& record = records_[type];
        memcpy(out, record.data(), record.size());
        return true;
    }
    if (const RecordKind* k = FindRecordBySet(type)) {
        // A body of the wrong size leaves the record as it was, yet the request is still
        // acknowledged.
        if (body.size() == k->size) records_[k->getType] = body;
        return true;
    }
    // The pattern index counts from the start of the reply, not from the end of the head.
    for (size_t i = kHeadSize; i < length; ++i) (*reply)[i] = PatternByte(type, i);
    return true;
}

void Camera::SetFault(uint16_t type, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[type] = fault;
}

// Answer does not consult the faults, so whoever sends the reply has to ask here and act on the
// result. A type without an entry gives kind None.
Fault Camera::FaultFor(uint16_t type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = faults_.find(type);
    return it == faults_.end() ? Fault() : it->second;
}

// Also returns both reply overrides to echoing; gear level, clock and GPIO output stay.
void Camera::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
    pluginReplyOp_ = -1;
    controlXAnswerCode_ = -1;
}

void Camera::SetPluginReplyOp(int op) {
    std::lock_guard<std::mutex> lock(mutex_);
    pluginReplyOp_ = op;
}

void Camera::SetControlXAnswerCode(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    controlXAnswerCode_ = code;
}

void Camera::SetGearLevel(uint32_t level) {
    std::lock_guard<std::mutex> lock(mutex_);
    gearLevel_ = level;
}

uint32_t Camera::GearLevel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gearLevel_;
}

Camera::GpioOutput Camera::LastGpioOutput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gpio_;
}

std::vector<uint32_t> Camera::LastControlX(uint32_t code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lastControlX_.find(code);
    return it == lastControlX_.end() ? std::vector<uint32_t>() : it->second;
}

uint64_t Camera::NextConnectionId() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Incremented before it is returned, so the first id is 1; ClearJournal does not restart the
    // count.
    return ++connections_;
}

void Camera::Journal(Exchange exchange) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        journal_.push_back(std::move(exchange));
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    journalChanged_.notify_all();
}

std::vector<Exchange> Camera::JournalCopy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return journal_;
}

void Camera::ClearJournal() {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.clear();
}

bool Camera::WaitForJournal(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting and after each wake-up, so entries already present
    // count and a spurious wake-up does no harm.
    return journalChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return journal_.size() >= count; });
}

}  // namespace camsim
