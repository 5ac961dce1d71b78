// The dialog cases' set-up: the tool's application graph under a message handler
// that fails the run on any Qt warning.
#pragma once

namespace devicetest {

// Brings loopback up (a fresh network namespace starts with it down), builds the
// application graph, runs the selected cases and takes the graph down again.
int RunWithApplication(const char* program);

}  // namespace devicetest
