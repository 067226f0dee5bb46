// For host harnesses (tests, tools) that run several programs in one image:
// the catalog's memory lived in the heap of a program that has ended.
#pragma once

// Returns the directory cache and the rule stack to their empty state
// without releasing their memory.
void catalog_forget();
