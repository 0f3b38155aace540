// FFmpeg and TagLib write their own diagnostics ("[aac @ 0x...] Qavg: nan", "TagLib: ...") to the
// terminal unless told otherwise. This sends them to the trace log instead: FFmpeg's lines under
// the module "Encode", TagLib's under "ID3Tag", both as TRACE0 lines (dropped while those flags are
// off). FFmpeg's settings are process-wide, so this covers the stand-in modules too.
#pragma once

void RouteLibraryLogsToTrace();
