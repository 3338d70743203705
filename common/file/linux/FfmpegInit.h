#pragma once

// Puts FFmpeg's process-wide settings into the state this application relies
// on: only errors reach its log (the standard error), and none of the
// picture decoders, which refuse the covers on purpose. Every class that
// calls FFmpeg calls this first; it is cheap after the first call and safe
// from any thread.
void InitializeFfmpeg();
