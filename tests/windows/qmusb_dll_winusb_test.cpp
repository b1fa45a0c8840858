// The shipped DLL on a system without the chip maker's driver, its controllers bound to WinUSB:
// every export carries the same packets and gives the same results as over the driver's link;
// the N-th controller bound to WinUSB answers instance N; a failed WinUSB call's own error is
// shown; a late reply is dropped; programs take turns through the same named mutex; the
// driver's link wins where both are there; the shipped INF names what the DLL looks for.
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/winusb/winusb_controllers.h"
#include "platform/winusb/winusb_mark.h"

#include "tests/windows/qmusb_dll_fixture.h"
#include "tests/windows/support/controller_mutex_probe.h"
#include "tests/windows/support/winusb_double.h"

namespace qm520win {
namespace {

using Bytes = std::vector<BYTE>;
using Block = std::array<int16_t, 8>;

constexpr UCHAR kCommandPipe = 0x02;
constexpr UCHAR kReplyPipe = 0x86;
constexpr int16_t kUntouched = 0x7777;

struct ExportCase {
  const char* name;
  std::function<int16_t(const QmUsbExports&, Block&)> call;
};

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

const ExportCase kExports[] = {
    {"qmEcho", [](const QmUsbExports& qm, Block& out) { return qm.qmEcho(0x5A, &out[0]); }},
    {"qmQuery", [](const QmUsbExports& qm, Block& out) { return qm.qmQuery(out.data()); }},
    {"qmReset", [](const QmUsbExports& qm, Block&) { return qm.qmReset(); }},
    {"qmZero", [](const QmUsbExports& qm, Block&) { return qm.qmZero(); }},
    {"qmStepDn", [](const QmUsbExports& qm, Block&) { return qm.qmStepDn(); }},
    {"qmStepUp", [](const QmUsbExports& qm, Block&) { return qm.qmStepUp(); }},
    {"qmGoto", [](const QmUsbExports& qm, Block&) { return qm.qmGoto(-1234); }},
    {"qmWrEeprom", [](const QmUsbExports& qm, Block&) {
       const int16_t values[8] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0xF6, 0x87};
       return qm.qmWrEeprom(values);
     }},
    {"qmRdEeprom", [](const QmUsbExports& qm, Block& out) { return qm.qmRdEeprom(out.data()); }},
    {"qmDevice", [](const QmUsbExports& qm, Block&) { return qm.qmDevice(0); }},
};

// What one export did, as a host program and the controller see it.
struct Outcome {
  int16_t result = -1;
  Block out{};
  std::vector<Bytes> packets;      // what left on the command pipe
  std::vector<ULONG> replyLengths; // what was asked of the reply pipe
  std::vector<std::string> boxes;
  int position = 0;
  std::array<std::uint8_t, 8> userEeprom{};
  bool operator==(const Outcome&) const = default;
};

Block Untouched() {
  Block block;
  block.fill(kUntouched);
  return block;
}

std::vector<std::string> TextsOf(const std::vector<SeenBox>& boxes) {
  std::vector<std::string> texts;
  for (const SeenBox& box : boxes) texts.push_back(box.text);
  return texts;
}

// The export over the chip maker's driver, through the driver double.
Outcome OverTheDriver(const ExportCase& c) {
  QmUsbModule module;
  DriverDouble driver;
  BoxWatcher boxes;
  EXPECT_EQ(driver.Attach(module.Handle()), 4);
  Outcome outcome;
  outcome.out = Untouched();
  outcome.result = c.call(module.Exports(), outcome.out);
  for (const DriverCall& call : driver.Requests()) {
    if (call.code == 0x222051) outcome.packets.push_back(call.dataSent);
    if (call.code == 0x22204E) outcome.replyLengths.push_back(call.dataLength);
  }
  outcome.boxes = TextsOf(boxes.Boxes());
  outcome.position = driver.Model().Position();
  outcome.userEeprom = driver.Model().UserEeprom();
  return outcome;
}

// The same export over WinUSB, through the WinUSB double.
Outcome OverWinUsb(const ExportCase& c, WinUsbDouble& winusb, const QmUsbModule& module, const BoxWatcher& boxes) {
  Outcome outcome;
  outcome.out = Untouched();
  outcome.result = c.call(module.Exports(), outcome.out);
  for (const WinUsbCall& call : winusb.Transfers()) {
    if (call.kind == WinUsbCall::Kind::Write && call.pipe == kCommandPipe) outcome.packets.push_back(call.dataSent);
    if (call.kind == WinUsbCall::Kind::Read && call.pipe == kReplyPipe) outcome.replyLengths.push_back(call.length);
  }
  outcome.boxes = TextsOf(boxes.Boxes());
  outcome.position = winusb.Model().Position();
  outcome.userEeprom = winusb.Model().UserEeprom();
  return outcome;
}

class WinUsbTest : public ::testing::Test {
 protected:
  explicit WinUsbTest(std::vector<Binding> controllers = {Binding::OurInf}) : winusb_(std::move(controllers)) {}

