// Names of the result codes, for logs and test messages.
#pragma once

const char* ResultCodeName(int code);
