// How an update or a verify of one controller among several ended, as its own qm520 process
// told it: its exit status and its --json report. The summary table, the list of outcomes
// (--json) and the exit status of the whole run come from these.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/system/child_runs.h"
#include "platform/usb/usb_device.h"

namespace qm520cli {

struct ControllerOutcome {
  std::size_t instance = 0;
  usb::ControllerInfo info;
  int exitStatus = 0;
  nlohmann::json report;  // the child's --json document, null when it printed none
  std::string result;     // ok, failed, mismatch, ...
  std::string cause;
};

// The outcome of the child that ran for the instance-th controller.
ControllerOutcome OutcomeOf(std::size_t instance, const usb::ControllerInfo& info, const ChildRun& run);

// The exit status of several outcomes: the worst of them (see WorseExit).
int WorstExit(const std::vector<ControllerOutcome>& outcomes);
// Whether exit status a is worse than b: a controller holding the wrong image (5) is the worst,
// then one that failed or was interrupted mid-way (1, 128 and above), a refused file (4), no
// access (6), no controller (3), bad usage (2), and success (0).
bool WorseExit(int a, int b);

// Whether the controller was found on a USB bus, with a bus, port path, address and ids: USB
// buses are numbered from 1, and bus 0 is a controller known by its link or WinUSB device path
// alone (Windows).
bool OnBus(const usb::ControllerInfo& info);
// "bus 001 port 1.2"; a controller not on a bus is named by its node ("\\.\2qm5s-0").
std::string PlaceText(const usb::ControllerInfo& info);
// "1.2", or "-" for a device without a port path.
std::string PortPathText(const usb::ControllerInfo& info);

// The summary: a header, then one row per outcome: instance, bus/port, result, cause.
void PrintSummaryTable(std::ostream& out, const std::vector<ControllerOutcome>& outcomes);
// One outcome as a JSON object (instance, bus, port_path, node, exit_status, result, cause,
// report).
nlohmann::json OutcomeJson(const ControllerOutcome& outcome);

}  // namespace qm520cli
