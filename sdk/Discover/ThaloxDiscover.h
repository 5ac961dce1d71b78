// Discovery and IP configuration over UDP broadcast (internal side).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "ThaloxSDK.h"
#include "platform/Net.h"

constexpr uint16_t kDiscoverRequestPort = 55501;  // cameras listen here
constexpr uint16_t kDiscoverAnswerPort = 55511;   // the SDK's receive socket

constexpr uint16_t kDiscoverTypeRequest = 0;
constexpr uint16_t kDiscoverTypeAnswer = 1;
constexpr uint16_t kDiscoverTypeConfigIP = 82;
constexpr uint16_t kDiscoverTypeConfigIPAck = 83;

constexpr size_t kDiscoverHeadSize = 4;
constexpr size_t kDiscoverRequestSize = 8;
constexpr size_t kDiscoverAnswerSize = kDiscoverHeadSize + sizeof(DiscoverCameraInfo);      // 224
constexpr size_t kDiscoverConfigIPSize = kDiscoverHeadSize + sizeof(DiscoverConfigIPInfo);  // 88
constexpr size_t kDiscoverAckSize = kDiscoverHeadSize + 32;                                 // 36
constexpr size_t kDiscoverReceiveBuffer = 516;

// A phase stops collecting after this many answers, whatever still arrives.
constexpr int kDiscoverAnswerCap = 1024;

// Opens the two discovery sockets: 0, or -1 when the broadcast socket cannot be made.
int _initDiscover();
// Closes the discovery sockets; afterwards discovery counts as not initialised.
void _freeDiscover();
// Sends the datagram to 255.255.255.255:55501 from every broadcast-capable interface;
// returns how many sends succeeded.
int broadcastSendAll(const void* data, int length);

// Message checks and steps, apart from the sockets so that they can be tested alone.

// True only for a datagram of exactly 224 bytes with head {1, 224}.
bool Discover_IsAnswer(const uint8_t* data, ssize_t received);
// True only for a datagram of exactly 36 bytes with head {83, 36} naming cameraId.
bool Discover_IsAcknowledgement(const uint8_t* data, ssize_t received, const char* cameraId);
// Appends answers arriving on fd to *list until timeoutMs passed since the call, cap answers
// arrived or a node cannot be allocated; other datagrams are skipped. Returns the answers taken.
int Discover_CollectAnswers(plat::Socket fd, int timeoutMs, int cap, DiscoverCameraNode** list);
// Waits up to timeoutMs for the acknowledgement naming cameraId, skipping other datagrams:
// THALOX_OK or THALOX_ERR_RECEIVE.
int Discover_AwaitAcknowledgement(plat::Socket fd, int timeoutMs, const char* cameraId);
// Joins the two phases' lists. When both hold nodes, second is appended to first and every
// node whose camera id equals an earlier node's is freed; otherwise the non-empty one is
// returned as it is.
DiscoverCameraNode* Discover_MergeLists(DiscoverCameraNode* first, DiscoverCameraNode* second);
