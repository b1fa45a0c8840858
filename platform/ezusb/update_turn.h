// Whether the calling thread waits for a controller as an update does. An update (the RAM
// load, EEPROM write and verify of the updater and of `qm520 update`/`verify`) must get the
// controller even while other programs keep asking it, one command after another, for as long
// as each command's timeout: on Linux a waiting update raises a flag that those commands give
// way to (platform/usb/node_lock.h); elsewhere the scope changes nothing.
#pragma once

namespace ezusb {

// For its lifetime, the holds that the calling thread takes wait as an update's.
class UpdateTurn {
 public:
  UpdateTurn();
  ~UpdateTurn();
  UpdateTurn(const UpdateTurn&) = delete;
  UpdateTurn& operator=(const UpdateTurn&) = delete;

  static bool Active();

 private:
  bool outer_;
};

}  // namespace ezusb
