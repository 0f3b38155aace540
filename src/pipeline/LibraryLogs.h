// TagLib writes its own diagnostics ("TagLib: ...") to the terminal unless told otherwise. This
// sends them to the trace log instead, under the module "ID3Tag" as TRACE0 lines (dropped while that
// flag is off). FFmpeg's lines are routed when its module is loaded (encoders/FfmpegLibrary.cpp).
#pragma once

void RouteLibraryLogsToTrace();
