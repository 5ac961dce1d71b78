// Names of the result codes, for logs and test messages.
#pragma once

// The code's name, e.g. "THALOX_ERR_INDEX". A code outside the table keeps its
// number: "THALOX_OK(3)" for a positive count, "THALOX_ERR_UNKNOWN(-33)" otherwise
// (text owned by the calling thread, valid until its next call).
const char* ResultCodeName(int code);
