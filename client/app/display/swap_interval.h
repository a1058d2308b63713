#pragma once
// The page flip that waits for the display: a swap interval of 1 where the
// driver offers one.

// Flips once asking for a swap interval of 1; every later flip with the
// default interval keeps it. Returns false when the driver refuses (as an
// indirect GLX context does with an X error, which is swallowed here): the
// flips then go on without waiting.
bool flipWithSwapInterval();
