// Each command of the shipped DLL as the driver receives it: the link opened with the right
// access, one bulk write of the packet on pipe 0, one bulk read of the reply on pipe 2, each
// over a link of its own; then what the reply does to the result and the caller's storage.
#include <array>
#include <functional>

#include "tests/windows/qmusb_dll_fixture.h"

namespace qm520win {
namespace {

using Bytes = std::vector<BYTE>;
using Block = std::array<int16_t, 8>;

// Every exchange is checked against one of these two codes, together with its pipe: the write on
// pipe 0, the read on pipe 2.
constexpr DWORD kBulkWrite = 0x222051;
constexpr DWORD kBulkRead = 0x22204E;
const std::array<std::uint8_t, 8> kInfoBlock{0x00, 'Q', 5, 2, 0, 0x5A, 1, 2};
// The last two bytes are above 0x7F, so a reply widened with its sign would show: 0xF6 has to
// arrive as 246, not as -10.
const std::array<std::uint8_t, 8> kUserBytes{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0xF6, 0x87};

// One row per command: how to call it, what has to leave, how much is read back and what remains
// afterwards, in the caller's storage and on the controller.
struct CommandCase {
  const char* name;
  std::function<int16_t(const QmUsbExports&, Block&)> call;
  Bytes packet;             // what leaves on pipe 0
  DWORD replyLength;        // what is asked of pipe 2
  Block expectedOut;        // the caller's storage afterwards (filled with 0x7777 before)
  // Null for the commands that hand data back. The test also uses this to choose the starting
  // EEPROM: zeros where the controller is checked afterwards, kUserBytes where it is null.
  std::function<void(qm520emu::ControllerModel&)> expectOnController = nullptr;
};

// GoogleTest finds this by the argument's type and prints the name in failures instead of the raw
// bytes of the structure.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// Runs one command on the controller directly, as if an earlier host had sent it.
void RunOnController(qm520emu::ControllerModel& model, const Bytes& packet) {
  model.SubmitBulk(1000001, qm520emu::kCommandOutEndpoint, packet, 0);
  model.SubmitBulk(1000002, qm520emu::kReplyInEndpoint, {}, 64);
}

// A widened reply byte lies between 0 and 255 and so can never equal this value; a word the DLL
// has written is always told apart from one it left alone.
constexpr int16_t kUntouched = 0x7777;
constexpr Block kAllUntouched{kUntouched, kUntouched, kUntouched, kUntouched,
                              kUntouched, kUntouched, kUntouched, kUntouched};

Block Widened(const std::array<std::uint8_t, 8>& bytes) {
  Block block{};
  // The bytes are unsigned, so each becomes a value from 0 to 255 with a zero high byte.
  for (std::size_t i = 0; i < bytes.size(); ++i) block[i] = bytes[i];
  return block;
}

// What qmEcho may do to the block: write one word and leave the other seven.
Block WithFirst(int16_t value) {
  Block block = kAllUntouched;
  block[0] = value;
  return block;
}

// The low byte of each value is the matching entry of kUserBytes, while several high bytes are not
// zero: 0x7F32 has to be sent as 0x32, and -0xBD, which is 0xFF43 in 16 bits, as 0x43. So the test
// shows that high bytes are dropped, not refused or clamped.
const Block kWrittenValues{0x0110, 0x0221, 0x7F32, -0xBD, 0x54, 0x65, 0x00F6, 0x0187};

// The test puts the controller at 0x33 first, hence 0x32 after a step down, 0x34 after a step up,
// and a 0 that shows a real move. Arguments above a byte are cut to their low one: 0x01F0 leaves
// as 0xF0 and comes back as 240, 0x0123 moves to 0x23.
const CommandCase kCommands[] = {
    {"qmEcho", [](const QmUsbExports& qm, Block& out) { return qm.qmEcho(0x01F0, &out[0]); },
     {0x01, 0xF0}, 1, WithFirst(240)},
    {"qmQuery", [](const QmUsbExports& qm, Block& out) { return qm.qmQuery(out.data()); },
     {0x05}, 8, Widened(kInfoBlock)},
    {"qmReset", [](const QmUsbExports& qm, Block&) { return qm.qmReset(); }, {0x06}, 1, kAllUntouched,
     [](qm520emu::ControllerModel& model) { EXPECT_EQ(model.Position(), 0); }},
    {"qmZero", [](const QmUsbExports& qm, Block&) { return qm.qmZero(); }, {0x09}, 1, kAllUntouched,
     [](qm520emu::ControllerModel& model) { EXPECT_EQ(model.Position(), 0); }},
    {"qmStepDn", [](const QmUsbExports& qm, Block&) { return qm.qmStepDn(); }, {0x07}, 1, kAllUntouched,
     [](qm520emu::ControllerModel& model) { EXPECT_EQ(model.Position(), 0x32); }},
    {"qmStepUp", [](const QmUsbExports& qm, Block&) { return qm.qmStepUp(); }, {0x08}, 1, kAllUntouched,
     [](qm520emu::ControllerModel& model) { EXPECT_EQ(model.Position(), 0x34); }},
    {"qmGoto", [](const QmUsbExports& qm, Block&) { return qm.qmGoto(0x0123); }, {0x04, 0x23}, 1,
     kAllUntouched, [](qm520emu::ControllerModel& model) { EXPECT_EQ(model.Position(), 0x23); }},
    {"qmWrEeprom", [](const QmUsbExports& qm, Block&) { return qm.qmWrEeprom(kWrittenValues.data()); },
     {0x03, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0xF6, 0x87}, 1, kAllUntouched,
     [](qm520emu::ControllerModel& model) { EXPECT_EQ(model.UserEeprom(), kUserBytes); }},
    {"qmRdEeprom", [](const QmUsbExports& qm, Block& out) { return qm.qmRdEeprom(out.data()); },
     {0x02}, 8, Widened(kUserBytes)},
};

class CommandTest : public QmUsbDllTest, public ::testing::WithParamInterface<CommandCase> {};

// Checks each argument of the open call. The flags of 0 go with the exchange's check that no
// overlapped structure is passed: the link is used synchronously.
void ExpectOpen(const DriverCall& call, const std::string& path) {
  EXPECT_EQ(call.kind, DriverCall::Kind::Open);
  EXPECT_EQ(call.path, path);
  EXPECT_EQ(call.access, static_cast<DWORD>(GENERIC_WRITE));
  EXPECT_EQ(call.share, static_cast<DWORD>(FILE_SHARE_WRITE));
  EXPECT_EQ(call.disposition, static_cast<DWORD>(OPEN_EXISTING));
  EXPECT_EQ(call.flags, 0u);
  EXPECT_FALSE(call.securityAttributes);
  EXPECT_FALSE(call.templateFile);
}

// One exchange: open, one request on the handle it gave, close of that handle.
void ExpectExchange(const std::vector<DriverCall>& calls, std::size_t first, DWORD code, BYTE pipe) {
  // Guards the three indexes used below. An ASSERT leaves only this helper, so the caller carries
  // on after it.
  ASSERT_GE(calls.size(), first + 3);
  ExpectOpen(calls[first], DriverDouble::DevicePath(0));
  const DriverCall& request = calls[first + 1];
  EXPECT_EQ(request.kind, DriverCall::Kind::Request);
  // The request and the close have to use the handle this very open returned, which shows that no
  // link is kept from one step to the next.
  EXPECT_EQ(request.handle, calls[first].handle);
  EXPECT_EQ(request.code, code);
  EXPECT_EQ(request.record, PipeRecord(pipe));
  EXPECT_TRUE(request.dataBuffer);
  EXPECT_TRUE(request.bytesReturnedGiven);
  EXPECT_FALSE(request.overlapped);
  EXPECT_EQ(calls[first + 2].kind, DriverCall::Kind::Close);
  EXPECT_EQ(calls[first + 2].handle, calls[first].handle);
}

TEST_P(CommandTest, SendsItsPacketReadsItsReplyAndHandsItOver) {
  const CommandCase& command = GetParam();
  controller().SetInfoBlock(kInfoBlock);
  // qmWrEeprom has to find other bytes than it writes, or the check afterwards would pass without
  // a write; qmRdEeprom needs kUserBytes there to read.
  controller().SetUserEeprom(command.expectOnController ? std::array<std::uint8_t, 8>{} : kUserBytes);
  RunOnController(controller(), {0x04, 0x33});  // somewhere away from zero
  // Drops what the preparation left in the controller's log, after the position has been set.
  controller().ClearLog();
  Block out = kAllUntouched;

  EXPECT_EQ(command.call(qm(), out), QMUSB_OK);

  const auto calls = driver().Calls();
  // Two exchanges of three calls each: open, write, close at 0 to 2 and open, read, close at 3 to
  // 5. It is fatal because the lines below index into the list.
  ASSERT_EQ(calls.size(), 6u);
  ExpectExchange(calls, 0, kBulkWrite, 0);
  EXPECT_EQ(calls[1].dataSent, command.packet);
  EXPECT_EQ(calls[1].dataLength, command.packet.size());
  ExpectExchange(calls, 3, kBulkRead, 2);
  EXPECT_EQ(calls[4].dataLength, command.replyLength);
  EXPECT_EQ(out, command.expectedOut);
  if (command.expectOnController) command.expectOnController(controller());
  EXPECT_TRUE(Boxes().empty());
  // Counts the links still open, so a handle that was never closed fails here.
  EXPECT_EQ(driver().OpenLinks(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachExport, CommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that fails: its error code in a box, result 4, the caller's storage untouched,
// the link closed, and nothing after the failed step.
struct FailureCase {
  const char* name;
  qm520emu::Fault fault;
  qm520emu::FaultTarget target;
  std::string text;
  std::size_t requests;  // how many requests reach the driver
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// A failed write stops after 1 request, as no read follows it; a failed read makes 2. The numbers
// are Windows error codes: 31 a general failure, 121 a timeout, 24 a wrong length. In the last two
// rows the box holds a sentence instead of a code, and both requests have reached the driver by
// then.
const FailureCase kFailures[] = {
    {"StalledWrite", qm520emu::Fault::Stall, qm520emu::FaultTarget::BulkOut, "Error code = 31", 1},
    {"StalledRead", qm520emu::Fault::Stall, qm520emu::FaultTarget::BulkIn, "Error code = 31", 2},
    {"WriteNeverTaken", qm520emu::Fault::Timeout, qm520emu::FaultTarget::BulkOut, "Error code = 121", 1},
    {"ReadNeverAnswered", qm520emu::Fault::Timeout, qm520emu::FaultTarget::BulkIn, "Error code = 121", 2},
    {"ShortReply", qm520emu::Fault::ShortRead, qm520emu::FaultTarget::BulkIn, "Error code = 24", 2},
    {"ControllerFault", qm520emu::Fault::Status0D, qm520emu::FaultTarget::BulkIn,
     "Error!!! The board doesn't work correctly!", 2},
    {"UnsupportedCommand", qm520emu::Fault::Status11, qm520emu::FaultTarget::BulkIn,
     "Invalid!!! The current board doesn't support this function.  Please check the manual.", 2},
};

class FailedRequestTest : public QmUsbDllTest, public ::testing::WithParamInterface<FailureCase> {};

// Uses qmQuery because it fills eight words, so a reply that was copied in part before the failure
// was noticed would show in the block.
TEST_P(FailedRequestTest, ShowsWhyAndLeavesTheCallerAlone) {
  const FailureCase& failure = GetParam();
  controller().ArmFault(failure.fault, failure.target, 1);
  Block info = kAllUntouched;

  EXPECT_EQ(qm().qmQuery(info.data()), QMUSB_FAILED);

  ExpectOneLibraryBox(failure.text);
  EXPECT_EQ(info, kAllUntouched);
  EXPECT_EQ(driver().Requests().size(), failure.requests);
  EXPECT_EQ(driver().OpenLinks(), 0);
}

INSTANTIATE_TEST_SUITE_P(QueryFails, FailedRequestTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Works because the read opens a link of its own. The write's link is already closed when the
// controller goes, so the failure comes from the second open: the box has the text for a failed
// open, not an error code, and only the write counts as a request.
TEST_F(QmUsbDllTest, ControllerGoneAfterTheWriteFailsTheReadsOpen) {
  controller().UnplugAfter(1);  // the write goes through, then the controller is gone
  int16_t echo = kUntouched;

  EXPECT_EQ(qm().qmEcho(1, &echo), QMUSB_FAILED);

  ExpectOneLibraryBox(kOpenFailedText);
  EXPECT_EQ(echo, kUntouched);
  EXPECT_EQ(driver().Requests().size(), 1u);
}

TEST_F(QmUsbDllTest, RequestFailureIsAskedOfGetLastErrorThroughTheDriverImports) {
  controller().ArmFault(qm520emu::Fault::Stall, qm520emu::FaultTarget::BulkOut, 1);

  EXPECT_EQ(qm().qmReset(), QMUSB_FAILED);

  ExpectOneLibraryBox("Error code = 31");
  // The code in the box has to come from the DLL's own call of GetLastError, which the double
  // counts; at least one is needed, more are allowed.
  EXPECT_GE(driver().LastErrorQueries(), 1);
}

}  // namespace
}  // namespace qm520win
