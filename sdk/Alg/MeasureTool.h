// Internals of the measurement-tool engine that tests reach.
#pragma once

// Test seam: the number of allocations the engine may still make before they
// fail; negative means no limit (the default).
void Mt_SetAllocBudget(long budget);
