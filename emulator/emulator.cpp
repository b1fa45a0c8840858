#include "emulator/emulator.h"

#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "emulator/controller_model.h"
#include "emulator/uevent_broadcast.h"
#include "emulator/usbdevfs_node.h"

namespace qm520emu {
namespace {

constexpr int kBus = 1;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

std::string SysfsPath(int port) { return "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port); }

// The device as umockdev's record format describes it: uevent properties, the attributes libusb
// reads, and the binary descriptors.
std::string DeviceRecord(const ControllerModel& model, int port, int devnum) {
  char ids[96];
  std::snprintf(ids, sizeof ids, "%x/%x/%x", model.VendorId(), model.ProductId(), model.DeviceId());
  char node[32];
  std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", kBus, devnum);
  std::vector<std::uint8_t> descriptors = model.DeviceDescriptor();
  const auto config = model.ConfigDescriptor();
  descriptors.insert(descriptors.end(), config.begin(), config.end());
  char vendor[8], product[8], device[8];
  std::snprintf(vendor, sizeof vendor, "%04x", model.VendorId());
  std::snprintf(product, sizeof product, "%04x", model.ProductId());
  std::snprintf(device, sizeof device, "%04x", model.DeviceId());
  std::string record;
  record += "P: " + SysfsPath(port) + "\n";
  record += std::string("N: ") + node + "=" + Hex(model.DeviceDescriptor()) + "\n";
  record += std::string("E: DEVNAME=/dev/") + node + "\n";
  record += "E: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n";
  record += std::string("E: PRODUCT=") + ids + "\n";
  record += "E: BUSNUM=" + std::string(3 - std::to_string(kBus).size(), '0') + std::to_string(kBus) + "\n";
  char devnumText[16];
  std::snprintf(devnumText, sizeof devnumText, "%03d", devnum);
  record += std::string("E: DEVNUM=") + devnumText + "\n";
  record += "A: busnum=" + std::to_string(kBus) + "\\n\n";
  record += "A: devnum=" + std::to_string(devnum) + "\\n\n";
  record += "A: speed=480\\n\nA: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n";
  record += std::string("A: idVendor=") + vendor + "\\n\n";
  record += std::string("A: idProduct=") + product + "\\n\n";
  record += std::string("A: bcdDevice=") + device + "\\n\n";
  record += "A: devpath=" + std::to_string(port) + "\\n\n";
  record += "H: descriptors=" + Hex(descriptors) + "\n";
  // The strings as the kernel keeps them, each a line of text; a string the device did not give
  // has no attribute. (Binary, so that any text goes in as it is.)
  const auto strings = model.Strings();
  for (const auto& [name, text] : {std::pair{"manufacturer", strings.manufacturer}, std::pair{"product", strings.product},
                                   std::pair{"serial", strings.serial}}) {
    if (text) record += std::string("H: ") + name + "=" + Hex(std::vector<std::uint8_t>(text->begin(), text->end())) + "0A\n";
  }
  return record;
}

// The properties of the controller's uevents, as udev passes them on.
std::vector<std::string> UeventProperties(const ControllerModel& model, int port, int devnum) {
  char text[64];
  std::vector<std::string> properties{"DEVPATH=" + SysfsPath(port), "SUBSYSTEM=usb", "DEVTYPE=usb_device"};
  std::snprintf(text, sizeof text, "DEVNAME=/dev/bus/usb/%03d/%03d", kBus, devnum);
  properties.emplace_back(text);
  std::snprintf(text, sizeof text, "PRODUCT=%x/%x/%x", model.VendorId(), model.ProductId(), model.DeviceId());
  properties.emplace_back(text);
  std::snprintf(text, sizeof text, "BUSNUM=%03d", kBus);
  properties.emplace_back(text);
  std::snprintf(text, sizeof text, "DEVNUM=%03d", devnum);
  properties.emplace_back(text);
  return properties;
}

// Modes as a real bus without the udev rule has them, so that a user other than the runner's
// sees the emulated controllers and is refused by their nodes: each node 0664, as Debian makes
// /dev/bus/usb/BBB/DDD for root (here for the runner's user), the folders and sysfs files
// readable. Each node's socket, behind which the emulated kernel answers, lets everyone in:
// whether a program may open a node is the node's mode alone. The testbed's root is to the
// bus's programs what /run/lock is on a real one, the folder of the reply marks that every
// user's programs share (and of their uevent monitors' sockets, without which libusb does not
// start): writable by all and sticky as /run/lock is, so that no user removes or replaces
// another's files. In a folder another user could not write, that user's calls would go
// unmarked, and the next program of the runner's user, making a fresh mark, would take such a
// call's unfinished reply for its own.
void SetMode(const std::string& path, mode_t mode) {
  if (chmod(path.c_str(), mode) != 0)
    throw std::runtime_error("cannot set the mode of " + path + ": " + std::strerror(errno));
}

constexpr mode_t kRootMode = 01777;  // umockdev makes it 0700
constexpr mode_t kNodeMode = 0664;
constexpr mode_t kNodeSocketMode = 0666;

// Puts the controller on the testbed's bus: its sysfs device and its node, which becomes the
// readiness FIFO. False with the reason when umockdev refuses it.
bool AddDevice(UMockdevTestbed* testbed, const ControllerModel& model, UsbdevfsNode& node, int port, int devnum,
               const std::string& rootDir, std::string& message) {
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(testbed, DeviceRecord(model, port, devnum).c_str(), &error)) {
    message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return false;
  }
  try {
    node.MakeReadinessFifo(rootDir + node.DevNode());
    SetMode(rootDir + node.DevNode(), kNodeMode);
  } catch (const std::runtime_error& failure) {
    message = failure.what();
    return false;
  }
  return true;
}

}  // namespace

struct Emulator::Impl {
  UMockdevTestbed* testbed = nullptr;
  std::vector<std::shared_ptr<ControllerModel>> models;
  std::vector<std::unique_ptr<UsbdevfsNode>> nodes;
  std::vector<Controller> controllers;
  std::string rootDir;
};

Emulator::Emulator(int controllers, const ControllerConfig& config) : impl_(std::make_unique<Impl>()) {
  if (controllers < 1) throw std::invalid_argument("at least one controller");
  impl_->testbed = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
  impl_->rootDir = root;
  g_free(root);
  SetMode(impl_->rootDir, kRootMode);
  for (int i = 0; i < controllers; ++i) {
    const int port = i + 1;
    const int devnum = i + 2;
    auto model = std::make_shared<ControllerModel>(config);
    auto node = std::make_unique<UsbdevfsNode>(model, kBus, devnum);
    node->Attach(impl_->testbed);
    SetMode(impl_->rootDir + "/ioctl" + node->DevNode(), kNodeSocketMode);
    // A new boot image may bring new ids: later enumerations see them.
    UMockdevTestbed* testbed = impl_->testbed;
    ControllerModel* raw = model.get();
    UsbdevfsNode* rawNode = node.get();
    const std::string sysfs = "/sys" + SysfsPath(port);
    const std::string rootDir = impl_->rootDir;
    // An unplugged controller leaves the bus: its sysfs device and its node go, so that an
    // enumeration no longer finds it. Plugged in
    // again, it comes back at the same bus and address, with its readiness FIFO as the node.
    model->SetPresenceSink([testbed, raw, rawNode, sysfs, port, devnum, rootDir](bool plugged) {
      if (!plugged) {
        // umockdev can send uevents only from a process under its preload (a test's); there it
        // sends the "add" itself, and the "remove" is ours.
        // Elsewhere (the runner) both are ours, sent as udev would: after the device went, and
        // once it is there again.
        const bool mock = umockdev_in_mock_environment();
        if (mock) umockdev_testbed_uevent(testbed, sysfs.c_str(), "remove");
        umockdev_testbed_remove_device(testbed, sysfs.c_str());
        // umockdev removes a node only for a device with a "dev" attribute, which this one has not.
        unlink((rootDir + rawNode->DevNode()).c_str());
        if (!mock) BroadcastUevent(rootDir, "remove", UeventProperties(*raw, port, devnum));
        return;
      }
      std::string message;
      if (!AddDevice(testbed, *raw, *rawNode, port, devnum, rootDir, message))
        std::fprintf(stderr, "qm520-emu: cannot plug the emulated controller back in: %s\n", message.c_str());
      else if (!umockdev_in_mock_environment())
        BroadcastUevent(rootDir, "add", UeventProperties(*raw, port, devnum));
    });
    model->SetIdentitySink([testbed, raw, sysfs] {
      if (!raw->Plugged() || !raw->OnBus()) return;  // off the bus: coming back records the new ids
      char text[8];
      std::snprintf(text, sizeof text, "%04x", raw->VendorId());
      umockdev_testbed_set_attribute(testbed, sysfs.c_str(), "idVendor", (std::string(text) + "\n").c_str());
      std::snprintf(text, sizeof text, "%04x", raw->ProductId());
      umockdev_testbed_set_attribute(testbed, sysfs.c_str(), "idProduct", (std::string(text) + "\n").c_str());
      std::snprintf(text, sizeof text, "%04x", raw->DeviceId());
      umockdev_testbed_set_attribute(testbed, sysfs.c_str(), "bcdDevice", (std::string(text) + "\n").c_str());
      auto descriptors = raw->DeviceDescriptor();
      const auto config = raw->ConfigDescriptor();
      descriptors.insert(descriptors.end(), config.begin(), config.end());
      umockdev_testbed_set_attribute_binary(testbed, sysfs.c_str(), "descriptors", descriptors.data(),
                                            static_cast<int>(descriptors.size()));
    });
    {
      // Code on the chip's core is on the bus only once it has answered its enumeration, which
      // runs on the chip's thread: from here on the presence sink puts it there.
      std::lock_guard lock(model->Mutex());
      std::string message;
      if (model->OnBus() && !AddDevice(impl_->testbed, *model, *node, port, devnum, impl_->rootDir, message))
        throw std::runtime_error("cannot add the emulated controller: " + message);
    }
    impl_->controllers.emplace_back(model, *node);
    impl_->models.push_back(std::move(model));
    impl_->nodes.push_back(std::move(node));
  }
}

Emulator::~Emulator() {
  for (auto& model : impl_->models) {
    model->SetIdentitySink(nullptr);
    model->SetPresenceSink(nullptr);
  }
  impl_->nodes.clear();
  if (!impl_->testbed) return;
  // umockdev removes the testbed's folder as the testbed goes, and ends the process when that
  // fails: a program still running on the emulated bus (one that the runner's program left
  // behind) may add a file to it meanwhile. So the folder moves aside first, with a link in
  // its place for umockdev to remove, and is removed here, whatever still comes into it.
  const std::string aside = impl_->rootDir + ".gone";
  bool moved = std::rename(impl_->rootDir.c_str(), aside.c_str()) == 0;
  if (moved && symlink(aside.c_str(), impl_->rootDir.c_str()) != 0) {
    moved = false;
    std::rename(aside.c_str(), impl_->rootDir.c_str());
  }
  g_object_unref(impl_->testbed);
  if (!moved) return;
  std::error_code error;
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::filesystem::remove_all(aside, error);
    if (!error) break;
  }
}

