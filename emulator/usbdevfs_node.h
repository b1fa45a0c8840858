// The device node of one emulated controller: answers the usbdevfs ioctls that libusb, fxload
// and cycfx2prog send, on umockdev's handler thread, and keeps the node's poll readiness true to
// the URBs waiting to be reaped.
#pragma once

#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "emulator/controller_model.h"
#include "emulator/node_worker.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;
typedef struct _GObject GObject;

namespace qm520emu {

class UsbdevfsNode {
 public:
  UsbdevfsNode(std::shared_ptr<ControllerModel> model, int busnum, int devnum);
  ~UsbdevfsNode();
  UsbdevfsNode(const UsbdevfsNode&) = delete;
  UsbdevfsNode& operator=(const UsbdevfsNode&) = delete;

  // Attaches the handler to the testbed (before the device is added).
  void Attach(UMockdevTestbed* testbed);
  // Turns the node file that umockdev made into a FIFO that polls writable only while a URB
  // can be reaped (usbfs signals completions as POLLOUT). Again after the device was removed
  // from the testbed and added back: the new node file gets a new FIFO.
  void MakeReadinessFifo(const std::string& nodeFile);

  std::string DevNode() const;  // /dev/bus/usb/BBB/DDD
  // The connections (open device files) the node keeps state for: those closed since its last
  // request still count.
  std::size_t Connections() const;

 private:
  struct Urb {
    UMockdevIoctlClient* client = nullptr;
    UMockdevIoctlData* urb = nullptr;     // the client's struct usbdevfs_urb, resolved
    UMockdevIoctlData* buffer = nullptr;  // its data buffer, resolved (may be null)
    unsigned long clientAddress = 0;
    std::uint8_t type = 0;
    bool in = false;
  };

  // What umockdev's thread reaches the node through. It outlives the node (the signal's
  // closure and every tracked client hold it), so that a request or a client that goes away
  // while the node is destroyed, or after, finds the node gone instead of freed memory.
  struct Gate;
  struct ClientMark;

  static int OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* gate);
  // Reads from the program the memory its request names (the request's argument, a URB and its
  // buffer, a transfer's data), with no lock held: umockdev keeps what it read, so that the
  // request's handling under the locks finds it without waiting for the program.
  static void Prefetch(UMockdevIoctlClient* client);
  // A connection's client object goes away when the program closes the node (umockdev's
  // "client-vanished" signal does not come): noted here, its state freed at the next request.
  static void OnClientFinalized(void* mark);
  bool HandleIoctl(UMockdevIoctlClient* client);
  // Starts following a connection on its first request; frees the state of those gone.
  void Track(UMockdevIoctlClient* client);
  void DropGoneClients();
  // Whether the connection reaches the device: plugged in, and opened since the last power cycle.
  // One opened before reaches nothing, as on a real bus, where the device came back at a new
  // address and its old device file is dead.
  bool Reaches(UMockdevIoctlClient* client) const;
  void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool wait);
  void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  void SyncControl(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  void SyncBulk(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  // Answers a synchronous request: its result, or ETIMEDOUT when the chip did not answer within
  // the request's timeout.
  void FinishSync(UMockdevIoctlClient* client, UrbToken token, const std::optional<Completion>& completion,
                  UMockdevIoctlData* inData, std::size_t room, unsigned timeoutMs);
  void Complete(UrbToken token, const Completion& completion);
  void HandOver(UMockdevIoctlClient* client, UMockdevIoctlData* reapArg, Urb urb);
  void DropClient(UMockdevIoctlClient* client);
  void UpdateReadiness();
  static void Release(Urb& urb);

  std::shared_ptr<ControllerModel> model_;
  int busnum_, devnum_;
  std::shared_ptr<Gate> gate_;
  UMockdevIoctlBase* handler_ = nullptr;
  unsigned long handlerId_ = 0;
  std::unique_ptr<NodeWorker> worker_;  // its requests' thread
  UrbToken nextToken_ = 1;
  std::map<UrbToken, Urb> inFlight_;
  std::map<UMockdevIoctlClient*, std::vector<Urb>> reapable_;
  // Clients blocked in USBDEVFS_REAPURB (each held by a reference), with the argument to answer.
  std::map<UMockdevIoctlClient*, UMockdevIoctlData*> waitingReapers_;
  // Open connections, with the power-on count of the device when each first spoke.
  std::map<UMockdevIoctlClient*, std::uint64_t> clients_;
  int fifo_ = -1;
  bool fifoReady_ = false;
  std::vector<std::uint8_t> filler_;
};

}  // namespace qm520emu
