/*
 * A function-local static builds the single task list on first call and shares it with every
 * caller.
 */
#include "pipeline/TrackTask.h"

CTrackTaskList& TrackTaskList() {
  static CTrackTaskList list;
  return list;
}