  void SetUp() override {
    ASSERT_TRUE(module_.Complete()) << "cannot load " << module_.Path() << ": error " << GetLastError();
    ASSERT_EQ(winusb_.Attach(module_.Handle()), WinUsbDouble::ImportCount())
        << "the DLL imports SetupAPI's and WinUSB's calls by name";
    ASSERT_TRUE(boxes_.Installed());
  }

  const QmUsbExports& qm() const { return module_.Exports(); }
  std::vector<std::string> Texts() const { return TextsOf(boxes_.Boxes()); }
  std::vector<WinUsbCall> CallsOf(WinUsbCall::Kind kind) const {
    std::vector<WinUsbCall> calls;
    for (const WinUsbCall& call : winusb_.Calls()) {
      if (call.kind == kind) calls.push_back(call);
    }
    return calls;
  }

  QmUsbModule module_;   // unloaded last,
  WinUsbDouble winusb_;  // after the double has given the imports back
  BoxWatcher boxes_;
};

class EveryExport : public WinUsbTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(EveryExport, CarriesWhatTheDriversLinkCarriesAndGivesTheSameResult) {
  const Outcome expected = OverTheDriver(GetParam());
  const Outcome actual = OverWinUsb(GetParam(), winusb_, module_, boxes_);
  EXPECT_EQ(actual.result, QMUSB_OK);
  EXPECT_TRUE(actual.boxes.empty());
  EXPECT_EQ(actual.result, expected.result);
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.packets, expected.packets);
  EXPECT_EQ(actual.replyLengths, expected.replyLengths);
  EXPECT_EQ(actual.position, expected.position);
  EXPECT_EQ(actual.userEeprom, expected.userEeprom);
  // One device open for the command's exchange, everything closed and freed at its end.
  EXPECT_EQ(CallsOf(WinUsbCall::Kind::Open).size(), 1u);
  EXPECT_EQ(CallsOf(WinUsbCall::Kind::Initialize).size(), 1u);
  EXPECT_EQ(CallsOf(WinUsbCall::Kind::Free).size(), 1u);
  EXPECT_EQ(CallsOf(WinUsbCall::Kind::Close).size(), 1u);
  EXPECT_EQ(winusb_.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Exports, EveryExport, ::testing::ValuesIn(kExports),
                         [](const ::testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

TEST_F(WinUsbTest, OpensOurInterfacesPathForOverlappedIoWithEveryPipesTimeoutSet) {
  int16_t info[8];
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);
  const auto opens = CallsOf(WinUsbCall::Kind::Open);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_TRUE(opens[0].succeeded);
  EXPECT_EQ(opens[0].path, winusb_.DevicePath(0));
  EXPECT_NE(opens[0].path.find(L"{edeb157f-b128-463b-92ff-3e6622bad444}"), std::wstring::npos);
  for (const UCHAR pipe : {0x00, 0x02, 0x04, 0x86, 0x88}) {
    EXPECT_EQ(winusb_.PipeTimeout(0, pipe), 3000u) << "pipe " << int(pipe);
  }
}

TEST_F(WinUsbTest, LooksTheControllersUpOnceWhileTheyAnswer) {
  int16_t info[8];
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);
  const int firstListings = winusb_.Listings();
  EXPECT_EQ(firstListings, 2) << "our interface, then the USB device interface";
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);
  ASSERT_EQ(qm().qmReset(), QMUSB_OK);
  EXPECT_EQ(winusb_.Listings(), firstListings);
}

TEST_F(WinUsbTest, ShortReplyIsRefusedAsOverTheDriversLink) {
  winusb_.Model().ScriptReply({0x00, 'Q', 5});
  Block info = Untouched();
  EXPECT_EQ(qm().qmQuery(info.data()), QMUSB_FAILED);
  EXPECT_EQ(info, Untouched());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Error code = 24"});
}

