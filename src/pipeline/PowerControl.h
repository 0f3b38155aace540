// Powering the computer off after a job, behind a replaceable interface (tests never power off).
#pragma once
#include <memory>

class IPowerControl {
 public:
  virtual ~IPowerControl() = default;
  // True when the power-off request was accepted.
  virtual bool PowerOff() = 0;
};

// The process-wide power control: asks logind (through systemctl) to power off.
IPowerControl& PowerControl();
// Replaces it; returns the previous one. Null restores the system's.
std::shared_ptr<IPowerControl> SetPowerControl(std::shared_ptr<IPowerControl> control);
