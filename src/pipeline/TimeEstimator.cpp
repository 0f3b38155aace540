/*
 * Tracks a step's time from its reported percentage. Start sets the nominal duration and the
 * clock, and each Update refreshes the elapsed seconds and re-estimates the total, the remaining
 * time and the speed.
 */
#include "pipeline/TimeEstimator.h"

#include <algorithm>
#include <cstdio>

void CTimeEstimator::Start(long nominalMs, Clock::time_point now) {
  m_nominalMs = nominalMs;
  m_start = now;
  m_elapsed = m_total = m_remaining = 0;
  m_speed = 0;
  m_lastPercent = 0;
}

void CTimeEstimator::Update(int percent, Clock::time_point now) {
  long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count());
  m_elapsed = ms / 1000;
  // Estimates change only on a new nonzero percentage after more than two seconds; 10 s at 25 %
  // gives a total of 40 s.
  if (percent != m_lastPercent && m_elapsed > 2 && percent > 0) {
    m_lastPercent = percent;
    m_total = m_elapsed * 100 / percent;
    // Speed is relative to the nominal duration: 25 % of a 60000 ms step done after 5000 ms gives
    // 3.0.
    m_speed = double(percent) * double(m_nominalMs) / (double(ms) * 100.0);
  }
  // A step that runs longer than its estimate has nothing left, not a negative time.
  if (m_total != 0) m_remaining = std::max(0L, m_total - m_elapsed);
}

std::string CTimeEstimator::FormatMinSec(long seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld", seconds / 60, seconds % 60);
  return buf;
}

std::string ClockText(long seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  if (seconds >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", seconds / 60, seconds % 60);
  return buf;
}

std::string ElapsedAndLeft(long elapsedMs, double fraction) {
  std::string text = ClockText(elapsedMs / 1000) + " elapsed";
  if (fraction >= 1.0) return text;
  if (fraction >= 0.01 && elapsedMs >= 500) {
    // Rounded up: "0:00 left" only once the work is done.
    const long leftMs = long(double(elapsedMs) * (1.0 - fraction) / fraction);
    // Adding 999 rounds up; 12000 ms at 0.25 leaves 36000 ms, shown as "0:36".
    text += ", about " + ClockText((leftMs + 999) / 1000) + " left";
  }
  return text;
}
