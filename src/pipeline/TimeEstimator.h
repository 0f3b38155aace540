// Elapsed, remaining and total time of a job step, estimated from its percentage.
#pragma once
#include <chrono>
#include <string>

class CTimeEstimator {
 public:
  using Clock = std::chrono::steady_clock;

  // Nominal duration of the step in milliseconds.
  void Start(long nominalMs, Clock::time_point now = Clock::now());
  void Update(int percent, Clock::time_point now = Clock::now());

  long Elapsed() const { return m_elapsed; }
  long Remaining() const { return m_remaining; }
  long Total() const { return m_total; }
  double Speed() const { return m_speed; }

  // "%02d:%02d" of minutes and seconds.
  static std::string FormatMinSec(long seconds);

 private:
  long m_nominalMs = 0;
  Clock::time_point m_start{};
  long m_elapsed = 0, m_total = 0, m_remaining = 0;
  double m_speed = 0;
  int m_lastPercent = 0;
};

// Seconds as a clock: "0:07", "12:34", "1:02:03".
std::string ClockText(long seconds);
// What a progress view says of a piece of work `fraction` (0..1) done after `elapsedMs`:
// "0:12 elapsed, about 0:30 left"; the time left only once it can be told (1 % done, half a
// second spent), else "0:00 elapsed".
std::string ElapsedAndLeft(long elapsedMs, double fraction);