int Emulator::ControllerCount() const { return static_cast<int>(impl_->controllers.size()); }

Controller& Emulator::controller(int index) { return impl_->controllers.at(static_cast<std::size_t>(index)); }

std::string Emulator::RootDir() const { return impl_->rootDir; }

// ---- Controller: the test's view of one model ----

Controller::Controller(std::shared_ptr<ControllerModel> model, const UsbdevfsNode& node)
    : model_(std::move(model)), node_(&node) {}
Mode Controller::GetMode() const { return model_->GetMode(); }
bool Controller::CpuHeld() const { return model_->CpuHeld(); }
std::vector<std::uint8_t> Controller::Ram() const { return model_->Ram(); }
std::vector<std::uint8_t> Controller::Eeprom() const { return model_->Eeprom(); }
void Controller::SetEeprom(const std::vector<std::uint8_t>& content) { model_->SetEeprom(content); }
std::uint16_t Controller::VendorId() const { return model_->VendorId(); }
std::uint16_t Controller::ProductId() const { return model_->ProductId(); }
std::uint16_t Controller::DeviceId() const { return model_->DeviceId(); }
std::array<std::uint8_t, 8> Controller::InfoBlock() const { return model_->InfoBlock(); }
void Controller::SetInfoBlock(const std::array<std::uint8_t, 8>& block) { model_->SetInfoBlock(block); }
std::array<std::uint8_t, 8> Controller::UserEeprom() const { return model_->UserEeprom(); }
void Controller::SetUserEeprom(const std::array<std::uint8_t, 8>& bytes) { model_->SetUserEeprom(bytes); }
int Controller::Position() const { return model_->Position(); }
std::vector<BulkRecord> Controller::BulkOut() const { return model_->BulkOut(); }
std::vector<BulkRecord> Controller::BulkIn() const { return model_->BulkIn(); }
std::vector<ControlRecord> Controller::Controls() const { return model_->Controls(); }
std::size_t Controller::TransferCount() const { return model_->TransferCount(); }
void Controller::ClearLog() { model_->ClearLog(); }
void Controller::ArmFault(Fault fault, FaultTarget target, int count, int after) {
  model_->ArmFault(fault, target, count, after);
}
void Controller::ScriptReply(const std::vector<std::uint8_t>& reply) { model_->ScriptReply(reply); }
void Controller::ClearFaults() { model_->ClearFaults(); }
void Controller::CorruptEepromReadAt(std::optional<std::uint16_t> address) { model_->CorruptEepromReadAt(address); }
void Controller::SetHelperReply(std::uint8_t request, std::optional<std::vector<std::uint8_t>> reply) {
  model_->SetHelperReply(request, std::move(reply));
}
void Controller::UnplugAfter(std::size_t transfers) { model_->UnplugAfter(transfers); }
TornEepromByte SeededTornEepromBytes(std::uint64_t seed) { return chip::SeededTornBytes(seed); }

void Controller::CutPowerInEepromWrite(std::uint64_t steps, TornEepromByte torn, bool glitchedStop) {
  model_->CutPowerInEepromWrite(steps, std::move(torn), glitchedStop);
}
std::uint64_t Controller::EepromWriteSteps() const { return model_->EepromWriteSteps(); }
std::vector<EepromPageWrite> Controller::EepromPageWrites() const { return model_->EepromPageWrites(); }
void Controller::Unplug() { model_->Unplug(); }
void Controller::Replug() { model_->Replug(); }
bool Controller::Plugged() const { return model_->Plugged(); }
bool Controller::OnBus() const { return model_->OnBus(); }
void Controller::PowerCycle() { model_->PowerCycle(); }
void Controller::SetEepromDisconnected(bool disconnected) { model_->SetEepromDisconnected(disconnected); }
EepromTraffic Controller::Traffic() const { return model_->Traffic(); }
void Controller::SetEepromTiming(const EepromTiming& timing) { model_->SetEepromTiming(timing); }
bool Controller::InterfaceClaimed(unsigned number) const { return model_->InterfaceClaimed(number); }
std::size_t Controller::OpenConnections() const { return node_->Connections(); }

}  // namespace qm520emu
