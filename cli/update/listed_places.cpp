#include "cli/update/listed_places.h"

#include <cstdlib>

#include "cli/commands/controller_outcome.h"

namespace qm520cli {

namespace {

constexpr char kSeparator = '|';

}  // namespace

std::string ListedPlaces(const std::vector<usb::ControllerInfo>& attached, std::size_t count) {
  std::string places;
  // Only a bus and port name a controller whatever else comes and goes; without them (the
  // Windows links, by instance) the children address instances as given.
  for (std::size_t i = 0; i < count && i < attached.size(); ++i)
    if (!OnBus(attached[i])) return {};
  for (std::size_t i = 0; i < count && i < attached.size(); ++i) {
    if (i > 0) places += kSeparator;
    places += PlaceText(attached[i]);
  }
  return places;
}

std::optional<std::string> ListedPlace(int instance) {
  const char* value = std::getenv(kListedPlacesVariable);
  if (value == nullptr || *value == '\0' || instance < 0) return std::nullopt;
  const std::string places = value;
  std::size_t start = 0;
  for (int i = 0; i < instance; ++i) {
    start = places.find(kSeparator, start);
    if (start == std::string::npos) return std::nullopt;
    ++start;
  }
  const std::size_t end = places.find(kSeparator, start);
  return places.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<int> InstanceAt(const std::string& place) {
  const auto attached = usb::ListControllersAfresh();
  for (std::size_t i = 0; i < attached.size(); ++i)
    if (PlaceText(attached[i]) == place) return static_cast<int>(i);
  return std::nullopt;
}

}  // namespace qm520cli