// The mark file's first byte as another program reads it, or 0 when there is none.
char MarkInFile(const std::wstring& devicePath) {
  const std::wstring folder = winusb::MarkFolder();
  if (folder.empty()) return 0;
  HANDLE file = CreateFileW((folder + winusb::MarkNameOf(devicePath)).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char value = 0;
  DWORD read = 0;
  ReadFile(file, &value, 1, &read, nullptr);
  CloseHandle(file);
  return read == 1 ? value : 0;
}

TEST_F(WinUsbTest, ALateReplyIsDroppedBeforeTheNextCommand) {
  winusb_.Model().ArmFault(qm520emu::Fault::LateReply, qm520emu::FaultTarget::BulkIn, 1);
  int16_t echo = -1;
  EXPECT_EQ(qm().qmEcho(0x41, &echo), QMUSB_FAILED);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Error code = 121"});
  EXPECT_EQ(MarkInFile(winusb_.DevicePath(0)), '1') << "the owed reply is marked where every program finds it";
  boxes_.Clear();
  // The late reply waits on the reply pipe now; the next command must get its own.
  EXPECT_EQ(qm().qmEcho(0x42, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 0x42);
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(MarkInFile(winusb_.DevicePath(0)), '0');
  // And once the exchange finished, the next one drains nothing.
  winusb_.ClearCalls();
  EXPECT_EQ(qm().qmEcho(0x43, &echo), QMUSB_OK);
  EXPECT_EQ(CallsOf(WinUsbCall::Kind::Read).size(), 1u);
}

struct UnplugCase {
  const char* name;
  std::size_t transfers;  // of the second command, before the controller goes
  std::string firstText;  // what that command shows
};

class Unplugged : public WinUsbTest, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(Unplugged, ShowsWhatFailedThenThatTheDriverDidNotOpenUntilPluggedInAgain) {
  int16_t info[8];
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);
  winusb_.Model().UnplugAfter(GetParam().transfers);
  EXPECT_EQ(qm().qmQuery(info), QMUSB_FAILED);
  EXPECT_EQ(Texts(), std::vector<std::string>{GetParam().firstText});
  EXPECT_EQ(winusb_.OpenHandles(), 0);
  boxes_.Clear();
  EXPECT_EQ(qm().qmQuery(info), QMUSB_FAILED);
  EXPECT_EQ(Texts(), std::vector<std::string>{kOpenFailedText});
  boxes_.Clear();
  winusb_.Model().Replug();
  EXPECT_EQ(qm().qmQuery(info), QMUSB_OK) << "plugged in again, it is found again";
  EXPECT_TRUE(Texts().empty());
}

// A failed WinUSB call's own error (the double's for a controller gone), not the chip maker's
// driver's 1167.
const std::string kGoneText = "Error code = " + std::to_string(kWinUsbGoneError);

INSTANTIATE_TEST_SUITE_P(Points, Unplugged,
                         ::testing::Values(UnplugCase{"BetweenCommands", 0, kOpenFailedText},
                                           UnplugCase{"BeforeTheReply", 1, kGoneText}),
                         [](const ::testing::TestParamInfo<UnplugCase>& info) { return info.param.name; });

TEST_F(WinUsbTest, ProgramsLockIsHeldForEveryTransfer) {
  std::vector<bool> heldAtTransfer;
  winusb_.OnTransfer([&](const WinUsbCall&) { heldAtTransfer.push_back(ControllerMutexHeldElsewhere()); });
  int16_t info[8];
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);
  EXPECT_EQ(heldAtTransfer, (std::vector<bool>{true, true}));
  EXPECT_FALSE(ControllerMutexHeldElsewhere());
  winusb_.OnTransfer(nullptr);
}

TEST_F(WinUsbTest, ControllerKeptByAnotherProgramFailsTheCommandWithErrorCode170) {
  {
    const ControllerMutexKeptElsewhere other;
    EXPECT_EQ(qm().qmReset(), QMUSB_FAILED);
  }
  EXPECT_EQ(Texts(), std::vector<std::string>{"Error code = 170"});
  EXPECT_TRUE(winusb_.Calls().empty()) << "nothing was opened or sent";
}

class NoController : public WinUsbTest {
 protected:
  NoController() : WinUsbTest({}) {}
};

TEST_F(NoController, EveryCommandSaysTheDriverDidNotOpen) {
  int16_t info[8];
  EXPECT_EQ(qm().qmQuery(info), QMUSB_FAILED);
  EXPECT_EQ(Texts(), std::vector<std::string>{kOpenFailedText});
  EXPECT_EQ(qm().qmDevice(0), QMUSB_NO_SUCH_CONTROLLER);
  EXPECT_EQ(winusb_.OpenHandles(), 0);
}

class SeveralBindings : public WinUsbTest {
 protected:
  SeveralBindings()
      : WinUsbTest({Binding::OtherTool, Binding::OtherDriver, Binding::OurInf, Binding::OtherDevice}) {}
};

TEST_F(SeveralBindings, OurInterfaceComesFirstThenOtherToolsWinUsbDevicesOfTheIdTable) {
  int16_t info[8];
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);
  EXPECT_EQ(CallsOf(WinUsbCall::Kind::Open).at(0).controller, 2) << "instance 0: bound by our INF";
  winusb_.ClearCalls();
  ASSERT_EQ(qm().qmDevice(1), QMUSB_OK);
  ASSERT_EQ(qm().qmQuery(info), QMUSB_OK);
  const auto opens = CallsOf(WinUsbCall::Kind::Open);
  ASSERT_FALSE(opens.empty());
  EXPECT_EQ(opens.back().controller, 0) << "instance 1: bound to WinUSB by another tool";
  EXPECT_NE(opens.back().path.find(L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}"), std::wstring::npos);
  // Another driver's controller and WinUSB's other devices are none of ours.
  EXPECT_EQ(qm().qmDevice(2), QMUSB_NO_SUCH_CONTROLLER);
  EXPECT_TRUE(Texts().empty());
}

