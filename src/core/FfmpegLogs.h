// FFmpeg writes its diagnostics ("[aac @ 0x...] Qavg: nan") to the terminal unless told otherwise.
// The program does not link FFmpeg: it arrives with a module (the codecs, a decoder, a plug-in).
// After loading such a module, this sends FFmpeg's lines to the trace log under "Encode" (TRACE0
// lines, dropped while that flag is off). FFmpeg's log settings are process-wide, so once is enough;
// without FFmpeg in the process it does nothing.
#pragma once

namespace plym {

void RouteFfmpegLogsOnceLoaded();

}  // namespace plym
