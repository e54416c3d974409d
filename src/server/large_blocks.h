// How the C library's allocator treats large blocks, such as request bodies of megabytes.
#pragma once

namespace rxwi {

// Makes every allocation of 128 KiB (glibc's initial threshold) or more a mapping of its own that
// goes back to the system when it is freed. glibc otherwise raises that threshold after the first
// large block is freed, and later bodies then come from per-thread heaps that keep their memory:
// with many connection workers the peak grew to two to four times the bodies in flight and the idle
// process stayed at its peak. Called before the listener starts; any thread; repeatable.
void ReturnLargeBlocksToTheSystem();

// Gives the free memory inside the allocator's heaps back to the system. Hundreds of workers
// at once leave their per-thread heaps fragmented, holding tens of megabytes after they ended;
// the listener calls this once the server has gone idle. Any thread.
void ReturnFreeMemoryToTheSystem();

}  // namespace rxwi