// Both routes present: the chip maker's driver link is taken, WinUSB is never opened.
TEST(BothRoutes, TheDriversLinkWins) {
  QmUsbModule module;
  ASSERT_TRUE(module.Complete());
  DriverDouble driver;  // attached first, given back last
  WinUsbDouble winusb;
  ASSERT_EQ(driver.Attach(module.Handle()), 4);
  ASSERT_EQ(winusb.Attach(module.Handle()), WinUsbDouble::ImportCount());
  BoxWatcher boxes;
  int16_t info[8];
  EXPECT_EQ(module.Exports().qmQuery(info), QMUSB_OK);
  EXPECT_EQ(module.Exports().qmDevice(0), QMUSB_OK);
  EXPECT_EQ(driver.Requests().size(), 2u);
  EXPECT_TRUE(winusb.Calls().empty());
  EXPECT_EQ(winusb.Listings(), 0);
  EXPECT_EQ(driver.OpenLinks(), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The INF that ships beside the programs binds WinUSB to the id the controllers have and
// declares the very interface the DLL looks for first.
TEST(ShippedInf, BindsWinUsbToTheControllersIdWithTheInterfaceTheDllLooksFor) {
  std::ifstream in(ProgramFolder() + "qm520-usb.inf", std::ios::binary);
  ASSERT_TRUE(in) << "qm520-usb.inf beside the program";
  std::stringstream text;
  text << in.rdbuf();
  const std::string inf = text.str();
  char guid[40];
  const GUID& g = winusb::kControllerInterface;
  std::snprintf(guid, sizeof guid, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  EXPECT_NE(inf.find(std::string("HKR,,DeviceInterfaceGUIDs,0x10000,\"") + guid + "\""), std::string::npos) << guid;
  char id[32];
  std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", usb::kDefaultControllerId.vendorId,
                usb::kDefaultControllerId.productId);
  // One models section per architecture, ARM64 included (x86 and x64 programs emulated there use
  // its native WinUSB), each named in [Manufacturer] and binding the controllers' id.
  const std::string manufacturer = "[Manufacturer]\r\n%ProviderName% = Controllers,";
  const std::size_t list = inf.find(manufacturer);
  ASSERT_NE(list, std::string::npos);
  std::vector<std::string> decorations;
  std::stringstream names(inf.substr(list + manufacturer.size(), inf.find("\r\n", list + manufacturer.size()) -
                                                                    list - manufacturer.size()));
  for (std::string name; std::getline(names, name, ',');) decorations.push_back(name);
  std::vector<std::string> architectures;
  for (const std::string& decoration : decorations) {
    SCOPED_TRACE(decoration);
    const std::string section = "[Controllers." + decoration + "]";
    EXPECT_NE(inf.find(section + "\r\n%ControllerName% = Controller_Install, " + id + "\r\n"), std::string::npos);
    const std::size_t dot = decoration.find('.');
    architectures.push_back(decoration.substr(0, dot));
    // The USBDevice class is Windows' own from Windows 8 (6.2) on; without a class of its own
    // ([ClassInstall32]) the INF must not offer its models to an older Windows.
    if (inf.find("[ClassInstall32]") == std::string::npos) {
      ASSERT_NE(dot, std::string::npos) << "no OS version: Windows 7 would take it";
      const double version = std::stod(decoration.substr(dot + 1));
      EXPECT_GE(version, 6.2);
    }
  }
  EXPECT_EQ(architectures, (std::vector<std::string>{"NTx86", "NTamd64", "NTarm64"}));
  EXPECT_NE(inf.find("Class       = USBDevice\r\n"), std::string::npos);
  EXPECT_NE(inf.find("Include = winusb.inf\r\nNeeds   = WINUSB.NT\r\n"), std::string::npos);
  EXPECT_NE(inf.find("Needs   = WINUSB.NT.Services"), std::string::npos);
  // An INF is CR LF text throughout.
  std::size_t lineEnds = 0, crlf = 0;
  for (std::size_t i = 0; i < inf.size(); ++i) {
    if (inf[i] != '\n') continue;
    ++lineEnds;
    if (i > 0 && inf[i - 1] == '\r') ++crlf;
  }
  EXPECT_EQ(crlf, lineEnds);
}

}  // namespace
}  // namespace qm520win
